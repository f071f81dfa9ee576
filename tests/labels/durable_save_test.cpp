// A save makes each file it writes durable before it counts as saved: GQT.996,
// GLIMMER.DAT, the backup of a datafile larger than the table and the emergency copy
// each have their data synced under a temporary name, then take their name, then the
// folder is synced. A sync that fails is a failed save that keeps the old file.
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "labels/labels.h"
#include "support/dos_faults.h"
#include "support/glimmer_harness.h"

namespace {

using testsupport::makeLabel;
using testsupport::writeDatafile;

class DurableSaveTest : public testsupport::HeadlessTest {
 protected:
  void load() {
    labels::LoadProgress quiet;
    labels::loadLabels(table, datafile, quiet);
  }
  std::string faultOf(const std::string& name) const {
    return dos::testing::durabilityFault(dos::testing::recordedSyncs(), dir_.string(),
                                         name);
  }
  labels::LabelTable table;
  labels::DatafileState datafile;
};

TEST_F(DurableSaveTest, EveryFileASaveWritesIsSyncedBeforeAndAfterItsRename) {
  // 201 records: the first save keeps the original as the backup.
  writeDatafile(std::vector<labels::LabelRecord>(201, makeLabel("many")));
  load();
  table[1].textLines[0].assign("changed");
  dos::testing::recordSyncs();
  ASSERT_TRUE(labels::saveEmergencyCopy(table, datafile));
  EXPECT_TRUE(labels::saveLabels(table, {4, 0, 0, 3}, datafile).empty());
  for (const char* name : {"glimmer.sav", "gqt.996", "glimmer.bak", "glimmer.dat"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(faultOf(name), "");
  }
  EXPECT_EQ(readFile("glimmer.dat").size(), 200u * 303u);
}

TEST_F(DurableSaveTest, ASyncThatFailsIsAFailedSaveThatKeepsTheOldFile) {
  struct Case {
    const char* fragment;  // of the temporary whose data cannot be synced
    const char* file;      // the failure as the user is told
    const char* kept;      // the file that keeps its old bytes
  };
  const std::vector<Case> cases = {
      {".glimmer.dat.new", "GLIMMER.DAT", "glimmer.dat"},
      {".gqt.996.new", "GQT.996", "gqt.996"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fragment);
    writeDatafile({makeLabel("old")});
    writeFile("gqt.996", std::string("\x01\x00\x00\x03", 4));
    load();
    table[1].textLines[0].assign("new text");
    const std::string before = readFile(c.kept);
    dos::testing::failDataSyncs(c.fragment, EIO);
    const std::vector<labels::SaveFailure> failures =
        labels::saveLabels(table, {4, 0, 0, 3}, datafile);
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].file, c.file);
    EXPECT_EQ(failures[0].reason, strerror(EIO));
    EXPECT_EQ(readFile(c.kept), before);
    dos::testing::clearFaults();
  }
}

}  // namespace
