// F10: the print run to the printer choice with its progress box, its looks at the
// keyboard (Esc stops it, other keys are dropped), and what a run leaves in OUT.TXT.
#include <gtest/gtest.h>

#include "console/headless.h"
#include "print/print_fixture.h"

namespace {

using namespace printtest;

class PrintLabelsTest : public PrintTest {};

TEST_F(PrintLabelsTest, NothingSelectedStillOpensAndEmptiesTheOutput) {
  setLabel(1, {"one"});
  writeFile("out.txt", "old contents");
  std::vector<std::string> boxRows;
  keys.onPresent = [&](const con::Screen&) {
    const std::string row = keys.text(26, 13, 28);
    if (row.find("Labels to print") != std::string::npos) boxRows.push_back(row);
  };
  printRange(5, 9);
  keys.onPresent = nullptr;
  EXPECT_TRUE(fileExists("out.txt"));
  EXPECT_EQ(out(), "");
  // The box still comes up, with a total of nothing, and goes again.
  ASSERT_FALSE(boxRows.empty());
  for (const std::string& row : boxRows)
    EXPECT_EQ(row, " Labels to print 0" + blanks(10));
  EXPECT_EQ(keys.rowText(13), std::string(80, ' '));
  EXPECT_TRUE(keys.cursorVisible());
}

TEST_F(PrintLabelsTest, QuantityZeroPrintsNothing) {
  setLabel(1, {"one"});
  printRange(1, 1, 0);
  EXPECT_TRUE(fileExists("out.txt"));
  EXPECT_EQ(out(), "");
}

TEST_F(PrintLabelsTest, ExistingOutputFileInAnyCaseIsReusedAndOverwritten) {
  writeFile("OUT.TXT", "an older and longer print run");
  setLabel(1, {"x"}, 35, 1, 1);
  printRange(1, 1);
  EXPECT_EQ(readFile("OUT.TXT"), "x\r\n");
  EXPECT_FALSE(fileExists("out.txt"));
}

TEST_F(PrintLabelsTest, SecondRunReplacesTheFirst) {
  setLabel(1, {"first run"}, 35, 1, 1);
  printRange(1, 1, 3);
  screen::table()[1].line(1).assign("second");
  printRange(1, 1, 1);
  EXPECT_EQ(out(), lines({"second"}));
}

TEST_F(PrintLabelsTest, ProgressBoxShowsTheTotalAndCountsDown) {
  for (int slot = 1; slot <= 2; ++slot) setLabel(slot, {"x"}, 35, 1, 1);
  std::vector<std::string> seen;
  std::string title;
  // The run polls the keyboard before every line it writes.
  keys.onPoll = [&] {
    seen.push_back(keys.text(26, 13, 28));
    title = keys.text(26, 15, 28);
  };
  printRange(1, 2, 51);
  keys.onPoll = nullptr;
  ASSERT_EQ(seen.size(), 102u);
  for (size_t i = 0; i < 102; ++i) {
    std::string count = std::to_string(102 - i);
    EXPECT_EQ(seen[i],
              " Labels to print " + count + blanks(11 - static_cast<int>(count.size())))
        << "before line " << i + 1;
  }
  EXPECT_EQ(title,
            "\u2500\u2500\u2500\u2500\u2500\u2500\u2500 Esc to Quit "
            "\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500");
  // The box is gone afterwards and the cursor is shown again.
  EXPECT_EQ(keys.rowText(13), std::string(80, ' '));
  EXPECT_TRUE(keys.cursorVisible());
}

TEST_F(PrintLabelsTest, ProgressCountLeavesNoDigitsBehindWhenItDropsByManyAtOnce) {
  // 99 labels go into the first row of one line, so the count falls from 100 to 2
  // before the first line is written (the row's last label counts once it is out).
  for (int slot = 1; slot <= 100; ++slot) {
    labels::LabelRecord& label = setLabel(slot, {"x"}, 1, 1, 1);
    label.sizeFlags = {0, 0, 0, 0, 1};
  }
  std::vector<std::string> seen;
  keys.onPoll = [&] { seen.push_back(keys.text(26, 13, 28)); };
  printRange(1, 100, 1, 99);
  keys.onPoll = nullptr;
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0], " Labels to print 2" + blanks(10));
  EXPECT_EQ(seen[1], " Labels to print 1" + blanks(10));
}

TEST_F(PrintLabelsTest, ProgressBoxUsesTheDialogColours) {
  setLabel(1, {"x"}, 35, 1, 1);
  int fg = -1, bg = -1, frameFg = -1;
  keys.onPoll = [&] {
    fg = keys.fgAt(30, 13);
    bg = keys.bgAt(30, 13);
    frameFg = keys.fgAt(25, 13);
  };
  printRange(1, 1);
  keys.onPoll = nullptr;
  EXPECT_EQ(fg, 1);
  EXPECT_EQ(bg, 3);
  EXPECT_EQ(frameFg, 1);
}

