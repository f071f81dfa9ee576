// The label size panel (F4) with its custom-size box, and the counter panel (F5), run in
// the whole program on the headless console.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "console/headless.h"
#include "editor/editor.h"
#include "glimmer/glimmer.h"
#include "labels/labels.h"
#include "screen/screen.h"
#include "support/glimmer_harness.h"

namespace {

using con::scan::Down;
using con::scan::End;
using con::scan::Up;
using testsupport::makeLabel;

constexpr uint8_t kEsc = 27, kEnterKey = 13;

class PanelTest : public testsupport::HeadlessTest {
 protected:
  // Writes GLIMMER.DAT holding these records (slots 1..n) and GQT.996 with a choice.
  void writeDatafile(const std::vector<labels::LabelRecord>& records,
                     uint8_t printer = 1) {
    testsupport::writeDatafile(records);
    writeFile("gqt.996", std::string{static_cast<char>(printer), 0, 0, 3});
  }

  // Runs the program on the keys given since the last run. A check() between keys runs
  // when the program next waits for a key after the keys before it were taken.
  void run() {
    const size_t total = pushed_;
    keys.beforeTakeKey = [this, total] {
      auto it = checks_.find(total - keys.keysLeft());
      if (it == checks_.end()) return;
      auto due = std::move(it->second);
      checks_.erase(it);
      for (auto& f : due) f();
    };
    testsupport::runGlimmer();
    keys.beforeTakeKey = nullptr;
    for (auto& [at, due] : checks_) {
      ADD_FAILURE() << "the program did not reach the check after key " << at;
    }
    checks_.clear();
    pushed_ = 0;
  }

  void ext(uint8_t scan) {
    keys.pressExtended(scan);
    ++pushed_;
  }
  void key(uint8_t k) {
    keys.press(k);
    ++pushed_;
  }
  void check(std::function<void()> f) { checks_[pushed_].push_back(std::move(f)); }

  static std::string shade(int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += "░";
    return s;
  }

  const labels::LabelRecord& slot(int n) { return screen::table()[n]; }

  // Screen column of a column of the editing area's block windows.
  static int areaColumn(int blockColumn) { return 12 + blockColumn; }

