// The names of the label store's own files: what an output must never be written onto.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "labels/labels.h"
#include "support/glimmer_harness.h"

namespace {

using testsupport::datafileBytes;
using testsupport::makeLabel;
using testsupport::writeDatafile;

bool listed(const std::vector<std::string>& names, const std::string& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

TEST(StoreFiles, EveryFileTheStoreKeepsIsListedAndNothingElse) {
  const std::vector<std::string> names = labels::storeFileNames();
  struct Case {
    const char* name;
    bool listed;
  } cases[] = {
      {"glimmer.dat", true},  {"gqt.996", true},       {"glimmer.sav", true},
      {"glimmer.s01", true},  {"glimmer.s42", true},   {"glimmer.s99", true},
      {"glimmer.bak", true},  {"glimmer.b01", true},   {"glimmer.b99", true},
      {"glimmer.s00", false}, {"glimmer.s100", false}, {"glimmer.csv", false},
      {"out.txt", false},     {"GLIMMER.DAT", false},  // listed in lower case only
  };
  for (const Case& c : cases) EXPECT_EQ(listed(names, c.name), c.listed) << c.name;
  EXPECT_EQ(names.size(), 2u + labels::kEmergencyCopies + labels::kBackups);
}

TEST(StoreFiles, NumberedNamesFollowTheFirst) {
  struct Case {
    int n;
    const char* copy;
    const char* backup;
  } cases[] = {{0, "glimmer.sav", "glimmer.bak"},
               {1, "glimmer.s01", "glimmer.b01"},
               {10, "glimmer.s10", "glimmer.b10"},
               {99, "glimmer.s99", "glimmer.b99"}};
  for (const Case& c : cases) {
    EXPECT_EQ(labels::emergencyCopyName(c.n), c.copy) << c.n;
    EXPECT_EQ(labels::backupName(c.n), c.backup) << c.n;
  }
  EXPECT_EQ(labels::shownName("glimmer.s07"), "GLIMMER.S07");
}

// ---------------------------------------------------------------------------------------
// Emergency copies side by side
// ---------------------------------------------------------------------------------------

class EmergencyCopiesTest : public testsupport::HeadlessTest {
 protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    writeDatafile({makeLabel("saved")});
    labels::loadLabels(table, datafile, progress);
    table.claimLabel(2, 'u');
    table[2].labelName.assign("unsaved");
    unsaved = labels::datafileBytes(table);
  }
  // The names in the working directory but GLIMMER.DAT, sorted, separated by blanks.
  std::string others() const {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir_))
      if (entry.path().filename() != "glimmer.dat")
        names.insert(entry.path().filename().string());
    std::string out;
    for (const auto& name : names) out += (out.empty() ? "" : " ") + name;
    return out;
  }
  labels::LabelTable table;
  labels::DatafileState datafile;
  labels::LoadProgress progress;
  std::string unsaved;  // what a copy of the table holds
};

