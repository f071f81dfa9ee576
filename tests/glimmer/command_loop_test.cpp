// The command loop through the whole program: saving with F2 and F8 (also on a failing
// disk), Ctrl-Q and its quit box, Ins, the keys that do nothing, a key handed back by a
// panel, the F6 sort sequence, and the farewell.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/console.h"
#include "editor/editor.h"
#include "glimmer/glimmer.h"
#include "labels/labels.h"
#include "screen/screen.h"
#include "support/glimmer_harness.h"

namespace {

using testsupport::makeLabel;
using testsupport::readDatafile;
using testsupport::trimmed;

class CommandLoopTest : public testsupport::GlimmerTest {
 protected:
  // The screen each time the program waits for a key, in order.
  std::vector<std::string> screensAtKeys;
  void recordScreensAtKeys() {
    keys.beforeTakeKey = [this] { screensAtKeys.push_back(keys.toString()); };
  }
};

std::vector<labels::LabelRecord> threeLabelsWithAGap() {
  return {makeLabel("Alpha", {"a1"}), makeLabel(""), makeLabel("Gamma", {"g1", "g2"})};
}

TEST_F(CommandLoopTest, F2SavesTheLabelsInUseAndGoesOnEditing) {
  keys.pressExtended(con::scan::F2);
  const auto result = runWith(threeLabelsWithAGap());
  EXPECT_FALSE(result.ended);
  const auto saved = readDatafile();
  ASSERT_EQ(saved.size(), 2u);
  EXPECT_EQ(trimmed(saved[0].labelName), "Alpha");
  EXPECT_EQ(trimmed(saved[1].labelName), "Gamma");
  EXPECT_EQ(trimmed(saved[1].line(2)), "g2");
  EXPECT_EQ(readFile("gqt.996"), std::string("\x01\x00\x00\x03", 4));
  EXPECT_EQ(keys.fgAt(64, 3), 7) << "the Save box is grey again";
  EXPECT_EQ(keys.fgAt(61, 4), 7);
  EXPECT_EQ(keys.text(58, 2, 2), "F2");
  EXPECT_TRUE(keys.cursorVisible());
}

TEST_F(CommandLoopTest, F8SavesShowsSavingAndEndsWithTheFarewell) {
  writeFile("gqt.996", std::string("\x04\x00\x00\x03", 4));  // printer choice OUT.TXT
  keys.pressExtended(con::scan::F8);
  std::string savingText;
  bool savingBlinks = false;
  bool first = true;
  keys.beforeTakeKey = [&] { first = true; };
  keys.onPresent = [&](const con::Screen&) {
    if (first && keys.keysLeft() == 0) {  // the first frame after F8
      savingText = keys.text(74, 3, 7);
      savingBlinks =
          keys.blinkAt(74, 3) && keys.fgAt(74, 3) == 14 && keys.bgAt(74, 3) == 0;
      first = false;
    }
  };
  const auto result = runWith(threeLabelsWithAGap());
  EXPECT_TRUE(result.ended);
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(savingText, "Saving ");
  EXPECT_TRUE(savingBlinks);
  EXPECT_EQ(readDatafile().size(), 2u);
  EXPECT_EQ(readFile("gqt.996"), std::string("\x04\x00\x00\x03", 4));
}

TEST_F(CommandLoopTest, TheFarewellSweepsTheScreenAndLeavesItBlank) {
  keys.pressExtended(con::scan::F8);
  std::vector<con::Screen> frames;
  uint64_t sweepStart = 0;
  keys.beforeTakeKey = [&] { sweepStart = keys.virtualNow(); };
  keys.onPresent = [&](const con::Screen& s) {
    if (keys.keysLeft() == 0) frames.push_back(s);
  };
  ASSERT_TRUE(runWith({makeLabel("x")}).ended);

  EXPECT_LT(keys.virtualNow() - sweepStart, 1000u) << "over in under a second";
  ASSERT_GE(frames.size(), 160u) << "a frame per column in both wipes";
  // Halfway through the first wipe: the left half blank, the right half as it was.
  const con::Screen& half = frames[39];
  EXPECT_EQ(half.at(40, 5).ch, ' ');
  EXPECT_EQ(half.at(74, 3).ch, 'S') << "Saving stays until the sweep reaches it";
  // After the first wipe: the farewell line on row 13, the last cell not yet written.
  auto rowOf = [](const con::Screen& s, int row) {
    std::string t;
    for (int c = 1; c <= 80; ++c) t += static_cast<char>(s.at(c, row).ch);
    return t;
  };
  const std::string line =
      std::string(23, ' ') + "Thank you for using Glimmerquist" + std::string(25, ' ');
  EXPECT_EQ(rowOf(frames[79], 13), line);
  EXPECT_EQ(frames[79].at(80, 25).ch, 0xBE);
  EXPECT_EQ(frames[79].at(79, 25).ch, ' ');
  // The inserted line pushed the old bottom row off: the 100 ms pause shows it blank.
  EXPECT_EQ(rowOf(frames[80], 25), std::string(80, ' '));
  EXPECT_EQ(rowOf(frames[80], 13), line);

  for (int row = 1; row <= 25; ++row) {
    EXPECT_EQ(keys.rowText(row), std::string(80, ' ')) << row;
    for (int column = 1; column <= 80; ++column) {
      ASSERT_EQ(keys.fgAt(column, row), 14);
      ASSERT_EQ(keys.bgAt(column, row), 0);
    }
  }
  EXPECT_TRUE(keys.cursorVisible());
  EXPECT_EQ(keys.cursorShape(), con::CursorShape::Underline);
}

TEST_F(CommandLoopTest, CtrlQThenEscReturnsToTheSameScreenAndCursor) {
  recordScreensAtKeys();
  keys.press(17);
  keys.press('x');                    // ignored by the quit box
  keys.pressExtended(con::scan::F8);  // ignored too
  keys.press(27);
  int boxColumn = 0, boxRow = 0;
  std::string box;
  keys.beforeTakeKey = [&] {
    screensAtKeys.push_back(keys.toString());
    if (screensAtKeys.size() == 2) {
      boxColumn = keys.fgAt(20, 11) * 10 + keys.bgAt(20, 11);
      boxRow = keys.fgAt(19, 9) * 10 + keys.bgAt(19, 9);
      for (int r = 9; r <= 16; ++r) box += keys.text(19, r, 43) + "\n";
    }
  };
  const auto result = runWith(threeLabelsWithAGap());
  EXPECT_FALSE(result.ended);
  ASSERT_EQ(screensAtKeys.size(), 5u);
  EXPECT_EQ(screensAtKeys.back(), screensAtKeys.front());
  EXPECT_EQ(keys.cursorColumn(), 17);
  EXPECT_EQ(keys.cursorRow(), 2);
  EXPECT_EQ(box,
            "┌────────── Quit Glimmerquist? ───────────┐\n"
            "│                                         │\n"
            "│  Any labels entered this session        │\n"
            "│  will not be saved.  Press <Enter>      │\n"
            "│  to continue or <Esc> to return to      │\n"
            "│  Glimmerquist.                          │\n"
            "│                                         │\n"
            "└─────────────────────────────────────────┘\n");
  EXPECT_EQ(boxColumn, 74) << "alert colours: light grey on red";
  EXPECT_EQ(boxRow, 74);
}

TEST_F(CommandLoopTest, CtrlQThenEnterEndsWithoutSaving) {
  writeFile("gqt.996", std::string("\x02\x00\x00\x03", 4));
  testsupport::writeDatafile(threeLabelsWithAGap());
  const std::string before = readFile("glimmer.dat");
  keys.press(17);
  keys.press(13);
  const auto result = run();
  EXPECT_TRUE(result.ended);
  EXPECT_EQ(readFile("glimmer.dat"), before);
  EXPECT_EQ(readFile("gqt.996"), std::string("\x02\x00\x00\x03", 4));
  EXPECT_EQ(keys.rowText(13), std::string(80, ' ')) << "the farewell ran";
}

TEST_F(CommandLoopTest, KeysWithoutAMeaningChangeNothing) {
  recordScreensAtKeys();
  for (uint8_t scan : {con::scan::F1, con::scan::F7, con::scan::F9, con::scan::F10,
                       con::scan::F11, con::scan::F12, uint8_t{0x3B + 0x19}})
    keys.pressExtended(scan);
  for (uint8_t plain : {uint8_t{9}, uint8_t{1}, uint8_t{31}, uint8_t{166}, uint8_t{255}})
    keys.press(plain);
  const auto result = runWith(threeLabelsWithAGap());
  EXPECT_FALSE(result.ended);
  ASSERT_EQ(screensAtKeys.size(), 13u);
  for (size_t i = 1; i < screensAtKeys.size(); ++i)
    EXPECT_EQ(screensAtKeys[i], screensAtKeys[0]) << "after key " << i;
  EXPECT_EQ(screen::table().labelsInUse, 2);
  EXPECT_EQ(screen::edit().currentLabel, 1);
  EXPECT_EQ(screen::edit().cursorColumn, 5);
  EXPECT_EQ(screen::edit().cursorRow, 1);
  EXPECT_FALSE(screen::edit().insertMode);
  EXPECT_FALSE(fileExists("glimmer.bak"));
}

TEST_F(CommandLoopTest, TypingANameUpdatesTheIndexListAfterEachKey) {
  std::vector<std::string> entries;  // label 1's index entry each time a key is awaited
  keys.beforeTakeKey = [&] { entries.push_back(keys.text(2, 2, 10)); };
  keys.type("Bo");  // over "Alpha": the count stays, the cursor stays on the header row
  EXPECT_FALSE(runWith(threeLabelsWithAGap()).ended);
  EXPECT_EQ(entries,
            (std::vector<std::string>{"  1 Alpha ", "  1 Blpha ", "  1 Bopha "}));
  EXPECT_EQ(screen::table().labelsInUse, 2);
}

// A typed date puts a label in use for one key; the next key finds it blank, takes it
// out of use and gives it today's date again, on screen too.
TEST_F(CommandLoopTest, ALabelWithOnlyATypedDateIsReleasedByTheNextKey) {
  struct Seen {
    std::string count, header;
  };
  std::vector<Seen> seen;
  keys.beforeTakeKey = [&] {
    seen.push_back({keys.text(58, 1, 10), keys.text(13, 2, 42)});
  };
  keys.type(std::string(28, ' '));    // along the blank name to the date (column 33)
  keys.type("0");                     // over the 1 of 12/23/26
  keys.pressExtended(con::scan::F1);  // a key that does nothing else
  writeFile("glimmer.dat", "");
  EXPECT_FALSE(run().ended);
  ASSERT_EQ(seen.size(), 31u);
  EXPECT_EQ(seen[28].count, "  0 Labels") << "blanks claim nothing";
  EXPECT_EQ(seen[29].count, "  1 Label ");
  EXPECT_EQ(seen[29].header, "  1                             02/23/26  ");
  EXPECT_EQ(seen[30].count, "  0 Labels");
  EXPECT_EQ(seen[30].header, "  1 Name                        12/23/26  ");
  EXPECT_FALSE(screen::table().inUse(1));
  EXPECT_EQ(screen::table()[1].dateStamp.str(), "12/23/26");
}

// PgDn held down: 90 PgDn in one burst settle at once (no slide waits for its steps
// while keys are queued behind it), on the same screen as 90 PgDn pressed one by one.
TEST_F(CommandLoopTest, APgDnBurstSettlesAtOnceOnTheScreenOfSlowPresses) {
  std::vector<labels::LabelRecord> records;
  for (int k = 1; k <= 120; ++k)
    records.push_back(makeLabel("label " + std::to_string(k)));
  constexpr int kPresses = 90;

  // One by one: each PgDn comes a second after the one before.
  for (int i = 1; i <= kPresses; ++i)
    keys.pressAt({con::scan::PgDn, true}, 10000 + 1000 * static_cast<uint64_t>(i));
  ASSERT_FALSE(runWith(records).ended);
  const std::string slowScreen = keys.toString();
  const uint64_t slowPauses = keys.totalPaused() - 1000;  // less the loading pauses
  EXPECT_EQ(slowPauses, (kPresses - 2) * 8u * 15u) << "two steps within the blocks";
  EXPECT_EQ(screen::edit().currentLabel, 91);

  // In one burst.
  const uint64_t before = keys.totalPaused();
  for (int i = 1; i <= kPresses; ++i) keys.pressExtended(con::scan::PgDn);
  ASSERT_FALSE(run().ended);
  EXPECT_EQ(keys.totalPaused() - before, 1000u + 8u * 15u)
      << "the loading pauses, and the slide of the last PgDn, which no key waits behind";
  EXPECT_EQ(keys.toString(), slowScreen);
  EXPECT_EQ(screen::edit().currentLabel, 91);
  EXPECT_EQ(screen::edit().firstShown, 89);
}

TEST_F(CommandLoopTest, InsTogglesTheIndicator) {
  recordScreensAtKeys();
  keys.pressExtended(con::scan::Ins);
  keys.pressExtended(con::scan::Ins);
  runWith({makeLabel("x")});
  ASSERT_EQ(screensAtKeys.size(), 3u);
  EXPECT_NE(screensAtKeys[1].find("═Insert╕"), std::string::npos);
  EXPECT_EQ(screensAtKeys[2], screensAtKeys[0]);
  EXPECT_FALSE(screen::edit().insertMode);
}

TEST_F(CommandLoopTest, AFunctionKeyHandedBackByAPanelIsCarriedOutAtOnce) {
  keys.press(27);                     // the index panel
  keys.pressExtended(con::scan::F2);  // ends it; the loop saves without another key
  const auto result = runWith({makeLabel("b"), makeLabel("a")});
  EXPECT_FALSE(result.ended);
  EXPECT_EQ(readDatafile().size(), 2u);
  EXPECT_FALSE(screen::edit().pendingKey);
  EXPECT_EQ(keys.text(15, 25, 5), "Alt-E") << "the loop's help line is back";
}

TEST_F(CommandLoopTest, SortKeepsTheCursorsBlock) {
  // Into the index panel, the bar down to the middle block, out: the cursor is in the
  // middle block (label 2). F6 sorts, and the middle block's label is current again.
  keys.press(27);
  for (int i = 0; i < 8; ++i) keys.pressExtended(con::scan::Down);
  keys.press(27);
  keys.pressExtended(con::scan::F6);
  const auto result =
      runWith({makeLabel("pear"), makeLabel(""), makeLabel("apple"), makeLabel("mango")});
  EXPECT_FALSE(result.ended);
  EXPECT_EQ(screen::edit().cursorSlot, 1);
  EXPECT_EQ(screen::edit().currentLabel, 2);
  EXPECT_EQ(trimmed(screen::table()[1].labelName), "apple");
  EXPECT_EQ(trimmed(screen::table()[2].labelName), "mango");
  EXPECT_EQ(trimmed(screen::table()[3].labelName), "pear");
  EXPECT_EQ(keys.text(13, 10, 10), "  2 mango ");
  EXPECT_EQ(keys.text(2, 4, 10), "  3 pear  ");
  EXPECT_EQ(keys.fgAt(72, 3), 7) << "the Sort box is grey again";
  EXPECT_EQ(keys.text(67, 3, 4), "Sort");
}

TEST_F(CommandLoopTest, TheRightHandBoxesShowTheLabelThatNowStandsInTheCurrentSlot) {
  // Label 1 has a counter and a custom size; the sort puts a plain label in slot 1, and
  // Alt-E then erases label 1 of a table whose label 1 counts: the boxes follow.
  labels::LabelRecord counted = makeLabel("zebra");
  counted.counterOn = 1;
  counted.counterStart = 7;
  counted.counterInterval = 3;
  counted.sizeFlags = {0, 0, 0, 0, 1};
  keys.pressExtended(con::scan::F6);
  const auto sorted = runWith({counted, makeLabel("apple")});
  EXPECT_FALSE(sorted.ended);
  EXPECT_EQ(screen::edit().currentLabel, 1);
  EXPECT_EQ(trimmed(screen::table()[1].labelName), "apple");
  EXPECT_EQ(keys.text(68, 23, 9), "         ");
  EXPECT_EQ(keys.text(72, 24, 3), "   ");
  EXPECT_EQ(keys.text(62, 15, 2), "◄┘");
  EXPECT_EQ(keys.text(62, 18, 2), "  ");

  keys.pressExtended(con::scan::AltE);
  const auto erased = runWith({counted});
  EXPECT_FALSE(erased.ended);
  EXPECT_EQ(screen::table()[1].counterOn, 0);
  EXPECT_EQ(keys.text(68, 23, 9), "         ");
  EXPECT_EQ(keys.text(72, 24, 3), "   ");
}

TEST_F(CommandLoopTest, AFailedF8SaveIsReportedKeepsTheOldFileAndDoesNotEnd) {
  testsupport::writeDatafile(threeLabelsWithAGap());
  const std::string before = readFile("glimmer.dat");
  dos::testing::failWrites("glimmer.dat", 0);
  keys.pressExtended(con::scan::F8);
  keys.press(' ');                    // dismisses the alert
  keys.pressExtended(con::scan::F8);  // the disk is fine again
  std::string alert;
  int alertColours = 0, quitBoxColour = 0;
  std::string quitBoxRow;
  int waits = 0;
  keys.beforeTakeKey = [&] {
    ++waits;
    if (waits == 2) {
      alert = keys.toString();
      alertColours = keys.fgAt(20, 10) * 10 + keys.bgAt(20, 10);
    }
    if (waits == 3) {
      quitBoxRow = keys.text(74, 3, 7);
      quitBoxColour = keys.fgAt(80, 3);
      EXPECT_EQ(readFile("glimmer.dat"), before);
      dos::testing::clearFaults();
    }
  };
  const auto result = run();
  EXPECT_TRUE(result.ended);
  EXPECT_NE(alert.find("GLIMMER.DAT could not be written:"), std::string::npos) << alert;
  EXPECT_NE(alert.find("No space left on device"), std::string::npos) << alert;
  EXPECT_NE(alert.find("The old file is kept as it was."), std::string::npos);
  EXPECT_EQ(alertColours, 74);
  EXPECT_EQ(quitBoxRow, "│Quit │");
  EXPECT_EQ(quitBoxColour, 7);
  EXPECT_EQ(readDatafile().size(), 2u) << "the second F8 saved";
}

TEST_F(CommandLoopTest, AFailedF2SaveIsReportedWhileTheSaveBoxIsLit) {
  testsupport::writeDatafile(threeLabelsWithAGap());
  const std::string before = readFile("glimmer.dat");
  dos::testing::failWrites("glimmer.dat", 303);
  keys.pressExtended(con::scan::F2);
  keys.press(13);
  int saveBoxColour = 0;
  keys.beforeTakeKey = [&] {
    screensAtKeys.push_back(keys.toString());
    if (screensAtKeys.size() == 2) saveBoxColour = keys.fgAt(64, 3);
  };
  EXPECT_FALSE(run().ended);
  ASSERT_EQ(screensAtKeys.size(), 3u);
  EXPECT_NE(screensAtKeys[1].find(" Save failed "), std::string::npos);
  EXPECT_NE(screensAtKeys[1].find("GLIMMER.DAT could not be written:"),
            std::string::npos);
  EXPECT_EQ(saveBoxColour, 14);
  EXPECT_EQ(readFile("glimmer.dat"), before);
  EXPECT_EQ(screensAtKeys[2], screensAtKeys[0])
      << "the alert and the highlight have gone";
  EXPECT_EQ(keys.fgAt(64, 3), 7);
}

}  // namespace