 private:
  size_t pushed_ = 0;
  std::map<size_t, std::vector<std::function<void()>>> checks_;
};

// ---------------------------------------------------------------------------------------
// Size panel
// ---------------------------------------------------------------------------------------

TEST_F(PanelTest, EntryOneOnANewLabelStoresItsSizeMovesTheMarkAndShadesTheRest) {
  key('Y');  // no datafile: start a new one
  check([&] {
    EXPECT_EQ(keys.text(62, 15, 2), "◄┘");
    EXPECT_EQ(keys.text(62, 14, 2), "  ");
  });
  ext(con::scan::F4);
  key(kEnterKey);
  run();
  const auto& r = slot(1);
  EXPECT_EQ(r.width, 25);
  EXPECT_EQ(r.linesOfText, 5);
  EXPECT_EQ(r.topToTop, 6);
  EXPECT_EQ(r.sizeFlags, (std::array<uint8_t, 5>{1, 0, 0, 0, 0}));
  EXPECT_EQ(keys.text(62, 14, 2), "◄┘");
  EXPECT_EQ(keys.text(62, 15, 2), "  ");
  EXPECT_EQ(keys.fgAt(62, 14), screen::state().colours.inputField.fg);
  for (int line = 1; line <= 5; ++line) {
    SCOPED_TRACE("line " + std::to_string(line));
    int row = 2 + line;
    EXPECT_EQ(keys.text(areaColumn(1), row, 25), std::string(25, ' '));
    EXPECT_EQ(keys.text(areaColumn(26), row, 15), shade(15));
    EXPECT_EQ(keys.fgAt(areaColumn(26), row), screen::state().colours.ruler);
    EXPECT_EQ(keys.fgAt(areaColumn(1), row), screen::state().colours.labelText);
  }
  EXPECT_EQ(keys.text(areaColumn(1), 8, 40), shade(40));
  EXPECT_EQ(keys.text(areaColumn(41), 8, 2), " 6");
}

TEST_F(PanelTest, PresetEntriesStoreTheirValues) {
  struct Case {
    std::vector<uint8_t> moves;  // extended keys before Enter
    int entry;
    uint16_t width, lines, top;
  };
  const Case cases[] = {
      {{}, 1, 25, 5, 6},
      {{Down}, 2, 35, 5, 6},
      {{Down, Down}, 3, 35, 6, 9},
      {{Up, Up}, 4, 35, 6, 12},  // Up from entry 1 wraps to Custom Size, then entry 4
      {{End, Up}, 4, 35, 6, 12},
      {{Down, Down, Down, Down, Down, Down}, 2, 35, 5, 6},  // Down from Custom Size wraps
      {{End, con::scan::Home, Down, Down}, 3, 35, 6, 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("entry " + std::to_string(c.entry));
    labels::LabelRecord custom = makeLabel("A", {"Line"});
    custom.width = 10;
    custom.linesOfText = 2;
    custom.topToTop = 3;
    custom.sizeFlags = {0, 0, 0, 0, 1};
    writeDatafile({custom});
    ext(con::scan::F4);
    for (uint8_t m : c.moves) ext(m);
    key(kEnterKey);
    run();
    const auto& r = slot(1);
    EXPECT_EQ(r.width, c.width);
    EXPECT_EQ(r.linesOfText, c.lines);
    EXPECT_EQ(r.topToTop, c.top);
    for (int e = 1; e <= 5; ++e)
      EXPECT_EQ(r.sizeFlags[static_cast<size_t>(e - 1)], e == c.entry ? 1 : 0);
    EXPECT_EQ(keys.text(62, 13 + c.entry, 2), "◄┘");
    // The label's text rows are redrawn for the new size.
    EXPECT_EQ(keys.text(areaColumn(1), 3, 1), "L");
    EXPECT_EQ(keys.text(areaColumn(c.width + 1), 3, 40 - c.width), shade(40 - c.width));
    EXPECT_EQ(keys.text(areaColumn(1), 8, 1), c.lines == 6 ? " " : "░");
    // The sixth line: in use up to the width with entries 3 and 4, shaded whole with 1
    // and 2; its line number stands after it either way.
    if (c.lines == 6) {
      EXPECT_EQ(keys.text(areaColumn(1), 8, c.width), std::string(c.width, ' '));
      EXPECT_EQ(keys.fgAt(areaColumn(1), 8), screen::state().colours.labelText);
      EXPECT_EQ(keys.text(areaColumn(c.width + 1), 8, 40 - c.width), shade(40 - c.width));
    } else {
      EXPECT_EQ(keys.text(areaColumn(1), 8, 40), shade(40));
      EXPECT_EQ(keys.fgAt(areaColumn(1), 8), screen::state().colours.ruler);
    }
    EXPECT_EQ(keys.text(areaColumn(41), 8, 2), " 6");
    for (int line = 1; line <= 5; ++line) {
      EXPECT_EQ(keys.text(areaColumn(c.width + 1), 2 + line, 40 - c.width),
                shade(40 - c.width))
          << "line " << line;
    }
  }
}

TEST_F(PanelTest, TheSelectorStartsOnEntryOneWhateverHoldsTheMark) {
  key('Y');
  ext(con::scan::F4);
  check([&] {
    EXPECT_EQ(keys.cursorColumn(), 62);
    EXPECT_EQ(keys.cursorRow(), 14);
    EXPECT_EQ(keys.text(62, 15, 2), "◄┘");  // entry 2 holds the mark
    EXPECT_EQ(keys.cursorShape(), con::CursorShape::Block);
  });
  ext(Up);
  run();
  EXPECT_EQ(keys.cursorColumn(), 62);
  EXPECT_EQ(keys.cursorRow(), 18);  // Up from entry 1 goes to Custom Size
}

TEST_F(PanelTest, LeftAndEscLeaveWithoutAChoice) {
  for (uint8_t leave : {uint8_t{con::scan::Left}, uint8_t{0}}) {
    SCOPED_TRACE(leave ? "Left" : "Esc");
    writeDatafile({makeLabel("A")});
    ext(con::scan::F4);
    ext(Down);
    ext(Down);
    if (leave) {
      ext(leave);
    } else {
      key(kEsc);
    }
    key('x');  // typed into the label afterwards: the panel is closed
    run();
    EXPECT_EQ(slot(1).width, 35);
    EXPECT_EQ(slot(1).linesOfText, 5);
    EXPECT_EQ(slot(1).sizeFlags, (std::array<uint8_t, 5>{0, 1, 0, 0, 0}));
    EXPECT_EQ(keys.text(62, 15, 2), "◄┘");
    EXPECT_EQ(slot(1).labelName[1], 'x');
  }
}

TEST_F(PanelTest, PlainCharactersWithTheCodesOfKeysAreIgnoredByTheSelector) {
  writeDatafile({makeLabel("A")});
  ext(con::scan::F4);
  key('H');  // 48h, the scan code of Up
  key('P');  // 50h, Down
  key('<');  // 3Ch, F2
  key(kEnterKey);
  run();
  EXPECT_EQ(slot(1).width, 25);                     // still entry 1
  EXPECT_EQ(readFile("glimmer.dat").size(), 303u);  // nothing saved: unchanged file
  EXPECT_EQ(static_cast<uint8_t>(readFile("glimmer.dat")[285]), 35);
}

// --- the custom-size box ---

class CustomSizeTest : public PanelTest {
 protected:
  // Opens the custom-size box on label 1 (width 35, 5 lines, top to top 6).
  void openBox(const labels::LabelRecord& r = makeLabel("A")) {
    writeDatafile({r});
    ext(con::scan::F4);
    ext(End);
    key(kEnterKey);
  }
  // Interior (column, row) of the box to the screen.
  std::string boxText(int column, int row, int length) {
    return keys.text(22 + column, 9 + row, length);
  }
  bool boxShown() { return keys.text(33, 21, 13) == " Esc to Exit "; }
};

TEST_F(CustomSizeTest, TheBoxShowsTheFieldsAndThePromptOfTheActiveField) {
  openBox();
  check([&] {
    EXPECT_EQ(boxText(3, 4, 24), "Lines of Text = 5  Lines");
    EXPECT_EQ(boxText(9, 5, 23), "  Width = 35 Characters");
    EXPECT_EQ(boxText(6, 6, 21), "Top to Top =  6 Lines");
    EXPECT_EQ(boxText(1, 9, 33), "This assumes you are set up to   ");
    EXPECT_EQ(boxText(1, 10, 33), "print at 10 characters per inch  ");
    EXPECT_EQ(boxText(1, 11, 33), "and 6 lines per inch.            ");
    EXPECT_EQ(boxText(1, 1, 33), "Type number of lines of text per ");
    EXPECT_EQ(boxText(1, 2, 33), "label.   (Maximum of 6)          ");
    EXPECT_TRUE(boxShown());
    EXPECT_EQ(keys.text(22, 9, 1), "┌");
    EXPECT_EQ(keys.fgAt(23, 10), screen::state().colours.dialog.fg);
    EXPECT_EQ(keys.bgAt(23, 10), screen::state().colours.dialog.bg);
    EXPECT_EQ(keys.cursorColumn(), 22 + 19);
    EXPECT_EQ(keys.cursorRow(), 9 + 4);
    EXPECT_EQ(keys.cursorShape(), con::CursorShape::Block);
    EXPECT_EQ(keys.text(62, 18, 2), "◄┘");  // Custom Size is marked before the box opens
  });
  ext(Down);
  check([&] {
    EXPECT_EQ(boxText(1, 1, 33), "Type width of label in characters");
    EXPECT_EQ(boxText(1, 2, 33), "i.e. 1 inch equals 10 characters ");
    EXPECT_EQ(keys.cursorRow(), 9 + 5);
  });
  ext(Down);
  run();
  EXPECT_EQ(boxText(1, 1, 33), "Type number of lines from label  ");
  EXPECT_EQ(boxText(1, 2, 33), "top to label top. i.e. 1 inch = 6");
}

TEST_F(CustomSizeTest, WidthFortyFiveShowsButStoresForty) {
  openBox();
  ext(Down);
  key('4');
  check([&] { EXPECT_EQ(boxText(19, 5, 2), "4 "); });
  key('5');
  check([&] { EXPECT_EQ(boxText(19, 5, 2), "45"); });
  key(kEnterKey);
  key(kEnterKey);  // Enter on the top-to-top field closes the box
  run();
  EXPECT_EQ(slot(1).width, 40);
  EXPECT_EQ(slot(1).linesOfText, 5);
  EXPECT_EQ(slot(1).topToTop, 6);
  EXPECT_EQ(slot(1).sizeFlags, (std::array<uint8_t, 5>{0, 0, 0, 0, 1}));
  EXPECT_FALSE(boxShown());
  EXPECT_EQ(keys.text(areaColumn(36), 3, 5), "     ");  // all forty columns usable now
}

TEST_F(CustomSizeTest, FieldRulesTable) {
  struct Case {
    const char* what;
    std::vector<con::DosKey> keys;
    uint16_t width, lines, top;
  };
  const con::DosKey down{Down, true}, up{Up, true}, right{con::scan::Right, true},
      left{con::scan::Left, true}, esc{kEsc, false}, enter{kEnterKey, false},
      backspace{8, false};
  auto d = [](char c) { return con::DosKey{static_cast<uint8_t>(c), false}; };
  const Case cases[] = {
      {"7 alone in the fresh width field", {down, d('7'), esc}, 7, 5, 6},
      {"Right then 5", {down, right, d('5'), esc}, 5, 5, 6},
      {"a leading 0 refused in the width", {down, d('0'), esc}, 35, 5, 6},
      {"0 refused, then 8", {down, d('0'), d('8'), esc}, 8, 5, 6},
      {"a blank and a 0: width 0", {down, right, d('0'), esc}, 0, 5, 6},
      {"a leading 0 taken in top to top", {down, down, d('0'), esc}, 35, 5, 0},
      {"Enter moves on and closes", {enter, enter, d('1'), d('2'), enter}, 35, 5, 12},
      {"lines take 1-6 only", {d('0'), d('9'), d('3'), esc}, 35, 3, 6},
      {"Right does not move in the lines field", {right, d('2'), esc}, 35, 2, 6},
      {"the second digit is overwritten", {down, d('1'), d('2'), d('3'), esc}, 13, 5, 6},
      {"Left then a digit replaces the first",
       {down, d('2'), d('4'), left, d('3'), esc},
       34,
       5,
       6},
      {"Up makes the field fresh again", {down, down, d('9'), up, d('2'), esc}, 2, 5, 9},
      {"Backspace only moves", {down, d('2'), backspace, d('1'), esc}, 1, 5, 6},
      {"Esc keeps the digits typed", {d('4'), down, d('9'), down, d('8'), esc}, 9, 4, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    openBox();
    for (const auto& k : c.keys) {
      if (k.extended) {
        ext(k.code);
      } else {
        key(k.code);
      }
    }
    run();
    EXPECT_EQ(slot(1).width, c.width);
    EXPECT_EQ(slot(1).linesOfText, c.lines);
    EXPECT_EQ(slot(1).topToTop, c.top);
  }
}

TEST_F(CustomSizeTest, F3F5AndF8DoNothingInsideTheBox) {
  openBox();
  ext(con::scan::F3);
  ext(con::scan::F5);
  ext(con::scan::F8);
  key('4');
  check([&] {
    EXPECT_TRUE(boxShown());
    EXPECT_EQ(boxText(19, 4, 1), "4");
  });
  key(kEsc);
  run();
  EXPECT_FALSE(boxShown());
  EXPECT_EQ(slot(1).linesOfText, 4);
  EXPECT_EQ(static_cast<uint8_t>(readFile("glimmer.dat")[287]), 5);  // F8 saved nothing
}

TEST_F(CustomSizeTest, F6ClosesTheBoxStoresAndSortsAtOnce) {
  writeDatafile({makeLabel("pear"), makeLabel("apple")});
  ext(con::scan::F4);
  ext(End);
  key(kEnterKey);
  key('3');  // lines of label 1 (pear)
  ext(con::scan::F6);
  run();
  EXPECT_EQ(slot(1).labelName.str().substr(0, 5), "apple");
  EXPECT_EQ(slot(2).labelName.str().substr(0, 4), "pear");
  EXPECT_EQ(slot(2).linesOfText, 3);
  EXPECT_EQ(slot(2).sizeFlags[4], 1);
  EXPECT_EQ(slot(1).linesOfText, 5);
  EXPECT_FALSE(boxShown());
  EXPECT_EQ(keys.text(62, 15, 2), "◄┘");  // the current label, apple, keeps entry 2
  EXPECT_EQ(keys.text(62, 18, 2), "  ");
  EXPECT_EQ(keys.text(67, 3, 4), "Sort");  // the sort has run to its end
}

TEST_F(CustomSizeTest, F2InTheBoxSavesAtOnce) {
  openBox();
  ext(Down);
  key('2');
  key('0');
  ext(con::scan::F2);
  run();
  std::string dat = readFile("glimmer.dat");
  ASSERT_EQ(dat.size(), 303u);
  EXPECT_EQ(static_cast<uint8_t>(dat[285]), 20);  // width
  EXPECT_EQ(static_cast<uint8_t>(dat[302]), 1);   // the Custom Size flag
}

TEST_F(CustomSizeTest, AWidthOfZeroKeepsTheEditorInBounds) {
  openBox();
  ext(Down);
  ext(con::scan::Right);
  key('0');
  key(kEsc);
  // Type into and move over the width-0 label.
  ext(Down);
  key('Q');
  ext(con::scan::Right);
  ext(con::scan::End);
  key('R');
  ext(con::scan::Del);
  key(8);
  ext(con::scan::Home);
  key('S');
  ext(Up);
  run();
  EXPECT_EQ(slot(1).width, 0);
  EXPECT_EQ(keys.text(areaColumn(1), 3, 40), shade(40));   // nothing usable on the line
  EXPECT_EQ(slot(1).line(1).str(), std::string(40, ' '));  // nothing could be typed
  EXPECT_EQ(slot(1).labelName.str().substr(0, 1), "A");
  EXPECT_GE(keys.cursorColumn(), 13);  // the cursor stays inside the editing area
}

// ---------------------------------------------------------------------------------------
// Counter panel
// ---------------------------------------------------------------------------------------

TEST_F(PanelTest, CounterEscOnALabelWhoseCounterIsOffKeepsItOff) {
  writeDatafile({makeLabel("A")});
  ext(con::scan::F5);
  check([&] {
    EXPECT_EQ(keys.cursorColumn(), 68);
    EXPECT_EQ(keys.cursorRow(), 23);
    EXPECT_EQ(keys.cursorShape(), con::CursorShape::Block);
    EXPECT_EQ(keys.text(63, 25, 13), " Esc to Exit ");
  });
  key(kEsc);
  run();
  EXPECT_EQ(slot(1).counterOn, 0);
  // The two blank fields are stored as they are: nothing parses, both values are 0.
  EXPECT_EQ(slot(1).counterStart, 0);
  EXPECT_EQ(slot(1).counterInterval, 0);
  EXPECT_EQ(keys.text(68, 23, 9), std::string(9, ' '));
  EXPECT_EQ(keys.text(72, 24, 3), "   ");
  EXPECT_NE(keys.text(63, 25, 13), " Esc to Exit ");
}

TEST_F(PanelTest, CounterFieldsAreStoredWhateverKeyEndsThePanel) {
  struct Case {
    const char* what;
    std::string start;     // typed on the Start row
    std::string interval;  // typed on the Interval row (after Enter)
    con::DosKey end;
    uint8_t on;
    int32_t startValue;
    int16_t intervalValue;
  };
  const Case cases[] = {
      {"Start 100 and a blank Interval", "100", "", {kEsc, false}, 0, 100, 0},
      {"a blank Start", "", "5", {kEsc, false}, 0, 0, 5},
      {"both fields, Enter on the Interval", "5", "2", {kEnterKey, false}, 1, 5, 2},
      {"nine digits and three", "999999999", "999", {kEsc, false}, 1, 999999999, 999},
      {"F4 hands back and stores", "7", "1", {con::scan::F4, true}, 1, 7, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    writeDatafile({makeLabel("A")});
    ext(con::scan::F5);
    for (char ch : c.start) key(static_cast<uint8_t>(ch));
    key(kEnterKey);
    for (char ch : c.interval) key(static_cast<uint8_t>(ch));
    if (c.end.extended) {
      ext(c.end.code);
    } else {
      key(c.end.code);
    }
    run();
    EXPECT_EQ(slot(1).counterOn, c.on);
    EXPECT_EQ(slot(1).counterStart, c.startValue);
    EXPECT_EQ(slot(1).counterInterval, c.intervalValue);
  }
}

TEST_F(PanelTest, ADigitOnTheFirstCharacterReplacesTheWholeNumber) {
  labels::LabelRecord r = makeLabel("A");
  r.counterOn = 1;
  r.counterStart = 12345;
  r.counterInterval = 25;
  writeDatafile({r});
  check([&] {
    EXPECT_EQ(keys.text(68, 23, 9), "12345    ");
    EXPECT_EQ(keys.text(72, 24, 3), "25 ");
  });
  ext(con::scan::F5);
  key('7');
  ext(Down);
  ext(con::scan::Right);
  key('4');  // not on character 1: only that character changes
  key(kEsc);
  run();
  EXPECT_EQ(keys.text(68, 23, 9), "7        ");
  EXPECT_EQ(keys.text(72, 24, 3), "24 ");
  EXPECT_EQ(slot(1).counterStart, 7);
  EXPECT_EQ(slot(1).counterInterval, 24);
  EXPECT_EQ(slot(1).counterOn, 1);
}

TEST_F(PanelTest, DelAndBackspaceRemoveCharacters) {
  labels::LabelRecord r = makeLabel("A");
  r.counterOn = 1;
  r.counterStart = 123456;
  r.counterInterval = 1;
  writeDatafile({r});
  ext(con::scan::F5);
  ext(con::scan::Right);
  ext(con::scan::Del);  // 13456
  ext(con::scan::Right);
  ext(con::scan::Right);
  key(8);  // removes the character left of the cursor: 1356
  key(kEsc);
  run();
  EXPECT_EQ(slot(1).counterStart, 1356);
  EXPECT_EQ(keys.text(68, 23, 9), "1356     ");
}

TEST_F(PanelTest, MovingToAnotherLabelAndBackShowsTheStoredCounter) {
  writeDatafile({makeLabel("A"), makeLabel("B")});
  ext(con::scan::F5);
  key('5');
  key(kEnterKey);
  key('2');
  key(kEnterKey);  // Enter on the Interval row leaves the panel
  ext(con::scan::PgDn);
  check([&] {
    EXPECT_EQ(keys.text(68, 23, 9), "         ");
    EXPECT_EQ(keys.text(72, 24, 3), "   ");
    EXPECT_EQ(keys.text(67, 21, 3), "  2");
  });
  ext(con::scan::PgUp);
  run();
  EXPECT_EQ(keys.text(68, 23, 9), "5        ");
  EXPECT_EQ(keys.text(72, 24, 3), "2  ");
  EXPECT_EQ(keys.fgAt(68, 23), screen::state().colours.inputField.fg);
}

TEST_F(PanelTest, F5AndF10DoNothingInTheCounterPanelOtherFunctionKeysAreHandedBack) {
  writeDatafile({makeLabel("A")}, 4);
  ext(con::scan::F5);
  key('3');
  ext(con::scan::F10);
  ext(con::scan::F5);
  key('4');
  check([&] {
    EXPECT_FALSE(fileExists("out.txt"));
    EXPECT_EQ(keys.text(68, 23, 2), "34");
    EXPECT_EQ(keys.text(63, 25, 13), " Esc to Exit ");
  });
  ext(con::scan::F2);  // leaves, stores and saves at once
  run();
  EXPECT_EQ(slot(1).counterStart, 34);
  std::string dat = readFile("glimmer.dat");
  ASSERT_EQ(dat.size(), 303u);
  EXPECT_EQ(static_cast<uint8_t>(dat[292]), 34);
}

TEST_F(PanelTest, ACounterOfOneStepOnePrintsOneTwoThree) {
  writeDatafile({makeLabel("A", {"##"})}, 4);  // printer choice 4: OUT.TXT
  ext(con::scan::F5);
  key('1');
  key(kEnterKey);
  key('1');
  key(kEnterKey);
  ext(con::scan::F3);
  ext(Down);
  key('3');
  ext(con::scan::F10);
  run();
  std::string expected;
  for (const char* v : {" 1", " 2", " 3"}) {
    expected += std::string(v) + "\r\n";
    for (int i = 0; i < 5; ++i) expected += "\r\n";
  }
  EXPECT_EQ(readFile("out.txt"), expected);
}

}  // namespace