// However often the keyboard is looked at, and whether rows go out line by line or at
// once, the bytes are the same.
struct LayoutCase {
  const char* what;
  int across;
  int margin;
};

TEST_F(PrintLabelsTest, OutputDoesNotDependOnHowOftenTheKeyboardIsLookedAt) {
  const LayoutCase cases[] = {
      {"one across", 1, 0},
      {"one across with a margin", 1, 2},
      {"two across", 2, 0},
      {"three across with a margin", 3, 4},
      {"four across past column 132", 4, 0},
  };
  for (const LayoutCase& c : cases) {
    screen::table() = {};
    for (int slot = 1; slot <= 20; ++slot) {
      std::string text = "Label " + std::to_string(slot) +
                         std::string(static_cast<size_t>(slot % 7), ' ') + "end";
      labels::LabelRecord& label = setLabel(
          slot,
          {text, "No. ####", slot % 5 == 0 ? "box \xDB\x01" : "", "line four", "", "six"},
          20 + slot, 1 + slot % 6, slot % 4 == 0 ? 2 : 7);
      label.counterOn = slot % 3 == 0;
      label.counterStart = slot * 100;
      label.counterInterval = static_cast<int16_t>(slot - 10);
      if (slot % 8 == 0) label.sizeFlags = {0, 0, 0, 0, 1};
    }
    long long polls = 0;
    keys.onPoll = [&] { ++polls; };
    printRange(1, 20, 2000, c.across, c.margin);
    const std::string lineByLine = out();
    const long long pollsLineByLine = polls;

    // A clock that has moved: the run looks at the keyboard less often.
    polls = 0;
    keys.onPoll = [&] {
      if (polls++ == 0) keys.advance(1);
    };
    printRange(1, 20, 2000, c.across, c.margin);
    keys.onPoll = nullptr;
    ASSERT_GT(lineByLine.size(), 1u << 20) << "enough to fill the disk file's buffer";
    EXPECT_LT(polls * 10, pollsLineByLine) << c.what;
    EXPECT_TRUE(out() == lineByLine) << c.what;
  }
}

// Esc ---------------------------------------------------------------------------------

struct EscCase {
  int pollsBefore;  // lines written before the key becomes waiting
  con::DosKey key;
  std::string expected;  // the output
};

TEST_F(PrintLabelsTest, KeysDuringTheRun) {
  const std::string label1 = lines({"one", "two", "three"});
  const std::string label2 = lines({"four", "five", "six"});
  const EscCase cases[] = {
      {0, {27, false}, ""},
      {1, {27, false}, lines({"one"})},
      {4, {27, false}, label1 + lines({"four"})},
      {5, {27, false}, label1 + lines({"four", "five"})},
      {1, {'x', false}, label1 + label2},
      {2, {con::scan::F1, true}, label1 + label2},
      {2, {27, true}, label1 + label2},  // an extended key with Esc's code
  };
  for (const EscCase& c : cases) {
    screen::table() = {};
    setLabel(1, {"one", "two", "three"}, 35, 3, 3);
    setLabel(2, {"four", "five", "six"}, 35, 3, 3);
    keys.pressAfterPolls(c.key, c.pollsBefore);
    printRange(1, 2);
    EXPECT_EQ(out(), c.expected)
        << "key " << int(c.key.code) << " after " << c.pollsBefore;
    EXPECT_EQ(keys.keysLeft(), 0u);
    EXPECT_EQ(screen::state().abortPrint, c.expected.size() < (label1 + label2).size());
  }
}

TEST_F(PrintLabelsTest, EscIsSeenWhenTheNextLineIsDue) {
  for (int slot = 1; slot <= 3; ++slot)
    setLabel(slot, {"L" + std::to_string(slot)}, 5, 1, 1);
  keys.pressAfterPolls({27, false}, 1);
  printRange(1, 3, 2, 3);
  EXPECT_EQ(out(), lines({"L1    L2    L3"}));
}

TEST_F(PrintLabelsTest, EscBetweenTheEmptyLinesOfARowEndsThere) {
  setLabel(1, {"text"}, 35, 1, 4);
  keys.pressAfterPolls({27, false}, 2);
  printRange(1, 1, 2);
  EXPECT_EQ(out(), lines({"text", ""}));
}

TEST_F(PrintLabelsTest, NextRunStartsAfresh) {
  setLabel(1, {"x"}, 35, 1, 1);
  keys.pressAfterPolls({27, false}, 0);
  printRange(1, 1);
  EXPECT_TRUE(screen::state().abortPrint);
  printRange(1, 1);
  EXPECT_FALSE(screen::state().abortPrint);
  EXPECT_EQ(out(), lines({"x"}));
}

}  // namespace