// What stands under the copy names before an ending, and where its copy goes: never
// over a copy that holds labels the datafile does not.
TEST_F(EmergencyCopiesTest, ANewCopyNeverTakesThePlaceOfOneThatHoldsOtherWork) {
  const std::string other = datafileBytes({makeLabel("earlier ending")});
  const std::string same = datafileBytes({makeLabel("saved")});
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> before;  // name, bytes ("->" link)
    std::string writtenTo;  // where the new copy is; empty: nothing written
    std::string listing;    // the folder afterwards, GLIMMER.DAT aside
  } cases[] = {
      {"no copy yet", {}, "glimmer.sav", "glimmer.sav"},
      {"a copy with other labels",
       {{"glimmer.sav", other}},
       "glimmer.s01",
       "glimmer.s01 glimmer.sav"},
      {"two of them",
       {{"glimmer.sav", other}, {"glimmer.s01", other}},
       "glimmer.s02",
       "glimmer.s01 glimmer.s02 glimmer.sav"},
      {"the first gap",
       {{"glimmer.sav", other}, {"glimmer.s02", other}},
       "glimmer.s01",
       "glimmer.s01 glimmer.s02 glimmer.sav"},
      {"a copy of just the datafile",
       {{"glimmer.sav", same}},
       "glimmer.sav",
       "glimmer.sav"},
      {"a copy of these very labels",
       {{"glimmer.sav", other}, {"glimmer.s01", "="}},
       "",
       "glimmer.s01 glimmer.sav"},
      {"a link (never the program's own)",
       {{"glimmer.sav", "->letter.txt"}},
       "glimmer.sav",
       "glimmer.sav letter.txt"},
      {"a folder", {{"glimmer.sav", "/"}}, "glimmer.s01", "glimmer.s01 glimmer.sav"},
      {"in capitals", {{"GLIMMER.SAV", other}}, "glimmer.s01", "GLIMMER.SAV glimmer.s01"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const auto& entry : std::filesystem::directory_iterator(dir_))
      if (entry.path().filename() != "glimmer.dat") std::filesystem::remove_all(entry);
    for (const auto& [name, bytes] : c.before) {
      if (bytes == "/") {
        std::filesystem::create_directory(path(name));
      } else if (bytes.rfind("->", 0) == 0) {
        writeFile(bytes.substr(2), "a letter");
        std::filesystem::create_symlink(bytes.substr(2), path(name));
      } else {
        writeFile(name, bytes == "=" ? unsaved : bytes);
      }
    }
    EXPECT_TRUE(labels::saveEmergencyCopy(table, datafile));
    EXPECT_EQ(others(), c.listing);
    for (const auto& [name, bytes] : c.before) {
      if (name == c.writtenTo || bytes == "/" || bytes == "=") continue;
      if (bytes.rfind("->", 0) == 0)
        EXPECT_EQ(readFile(bytes.substr(2)), "a letter") << "what the link led to";
      else
        EXPECT_EQ(readFile(name), bytes) << name << " untouched";
    }
    if (!c.writtenTo.empty()) {
      EXPECT_EQ(readFile(c.writtenTo), unsaved) << c.writtenTo;
      EXPECT_FALSE(std::filesystem::is_symlink(path(c.writtenTo)));
    }
  }
}

TEST_F(EmergencyCopiesTest, WhenEveryNameHoldsOtherWorkNothingIsWrittenOver) {
  for (int n = 0; n < labels::kEmergencyCopies; ++n)
    writeDatafile({makeLabel("ending " + std::to_string(n))},
                  labels::emergencyCopyName(n));
  EXPECT_FALSE(labels::saveEmergencyCopy(table, datafile));
  for (int n = 0; n < labels::kEmergencyCopies; ++n)
    EXPECT_EQ(testsupport::readDatafile(labels::emergencyCopyName(n)).size(), 1u) << n;
}

TEST_F(EmergencyCopiesTest, CopiesAreOfferedNewestFirstWhileTheyHoldOtherLabels) {
  using std::chrono::hours;
  const auto now = std::filesystem::file_time_type::clock::now();
  struct Copy {
    const char* name;
    const char* label;  // "saved" makes it the datafile's very bytes
    int hoursAgo;
  } copies[] = {{"glimmer.sav", "oldest", 5},     {"glimmer.s01", "newest", 1},
                {"glimmer.s02", "saved", 0},      {"glimmer.s03", "tie, earlier", 3},
                {"glimmer.s04", "tie, later", 3}, {"glimmer.s07", "middle", 2}};
  for (const Copy& c : copies) {
    writeDatafile({makeLabel(c.label)}, c.name);
    std::filesystem::last_write_time(path(c.name), now - hours(c.hoursAgo));
  }
  std::filesystem::last_write_time(path("glimmer.dat"), now - hours(4));
  std::string order;
  for (const labels::EmergencyCopyInfo& info : labels::findEmergencyCopies()) {
    EXPECT_TRUE(info.offered);
    order += info.name + (info.newerThanDatafile ? "+ " : "- ");
  }
  EXPECT_EQ(order, "glimmer.s01+ glimmer.s07+ glimmer.s04+ glimmer.s03+ glimmer.sav- ");
  EXPECT_EQ(labels::findEmergencyCopy().name, "glimmer.s01");
}

// Each copy an ending writes is one of the store's own names, so no output is ever
// written onto it.
TEST_F(EmergencyCopiesTest, EveryCopyWrittenIsAmongTheStoresFileNames) {
  const std::vector<std::string> names = labels::storeFileNames();
  for (int ending = 0; ending < 12; ++ending) {
    table[2].labelName.assign("unsaved " + std::to_string(ending));
    ASSERT_TRUE(labels::saveEmergencyCopy(table, datafile));
  }
  int copies = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir_)) {
    EXPECT_TRUE(listed(names, entry.path().filename().string())) << entry.path();
    ++copies;
  }
  EXPECT_EQ(copies, 13) << "twelve copies beside the datafile";
}

}  // namespace
