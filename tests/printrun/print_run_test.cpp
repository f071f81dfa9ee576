// The print run's output stream, byte for byte, and how Esc stops it.
#include <gtest/gtest.h>

#include "console/headless.h"
#include "print/print_fixture.h"

namespace {

using namespace printtest;

class PrintRunTest : public PrintTest {};

// Label A's line padded to 35 columns, the blank column, then label B's line.
std::string pair35(const std::string& a, const std::string& b) {
  return a + blanks(35 - static_cast<int>(a.size())) + " " + b;
}

TEST_F(PrintRunTest, TwoAcrossWithMarginGivesFiveTextLinesAndOneEmptyLinePerRow) {
  setLabel(1, {"Alice Smith", "12 Oak Lane", "Springfield", "", "IL 62701"});
  setLabel(2, {"Bob Jones", "9 Elm St", "", "Shelbyville"});
  printRange(1, 2, 1, 2, 2);
  EXPECT_EQ(out(), lines({"  " + pair35("Alice Smith", "Bob Jones"),
                          "  " + pair35("12 Oak Lane", "9 Elm St"), "  Springfield",
                          "  " + pair35("", "Shelbyville"), "  IL 62701"}) +
                       emptyLines(1));
}

TEST_F(PrintRunTest, OneAcrossPrintsEachLabelAsItsOwnRow) {
  for (int across : {0, 1}) {
    screen::table() = {};
    setLabel(1, {"first"}, 35, 2, 3);
    setLabel(3, {"third", "line two"}, 35, 3, 3);
    printRange(1, 3, 1, across, 0);
    EXPECT_EQ(out(),
              lines({"first", ""}) + emptyLines(1) + lines({"third", "line two", ""}))
        << "across " << across;
  }
}

TEST_F(PrintRunTest, CounterReplacesTheRunInEveryCopy) {
  labels::LabelRecord& label = setLabel(1, {"No. ###"}, 35, 1, 2);
  label.counterOn = 1;
  label.counterStart = 7;
  label.counterInterval = 3;
  printRange(1, 1, 3);
  EXPECT_EQ(out(), lines({"No.   7", "", "No.  10", "", "No.  13", ""}));
  EXPECT_EQ(label.counterStart, 7) << "the run leaves the label's counter as it was";
}

TEST_F(PrintRunTest, CounterOffLeavesTheHashesAlone) {
  setLabel(1, {"Lot ##"}, 35, 1, 1);
  printRange(1, 1, 2);
  EXPECT_EQ(out(), lines({"Lot ##", "Lot ##"}));
}

TEST_F(PrintRunTest, EachLabelCountsWithItsOwnCounter) {
  labels::LabelRecord& a = setLabel(1, {"A#"}, 10, 1, 1);
  a.counterOn = 1;
  a.counterStart = 1;
  a.counterInterval = 1;
  labels::LabelRecord& b = setLabel(2, {"B##"}, 10, 1, 1);
  b.counterOn = 1;
  b.counterStart = 50;
  b.counterInterval = -10;
  printRange(1, 2, 3);
  EXPECT_EQ(out(), lines({"A1", "B50", "A2", "B40", "A3", "B30"}));
}

TEST_F(PrintRunTest, CounterWrapsAroundAt32Bits) {
  labels::LabelRecord& label = setLabel(1, {"###########"}, 35, 1, 1);
  label.counterOn = 1;
  label.counterStart = 2147483647;
  label.counterInterval = 1;
  printRange(1, 1, 2);
  EXPECT_EQ(out(), lines({" 2147483647", "-2147483648"}));
}

TEST_F(PrintRunTest, RunOfHashesCrossingTheWidthIsReplacedOnlyWithinIt) {
  labels::LabelRecord& label = setLabel(1, {"Serial ######"}, 10, 1, 1);
  label.counterOn = 1;
  label.counterStart = 42;
  label.sizeFlags = {0, 0, 0, 0, 1};
  printRange(1, 1);
  EXPECT_EQ(out(), lines({"Serial  42"}));
}

TEST_F(PrintRunTest, CharactersAboveAndBelowThePrintableRangePrintAsBlanks) {
  // Trailing blanks go first, so a graphics character at the end becomes a blank that
  // stays; letters of the code page up to 175 pass as stored.
  setLabel(1,
           {"A\xC4"
            "B\x01"
            "C",
            "caf\x82 \xA4", "end\xDB"},
           35, 3, 3);
  printRange(1, 1);
  EXPECT_EQ(out(), lines({"A B C", "caf\x82 \xA4", "end "}));
}

TEST_F(PrintRunTest, TextPastColumn132IsLostAndTheMarginDoesNotCount) {
  for (int slot = 1; slot <= 4; ++slot)
    setLabel(slot, {std::string(35, static_cast<char>('A' + slot - 1))}, 35, 1, 1);
  printRange(1, 4, 1, 4, 3);
  // Labels start at columns 1, 37, 73 and 109; the fourth keeps 24 of its 35 columns.
  std::string row = std::string(35, 'A') + " " + std::string(35, 'B') + " " +
                    std::string(35, 'C') + " " + std::string(24, 'D');
  EXPECT_EQ(out(), lines({"   " + row}));
}

TEST_F(PrintRunTest, BlanksBeforeTheCutAtColumn132AreTrailingBlanks) {
  // The fourth label keeps columns 109-132, its first 24 characters; the blanks before
  // the cut are removed with the rest of the line's trailing blanks.
  for (int slot = 1; slot <= 3; ++slot)
    setLabel(slot, {std::string(35, static_cast<char>('A' + slot - 1))}, 35, 2, 2);
  labels::LabelRecord& fourth =
      setLabel(4, {"D" + blanks(28) + "far", "N" + blanks(22) + "##"}, 35, 2, 2);
  fourth.counterOn = 1;
  fourth.counterStart = 5;
  const std::string abc = std::string(35, 'A') + " " + std::string(35, 'B') + " " +
                          std::string(35, 'C') + " ";
  for (int margin : {0, 1}) {
    printRange(1, 4, 1, 4, margin);
    // Line 2's counter run stands at characters 24-25: the blank of " 5" is the last
    // column kept.
    EXPECT_EQ(out(), lines({blanks(margin) + abc + "D", blanks(margin + 108) + "N"}))
        << "margin " << margin;
  }
}

TEST_F(PrintRunTest, TextBeyondTheWidthIsCut) {
  for (int across : {1, 2}) {
    screen::table() = {};
    setLabel(1, {"abcdefghij", "short", "1234567 9"}, 7, 3, 3);
    printRange(1, 1, 1, across);
    EXPECT_EQ(out(), lines({"abcdefg", "short", "1234567"})) << "across " << across;
  }
}

TEST_F(PrintRunTest, CustomSizeLabelsStandWithoutAGap) {
  for (int slot = 1; slot <= 2; ++slot) {
    labels::LabelRecord& label =
        setLabel(slot, {"wxyz" + std::to_string(slot) + "tail"}, 5, 1, 1);
    label.sizeFlags = {0, 0, 0, 0, 1};
  }
  printRange(1, 2, 1, 2);
  EXPECT_EQ(out(), lines({"wxyz1wxyz2"}));
}

TEST_F(PrintRunTest, TopToTopBelowLinesOfTextAddsNoEmptyLines) {
  setLabel(1, {"one", "two", "three", "four", "five"}, 35, 5, 3);
  printRange(1, 1, 2);
  EXPECT_EQ(out(), lines({"one", "two", "three", "four", "five", "one", "two", "three",
                          "four", "five"}));
}

TEST_F(PrintRunTest, ThreeAcrossWithFourLabelsEndsWithAShortRow) {
  for (int slot = 1; slot <= 4; ++slot)
    setLabel(slot, {"L" + std::to_string(slot)}, 5, 1, 2);
  printRange(1, 4, 1, 3);
  EXPECT_EQ(out(), lines({"L1    L2    L3", "", "L4", ""}));
}

TEST_F(PrintRunTest, CopiesAreCollatedAndRowsRunOnAcrossCopies) {
  for (int slot = 1; slot <= 3; ++slot)
    setLabel(slot, {"L" + std::to_string(slot)}, 5, 1, 1);
  printRange(1, 3, 2, 2);
  EXPECT_EQ(out(), lines({"L1    L2", "L3    L1", "L2    L3"}));
}

TEST_F(PrintRunTest, RowTakesTheHeightOfItsTallestLabel) {
  // Label 1 has hidden text on line 5; it prints because label 2 makes the row 5 lines.
  setLabel(1, {"a1", "a2", "a3", "a4", "a5"}, 5, 4, 4);
  setLabel(2, {"b1", "b2", "b3", "b4", "b5"}, 5, 5, 7);
  printRange(1, 2, 1, 2);
  EXPECT_EQ(out(), lines({"a1    b1", "a2    b2", "a3    b3", "a4    b4", "a5    b5"}) +
                       emptyLines(2));
}

TEST_F(PrintRunTest, RowRunningIntoTheNextCopyIsMeasuredFromItsOwnLabels) {
  // Rows (1, 2), (3, 1), (2, 3): the two rows holding the taller label 3 get its height.
  setLabel(1, {"L1"}, 5, 1, 1);
  setLabel(2, {"L2"}, 5, 1, 1);
  setLabel(3, {"L3", "tall"}, 5, 2, 3);
  printRange(1, 3, 2, 2);
  EXPECT_EQ(out(),
            lines({"L1    L2", "L3    L1", "tall", "", "L2    L3", "      tall", ""}));
}

TEST_F(PrintRunTest, LastShortRowIsMeasuredFromItsOwnLabel) {
  for (int slot = 1; slot <= 3; ++slot)
    setLabel(slot, {"L" + std::to_string(slot)}, 5, 1, 1);
  setLabel(4, {"L4", "more", "most"}, 5, 3, 4);
  printRange(1, 4, 1, 3);
  EXPECT_EQ(out(), lines({"L1    L2    L3", "L4", "more", "most", ""}));
}

TEST_F(PrintRunTest, OnlyLabelsInUseWithinTheRangeArePrinted) {
  setLabel(2, {"two"}, 35, 1, 1);
  setLabel(3, {"three"}, 35, 1, 1);
  screen::table()[4].line(1).assign("not in use");
  setLabel(5, {"five"}, 35, 1, 1);
  setLabel(6, {"six"}, 35, 1, 1);
  printRange(1, 5);
  EXPECT_EQ(out(), lines({"two", "three", "five"}));
}

TEST_F(PrintRunTest, NothingSelectedStillOpensAndEmptiesTheOutput) {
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
  for (const std::string& row : boxRows) EXPECT_EQ(row, " Labels to print 0" + blanks(10));
  EXPECT_EQ(keys.rowText(13), std::string(80, ' '));
  EXPECT_TRUE(keys.cursorVisible());
}

TEST_F(PrintRunTest, QuantityZeroPrintsNothing) {
  setLabel(1, {"one"});
  printRange(1, 1, 0);
  EXPECT_TRUE(fileExists("out.txt"));
  EXPECT_EQ(out(), "");
}

TEST_F(PrintRunTest, ExistingOutputFileInAnyCaseIsReusedAndOverwritten) {
  writeFile("OUT.TXT", "an older and longer print run");
  setLabel(1, {"x"}, 35, 1, 1);
  printRange(1, 1);
  EXPECT_EQ(readFile("OUT.TXT"), "x\r\n");
  EXPECT_FALSE(fileExists("out.txt"));
}

TEST_F(PrintRunTest, SecondRunReplacesTheFirst) {
  setLabel(1, {"first run"}, 35, 1, 1);
  printRange(1, 1, 3);
  screen::table()[1].line(1).assign("second");
  printRange(1, 1, 1);
  EXPECT_EQ(out(), lines({"second"}));
}

TEST_F(PrintRunTest, ProgressBoxShowsTheTotalAndCountsDown) {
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
  for (int i = 0; i < 102; ++i) {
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

TEST_F(PrintRunTest, ProgressCountLeavesNoDigitsBehindWhenItDropsByManyAtOnce) {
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

TEST_F(PrintRunTest, ProgressBoxUsesTheDialogColours) {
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

TEST_F(PrintRunTest, OutputDoesNotDependOnHowOftenTheKeyboardIsLookedAt) {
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
      std::string text =
          "Label " + std::to_string(slot) + std::string(slot % 7, ' ') + "end";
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

TEST_F(PrintRunTest, KeysDuringTheRun) {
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

TEST_F(PrintRunTest, EscIsSeenWhenTheNextLineIsDue) {
  for (int slot = 1; slot <= 3; ++slot)
    setLabel(slot, {"L" + std::to_string(slot)}, 5, 1, 1);
  keys.pressAfterPolls({27, false}, 1);
  printRange(1, 3, 2, 3);
  EXPECT_EQ(out(), lines({"L1    L2    L3"}));
}

TEST_F(PrintRunTest, EscBetweenTheEmptyLinesOfARowEndsThere) {
  setLabel(1, {"text"}, 35, 1, 4);
  keys.pressAfterPolls({27, false}, 2);
  printRange(1, 1, 2);
  EXPECT_EQ(out(), lines({"text", ""}));
}

TEST_F(PrintRunTest, NextRunStartsAfresh) {
  setLabel(1, {"x"}, 35, 1, 1);
  keys.pressAfterPolls({27, false}, 0);
  printRange(1, 1);
  EXPECT_TRUE(screen::state().abortPrint);
  printRange(1, 1);
  EXPECT_FALSE(screen::state().abortPrint);
  EXPECT_EQ(out(), lines({"x"}));
}

// fillCounter ---------------------------------------------------------------------------

struct CounterCase {
  std::string line;
  int width;
  int32_t value;
  std::string expected;
};

TEST(FillCounterTest, RunsOfHashes) {
  const CounterCase cases[] = {
      {"###", 10, 5, "  5"},
      {"###", 10, -7, " -7"},
      {"##", 10, 123, "23"},
      {"#", 10, -5, "5"},
      {"a##b###c", 10, 42, "a42b 42c"},
      {"No. ###", 7, 7, "No.   7"},
      {"abc ###", 4, 9, "abc ###"},     // the first '#' lies beyond the width
      {"ab ####", 5, 1234, "ab 34##"},  // only the part within the width
      {"######", 6, INT32_MIN, "483648"},
      {"###########", 11, INT32_MIN, "-2147483648"},
      {"############", 12, 0, "           0"},
      {"plain", 5, 3, "plain"},
  };
  for (const CounterCase& c : cases) {
    std::string line = c.line;
    printrun::fillCounter(reinterpret_cast<uint8_t*>(line.data()),
                       static_cast<int>(line.size()), c.width, c.value);
    EXPECT_EQ(line, c.expected) << c.line << " width " << c.width << " value " << c.value;
  }
}

}  // namespace
