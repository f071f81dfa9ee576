// The print-run engine without a screen: the printed lines of a request byte for byte
// (a table of label layouts), the rows it hands its sink, and what it asks of and tells
// its observer.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <span>
#include <string>
#include <vector>

#include "labels/labels.h"
#include "printrun/printrun.h"
#include "support/fixture.h"

namespace {

// ---------------------------------------------------------------------------------------
// A sink and an observer that remember everything
// ---------------------------------------------------------------------------------------

struct Row {
  printrun::RowGeometry geometry;
  std::vector<std::string> lines;
};

class RecordingSink : public printrun::RowSink {
 public:
  std::vector<Row> rows;
  bool ended = false;
  int failAfterLines = -1;  // the write of that many lines fails (-1: never)
  bool failAtEnd = false;

  void beginRow(const printrun::RowGeometry& g) override { rows.push_back({g, {}}); }
  void line(std::string_view text) override {
    if (failAfterLines == 0) failed_ = true;
    if (failAfterLines >= 0) --failAfterLines;
    if (!failed_) rows.back().lines.emplace_back(text);
  }
  void endRow() override {}
  bool end() override {
    ended = true;
    return !failed_ && !failAtEnd;
  }
  bool endedAsCancelled = false;  // ended through cancel(): the run did not complete
  bool cancel() override {
    endedAsCancelled = true;
    return end();
  }
  // The text stream's bytes: every line with CR LF.
  std::string bytes() const {
    std::string out;
    for (const Row& r : rows)
      for (const std::string& l : r.lines) out += l + "\r\n";
    return out;
  }
};

class RecordingObserver : public printrun::RunObserver {
 public:
  int32_t total = -1;
  std::vector<int32_t> looks;  // the remaining count at each look
  int stopAtLook = -1;         // this look answers "stop"
  int lookEvery = 1;           // what each look asks for
  std::vector<int32_t> errors;
  bool finished = false;

