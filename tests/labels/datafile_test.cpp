// GLIMMER.DAT in the label store: the record layout byte for byte, and loading and
// saving without a screen (what an observer is told, what a save writes first).
#include <gtest/gtest.h>

#include <string>

#include "console/console.h"
#include "labels/labels.h"
#include "support/glimmer_harness.h"

namespace {

using testsupport::datafileBytes;
using testsupport::makeLabel;
using testsupport::readDatafile;
using testsupport::trimmed;
using testsupport::writeDatafile;

// A record put together byte by byte, independent of the encoder.
std::string handMadeRecord() {
  std::string b;
  for (int k = 1; k <= 6; ++k) {
    b += char(40);
    std::string line = "Line " + std::to_string(k) + " of the label";
    line.resize(40, ' ');
    line[39] = char('a' + k);  // the last column counts too
    b += line;
  }
  b += char(29);
  std::string name = "Lindqvist, Ada";
  name.resize(29, ' ');
  b += name;
  b += char(8);
  b += "12/31/99";
  b += std::string{char(38), char(0)};                               // width 38
  b += std::string{char(4), char(0)};                                // 4 lines of text
  b += std::string{char(0x09), char(0x01)};                          // top to top 265
  b += char(1);                                                      // counter on
  b += std::string{char(0x78), char(0x56), char(0x34), char(0x12)};  // 0x12345678
  b += std::string{char(0xD4), char(0xFE)};                          // interval -300
  b += std::string{char(0), char(0), char(1), char(0), char(0)};     // third size entry
  return b;
}

labels::LabelRecord handMadeLabel() {
  labels::LabelRecord r;
  for (int k = 1; k <= 6; ++k) {
    std::string line = "Line " + std::to_string(k) + " of the label";
    line.resize(40, ' ');
    line[39] = char('a' + k);
    r.line(k).assign(line);
  }
  r.labelName.assign("Lindqvist, Ada");
  r.dateStamp.assign("12/31/99");
  r.width = 38;
  r.linesOfText = 4;
  r.topToTop = 265;
  r.counterOn = 1;
  r.counterStart = 0x12345678;
  r.counterInterval = -300;
  r.sizeFlags = {0, 0, 1, 0, 0};
  return r;
}

TEST(RecordLayout, EncodesEveryFieldAtItsOffset) {
  const std::string expected = handMadeRecord();
  ASSERT_EQ(expected.size(), 303u);
  const auto bytes = labels::encodeRecord(handMadeLabel());
  for (size_t i = 0; i < expected.size(); ++i)
    EXPECT_EQ(bytes[i], static_cast<uint8_t>(expected[i])) << "offset " << i;
}

TEST(RecordLayout, DecodesTheSameBytesIntoTheSameLabel) {
  const std::string bytes = handMadeRecord();
  const auto r = labels::decodeRecord(reinterpret_cast<const uint8_t*>(bytes.data()));
  const auto want = handMadeLabel();
  for (int k = 1; k <= 6; ++k) EXPECT_EQ(r.line(k).str(), want.line(k).str()) << k;
  EXPECT_EQ(r.labelName.str(), want.labelName.str());
  EXPECT_EQ(r.dateStamp.str(), "12/31/99");
  EXPECT_EQ(r.width, 38);
  EXPECT_EQ(r.linesOfText, 4);
  EXPECT_EQ(r.topToTop, 265);
  EXPECT_EQ(r.counterOn, 1);
  EXPECT_EQ(r.counterStart, 0x12345678);
  EXPECT_EQ(r.counterInterval, -300);
  EXPECT_EQ(r.sizeFlags, want.sizeFlags);
}

TEST(RecordLayout, NegativeCounterStartIsTwosComplementLittleEndian) {
  auto r = handMadeLabel();
  r.counterStart = -2;
  const auto b = labels::encodeRecord(r);
  EXPECT_EQ(b[292], 0xFE);
  EXPECT_EQ(b[293], 0xFF);
  EXPECT_EQ(b[294], 0xFF);
  EXPECT_EQ(b[295], 0xFF);
  EXPECT_EQ(labels::decodeRecord(b.data()).counterStart, -2);
}

// Values a damaged or foreign file may hold, and what the program makes of them.
TEST(RecordLayout, DamagedValuesAreBroughtIntoRangeAndTheRestKept) {
  struct Case {
    const char* what;
    int offset;
    std::string bytes;
    void (*check)(const labels::LabelRecord&);
  };
  const Case cases[] = {
      {"line length 255", 41, "\xFF",
       [](const labels::LabelRecord& r) {
         EXPECT_EQ(r.line(2).length, 40);
         EXPECT_EQ(r.line(2).str().substr(0, 6), "Line 2");
       }},
      {"name length 200", 246, "\xC8",
       [](const labels::LabelRecord& r) {
         EXPECT_EQ(r.labelName.length, 29);
         EXPECT_EQ(trimmed(r.labelName), "Lindqvist, Ada");
       }},
      {"date length 9", 276, "\x09",
       [](const labels::LabelRecord& r) { EXPECT_EQ(r.dateStamp.str(), "12/31/99"); }},
      {"short line: the rest is not part of it", 0, "\x06",
       [](const labels::LabelRecord& r) {
         EXPECT_EQ(r.line(1).str(), "Line 1" + std::string(34, ' '));
       }},
      {"width 41", 285, std::string("\x29\x00", 2),
       [](const labels::LabelRecord& r) { EXPECT_EQ(r.width, 40); }},
      {"width 65535", 285, "\xFF\xFF",
       [](const labels::LabelRecord& r) { EXPECT_EQ(r.width, 40); }},
      {"no lines of text", 287, std::string("\x00\x00", 2),
       [](const labels::LabelRecord& r) { EXPECT_EQ(r.linesOfText, 1); }},
      {"seven lines of text", 287, std::string("\x07\x00", 2),
       [](const labels::LabelRecord& r) { EXPECT_EQ(r.linesOfText, 6); }},
      {"odd but harmless values kept, the counter switch read as on", 289,
       std::string("\xE8\x03\x05", 3),
       [](const labels::LabelRecord& r) {
         EXPECT_EQ(r.topToTop, 1000);
         EXPECT_EQ(r.counterOn, 1);
         EXPECT_EQ(r.width, 38);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string bytes = handMadeRecord();
    bytes.replace(static_cast<size_t>(c.offset), c.bytes.size(), c.bytes);
    c.check(labels::decodeRecord(reinterpret_cast<const uint8_t*>(bytes.data())));
  }
}

// ---------------------------------------------------------------------------------------
// Loading and saving without a screen
// ---------------------------------------------------------------------------------------

// What loading tells its observer, in order.
class RecordingProgress : public labels::LoadProgress {
 public:
  std::string events;
  void loadingStarts() override { events += "start "; }
  void recordLoaded() override { events += "."; }
  void recordsNotLoaded(int inFile) override {
    events += " beyond:" + std::to_string(inFile);
  }
  void loadingEnds() override { events += " end"; }
};

class StoreTest : public testsupport::HeadlessTest {
 protected:
  labels::LabelTable table;
  labels::DatafileState datafile;
  RecordingProgress progress;
};

TEST_F(StoreTest, LoadingTellsTheObserverOfEveryRecordAndDrawsNothing) {
  writeDatafile({makeLabel("one"), makeLabel(""), makeLabel("three")});
  const std::string before = keys.toString();
  const labels::LoadResult result = labels::loadLabels(table, datafile, progress);
  EXPECT_EQ(result.outcome, labels::LoadResult::Loaded);
  EXPECT_EQ(progress.events, "start ... end");
  EXPECT_EQ(table.labelsInUse, 2);
  EXPECT_EQ(table.todayStamp.str(), "12/23/26");
  EXPECT_EQ(keys.toString(), before);
  EXPECT_EQ(keys.totalPaused(), 0u);
}

TEST_F(StoreTest, MoreRecordsThanSlotsAreToldAndKeptForTheBackup) {
  std::vector<labels::LabelRecord> records(203, makeLabel("x"));
  writeDatafile(records);
  labels::loadLabels(table, datafile, progress);
  EXPECT_EQ(progress.events, "start " + std::string(200, '.') + " beyond:203 end");
  EXPECT_EQ(datafile.recordsNotLoaded, 3);
}

TEST_F(StoreTest, AMissingDatafileIsLeftToTheCaller) {
  const labels::LoadResult result = labels::loadLabels(table, datafile, progress);
  EXPECT_EQ(result.outcome, labels::LoadResult::Missing);
  EXPECT_EQ(progress.events, "");
  EXPECT_FALSE(datafile.unreadable);
  table.startEmpty();
  EXPECT_EQ(table.labelsInUse, 0);
  EXPECT_EQ(table[7].dateStamp.str(), "12/23/26");
}

TEST_F(StoreTest, AnUnreadableDatafileSaysWhyAndIsNotSavedOver) {
  std::filesystem::create_symlink("glimmer.dat", path("glimmer.dat"));
  const labels::LoadResult result = labels::loadLabels(table, datafile, progress);
  EXPECT_EQ(result.outcome, labels::LoadResult::Unreadable);
  EXPECT_EQ(result.reason, "Too many levels of symbolic links");
  EXPECT_TRUE(datafile.unreadable);
  table.startEmpty();
  const auto failures = labels::saveLabels(table, {}, datafile);
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_EQ(failures[0].file, "GLIMMER.DAT");
}

TEST_F(StoreTest, TheHookBeforeTheDatafileComesAfterTheSettingsAndOnlyWhenItIsWritten) {
  writeDatafile({makeLabel("one")});
  labels::loadLabels(table, datafile, progress);
  bool settingsWrittenFirst = false;
  int calls = 0;
  const auto failures = labels::saveLabels(table, {3, 0, 0, 3}, datafile, [&] {
    ++calls;
    settingsWrittenFirst = readFile("gqt.996") == std::string("\x03\x00\x00\x03", 4);
  });
  EXPECT_TRUE(failures.empty());
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(settingsWrittenFirst);

  // A backup that cannot be written stops the save before the datafile.
  std::vector<labels::LabelRecord> records(201, makeLabel("x"));
  writeDatafile(records);
  labels::loadLabels(table, datafile, progress);
  dos::testing::failWrites("glimmer.bak", 0);
  calls = 0;
  EXPECT_EQ(labels::saveLabels(table, {}, datafile, [&] { ++calls; }).size(), 1u);
  EXPECT_EQ(calls, 0);
}

}  // namespace
