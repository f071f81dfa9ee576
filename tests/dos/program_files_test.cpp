// The program's own folder and the files an installation keeps beside it.
#include <filesystem>
#include <vector>

#include "dos/dos.h"
#include "dos_fixture.h"

namespace {

namespace fs = std::filesystem;
using dostest::DosTest;

class ProgramFilesTest : public DosTest {
 protected:
  void TearDown() override {
    dos::testing::setProgramDirectory("");
    DosTest::TearDown();
  }
};

TEST_F(ProgramFilesTest, TheProgramDirectoryIsTheRealFolderOfTheExecutable) {
  EXPECT_EQ(dos::programDirectory(),
            fs::canonical("/proc/self/exe").parent_path().string());
  dos::testing::setProgramDirectory("/opt/elsewhere/bin");
  EXPECT_EQ(dos::programDirectory(), "/opt/elsewhere/bin");
  dos::testing::setProgramDirectory("");
  EXPECT_EQ(dos::programDirectory(),
            fs::canonical("/proc/self/exe").parent_path().string());
}

TEST_F(ProgramFilesTest, InstalledFilesAreFoundRelativeToTheProgramDirectory) {
  fs::create_directories(path("usr/bin"));
  fs::create_directories(path("usr/share/glimmerquist/a-folder"));
  writeFile("usr/share/glimmerquist/glimmer.dat", "labels");
  fs::create_symlink("glimmer.dat", path("usr/share/glimmerquist/linked.dat"));
  dos::testing::setProgramDirectory(path("usr/bin"));
  const std::string share = path("usr/share/glimmerquist");
  struct Case {
    const char* dir;
    const char* name;
    std::string found;  // empty: not found
  };
  const std::vector<Case> cases = {
      {"../share/glimmerquist", "glimmer.dat", share + "/glimmer.dat"},
      {"../share/./glimmerquist/", "glimmer.dat", share + "/glimmer.dat"},
      {"../share/glimmerquist", "linked.dat", share + "/linked.dat"},  // a link to one
      {"../share/glimmerquist", "GLIMMER.DAT", ""},  // the installation's own names only
      {"../share/glimmerquist", "missing.dat", ""},
      {"../share/glimmerquist", "a-folder", ""},  // not a regular file
      {"../share/elsewhere", "glimmer.dat", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.dir) + " " + c.name);
    EXPECT_EQ(dos::installedFile(c.dir, c.name), c.found);
  }
}

TEST_F(ProgramFilesTest, AnInstalledTextIsReadByItsPath) {
  writeFile("manual.doc", "one\r\ntwo\r\n");
  dos::TextReader reader;
  ASSERT_TRUE(reader.openPath(path("manual.doc")));
  std::string line;
  ASSERT_TRUE(reader.readLine(line, 79));
  EXPECT_EQ(line, "one");
  ASSERT_TRUE(reader.readLine(line, 79));
  EXPECT_EQ(line, "two");
  EXPECT_FALSE(reader.readLine(line, 79));
  reader.close();
  EXPECT_FALSE(reader.openPath(path("none.doc")));
  EXPECT_TRUE(reader.atEnd());
}

}  // namespace
