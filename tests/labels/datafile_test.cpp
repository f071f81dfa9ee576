// GLIMMER.DAT in the label store: the record layout byte for byte, and loading and
// saving without a screen (what an observer is told, what a save writes first).
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "console/console.h"
#include "labels/hand_made_record.h"
#include "labels/labels.h"
#include "support/glimmer_harness.h"

namespace {

using labeltest::handMadeLabel;
using labeltest::handMadeRecord;
using testsupport::datafileBytes;
using testsupport::makeLabel;
using testsupport::readDatafile;
using testsupport::trimmed;
using testsupport::writeDatafile;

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

// Flags that a damaged record holds in no single meaning: one meaning at load, so that a
// save writes what the program shows and prints by.
TEST(RecordLayout, FlagsOfADamagedRecordGetOneMeaning) {
  struct Case {
    const char* what;
    std::array<uint8_t, 5> flags;
    uint16_t width, lines, top;  // as stored (width and lines within range)
    std::array<uint8_t, 5> expected;
  };
  const Case cases[] = {
      {"one flag stays", {0, 0, 1, 0, 0}, 38, 4, 265, {0, 0, 1, 0, 0}},
      {"one flag, another value", {0, 0, 0, 7, 0}, 35, 6, 12, {0, 0, 0, 1, 0}},
      {"custom alone stays", {0, 0, 0, 0, 1}, 35, 5, 6, {0, 0, 0, 0, 1}},
      {"none, the size of stock 1", {0, 0, 0, 0, 0}, 25, 5, 6, {1, 0, 0, 0, 0}},
      {"none, the size of stock 2", {0, 0, 0, 0, 0}, 35, 5, 6, {0, 1, 0, 0, 0}},
      {"none, the size of stock 4", {0, 0, 0, 0, 0}, 35, 6, 12, {0, 0, 0, 1, 0}},
      {"none, a size of its own", {0, 0, 0, 0, 0}, 30, 5, 6, {0, 0, 0, 0, 1}},
      {"several, the size of stock 3", {1, 0, 0, 0, 1}, 35, 6, 9, {0, 0, 1, 0, 0}},
      {"several, a size of its own", {1, 1, 1, 1, 1}, 38, 4, 265, {0, 0, 0, 0, 1}},
      {"several of other values", {0, 2, 0, 255, 0}, 35, 5, 6, {0, 1, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto label = handMadeLabel();
    label.sizeFlags = c.flags;
    label.width = c.width;
    label.linesOfText = c.lines;
    label.topToTop = c.top;
    const auto bytes = labels::encodeRecord(label);
    const auto r = labels::decodeRecord(bytes.data());
    EXPECT_EQ(r.sizeFlags, c.expected);
    EXPECT_EQ(r.width, c.width);
    EXPECT_EQ(r.linesOfText, c.lines);
    EXPECT_EQ(r.topToTop, c.top);
  }
  // The counter switch: any value but 0 is on, as the counter box and the print run
  // read it.
  for (int on : {0, 1, 2, 0x80, 0xFF}) {
    std::string bytes = handMadeRecord();
    bytes[291] = static_cast<char>(on);
    const auto r = labels::decodeRecord(reinterpret_cast<const uint8_t*>(bytes.data()));
    EXPECT_EQ(r.counterOn, on != 0 ? 1 : 0) << on;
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
  // The names in the working directory, sorted, separated by blanks.
  std::string listing() const {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir_))
      names.insert(entry.path().filename().string());
    std::string out;
    for (const auto& name : names) out += (out.empty() ? "" : " ") + name;
    return out;
  }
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

// A damaged record is saved as it was loaded, with its flags made whole.
TEST_F(StoreTest, ADamagedRecordIsSavedWithItsFlagsMadeWhole) {
  auto damaged = makeLabel("damaged", {"text"});
  damaged.counterOn = 9;
  damaged.sizeFlags = {0, 0, 0, 0, 0};
  damaged.width = 25;
  writeDatafile({damaged});
  labels::loadLabels(table, datafile, progress);
  EXPECT_FALSE(labels::unsavedChanges(table, datafile)) << "made whole is not a change";
  ASSERT_TRUE(labels::saveLabels(table, {}, datafile).empty());
  const auto saved = readDatafile();
  ASSERT_EQ(saved.size(), 1u);
  const std::string bytes = readFile("glimmer.dat");
  EXPECT_EQ(bytes[291], 1);
  EXPECT_EQ(bytes.substr(298, 5), std::string("\x01\x00\x00\x00\x00", 5));
}

// A disk error part-way through GLIMMER.DAT is not a short file: the labels read so far
// are not all there is, so nothing may be saved over it.
TEST_F(StoreTest, AReadErrorPartWayIsAnUnreadableDatafile) {
  std::vector<labels::LabelRecord> records;
  for (int k = 1; k <= 5; ++k) records.push_back(makeLabel("label " + std::to_string(k)));
  writeDatafile(records);
  const std::string original = readFile("glimmer.dat");
  struct Case {
    long long after;
    std::string events;
  };
  const Case cases[] = {{0, "start  end"},
                        {303 * 2 + 100, "start .. end"},
                        {303 * 5 - 1, "start .... end"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.after);
    dos::testing::failReads("glimmer.dat", c.after);
    progress.events.clear();
    const labels::LoadResult result = labels::loadLabels(table, datafile, progress);
    EXPECT_EQ(result.outcome, labels::LoadResult::Unreadable);
    EXPECT_EQ(result.reason, "Input/output error");
    EXPECT_EQ(progress.events, c.events) << "the dots so far, then the screen is cleared";
    EXPECT_TRUE(datafile.unreadable);
    table.startEmpty();
    const auto failures = labels::saveLabels(table, {}, datafile);
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].file, "GLIMMER.DAT");
    EXPECT_EQ(readFile("glimmer.dat"), original);
  }
  // A file that merely ends early (here with half a record) loads what it holds.
  dos::testing::clearFaults();
  writeFile("glimmer.dat", original.substr(0, 303 * 3 + 150));
  EXPECT_EQ(labels::loadLabels(table, datafile, progress).outcome,
            labels::LoadResult::Loaded);
  EXPECT_EQ(table.labelsInUse, 3);
  EXPECT_FALSE(datafile.unreadable);
}

TEST_F(StoreTest, UnsavedChangesFollowTheLabelsNotTheKeys) {
  writeDatafile({makeLabel("one"), makeLabel("two")});
  labels::loadLabels(table, datafile, progress);
  EXPECT_FALSE(labels::unsavedChanges(table, datafile));
  table[1].line(1).assign("changed");
  EXPECT_TRUE(labels::unsavedChanges(table, datafile));
  table[1].line(1).assign("");
  EXPECT_FALSE(labels::unsavedChanges(table, datafile)) << "changed back";
  table[5].line(1).assign("not in use: never saved");
  EXPECT_FALSE(labels::unsavedChanges(table, datafile));
  table.setInUse(2, false);
  --table.labelsInUse;
  EXPECT_TRUE(labels::unsavedChanges(table, datafile));
  ASSERT_TRUE(labels::saveLabels(table, {}, datafile).empty());
  EXPECT_FALSE(labels::unsavedChanges(table, datafile));

  // A new datafile: an empty table is nothing unsaved.
  std::filesystem::remove(path("glimmer.dat"));
  EXPECT_EQ(labels::loadLabels(table, datafile, progress).outcome,
            labels::LoadResult::Missing);
  table.startEmpty();
  EXPECT_FALSE(labels::unsavedChanges(table, datafile));
  table.claimLabel(1, 'x');
  EXPECT_TRUE(labels::unsavedChanges(table, datafile));
}

// GLIMMER.DAT written by someone else between the load and a save.
TEST_F(StoreTest, ADatafileChangedOnDiskIsNoticed) {
  writeDatafile({makeLabel("one"), makeLabel("two")});
  const std::string original = readFile("glimmer.dat");
  labels::loadLabels(table, datafile, progress);
  EXPECT_FALSE(labels::changedOnDisk(datafile));

  struct Case {
    const char* what;
    void (*change)(const std::string& original);
    bool changed;
  };
  const Case cases[] = {
      {"written in place, same size",
       [](const std::string& o) {
         std::string d = o;
         d[10] = 'Z';
         std::ofstream("glimmer.dat", std::ios::binary) << d;
       },
       true},
      {"replaced by another file",
       [](const std::string& o) {
         std::ofstream("other.dat", std::ios::binary) << o.substr(0, 303);
         std::filesystem::rename("other.dat", "glimmer.dat");
       },
       true},
      {"grown by a record",
       [](const std::string& o) {
         std::ofstream("glimmer.dat", std::ios::binary | std::ios::app)
             << o.substr(0, 303);
       },
       true},
      {"removed: nothing to lose",
       [](const std::string&) { std::filesystem::remove("glimmer.dat"); }, false},
      {"written again with the same bytes",
       [](const std::string& o) { std::ofstream("glimmer.dat", std::ios::binary) << o; },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::ofstream("glimmer.dat", std::ios::binary) << original;
    labels::loadLabels(table, datafile, progress);
    c.change(original);
    EXPECT_EQ(labels::changedOnDisk(datafile), c.changed);
    // The program's own save is no change by another.
    ASSERT_TRUE(labels::saveLabels(table, {}, datafile).empty());
    EXPECT_FALSE(labels::changedOnDisk(datafile));
  }

  // Missing at the start, then made by another program.
  std::filesystem::remove(path("glimmer.dat"));
  labels::loadLabels(table, datafile, progress);
  table.startEmpty();
  EXPECT_FALSE(labels::changedOnDisk(datafile));
  writeFile("GLIMMER.DAT", original);
  EXPECT_TRUE(labels::changedOnDisk(datafile));
}

TEST_F(StoreTest, TheEmergencyCopyIsWrittenOnlyForUnsavedLabelsAndOfferedWhileItDiffers) {
  writeDatafile({makeLabel("one")});
  const std::string original = readFile("glimmer.dat");
  labels::loadLabels(table, datafile, progress);
  EXPECT_TRUE(labels::saveEmergencyCopy(table, datafile));
  EXPECT_FALSE(fileExists("glimmer.sav")) << "nothing unsaved: no copy";
  EXPECT_FALSE(labels::findEmergencyCopy().offered);

  table.claimLabel(2, 'x');
  table[2].labelName.assign("x two");
  EXPECT_TRUE(labels::saveEmergencyCopy(table, datafile));
  EXPECT_EQ(readFile("glimmer.sav"), labels::datafileBytes(table));
  EXPECT_EQ(readFile("glimmer.dat"), original) << "never written over the datafile";
  EXPECT_EQ(listing(), "glimmer.dat glimmer.sav") << "no temporary left";

  // A link of that name is replaced itself; the file it led to is not the program's.
  writeFile("letter.txt", "a letter");
  std::filesystem::remove(path("glimmer.sav"));
  std::filesystem::create_symlink("letter.txt", path("glimmer.sav"));
  EXPECT_TRUE(labels::saveEmergencyCopy(table, datafile));
  EXPECT_EQ(readFile("letter.txt"), "a letter");
  EXPECT_FALSE(std::filesystem::is_symlink(path("glimmer.sav")));
  EXPECT_EQ(readFile("glimmer.sav"), labels::datafileBytes(table));
  std::filesystem::remove(path("letter.txt"));

  // Offered while it holds what the datafile does not, newer or older than it (a save
  // after the copy was kept does not make it any less the only place of its labels),
  // and when there is no datafile.
  using std::chrono::hours;
  const auto now = std::filesystem::last_write_time(path("glimmer.sav"));
  std::filesystem::last_write_time(path("glimmer.dat"), now - hours(1));
  labels::EmergencyCopyInfo info = labels::findEmergencyCopy();
  EXPECT_TRUE(info.offered);
  EXPECT_EQ(info.name, "glimmer.sav");
  EXPECT_EQ(info.labelsInCopy, 2);
  EXPECT_EQ(info.labelsInDatafile, 1);
  EXPECT_TRUE(info.newerThanDatafile);
  std::filesystem::last_write_time(path("glimmer.dat"), now + hours(1));
  info = labels::findEmergencyCopy();
  EXPECT_TRUE(info.offered);
  EXPECT_FALSE(info.newerThanDatafile);
  std::filesystem::rename(path("glimmer.dat"), path("kept.dat"));
  info = labels::findEmergencyCopy();
  EXPECT_TRUE(info.offered);
  EXPECT_EQ(info.labelsInDatafile, -1);
  std::filesystem::copy_file(path("glimmer.sav"), path("glimmer.dat"));
  EXPECT_FALSE(labels::findEmergencyCopy().offered) << "all of it is in the datafile";
  std::filesystem::remove(path("glimmer.dat"));
  std::filesystem::rename(path("kept.dat"), path("glimmer.dat"));

  // Loaded, the copy's labels are unsaved until a save, which removes the copy.
  EXPECT_EQ(labels::loadEmergencyCopy(table, datafile, progress).outcome,
            labels::LoadResult::Loaded);
  EXPECT_EQ(table.labelsInUse, 2);
  EXPECT_EQ(trimmed(table[2].labelName), "x two");
  EXPECT_TRUE(datafile.fromEmergencyCopy);
  EXPECT_TRUE(labels::unsavedChanges(table, datafile));
  EXPECT_FALSE(labels::changedOnDisk(datafile)) << "the datafile as it is now";
  EXPECT_EQ(readFile("glimmer.dat"), original);
  ASSERT_TRUE(labels::saveLabels(table, {}, datafile).empty());
  EXPECT_EQ(readDatafile().size(), 2u);
  EXPECT_FALSE(fileExists("glimmer.sav"));
  EXPECT_FALSE(labels::unsavedChanges(table, datafile));
}

TEST_F(StoreTest, AnEmergencyCopyLoadedOverALargeDatafileStillKeepsItsBackup) {
  std::vector<labels::LabelRecord> records(201, makeLabel("x"));
  writeDatafile(records);
  const std::string original = readFile("glimmer.dat");
  writeDatafile({makeLabel("saved in an emergency")}, "glimmer.sav");
  ASSERT_EQ(labels::loadEmergencyCopy(table, datafile, progress).outcome,
            labels::LoadResult::Loaded);
  EXPECT_EQ(datafile.recordsNotLoaded, 1);
  ASSERT_TRUE(labels::saveLabels(table, {}, datafile).empty());
  EXPECT_EQ(readFile("glimmer.bak"), original);
  EXPECT_EQ(readDatafile().size(), 1u);
}

TEST_F(StoreTest, TheLockIsOnTheFolderTheDatafileLivesIn) {
  dos::DirectoryLock mine;
  ASSERT_EQ(labels::lockDatafile(mine), dos::DirectoryLock::Outcome::Taken);
  dos::DirectoryLock another;
  EXPECT_EQ(labels::lockDatafile(another), dos::DirectoryLock::Outcome::HeldElsewhere);
  EXPECT_EQ(another.holder(), static_cast<long>(getpid()));
  // Saves replace the datafile; the lock stays.
  writeDatafile({makeLabel("one")});
  labels::loadLabels(table, datafile, progress);
  ASSERT_TRUE(labels::saveLabels(table, {}, datafile).empty());
  EXPECT_EQ(labels::lockDatafile(another), dos::DirectoryLock::Outcome::HeldElsewhere);
  mine.release();

  // A datafile that is a link into another folder is locked there, so two folders that
  // share one datafile share one lock.
  std::filesystem::create_directory(path("shared"));
  std::filesystem::rename(path("glimmer.dat"), path("shared/glimmer.dat"));
  std::filesystem::create_symlink("shared/glimmer.dat", path("glimmer.dat"));
  ASSERT_EQ(labels::lockDatafile(mine), dos::DirectoryLock::Outcome::Taken);
  dos::DirectoryLock inShared;
  EXPECT_EQ(inShared.take(path("shared")), dos::DirectoryLock::Outcome::HeldElsewhere);
  EXPECT_EQ(another.take(dir_.string()), dos::DirectoryLock::Outcome::Taken);
}

}  // namespace