  void started(int32_t t) override { total = t; }
  bool look(int32_t remaining, long long, int& every) override {
    looks.push_back(remaining);
    every = lookEvery;
    return static_cast<int>(looks.size()) - 1 == stopAtLook;
  }
  void printerError(int32_t remaining) override { errors.push_back(remaining); }
  void finishing() override { finished = true; }
};

// ---------------------------------------------------------------------------------------
// Labels as the cases give them
// ---------------------------------------------------------------------------------------

struct LabelSpec {
  int slot;
  std::vector<std::string> lines;
  int width = 35, linesOfText = 5, topToTop = 6;
  bool counterOn = false;
  int32_t counterStart = 0;
  int16_t counterInterval = 1;
  bool custom = false;
  bool inUse = true;
};

labels::LabelTable tableOf(const std::vector<LabelSpec>& specs) {
  labels::LabelTable table;
  for (const LabelSpec& spec : specs) {
    labels::LabelRecord& label = table[spec.slot];
    int k = 1;
    for (const std::string& line : spec.lines) label.line(k++).assign(line);
    label.width = static_cast<uint16_t>(spec.width);
    label.linesOfText = static_cast<uint16_t>(spec.linesOfText);
    label.topToTop = static_cast<uint16_t>(spec.topToTop);
    label.counterOn = spec.counterOn ? 1 : 0;
    label.counterStart = spec.counterStart;
    label.counterInterval = spec.counterInterval;
    if (spec.custom) label.sizeFlags = {0, 0, 0, 0, 1};
    table.setInUse(spec.slot, spec.inUse);
  }
  return table;
}

std::string lines(std::initializer_list<std::string> texts) {
  std::string s;
  for (const std::string& t : texts) s += t + "\r\n";
  return s;
}
std::string emptyLines(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += "\r\n";
  return s;
}
std::string blanks(int n) { return std::string(static_cast<size_t>(n), ' '); }
std::string run(int n, char c) { return std::string(static_cast<size_t>(n), c); }
// Label A's line padded to 35 columns, the blank column, then label B's line.
std::string pair35(const std::string& a, const std::string& b) {
  return a + blanks(35 - static_cast<int>(a.size())) + " " + b;
}

// The first three labels of 35 A's, B's and C's side by side with their gaps.
const std::string kABC = run(35, 'A') + " " + run(35, 'B') + " " + run(35, 'C') + " ";

struct LayoutCase {
  const char* what;
  std::vector<LabelSpec> labels;
  printrun::PrintRequest request;  // first, last, quantity, across, margin
  std::string expected;
};

const LayoutCase kLayouts[] = {
    {"two across with a margin: five text lines and one empty line per row",
     {{1, {"Alice Smith", "12 Oak Lane", "Springfield", "", "IL 62701"}},
      {2, {"Bob Jones", "9 Elm St", "", "Shelbyville"}}},
     {1, 2, 1, 2, 2},
     lines({"  " + pair35("Alice Smith", "Bob Jones"),
            "  " + pair35("12 Oak Lane", "9 Elm St"), "  Springfield",
            "  " + pair35("", "Shelbyville"), "  IL 62701"}) +
         emptyLines(1)},
    {"one across: each label its own row",
     {{1, {"first"}, 35, 2, 3}, {3, {"third", "line two"}, 35, 3, 3}},
     {1, 3, 1, 1, 0},
     lines({"first", ""}) + emptyLines(1) + lines({"third", "line two", ""})},
    {"zero across is one across",
     {{1, {"first"}, 35, 2, 3}, {3, {"third", "line two"}, 35, 3, 3}},
     {1, 3, 1, 0, 0},
     lines({"first", ""}) + emptyLines(1) + lines({"third", "line two", ""})},
    {"the counter replaces the run in every copy",
     {{1, {"No. ###"}, 35, 1, 2, true, 7, 3}},
     {1, 1, 3, 1, 0},
     lines({"No.   7", "", "No.  10", "", "No.  13", ""})},
    {"a counter that is off leaves the hashes alone",
     {{1, {"Lot ##"}, 35, 1, 1}},
     {1, 1, 2, 1, 0},
     lines({"Lot ##", "Lot ##"})},
    {"each label counts with its own counter",
     {{1, {"A#"}, 10, 1, 1, true, 1, 1}, {2, {"B##"}, 10, 1, 1, true, 50, -10}},
     {1, 2, 3, 1, 0},
     lines({"A1", "B50", "A2", "B40", "A3", "B30"})},
    {"the counter wraps around at 32 bits",
     {{1, {"###########"}, 35, 1, 1, true, 2147483647, 1}},
     {1, 1, 2, 1, 0},
     lines({" 2147483647", "-2147483648"})},
    {"a run of hashes crossing the width is replaced only within it",
     {{1, {"Serial ######"}, 10, 1, 1, true, 42, 1, true}},
     {1, 1, 1, 1, 0},
     lines({"Serial  42"})},
    // Trailing blanks go first, so a graphics character at the end becomes a blank that
    // stays; letters of the code page up to 175 pass as stored.
    {"codes below 32 and above 175 print as blanks",
     {{1,
       {"A\xC4"
        "B\x01"
        "C",
        "caf\x82 \xA4", "end\xDB"},
       35,
       3,
       3}},
     {1, 1, 1, 1, 0},
     lines({"A B C", "caf\x82 \xA4", "end "})},
    // Labels start at columns 1, 37, 73 and 109; the fourth keeps 24 of its 35 columns.
    {"text past column 132 is lost and the margin does not count",
     {{1, {run(35, 'A')}, 35, 1, 1},
      {2, {run(35, 'B')}, 35, 1, 1},
      {3, {run(35, 'C')}, 35, 1, 1},
      {4, {run(35, 'D')}, 35, 1, 1}},
     {1, 4, 1, 4, 3},
     lines({"   " + kABC + run(24, 'D')})},
    // The fourth label keeps columns 109-132, its first 24 characters; the blanks before
    // the cut are removed with the rest of the line's trailing blanks. Line 2's counter
    // run stands at characters 24-25: the blank of " 5" is the last column kept.
    {"blanks before the cut at column 132 are trailing blanks",
     {{1, {run(35, 'A')}, 35, 2, 2},
      {2, {run(35, 'B')}, 35, 2, 2},
      {3, {run(35, 'C')}, 35, 2, 2},
      {4, {"D" + blanks(28) + "far", "N" + blanks(22) + "##"}, 35, 2, 2, true, 5, 1}},
     {1, 4, 1, 4, 0},
     lines({kABC + "D", blanks(108) + "N"})},
    {"blanks before the cut at column 132, with a margin",
     {{1, {run(35, 'A')}, 35, 2, 2},
      {2, {run(35, 'B')}, 35, 2, 2},
      {3, {run(35, 'C')}, 35, 2, 2},
      {4, {"D" + blanks(28) + "far", "N" + blanks(22) + "##"}, 35, 2, 2, true, 5, 1}},
     {1, 4, 1, 4, 1},
     lines({" " + kABC + "D", blanks(109) + "N"})},
    // The margin field takes two digits; a larger margin given to the run is cut to it.
    {"the largest margin is 99 blanks",
     {{1, {"m"}, 35, 1, 1}},
     {1, 1, 1, 1, 99},
     lines({blanks(99) + "m"})},
    {"a margin beyond 99 is 99 blanks",
     {{1, {"m"}, 35, 1, 1}},
     {1, 1, 1, 2, 150},
     lines({blanks(99) + "m"})},
    {"text beyond the width is cut",
     {{1, {"abcdefghij", "short", "1234567 9"}, 7, 3, 3}},
     {1, 1, 1, 1, 0},
     lines({"abcdefg", "short", "1234567"})},
    {"text beyond the width is cut, two across",
     {{1, {"abcdefghij", "short", "1234567 9"}, 7, 3, 3}},
     {1, 1, 1, 2, 0},
     lines({"abcdefg", "short", "1234567"})},
    {"custom-size labels stand without a gap",
     {{1, {"wxyz1tail"}, 5, 1, 1, false, 0, 1, true},
      {2, {"wxyz2tail"}, 5, 1, 1, false, 0, 1, true}},
     {1, 2, 1, 2, 0},
     lines({"wxyz1wxyz2"})},
    {"top to top below the lines of text adds no empty lines",
     {{1, {"one", "two", "three", "four", "five"}, 35, 5, 3}},
     {1, 1, 2, 1, 0},
     lines(
         {"one", "two", "three", "four", "five", "one", "two", "three", "four", "five"})},
    {"three across with four labels ends with a short row",
     {{1, {"L1"}, 5, 1, 2},
      {2, {"L2"}, 5, 1, 2},
      {3, {"L3"}, 5, 1, 2},
      {4, {"L4"}, 5, 1, 2}},
     {1, 4, 1, 3, 0},
     lines({"L1    L2    L3", "", "L4", ""})},
    {"copies are collated and rows run on across copies",
     {{1, {"L1"}, 5, 1, 1}, {2, {"L2"}, 5, 1, 1}, {3, {"L3"}, 5, 1, 1}},
     {1, 3, 2, 2, 0},
     lines({"L1    L2", "L3    L1", "L2    L3"})},
    // Label 1 has hidden text on line 5; it prints because label 2 makes the row 5 lines.
    {"a row takes the height of its tallest label",
     {{1, {"a1", "a2", "a3", "a4", "a5"}, 5, 4, 4},
      {2, {"b1", "b2", "b3", "b4", "b5"}, 5, 5, 7}},
     {1, 2, 1, 2, 0},
     lines({"a1    b1", "a2    b2", "a3    b3", "a4    b4", "a5    b5"}) + emptyLines(2)},
    // Rows (1, 2), (3, 1), (2, 3): the two rows holding the taller label 3 get its
    // height.
    {"a row running into the next copy is measured from its own labels",
     {{1, {"L1"}, 5, 1, 1}, {2, {"L2"}, 5, 1, 1}, {3, {"L3", "tall"}, 5, 2, 3}},
     {1, 3, 2, 2, 0},
     lines({"L1    L2", "L3    L1", "tall", "", "L2    L3", "      tall", ""})},
    {"the last short row is measured from its own label",
     {{1, {"L1"}, 5, 1, 1},
      {2, {"L2"}, 5, 1, 1},
      {3, {"L3"}, 5, 1, 1},
      {4, {"L4", "more", "most"}, 5, 3, 4}},
     {1, 4, 1, 3, 0},
     lines({"L1    L2    L3", "L4", "more", "most", ""})},
    {"only labels in use within the range are printed",
     {{2, {"two"}, 35, 1, 1},
      {3, {"three"}, 35, 1, 1},
      {4, {"not in use"}, 35, 1, 1, false, 0, 1, false, false},
      {5, {"five"}, 35, 1, 1},
      {6, {"six"}, 35, 1, 1}},
     {1, 5, 1, 1, 0},
     lines({"two", "three", "five"})},
};

class PrintRunTest : public testsupport::HeadlessTest {};

TEST_F(PrintRunTest, LayoutsByteForByte) {
  for (const LayoutCase& c : kLayouts) {
    SCOPED_TRACE(c.what);
    const labels::LabelTable table = tableOf(c.labels);
    RecordingSink sink;
    RecordingObserver observer;
    const printrun::RunResult result =
        printrun::printLabels(table, c.request, sink, observer);
    EXPECT_FALSE(result.stopped);
    EXPECT_TRUE(sink.bytes() == c.expected) << sink.bytes();

    // The same run through the text stream to OUT.TXT gives the same bytes, and leaves
    // the labels as they were (a counter starts over at the next run).
    labels::LabelTable copy = table;
    printrun::PrintStream stream;
    stream.open(4);
    RecordingObserver quiet;
    printrun::printLabels(copy, c.request, stream, quiet);
    EXPECT_TRUE(readFile("out.txt") == c.expected);
    for (int slot = 1; slot <= labels::kSlots; ++slot)
      ASSERT_EQ(labels::encodeRecord(copy[slot]), labels::encodeRecord(table[slot]));
  }
}

TEST_F(PrintRunTest, RowsCarryTheirGeometry) {
  // Two across with a margin of 3: a 35-column label, its gap, a 20-column label; then a
  // row of one custom 12-column label, taller than its top to top.
  const labels::LabelTable table =
      tableOf({{1, {"a"}, 35, 2, 6},
               {2, {"b"}, 20, 3, 4},
               {3, {"c", "c", "c", "c"}, 12, 4, 2, false, 0, 1, true}});
  RecordingSink sink;
  RecordingObserver observer;
  printrun::printLabels(table, {1, 3, 1, 2, 3}, sink, observer);
  ASSERT_EQ(sink.rows.size(), 2u);
  EXPECT_EQ(sink.rows[0].geometry.textLines, 3);
  EXPECT_EQ(sink.rows[0].geometry.topToTop, 6);
  EXPECT_EQ(sink.rows[0].geometry.columns, 3 + 35 + 1 + 20);
  EXPECT_EQ(sink.rows[0].lines.size(), 6u);
  EXPECT_EQ(sink.rows[1].geometry.textLines, 4);
  EXPECT_EQ(sink.rows[1].geometry.topToTop, 2);
  EXPECT_EQ(sink.rows[1].geometry.columns, 3 + 12);
  EXPECT_EQ(sink.rows[1].lines.size(), 4u);

  // Four 35-column labels across reach column 132 and no further.
  const labels::LabelTable wide = tableOf({{1, {"x"}, 35, 1, 1},
                                           {2, {"x"}, 35, 1, 1},
                                           {3, {"x"}, 35, 1, 1},
                                           {4, {"x"}, 35, 1, 1}});
  RecordingSink wideSink;
  printrun::printLabels(wide, {1, 4, 1, 4, 5}, wideSink, observer);
  ASSERT_EQ(wideSink.rows.size(), 1u);
  EXPECT_EQ(wideSink.rows[0].geometry.columns, 5 + 132);
}

TEST_F(PrintRunTest, TheObserverLooksBeforeLinesAndCanStopTheRun) {
  const labels::LabelTable table =
      tableOf({{1, {"one", "two"}, 35, 2, 3}, {2, {"three"}, 35, 1, 1}});
  RecordingSink sink;
  RecordingObserver observer;
  printrun::printLabels(table, {1, 2, 2, 1, 0}, sink, observer);
  EXPECT_EQ(observer.total, 4);
  // Before every line: label 1's three lines, label 2's one, then the second copy. The
  // count drops once a label has been composed.
  EXPECT_EQ(observer.looks, (std::vector<int32_t>{4, 4, 4, 3, 2, 2, 2, 1}));
  EXPECT_TRUE(observer.finished);
  EXPECT_TRUE(sink.ended);

  // Looks every third line; the third look says stop: lines 1-6 go out, no more.
  RecordingSink stoppedSink;
  RecordingObserver stopping;
  stopping.lookEvery = 3;
  stopping.stopAtLook = 2;
  const printrun::RunResult result =
      printrun::printLabels(table, {1, 2, 3, 1, 0}, stoppedSink, stopping);
  EXPECT_TRUE(result.stopped);
  EXPECT_FALSE(result.printerError);
  EXPECT_EQ(stopping.looks.size(), 3u);
  EXPECT_EQ(stoppedSink.bytes(), lines({"one", "two", "", "three", "one", "two"}));
  EXPECT_TRUE(stopping.finished) << "a stopped run still finishes and ends its sink";
  EXPECT_TRUE(stoppedSink.ended);
}

TEST_F(PrintRunTest, AFailingLineIsReportedOnceAndEndsTheRun) {
  const labels::LabelTable table = tableOf({{1, {"one", "two"}, 35, 2, 2}});
  RecordingSink sink;
  sink.failAfterLines = 3;  // the fourth line fails
  RecordingObserver observer;
  const printrun::RunResult result =
      printrun::printLabels(table, {1, 1, 5, 1, 0}, sink, observer);
  EXPECT_TRUE(result.stopped);
  EXPECT_TRUE(result.printerError);
  EXPECT_EQ(sink.bytes(), lines({"one", "two", "one"}));
  EXPECT_EQ(observer.errors, (std::vector<int32_t>{4}))
      << "the second copy was being written";
  EXPECT_EQ(observer.looks.size(), 4u) << "no look after the failed line";

  // Output that cannot be finished at the end is a printer error too, once lines went.
  RecordingSink endFails;
  endFails.failAtEnd = true;
  RecordingObserver atEnd;
  EXPECT_TRUE(
      printrun::printLabels(table, {1, 1, 1, 1, 0}, endFails, atEnd).printerError);
  EXPECT_EQ(atEnd.errors.size(), 1u);
  RecordingSink nothingWritten;
  nothingWritten.failAtEnd = true;
  RecordingObserver none;
  EXPECT_FALSE(
      printrun::printLabels(table, {5, 9, 1, 1, 0}, nothingWritten, none).printerError)
      << "with no line written, a failed end is not reported";
  EXPECT_TRUE(none.errors.empty());
}

// A run that does not complete ends its sink as cancelled, so that its output replaces
// nothing; one that completes (having printed something or not) ends it as complete.
TEST_F(PrintRunTest, OnlyACompleteRunEndsItsSinkAsComplete) {
  // The table's labels, from a source that fails after handing over `failAfter`.
  class Failing : public printrun::TableSource {
   public:
    Failing(const labels::LabelTable& t, const printrun::PrintRequest& r, int failAfter)
        : TableSource(t, r), left_(failAfter) {}
    int next(printrun::SourceLabel* out, int max) override {
      if (left_ == 0) return 0;
      const int got = TableSource::next(out, std::min(max, left_ < 0 ? max : left_));
      if (left_ > 0) left_ -= got;
      return got;
    }
    bool failed() const override { return left_ == 0; }

   private:
    int left_;
  };
  const labels::LabelTable table = tableOf({{1, {"one", "two"}, 35, 2, 2}});
  const struct Case {
    const char* what;
    int16_t first;
    int stopAtLook, failAfterLines, sourceFailsAfter;
    bool cancelled, stopped, printerError;
    std::string printed;
  } cases[] = {
      {"complete", 1, -1, -1, -1, false, false, false,
       lines({"one", "two"}) + lines({"one", "two"})},
      {"nothing to print", 9, -1, -1, -1, false, false, false, ""},
      {"Esc", 1, 1, -1, -1, true, true, false, lines({"one"})},
      {"a printer error", 1, -1, 2, -1, true, true, true, lines({"one", "two"})},
      {"the source fails", 1, -1, -1, 1, true, false, false, lines({"one", "two"})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RecordingSink sink;
    sink.failAfterLines = c.failAfterLines;
    RecordingObserver observer;
    observer.stopAtLook = c.stopAtLook;
    Failing source(table, {c.first, 1, 2, 1, 0}, c.sourceFailsAfter);
    const printrun::RunResult result =
        printrun::printLabels(source, printrun::RowLayout{1, 0}, sink, observer);
    EXPECT_TRUE(sink.ended);
    EXPECT_EQ(sink.endedAsCancelled, c.cancelled);
    EXPECT_EQ(result.stopped, c.stopped);
    EXPECT_EQ(result.printerError, c.printerError);
    EXPECT_EQ(sink.bytes(), c.printed);
  }
}

// fillCounter ---------------------------------------------------------------------------

struct CounterCase {
  std::string line;
  int width;
  int32_t value;
  std::string expected;
};

const CounterCase kCounterCases[] = {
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
    {"a###", 10, 1234, "a234"},  // an odd run of a longer value: nothing before it
    {"x#####b", 10, -123456, "x23456b"},
};

TEST(FillCounterTest, RunsOfHashes) {
  for (const CounterCase& c : kCounterCases) {
    std::string line = c.line;
    printrun::fillCounter(reinterpret_cast<uint8_t*>(line.data()),
                          static_cast<int>(line.size()), c.width, c.value);
    EXPECT_EQ(line, c.expected) << c.line << " width " << c.width << " value " << c.value;
  }
}

// The same values in a run of one label a row, where each row is put out from what the
// run worked out once about the label: the printed line is the filled line, cut at the
// width without its trailing blanks; the counter steps on from copy to copy.
class RowOfOneLabelTest : public testsupport::HeadlessTest {};

TEST_F(RowOfOneLabelTest, PrintsTheCountersFillCounterFills) {
  for (const CounterCase& c : kCounterCases) {
    SCOPED_TRACE(c.line + " width " + std::to_string(c.width));
    LabelSpec spec{1, {c.line}, c.width, 1, 1, true, c.value, 3};
    const labels::LabelTable table = tableOf({spec});
    std::string expected;
    for (int copy = 0; copy < 3; ++copy) {
      std::string line = c.line;
      const int32_t value = static_cast<int32_t>(static_cast<uint32_t>(c.value) +
                                                 3u * static_cast<uint32_t>(copy));
      printrun::fillCounter(reinterpret_cast<uint8_t*>(line.data()),
                            static_cast<int>(line.size()), c.width, value);
      line.resize(std::min(line.size(), static_cast<size_t>(c.width)));
      line.erase(line.find_last_not_of(' ') + 1);
      expected += line + "\r\n";
    }
    printrun::PrintStream stream;
    stream.open(4);
    RecordingObserver observer;
    observer.lookEvery = 1000;  // the rows go whole, straight into the stream's buffer
    printrun::printLabels(table, {1, 1, 3, 1, 0}, stream, observer);
    EXPECT_EQ(readFile("out.txt"), expected);
  }
}

// However often the run looks at its observer, and whether rows go line by line, whole
// or straight into the stream's buffer, each look is told the labels not yet printed.
TEST_F(RowOfOneLabelTest, EachLookIsToldTheLabelsLeft) {
  // Four printer lines a label: two of text, two empty.
  const labels::LabelTable table = tableOf(
      {{1, {"one", "1"}, 35, 2, 4}, {2, {"two"}, 35, 2, 4}, {3, {"3"}, 35, 2, 4}});
  struct Counting : printrun::RunObserver {
    int every = 1;
    std::vector<std::pair<int32_t, long long>> looks;  // remaining, the line that follows
    bool look(int32_t remaining, long long linesOut, int& lookEvery) override {
      looks.emplace_back(remaining, linesOut);
      lookEvery = every;
      return false;
    }
  };
  for (int every : {1, 3, 7, 50, 1000}) {
    for (bool stream : {false, true}) {
      SCOPED_TRACE("a look every " + std::to_string(every) + " lines" +
                   (stream ? ", to the text stream" : ""));
      Counting observer;
      observer.every = every;
      RecordingSink sink;
      printrun::PrintStream out;
      out.open(4);
      if (stream) {
        printrun::printLabels(table, {1, 3, 30, 1, 0}, out, observer);
      } else {
        printrun::printLabels(table, {1, 3, 30, 1, 0}, sink, observer);
      }
      ASSERT_FALSE(observer.looks.empty());
      for (const auto& [remaining, line] : observer.looks)
        EXPECT_EQ(remaining, 90 - (line - 1) / 4) << "before line " << line;
    }
  }
}

// Before every look at the keyboard the sink has been handed all it holds, however the
// rows reached it (line by line, whole, or put straight into its room), so that a
// printer error shows after the line that caused it and Esc stops after what was put
// out.
class HandingSink : public printrun::RowSink {
 public:
  std::string handed;  // bytes handed over
  std::string held;    // bytes taken since the last hand-over
  std::string_view lineEnd() const override { return "\r\n"; }
  void beginRow(const printrun::RowGeometry&) override {}
  void line(std::string_view text) override { held += std::string(text) + "\r\n"; }
  void wholeRow(const printrun::RowGeometry&, std::string_view bytes) override {
    held += bytes;
  }
  std::span<char> room() override { return {space_.data(), space_.size()}; }
  void filled(size_t bytes) override { held.append(space_.data(), bytes); }
  void endRow() override {}
  void handOver() override {
    handed += held;
    held.clear();
  }
  bool end() override {
    handOver();
    return true;
  }

 private:
  std::array<char, 1 << 16> space_{};
};

TEST_F(PrintRunTest, EveryLookComesAfterWhatWasPrintedWasHandedOver) {
  for (int topToTop : {1, 2, 3}) {
    for (int every : {1, 2, 3, 4, 7}) {
      SCOPED_TRACE("rows of " + std::to_string(topToTop) + " lines, a look every " +
                   std::to_string(every));
      const labels::LabelTable table = tableOf({{1, {"ab"}, 35, 1, topToTop}});
      HandingSink sink;
      struct Checking : printrun::RunObserver {
        HandingSink* sink = nullptr;
        int every = 1;
        int looks = 0;
        bool look(int32_t, long long linesOut, int& lookEvery) override {
          ++looks;
          EXPECT_EQ(sink->held, "") << "before line " << linesOut;
          // Line n of the run: every line before it is in what was handed over.
          const auto lines = static_cast<long long>(
              std::count(sink->handed.begin(), sink->handed.end(), '\n'));
          EXPECT_EQ(lines, linesOut - 1);
          lookEvery = every;
          return false;
        }
      } observer;
      observer.sink = &sink;
      observer.every = every;
      printrun::printLabels(table, {1, 1, 50, 1, 0}, sink, observer);
      EXPECT_GT(observer.looks, 1);
      std::string expected;
      for (int copy = 0; copy < 50; ++copy)
        expected += "ab\r\n" + emptyLines(topToTop - 1);
      EXPECT_EQ(sink.handed, expected);
    }
  }
}

}  // namespace
