#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <vector>

#include "dos/dos.h"
#include "dos_fixture.h"

namespace {

using dostest::ScopedEnv;
namespace fs = std::filesystem;

std::string upper(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return text;
}

// The test directory holds home/ (drive C:) with home/Labels/Glimmer.Dat and work/, the
// current directory, with work/Sub/.
class DriveTest : public dostest::DosTest {
 protected:
  void SetUp() override {
    DosTest::SetUp();
    base_ = fs::canonical(dir_).string();
    fs::create_directories(base_ + "/home/Labels");
    fs::create_directories(base_ + "/work/Sub");
    writeFile("home/Labels/Glimmer.Dat", "");
    home_ = std::make_unique<ScopedEnv>("HOME", (base_ + "/home").c_str());
    fs::current_path(base_ + "/work");
  }
  void TearDown() override {
    home_.reset();
    DosTest::TearDown();
  }

  std::string native(std::string_view dosPath) {
    std::string out = "(unchanged)";
    return dos::nativePath(dosPath, out) ? out : "(none)";
  }

  std::string base_;  // the test directory without symbolic links
  std::unique_ptr<ScopedEnv> home_;
};

TEST_F(DriveTest, DosPathsToNativePaths) {
  const std::string home = base_ + "/home";
  const std::string work = base_ + "/work";
  struct Case {
    std::string dosPath;
    std::string expected;
  };
  std::vector<Case> cases = {
      {"C:", home},
      {"c:", home},
      {"C:\\", home},
      {"C:/", home},
      {"C:\\LABELS", home + "/Labels"},
      {"c:/labels/", home + "/Labels"},
      {"C:LABELS", home + "/Labels"},
      {"C:\\LABELS\\GLIMMER.DAT", home + "/Labels/Glimmer.Dat"},
      {"C:\\LABEL", home + "/LABEL"},  // missing: kept as typed
      {"C:\\NEW\\Deeper", home + "/NEW/Deeper"},
      {"C:\\LABELS\\..\\LABELS\\.\\", home + "/Labels"},
      {"C:\\..\\WORK\\SUB", work + "/Sub"},
      {"SUB", work + "/Sub"},
      {".\\sub\\", work + "/Sub"},
      {"..\\HOME", home},
      {"new", work + "/new"},
      {upper(base_) + "/HOME/LABELS", home + "/Labels"},  // an upper-cased native path
      {"/", "/"},
      {"\\", "/"},
      {"D:\\LABEL", "(none)"},
      {"a:", "(none)"},
      {"z:\\", "(none)"},
      {"", "(none)"},
  };
  for (const Case& c : cases) EXPECT_EQ(native(c.dosPath), c.expected) << c.dosPath;
}

TEST_F(DriveTest, FilePathsPutMissingNamesInLowerCase) {
  struct Case {
    const char* dosPath;
    std::string expected;
  };
  for (const Case& c : std::vector<Case>{
           {"C:\\LABELS\\GLIMMER.DAT", base_ + "/home/Labels/Glimmer.Dat"},
           {"C:\\LABELS\\GLIMMER.EXE", base_ + "/home/Labels/glimmer.exe"},
           {"C:\\NEWDIR\\PAGEVUE.DOC", base_ + "/home/NEWDIR/pagevue.doc"}}) {
    std::string out;
    ASSERT_TRUE(dos::nativeFilePath(c.dosPath, out)) << c.dosPath;
    EXPECT_EQ(out, c.expected) << c.dosPath;
  }
  std::string out;
  EXPECT_FALSE(dos::nativeFilePath("D:\\GLIMMER.EXE", out));
}

TEST_F(DriveTest, HomeWithATrailingSlash) {
  ScopedEnv home("HOME", (base_ + "/home/").c_str());
  EXPECT_EQ(native("C:\\LABELS"), base_ + "/home/Labels");
}

TEST_F(DriveTest, ChangeDirectory) {
  EXPECT_EQ(dos::currentDirectory(), base_ + "/work");
  ASSERT_TRUE(dos::changeDirectory("C:\\LABELS"));
  EXPECT_EQ(dos::currentDirectory(), base_ + "/home/Labels");
  ASSERT_TRUE(dos::changeDirectory("..\\..\\WORK\\SUB"));
  EXPECT_EQ(dos::currentDirectory(), base_ + "/work/Sub");
  ASSERT_TRUE(dos::changeDirectory("C:"));
  EXPECT_EQ(dos::currentDirectory(), base_ + "/home");

  for (const char* bad : {"D:\\", "C:\\MISSING", "C:\\LABELS\\GLIMMER.DAT", ""}) {
    EXPECT_FALSE(dos::changeDirectory(bad)) << bad;
    EXPECT_EQ(dos::currentDirectory(), base_ + "/home") << bad;
  }
}

TEST_F(DriveTest, MakeDirectory) {
  ASSERT_TRUE(dos::makeDirectory("C:\\LABEL"));
  EXPECT_TRUE(fs::is_directory(base_ + "/home/LABEL"));  // the name as typed
  EXPECT_FALSE(dos::makeDirectory("C:\\LABEL"));         // exists already
  EXPECT_FALSE(dos::makeDirectory("c:\\labels"));        // exists in another case
  EXPECT_FALSE(dos::makeDirectory("C:\\A\\B"));          // one level only
  EXPECT_FALSE(fs::exists(base_ + "/home/A"));
  EXPECT_FALSE(dos::makeDirectory("D:\\LABEL"));
  EXPECT_FALSE(dos::makeDirectory(""));
  ASSERT_TRUE(dos::makeDirectory("sub\\Inner"));  // under an existing one, any case
  EXPECT_TRUE(fs::is_directory(base_ + "/work/Sub/Inner"));
}

TEST_F(DriveTest, ExistsFindsAnyKindOfEntry) {
  fs::create_symlink("nowhere", base_ + "/work/dangling");
  struct Case {
    const char* dosPath;
    bool found;
  };
  for (Case c : std::vector<Case>{{"C:\\LABELS\\GLIMMER.DAT", true},
                                  {"c:\\labels\\glimmer.dat", true},
                                  {"C:\\LABELS", true},
                                  {"C:\\", true},
                                  {"DANGLING", true},
                                  {"SUB", true},
                                  {"C:\\LABELS\\PAGEVUE.DOC", false},
                                  {"C:\\NONE\\GLIMMER.DAT", false},
                                  {"D:\\LABELS\\GLIMMER.DAT", false},
                                  {"", false}}) {
    EXPECT_EQ(dos::exists(c.dosPath), c.found) << c.dosPath;
  }
}

TEST_F(DriveTest, SameFileSeesThroughOtherNames) {
  const std::string dat = base_ + "/home/Labels/Glimmer.Dat";
  writeFile("work/other.dat", "");
  fs::create_symlink(dat, base_ + "/work/link.dat");
  fs::create_hard_link(dat, base_ + "/work/hard.dat");
  EXPECT_TRUE(dos::sameFile(dat, dat));
  EXPECT_TRUE(dos::sameFile(dat, base_ + "/home/./Labels/../Labels/Glimmer.Dat"));
  EXPECT_TRUE(dos::sameFile(base_ + "/work/link.dat", dat));
  EXPECT_TRUE(dos::sameFile(base_ + "/work/hard.dat", dat));
  EXPECT_FALSE(dos::sameFile(base_ + "/work/other.dat", dat));
  EXPECT_FALSE(dos::sameFile(base_ + "/work/missing", base_ + "/work/missing"));
}

}  // namespace
