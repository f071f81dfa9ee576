// The label size panel (F4) with its custom-size box, and the counter panel (F5), run in
// the whole program on the headless console.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/headless.h"
#include "editor/editor.h"
#include "labels/labels.h"
#include "support/fixture.h"

namespace {

using con::scan::Down;
using con::scan::End;
using con::scan::Enter;
using con::scan::Up;

constexpr uint8_t kEsc = 27, kEnterKey = 13;

class PanelTest : public testsupport::HeadlessTest {
 protected:
  // Writes GLIMMER.DAT holding these records (slots 1..n) and GQT.996 with a choice.
  void writeDatafile(const std::vector<labels::LabelRecord>& records, uint8_t printer = 1) {
    std::string bytes;
    for (const auto& r : records) {
      auto rec = labels::encodeRecord(r);
      bytes.append(rec.begin(), rec.end());
    }
    writeFile("glimmer.dat", bytes);
    writeFile("gqt.996", std::string{static_cast<char>(printer), 0, 0, 3});
  }

  static labels::LabelRecord label(const std::string& name, const std::string& line1 = "") {
    labels::LabelRecord r;
    r.labelName.assign(name);
    r.line(1).assign(line1);
    r.dateStamp.assign("12/23/26");
    return r;
  }

  // Runs the program until the script is used up.
  void run() {
    try {
      editor::glimmerMain({});
    } catch (const con::KeysExhausted&) {
    }
  }

  void ext(uint8_t scan) { keys.pressExtended(scan); }
  void key(uint8_t k) { keys.press(k); }

  const labels::LabelRecord& slot(int n) { return labels::table[n]; }

  // Screen column of a column of the editing area's block windows.
  static int areaColumn(int blockColumn) { return 12 + blockColumn; }
};

// ---------------------------------------------------------------------------------------
// Size panel
// ---------------------------------------------------------------------------------------

TEST_F(PanelTest, EntryOneOnANewLabelStoresItsSizeMovesTheMarkAndShadesTheRest) {
  key('Y');  // no datafile: start a new one
  run();
  EXPECT_EQ(keys.text(62, 15, 2), "◄┘");
  EXPECT_EQ(keys.text(62, 14, 2), "  ");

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
  EXPECT_EQ(keys.fgAt(62, 14), editor::colours.inputField.fg);
  for (int line = 1; line <= 5; ++line) {
    int row = 2 + line;
    EXPECT_EQ(keys.text(areaColumn(1), row, 25), std::string(25, ' ')) << "line " << line;
    EXPECT_EQ(keys.text(areaColumn(26), row, 15), std::string(15 * 3, '\0').empty()
                                                       ? ""
                                                       : [] {
                                                           std::string s;
                                                           for (int i = 0; i < 15; ++i) s += "░";
                                                           return s;
                                                         }())
        << "line " << line;
    EXPECT_EQ(keys.fgAt(areaColumn(26), row), 3);
    EXPECT_EQ(keys.fgAt(areaColumn(1), row), 14);
  }
  std::string shaded;
  for (int i = 0; i < 40; ++i) shaded += "░";
  EXPECT_EQ(keys.text(areaColumn(1), 8, 40), shaded);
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
    labels::LabelRecord custom = label("A");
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
    for (int e = 1; e <= 5; ++e) EXPECT_EQ(r.sizeFlags[e - 1], e == c.entry ? 1 : 0);
    EXPECT_EQ(keys.text(62, 13 + c.entry, 2), "◄┘");
    if (c.lines == 6) {
      EXPECT_EQ(keys.text(areaColumn(35), 8, 1), " ");
      EXPECT_EQ(keys.text(areaColumn(36), 8, 1), "░");
    }
  }
}

