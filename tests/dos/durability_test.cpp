// What makes a replaced or staged file durable: its data is synced while it still has
// its temporary name, then it is renamed into place, then its folder is synced, so that
// after a crash the name holds either the old file or the whole new one. The fsyncs are
// watched (and failed) through the test library's record of them.
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "dos/dos.h"
#include "dos_fixture.h"
#include "support/dos_faults.h"

namespace {

using dostest::DosTest;
namespace fs = std::filesystem;

bool stage(const std::string& destination, const std::string& data, bool replace) {
  dos::StagedFile staged;
  if (!staged.open(destination)) return false;
  staged.write(data.data(), data.size());
  return staged.commit(replace);
}

bool stageThroughWriter(const std::string& destination, const std::string& data) {
  dos::StagedFile staged;
  if (!staged.open(destination)) return false;
  dos::File writer = staged.writer();
  writer.write(data.data(), data.size());
  if (!writer.close()) return false;
  return staged.commit();
}

struct Way {
  const char* what;
  const char* folder;  // where the file ends up, under the test directory ("" for it)
  const char* name;    // the file's name there
  const char* before;  // what the test directory holds first: "name=data" or "name>link"
  std::function<bool(const std::string& dir)> save;
};

std::vector<Way> ways() {
  return {
      {"replaceFile, new", "", "glimmer.dat", "",
       [](const std::string&) {
         return dos::replaceFile("GLIMMER.DAT", "new", nullptr);
       }},
      {"replaceFile over an old file", "", "GQT.996", "GQT.996=old",
       [](const std::string&) { return dos::replaceFile("gqt.996", "new", nullptr); }},
      {"replaceFile through a link into another folder", "keep", "labels.dat",
       "glimmer.dat>keep/labels.dat",
       [](const std::string&) {
         return dos::replaceFile("glimmer.dat", "new", nullptr);
       }},
      {"replaceFilePath", "keep", "out.csv", "",
       [](const std::string& dir) {
         return dos::replaceFilePath(dir + "/keep/out.csv", "new", nullptr);
       }},
      {"StagedFile, replacing", "", "glimmer.tmp", "glimmer.tmp=old",
       [](const std::string& dir) { return stage(dir + "/glimmer.tmp", "new", true); }},
      {"StagedFile, never replacing", "keep", "pagevue.doc", "",
       [](const std::string& dir) {
         return stage(dir + "/keep/pagevue.doc", "new", false);
       }},
      {"StagedFile through its writer", "", "page.pdf", "page.pdf=old",
       [](const std::string& dir) {
         return stageThroughWriter(dir + "/page.pdf", "new");
       }},
      {"a pdf: port", "keep", "labels.pdf", "keep/labels.pdf=old",
       [](const std::string& dir) {
         dos::File port = dos::File::openDestination("pdf:" + dir + "/keep/labels.pdf");
         return port.writeAll("new") && port.close();
       }},
  };
}

class DurabilityTest : public DosTest {
 protected:
  void prepare(const Way& way) {
    fs::create_directories(dir_ / "keep");
    const std::string before = way.before;
    if (size_t eq = before.find('='); eq != std::string::npos) {
      writeFile(way.folder + std::string(way.folder[0] ? "/" : "") + before.substr(0, eq),
                before.substr(eq + 1));
    } else if (size_t arrow = before.find('>'); arrow != std::string::npos) {
      fs::create_symlink(before.substr(arrow + 1), dir_ / before.substr(0, arrow));
    }
  }
  std::string folderOf(const Way& way) const {
    return way.folder[0] ? (dir_ / way.folder).string() : dir_.string();
  }
};

TEST_F(DurabilityTest, EveryWayOfPuttingAFileInPlaceSyncsItsDataThenTheFolder) {
  for (const Way& way : ways()) {
    SCOPED_TRACE(way.what);
    prepare(way);
    dos::testing::recordSyncs();
    ASSERT_TRUE(way.save(dir_.string()));
    const std::string folder = folderOf(way);
    EXPECT_EQ(readFile((fs::path(folder) / way.name).string()), "new");
    EXPECT_EQ(
        dos::testing::durabilityFault(dos::testing::recordedSyncs(), folder, way.name),
        "");
    fs::remove_all(dir_ / "keep");
    fs::remove(dir_ / way.name);
    fs::remove(dir_ / "glimmer.dat");
  }
}

// The pictures of a print: every page is synced under its temporary name, and the
// folder once the pages have their names.
TEST_F(DurabilityTest, EveryPageOfAPictureRunIsSyncedBeforeAndAfterItsRename) {
  dos::testing::recordSyncs();
  dos::PageFiles pages(path("proof.png"));
  for (const char* page : {"page one", "page two"}) {
    ASSERT_TRUE(pages.beginPage());
    pages.write(page, std::strlen(page));
    ASSERT_TRUE(pages.endPage());
  }
  ASSERT_TRUE(pages.commit());
  EXPECT_EQ(listing(), "proof-1.png proof-2.png");
  for (const char* name : {"proof-1.png", "proof-2.png"}) {
    EXPECT_EQ(
        dos::testing::durabilityFault(dos::testing::recordedSyncs(), dir_.string(), name),
        "")
        << name;
  }
}

// The data cannot be made durable (its fsync fails, or its close reports a delayed
// write error): nothing is put in place, the old file stays, no temporary is left, and
// the folder is not synced for a rename that never happened.
TEST_F(DurabilityTest, AFailureBeforeTheRenamePutsNothingInPlace) {
  struct Save {
    const char* what;
    std::function<bool(std::string& reason)> save;
  };
  const std::vector<Save> saves = {
      {"replaceFile",
       [](std::string& reason) {
         return dos::replaceFile("glimmer.dat", "new", &reason);
       }},
      {"StagedFile",
       [this](std::string& reason) {
         dos::StagedFile staged;
         EXPECT_TRUE(staged.open(path("glimmer.dat")));
         staged.write("new", 3);
         const bool committed = staged.commit();
         reason = strerror(staged.lastError());
         return committed;
       }},
      {"a pdf: port",
       [](std::string& reason) {
         dos::File port = dos::File::openDestination("pdf:glimmer.dat");
         port.writeAll("new");
         const bool closed = port.close();
         reason = strerror(port.lastError());
         return closed;
       }},
  };
  struct Fault {
    const char* what;
    int error;
    std::function<void(int error)> set;
  };
  const std::vector<Fault> faults = {
      {"the data sync", EIO,
       [](int error) { dos::testing::failDataSyncs(".glimmer.dat.new", error); }},
      {"the close", ENOSPC,
       [](int error) { dos::testing::failCloses("glimmer.dat", error); }},
  };
  for (const Save& way : saves) {
    for (const Fault& fault : faults) {
      SCOPED_TRACE(std::string(way.what) + ", " + fault.what);
      writeFile("glimmer.dat", "the labels of last week");
      fault.set(fault.error);
      dos::testing::recordSyncs();
      std::string reason;
      EXPECT_FALSE(way.save(reason));
      EXPECT_EQ(reason, strerror(fault.error));
      EXPECT_EQ(readFile("glimmer.dat"), "the labels of last week");
      EXPECT_EQ(listing(), "glimmer.dat");
      const auto syncs = dos::testing::recordedSyncs();
      ASSERT_EQ(syncs.size(), 1u);
      EXPECT_FALSE(syncs[0].folder);
      dos::testing::clearFaults();
    }
  }
}

// Once renamed, the new file is in place: a folder that cannot be synced does not make
// the save a failure (the old file is gone already, and the new one is whole).
TEST_F(DurabilityTest, AFailingFolderSyncStillReportsTheFileInPlace) {
  writeFile("glimmer.dat", "old");
  dos::testing::failFolderSyncs(dir_.string());
  std::string reason = "untouched";
  EXPECT_TRUE(dos::replaceFile("glimmer.dat", "new", &reason));
  EXPECT_EQ(reason, "untouched");
  EXPECT_TRUE(stage(path("pagevue.doc"), "doc", false));
  EXPECT_EQ(readFile("glimmer.dat"), "new");
  EXPECT_EQ(listing(), "glimmer.dat pagevue.doc");
}

// A replacement refused before anything is written syncs nothing.
TEST_F(DurabilityTest, ARefusedReplacementSyncsNothing) {
  writeFile("gqt.996", "old!");
  ASSERT_EQ(chmod(path("gqt.996").c_str(), 0444), 0);
  dos::testing::recordSyncs();
  std::string reason;
  EXPECT_FALSE(dos::replaceFile("gqt.996", "new!", &reason));
  EXPECT_EQ(reason, dos::kWriteProtectedReason);
  EXPECT_TRUE(dos::testing::recordedSyncs().empty());
}

}  // namespace
