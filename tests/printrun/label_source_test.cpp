// The print run fed by a label source other than the table: labels handed over one at
// a time in records the source writes over at every call, rows measured across them,
// counters kept per slot, and a destination opened by its value.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "printrun/printrun.h"
#include "support/fixture.h"

namespace {

// Collects the printed lines, as the text stream would write them.
class TextSink : public printrun::RowSink {
 public:
  void beginRow(const printrun::RowGeometry&) override {}
  void line(std::string_view text) override { out += std::string(text) + "\r\n"; }
  void endRow() override {}
  bool end() override { return true; }
  std::string out;
};

class Watcher : public printrun::RunObserver {
 public:
  void started(int32_t labels) override { total = labels; }
  int32_t total = -2;
};

// Hands over the labels one per call from a single record that it writes over each
// time, as a source that reads them from a file may.
class OneAtATime : public printrun::LabelSource {
 public:
  OneAtATime(std::vector<labels::LabelRecord> labels, std::vector<int> slots)
      : labels_(std::move(labels)), slots_(std::move(slots)) {}
  int next(printrun::SourceLabel* out, int) override {
    if (at_ == labels_.size()) return 0;
    scratch_ = labels_[at_];
    out[0] = {&scratch_, slots_[at_], false};
    ++at_;
    return 1;
  }

 private:
  std::vector<labels::LabelRecord> labels_;
  std::vector<int> slots_;
  size_t at_ = 0;
  labels::LabelRecord scratch_;
};

labels::LabelRecord label(std::vector<std::string> lines, int linesOfText, int topToTop) {
  labels::LabelRecord r;
  for (size_t i = 0; i < lines.size(); ++i)
    r.line(static_cast<int>(i) + 1).assign(lines[i]);
  r.width = 12;
  r.linesOfText = static_cast<uint16_t>(linesOfText);
  r.topToTop = static_cast<uint16_t>(topToTop);
  return r;
}

TEST(LabelSourceTest, ASourceThatWritesOverItsRecordsPrintsAsTheTableDoes) {
  std::vector<labels::LabelRecord> labels = {
      label({"a1", "a2"}, 2, 3),
      label({"b1", "b2", "b3", "b4"}, 4, 4),
      label({"c1"}, 1, 1),
      label({"d1", "d2", "d3"}, 3, 7),
      label({"e1", "e2", "e3", "e4", "e5", "e6"}, 6, 6),
      label({"f1"}, 1, 2),
      label({"g1", "g2"}, 2, 2)};
  auto table = std::make_unique<labels::LabelTable>();
  table->startEmpty();
  for (size_t i = 0; i < labels.size(); ++i) {
    (*table)[static_cast<int>(i) + 1] = labels[i];
    table->setInUse(static_cast<int>(i) + 1, true);
  }
  for (int across : {1, 2, 3, 5}) {
    for (int margin : {0, 4}) {
      printrun::PrintRequest request{1, 7, 1, static_cast<int16_t>(across),
                                     static_cast<int16_t>(margin)};
      TextSink fromTable, fromSource;
      Watcher tableWatch, sourceWatch;
      printrun::printLabels(*table, request, fromTable, tableWatch);
      OneAtATime source(labels, {1, 2, 3, 4, 5, 6, 7});
      printrun::printLabels(source, {across, margin}, fromSource, sourceWatch);
      EXPECT_EQ(fromSource.out, fromTable.out)
          << "across " << across << " margin " << margin;
      EXPECT_EQ(tableWatch.total, 7);
      EXPECT_EQ(sourceWatch.total, -1) << "a source that cannot tell";
    }
  }
}

TEST(LabelSourceTest, LabelsUnderOneSlotShareItsCounter) {
  labels::LabelRecord a = label({"A ###"}, 1, 1);
  a.counterOn = 1;
  a.counterStart = 10;
  a.counterInterval = 5;
  labels::LabelRecord b = label({"B ##"}, 1, 1);
  b.counterOn = 1;
  b.counterStart = 1;
  b.counterInterval = 1;
  labels::LabelRecord a2 = a;
  a2.line(1).assign("other ###");
  OneAtATime source({a, b, a2, b, a}, {4, 9, 4, 9, 4});
  TextSink sink;
  Watcher watch;
  printrun::printLabels(source, {2, 0}, sink, watch);
  EXPECT_EQ(sink.out, "A  10        B  1\r\nother  15    B  2\r\nA  20\r\n");
}

TEST(LabelSourceTest, TheWidestRowOfLabelsOfOneSizeIsTheirFirstRow) {
  for (bool custom : {false, true}) {
    labels::LabelRecord form = label({"x"}, 2, 2);
    form.width = 35;
    if (custom) form.sizeFlags = {0, 0, 0, 0, 1};
    for (int across : {0, 1, 2, 3, 4, 5}) {
      for (long long count : {1LL, 2LL, 7LL}) {
        const printrun::RowLayout layout{across, 6};
        OneAtATime source(
            std::vector<labels::LabelRecord>(static_cast<size_t>(count), form),
            std::vector<int>(static_cast<size_t>(count), 1));
        EXPECT_EQ(printrun::widestRowOfSize(form, layout, count),
                  printrun::widestRow(source, layout))
            << "across " << across << " labels " << count << " custom " << custom;
      }
      EXPECT_EQ(printrun::widestRowOfSize(form, {across, 6}, -1),
                printrun::widestRowOfSize(form, {across, 6}, 1000))
          << "a count not known is a full row";
    }
  }
}

class DestinationTest : public testsupport::HeadlessTest {};

TEST_F(DestinationTest, AStreamOpensAnyValueAPortMayHold) {
  printrun::PrintStream stream;
  stream.openDestination(path("file.prn").string());
  stream.writeLine("to a file");
  EXPECT_TRUE(stream.close());
  EXPECT_EQ(readFile("file.prn"), "to a file\r\n");

  stream.openDestination("|tr a-z A-Z > piped.prn");
  stream.writeLine("to a command");
  EXPECT_TRUE(stream.close());
  EXPECT_EQ(readFile("piped.prn"), "TO A COMMAND\r\n");

  stream.openDestination("|exit 4");
  stream.writeLine("lost");
  EXPECT_FALSE(stream.close()) << "a command's failing end";
  EXPECT_EQ(stream.failureReason(), "exited with status 4");

  stream.openDestination(path("no/such/dir/x").string());
  stream.writeLine("nowhere");
  EXPECT_EQ(stream.readError(), ENOENT);
  stream.close();
}

}  // namespace