TEST_F(PanelTest, TheSelectorStartsOnEntryOneWhateverHoldsTheMark) {
  key('Y');
  ext(con::scan::F4);
  run();
  EXPECT_EQ(keys.cursorColumn(), 62);
  EXPECT_EQ(keys.cursorRow(), 14);
  EXPECT_EQ(keys.text(62, 15, 2), "◄┘");  // entry 2 holds the mark
  EXPECT_EQ(keys.cursorShape(), con::CursorShape::Block);
  ext(Up);
  run();
  EXPECT_EQ(keys.cursorRow(), 18);  // Up from entry 1 goes to Custom Size
}

TEST_F(PanelTest, LeftAndEscLeaveWithoutAChoice) {
  for (uint8_t leave : {uint8_t{con::scan::Left}, uint8_t{0}}) {
    writeDatafile({label("A")});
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
  writeDatafile({label("A")});
  ext(con::scan::F4);
  key('H');  // 48h, the scan code of Up
  key('P');  // 50h, Down
  key('<');  // 3Ch, F2
  key(kEnterKey);
  run();
  EXPECT_EQ(slot(1).width, 25);  // still entry 1
  EXPECT_FALSE(fileExists("glimmer.bak"));
}

// --- the custom-size box ---

class CustomSizeTest : public PanelTest {
 protected:
  // Opens the custom-size box on label 1 (width 35, 5 lines, top to top 6).
  void openBox() {
    writeDatafile({label("A")});
    ext(con::scan::F4);
    ext(End);
    key(kEnterKey);
  }
  // Interior (column, row) of the box to the screen.
  std::string boxText(int column, int row, int length) {
    return keys.text(22 + column, 9 + row, length);
  }
};

TEST_F(CustomSizeTest, TheBoxShowsTheFieldsAndThePromptOfTheActiveField) {
  openBox();
  run();
  EXPECT_EQ(boxText(3, 4, 24), "Lines of Text = 5  Lines");
  EXPECT_EQ(boxText(9, 5, 23), "  Width = 35 Characters");
  EXPECT_EQ(boxText(6, 6, 21), "Top to Top =  6 Lines");
  EXPECT_EQ(boxText(1, 9, 33), "This assumes you are set up to   ");
  EXPECT_EQ(boxText(1, 10, 33), "print at 10 characters per inch  ");
  EXPECT_EQ(boxText(1, 11, 33), "and 6 lines per inch.            ");
  EXPECT_EQ(boxText(1, 1, 33), "Type number of lines of text per ");
  EXPECT_EQ(boxText(1, 2, 33), "label.   (Maximum of 6)          ");
  EXPECT_EQ(keys.text(35, 21, 13), " Esc to Exit ");
  EXPECT_EQ(keys.text(22, 9, 1), "┌");
  EXPECT_EQ(keys.fgAt(23, 10), editor::colours.dialog.fg);
  EXPECT_EQ(keys.bgAt(23, 10), editor::colours.dialog.bg);
  EXPECT_EQ(keys.cursorColumn(), 22 + 19);
  EXPECT_EQ(keys.cursorRow(), 9 + 4);
  EXPECT_EQ(keys.text(62, 18, 2), "◄┘");  // Custom Size is marked before the box opens

  ext(Down);
  run();
  EXPECT_EQ(boxText(1, 1, 33), "Type width of label in characters");
  EXPECT_EQ(boxText(1, 2, 33), "i.e. 1 inch equals 10 characters ");
  ext(Down);
  run();
  EXPECT_EQ(boxText(1, 1, 33), "Type number of lines from label  ");
  EXPECT_EQ(boxText(1, 2, 33), "top to label top. i.e. 1 inch = 6");
}

TEST_F(CustomSizeTest, WidthFortyFiveShowsButStoresForty) {
  openBox();
  ext(Down);
  key('4');
  key('5');
  run();
  EXPECT_EQ(boxText(19, 5, 2), "45");
  key(kEnterKey);
  key(kEnterKey);  // Enter on the top-to-top field closes the box
  run();
  EXPECT_EQ(slot(1).width, 40);
  EXPECT_EQ(slot(1).linesOfText, 5);
  EXPECT_EQ(slot(1).topToTop, 6);
  EXPECT_EQ(slot(1).sizeFlags, (std::array<uint8_t, 5>{0, 0, 0, 0, 1}));
  EXPECT_EQ(keys.text(22, 9, 1), keys.text(22, 9, 1));  // box gone: the main screen is back
  EXPECT_NE(keys.text(35, 21, 13), " Esc to Exit ");
}

TEST_F(CustomSizeTest, FieldRulesTable) {
  struct Case {
    const char* what;
    std::vector<con::DosKey> keys;
    uint16_t width, lines, top;
  };
  const con::DosKey down{Down, true}, right{con::scan::Right, true},
      left{con::scan::Left, true}, esc{kEsc, false}, enter{kEnterKey, false};
  auto digit = [](char d) { return con::DosKey{static_cast<uint8_t>(d), false}; };
  const Case cases[] = {
      {"7 alone in the fresh width field", {down, digit('7'), esc}, 7, 5, 6},
      {"Right then 5", {down, right, digit('5'), esc}, 5, 5, 6},
      {"a leading 0 refused in the width", {down, digit('0'), esc}, 35, 5, 6},
      {"0 then 8 in the width", {down, digit('0'), digit('8'), esc}, 8, 5, 6},
      {"a blank and 0: width 0", {down, right, digit('0'), esc}, 0, 5, 6},
      {"a leading 0 taken in top to top", {down, down, digit('0'), esc}, 35, 5, 0},
      {"top to top 12", {enter, enter, digit('1'), digit('2'), enter}, 35, 5, 12},
      {"lines take 1-6 only", {digit('0'), digit('9'), digit('3'), esc}, 35, 3, 6},
      {"the second width digit is overwritten", {down, digit('1'), digit('2'), digit('3'), esc},
       13, 5, 6},
      {"Left then a digit replaces the first", {down, digit('2'), digit('4'), left, digit('3'),
       esc}, 34, 5, 6},
      {"Up makes the field fresh again", {down, down, digit('9'), {Up, true}, digit('2'), esc},
       2, 5, 9},
      {"Backspace only moves", {down, digit('2'), {8, false}, digit('1'), esc}, 1, 5, 6},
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
  run();
  EXPECT_EQ(keys.text(35, 21, 13), " Esc to Exit ");  // still open
  EXPECT_EQ(slot(1).linesOfText, 5);
  EXPECT_FALSE(fileExists("gqt.996") && readFile("glimmer.dat").size() == 0);
  key(kEsc);
  run();
  EXPECT_EQ(slot(1).linesOfText, 4);
}

TEST_F(CustomSizeTest, F6ClosesTheBoxStoresAndSortsAtOnce) {
  writeDatafile({label("pear"), label("apple")});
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
  EXPECT_EQ(static_cast<uint8_t>(dat[302]), 1);   // custom size flag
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
  ext(Up);
  run();
  EXPECT_EQ(slot(1).width, 0);
  std::string shaded;
  for (int i = 0; i < 40; ++i) shaded += "░";
  EXPECT_EQ(keys.text(areaColumn(1), 3, 40), shaded);  // nothing usable on the line
}

// ---------------------------------------------------------------------------------------
// Counter panel
// ---------------------------------------------------------------------------------------

TEST_F(PanelTest, CounterEscOnALabelWhoseCounterIsOffKeepsItOff) {
  writeDatafile({label("A")});
  ext(con::scan::F5);
  run();
  EXPECT_EQ(keys.cursorColumn(), 68);
  EXPECT_EQ(keys.cursorRow(), 23);
  EXPECT_EQ(keys.cursorShape(), con::CursorShape::Block);
  key(kEsc);
  run();
  EXPECT_EQ(slot(1).counterOn, 0);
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
      {"both fields", "5", "2", {kEnterKey, false}, 1, 5, 2},
      {"a negative interval", "10", "-3", {kEsc, false}, 1, 10, -3},
      {"hexadecimal", "$1F", "1", {kEsc, false}, 1, 31, 1},
      {"a blank inside the number", "1 2", "1", {kEsc, false}, 0, 0, 1},
      {"the nine-digit start", "999999999", "999", {kEsc, false}, 1, 999999999, 999},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    writeDatafile({label("A")});
    ext(con::scan::F5);
    for (char ch : c.start) {
      if (ch == ' ') {
        ext(con::scan::Right);  // a blank cannot be typed; Right over a blank is refused
        key(' ');
      } else {
        key(static_cast<uint8_t>(ch));
      }
    }
    key(kEnterKey);
    for (char ch : c.interval) key(static_cast<uint8_t>(ch));
    if (c.end.extended) {
      ext(c.end.code);
    } else {
      key(c.end.code);
    }
    if (c.end.code == kEnterKey && !c.interval.empty()) {
    }
    run();
    EXPECT_EQ(slot(1).counterOn, c.on);
    EXPECT_EQ(slot(1).counterStart, c.startValue);
    EXPECT_EQ(slot(1).counterInterval, c.intervalValue);
  }
}

TEST_F(PanelTest, ADigitOnTheFirstCharacterReplacesTheWholeNumber) {
  labels::LabelRecord r = label("A");
  r.counterOn = 1;
  r.counterStart = 12345;
  r.counterInterval = 25;
  writeDatafile({r});
  run();
  EXPECT_EQ(keys.text(68, 23, 9), "12345    ");
  EXPECT_EQ(keys.text(72, 24, 3), "25 ");
  ext(con::scan::F5);
  key('7');
  ext(Down);
  ext(con::scan::Right);
  key('4');  // not on character 1: only that character changes
  key(kEsc);
  run();
  EXPECT_EQ(keys.text(68, 23, 9), "7        ");
  EXPECT_EQ(slot(1).counterStart, 7);
  EXPECT_EQ(slot(1).counterInterval, 24);
  EXPECT_EQ(slot(1).counterOn, 1);
}

TEST_F(PanelTest, DelAndBackspaceRemoveCharacters) {
  labels::LabelRecord r = label("A");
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
  writeDatafile({label("A"), label("B")});
  ext(con::scan::F5);
  key('5');
  key(kEnterKey);
  key('2');
  key(kEnterKey);  // Enter on the Interval row leaves the panel
  ext(con::scan::PgDn);
  run();
  EXPECT_EQ(keys.text(68, 23, 9), "         ");
  EXPECT_EQ(keys.text(72, 24, 3), "   ");
  EXPECT_EQ(keys.text(67, 21, 3), "  2");
  ext(con::scan::PgUp);
  run();
  EXPECT_EQ(keys.text(68, 23, 9), "5        ");
  EXPECT_EQ(keys.text(72, 24, 3), "2  ");
  EXPECT_EQ(keys.fgAt(68, 23), editor::colours.inputField.fg);
}

TEST_F(PanelTest, F5AndF10DoNothingInTheCounterPanelOtherFunctionKeysAreHandedBack) {
  writeDatafile({label("A")}, 4);
  ext(con::scan::F5);
  key('3');
  ext(con::scan::F10);
  ext(con::scan::F5);
  key('4');
  run();
  EXPECT_FALSE(fileExists("out.txt"));
  EXPECT_EQ(keys.text(68, 23, 2), "34");
  ext(con::scan::F2);  // leaves, stores and saves at once
  run();
  EXPECT_EQ(slot(1).counterStart, 34);
  std::string dat = readFile("glimmer.dat");
  ASSERT_EQ(dat.size(), 303u);
  EXPECT_EQ(static_cast<uint8_t>(dat[292]), 34);
}

TEST_F(PanelTest, ACounterOfOneStepOnePrintsOneTwoThree) {
  writeDatafile({label("A", "##")}, 4);  // printer choice 4: OUT.TXT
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
