#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "dos/dos.h"
#include "dos_fixture.h"

namespace {

using dostest::DosTest;
namespace fs = std::filesystem;

mode_t modeOf(const std::string& path) {
  struct stat st;
  EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

TEST_F(DosTest, ReplaceCreatesAMissingFileInLowerCase) {
  std::string reason = "untouched";
  ASSERT_TRUE(dos::replaceFile("GLIMMER.DAT", "labels", &reason));
  EXPECT_EQ(reason, "untouched");
  EXPECT_EQ(listing(), "glimmer.dat");  // no temporary file left behind
  EXPECT_EQ(readFile("glimmer.dat"), "labels");
}

TEST_F(DosTest, ReplaceKeepsTheExistingNameAndEmptiesToZeroBytes) {
  writeFile("GLIMMER.DAT", std::string(909, 'o'));
  ASSERT_TRUE(dos::replaceFile("glimmer.dat", "", nullptr));
  EXPECT_EQ(listing(), "GLIMMER.DAT");
  EXPECT_EQ(readFile("GLIMMER.DAT"), "");
}

TEST_F(DosTest, ReplaceKeepsTheOldMode) {
  for (mode_t mode : {0600, 0640, 0755, 0444}) {
    SCOPED_TRACE(mode);
    writeFile("gqt.996", "old!");
    ASSERT_EQ(chmod(path("gqt.996").c_str(), mode), 0);
    ASSERT_TRUE(dos::replaceFile("gqt.996", "new!", nullptr));
    EXPECT_EQ(modeOf(path("gqt.996")), mode);
    EXPECT_EQ(readFile("gqt.996"), "new!");
  }
}

TEST_F(DosTest, NewFileGetsTheUsualModeNotATemporaryOne) {
  mode_t old = umask(022);
  ASSERT_TRUE(dos::replaceFile("gqt.996", "new!", nullptr));
  umask(old);
  EXPECT_EQ(modeOf(path("gqt.996")), 0644u);
}

TEST_F(DosTest, FailedReplaceLeavesTheOldFile) {
  for (long long after : {0LL, 5LL, 302LL}) {
    SCOPED_TRACE(after);
    writeFile("GLIMMER.DAT", "the labels of last week");
    dos::testing::failWrites("glimmer.dat", after);
    std::string reason;
    EXPECT_FALSE(dos::replaceFile("glimmer.dat", std::string(606, 'n'), &reason));
    EXPECT_EQ(reason, strerror(ENOSPC));
    EXPECT_EQ(readFile("GLIMMER.DAT"), "the labels of last week");
    EXPECT_EQ(listing(), "GLIMMER.DAT");  // the temporary file is gone
  }
}

TEST_F(DosTest, FailedReplaceOfAMissingFileLeavesNothing) {
  dos::testing::failWrites("gqt", 2, EIO);
  std::string reason;
  EXPECT_FALSE(dos::replaceFile("GQT.996", "abcd", &reason));
  EXPECT_EQ(reason, strerror(EIO));
  EXPECT_EQ(listing(), "");
}

TEST_F(DosTest, FaultOnAnotherFileDoesNotStopTheReplace) {
  dos::testing::failWrites("out.txt", 0);
  EXPECT_TRUE(dos::replaceFile("glimmer.dat", "labels", nullptr));
  EXPECT_EQ(readFile("glimmer.dat"), "labels");
}

TEST_F(DosTest, ReplaceFollowsSymbolicLinks) {
  struct Case {
    const char* what;
    std::vector<std::pair<const char*, const char*>> links;  // name, target
    const char* realFile;                                    // holds the old data, if any
  };
  std::vector<Case> cases = {
      {"link beside the file", {{"glimmer.dat", "store.dat"}}, "store.dat"},
      {"link into a directory", {{"glimmer.dat", "keep/labels.dat"}}, "keep/labels.dat"},
      {"chain of links",
       {{"glimmer.dat", "keep/mid"}, {"keep/mid", "labels.dat"}},
       "keep/labels.dat"},
      {"dangling link", {{"glimmer.dat", "keep/later.dat"}}, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::create_directory(path("keep"));
    if (c.realFile != nullptr) {
      writeFile(c.realFile, "old");
      ASSERT_EQ(chmod(path(c.realFile).c_str(), 0604), 0);
    }
    for (const auto& [name, target] : c.links) fs::create_symlink(target, path(name));

    ASSERT_TRUE(dos::replaceFile("GLIMMER.DAT", "new", nullptr));
    EXPECT_TRUE(fs::is_symlink(path("glimmer.dat")));
    EXPECT_EQ(fs::read_symlink(path("glimmer.dat")), c.links[0].second);
    std::string real = fs::canonical(path("glimmer.dat")).string();
    EXPECT_EQ(readFile("glimmer.dat"), "new");
    if (c.realFile != nullptr) {
      EXPECT_EQ(real, fs::canonical(path(c.realFile)).string());
      EXPECT_EQ(modeOf(real), 0604u);
    }
    // Only the link, the real file and the directory (with any middle link) remain.
    size_t entries = 0;
    for (auto it = fs::recursive_directory_iterator(dir_); it != fs::end(it); ++it)
      ++entries;
    EXPECT_EQ(entries, c.links.size() + 2);
    fs::remove_all(path("keep"));
    fs::remove(path("glimmer.dat"));
    if (c.realFile != nullptr) fs::remove(path(c.realFile));
  }
}

TEST_F(DosTest, ReplaceThroughALinkLoopFails) {
  fs::create_symlink("b", path("a"));
  fs::create_symlink("a", path("b"));
  std::string reason;
  EXPECT_FALSE(dos::replaceFile("a", "x", &reason));
  EXPECT_EQ(reason, strerror(ELOOP));
  EXPECT_EQ(listing(), "a b");
}

TEST_F(DosTest, ReplaceOfADirectoryFails) {
  fs::create_directory(path("GLIMMER.DAT"));
  std::string reason;
  EXPECT_FALSE(dos::replaceFile("glimmer.dat", "x", &reason));
  EXPECT_EQ(reason, strerror(EISDIR));
  EXPECT_EQ(listing(), "GLIMMER.DAT");
}

}  // namespace
