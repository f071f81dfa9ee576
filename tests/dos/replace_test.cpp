#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "dos/dos.h"
#include "dos_fixture.h"
#include "support/child_process.h"

namespace {

using dostest::DosTest;
namespace fs = std::filesystem;

mode_t modeOf(const std::string& path) {
  struct stat st;
  EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

TEST_F(DosTest, ReplaceCreatesAMissingFileInLowerCase) {
  const base::Status replaced = dos::replaceFile("GLIMMER.DAT", "labels");
  ASSERT_TRUE(replaced);
  EXPECT_EQ(replaced.error(), 0);
  EXPECT_EQ(listing(), "glimmer.dat");  // no temporary file left behind
  EXPECT_EQ(readFile("glimmer.dat"), "labels");
}

TEST_F(DosTest, ReplaceKeepsTheExistingNameAndEmptiesToZeroBytes) {
  writeFile("GLIMMER.DAT", std::string(909, 'o'));
  ASSERT_TRUE(dos::replaceFile("glimmer.dat", ""));
  EXPECT_EQ(listing(), "GLIMMER.DAT");
  EXPECT_EQ(readFile("GLIMMER.DAT"), "");
}

TEST_F(DosTest, ReplaceKeepsTheOldMode) {
  for (mode_t mode : {0600u, 0640u, 0755u, 0604u}) {
    SCOPED_TRACE(mode);
    writeFile("gqt.996", "old!");
    ASSERT_EQ(chmod(path("gqt.996").c_str(), mode), 0);
    ASSERT_TRUE(dos::replaceFile("gqt.996", "new!"));
    EXPECT_EQ(modeOf(path("gqt.996")), mode);
    EXPECT_EQ(readFile("gqt.996"), "new!");
  }
}

TEST_F(DosTest, NewFileGetsTheUsualModeNotATemporaryOne) {
  mode_t old = umask(022);
  ASSERT_TRUE(dos::replaceFile("gqt.996", "new!"));
  umask(old);
  EXPECT_EQ(modeOf(path("gqt.996")), 0644u);
}

TEST_F(DosTest, FailedReplaceLeavesTheOldFile) {
  for (long long after : {0LL, 5LL, 302LL}) {
    SCOPED_TRACE(after);
    writeFile("GLIMMER.DAT", "the labels of last week");
    dos::testing::failWrites("glimmer.dat", after);
    const base::Status replaced = dos::replaceFile("glimmer.dat", std::string(606, 'n'));
    EXPECT_FALSE(replaced);
    EXPECT_EQ(replaced.reason(), strerror(ENOSPC));
    EXPECT_EQ(readFile("GLIMMER.DAT"), "the labels of last week");
    EXPECT_EQ(listing(), "GLIMMER.DAT");  // the temporary file is gone
  }
}

TEST_F(DosTest, FailedReplaceOfAMissingFileLeavesNothing) {
  dos::testing::failWrites("gqt", 2, EIO);
  const base::Status replaced = dos::replaceFile("GQT.996", "abcd");
  EXPECT_FALSE(replaced);
  EXPECT_EQ(replaced.reason(), strerror(EIO));
  EXPECT_EQ(listing(), "");
}

TEST_F(DosTest, FaultOnAnotherFileDoesNotStopTheReplace) {
  dos::testing::failWrites("out.txt", 0);
  EXPECT_TRUE(dos::replaceFile("glimmer.dat", "labels"));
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

    ASSERT_TRUE(dos::replaceFile("GLIMMER.DAT", "new"));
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
  const base::Status replaced = dos::replaceFile("a", "x");
  EXPECT_FALSE(replaced);
  EXPECT_EQ(replaced.reason(), strerror(ELOOP));
  EXPECT_EQ(listing(), "a b");
}

TEST_F(DosTest, ReplaceOfADirectoryFails) {
  fs::create_directory(path("GLIMMER.DAT"));
  const base::Status replaced = dos::replaceFile("glimmer.dat", "x");
  EXPECT_FALSE(replaced);
  EXPECT_EQ(replaced.reason(), strerror(EISDIR));
  EXPECT_EQ(listing(), "GLIMMER.DAT");
}

// ---------------------------------------------------------------------------------------
// Write-protected files
// ---------------------------------------------------------------------------------------

// The rename that replaces a file needs only the directory's permission, so the file's
// own protection is looked at first. The owner's write bit counts even for the
// superuser, whom the system lets write anything.
TEST_F(DosTest, WriteProtectedFileIsNotReplaced) {
  for (mode_t mode : {0444u, 0400u, 0555u, 0066u}) {
    SCOPED_TRACE(mode);
    writeFile("GLIMMER.DAT", "the labels of last week");
    ASSERT_EQ(chmod(path("GLIMMER.DAT").c_str(), mode), 0);
    const base::Status replaced = dos::replaceFile("glimmer.dat", "new labels");
    EXPECT_FALSE(replaced);
    EXPECT_EQ(replaced.reason(), dos::kWriteProtectedReason);
    EXPECT_EQ(modeOf(path("GLIMMER.DAT")), mode);
    EXPECT_EQ(listing(), "GLIMMER.DAT");  // nothing was begun
    // Read back once readable again: only the superuser may read a file of mode 0066.
    ASSERT_EQ(chmod(path("GLIMMER.DAT").c_str(), 0644), 0);
    EXPECT_EQ(readFile("GLIMMER.DAT"), "the labels of last week");
    ASSERT_TRUE(dos::replaceFile("glimmer.dat", "new labels"));
    EXPECT_EQ(readFile("GLIMMER.DAT"), "new labels");
  }
}

TEST_F(DosTest, WriteProtectedFileBehindALinkIsNotReplaced) {
  fs::create_directory(path("keep"));
  writeFile("keep/labels.dat", "old");
  ASSERT_EQ(chmod(path("keep/labels.dat").c_str(), 0444), 0);
  fs::create_symlink("keep/labels.dat", path("glimmer.dat"));
  const base::Status replaced = dos::replaceFile("GLIMMER.DAT", "new");
  EXPECT_FALSE(replaced);
  EXPECT_EQ(replaced.reason(), dos::kWriteProtectedReason);
  EXPECT_EQ(readFile("keep/labels.dat"), "old");
  EXPECT_TRUE(fs::is_symlink(path("glimmer.dat")));
}

// Someone else's file in a folder this user may write in: the rename would work, the
// file itself may not be written by this user.
TEST_F(DosTest, FileThisUserMayNotWriteIsNotReplaced) {
  if (geteuid() != 0) GTEST_SKIP() << "needs the superuser to run as another user";
  writeFile("glimmer.dat", "root's labels");
  ASSERT_EQ(chmod(path("glimmer.dat").c_str(), 0644), 0);
  ASSERT_EQ(chmod(dir_.c_str(), 0777), 0);
  EXPECT_TRUE(testsupport::endsInTime([&] {
    constexpr uid_t kNobody = 65534;
    ASSERT_EQ(setgid(kNobody), 0);
    ASSERT_EQ(setuid(kNobody), 0);
    const base::Status replaced = dos::replaceFile("glimmer.dat", "nobody's labels");
    EXPECT_FALSE(replaced);
    EXPECT_EQ(replaced.reason(), dos::kWriteProtectedReason);
    // What this user may write is replaced as before.
    const base::Status mine = dos::replaceFile("gqt.996", "abcd");
    EXPECT_TRUE(mine) << (mine ? "" : mine.reason());
  }));
  EXPECT_EQ(readFile("glimmer.dat"), "root's labels");
  EXPECT_EQ(listing(), "glimmer.dat gqt.996");
}

// ---------------------------------------------------------------------------------------
// Temporaries of killed saves
// ---------------------------------------------------------------------------------------

// A process id that was in use and is no longer: a child that has ended and been reaped.
pid_t deadProcess() {
  pid_t child = fork();
  if (child == 0) _exit(0);
  int status = 0;
  waitpid(child, &status, 0);
  return child;
}

// A temporary as a save leaves it when its process is killed between creating and
// renaming it: made by a child process that then ends without cleaning up.
std::string temporaryOfAKilledSave(const std::string& destination) {
  int pipeEnds[2];
  EXPECT_EQ(pipe(pipeEnds), 0);
  pid_t child = fork();
  if (child == 0) {
    close(pipeEnds[0]);
    // NOLINTNEXTLINE(cppcoreguidelines-owning-memory): lives until the process ends
    auto* staged = new dos::StagedFile;
    staged->open(destination);
    staged->write("half a save", 11);
    if (write(pipeEnds[1], "x", 1) != 1) _exit(1);  // the parent then reads nothing
    pause();                                        // until killed
    _exit(0);
  }
  close(pipeEnds[1]);
  char ready;
  EXPECT_EQ(read(pipeEnds[0], &ready, 1), 1);
  close(pipeEnds[0]);
  kill(child, SIGKILL);
  int status = 0;
  waitpid(child, &status, 0);
  for (const auto& entry : fs::directory_iterator(fs::path(destination).parent_path())) {
    std::string name = entry.path().filename().string();
    if (name.find(std::to_string(child)) != std::string::npos) return name;
  }
  ADD_FAILURE() << "the killed save left no temporary";
  return {};
}

TEST_F(DosTest, TemporariesOfKilledSavesAreRemoved) {
  std::string first = temporaryOfAKilledSave(path("glimmer.dat"));
  std::string second = temporaryOfAKilledSave(path("GQT.996"));
  ASSERT_FALSE(first.empty());
  ASSERT_FALSE(second.empty());
  EXPECT_EQ(first[0], '.');  // hidden, as the names of temporaries are
  writeFile("glimmer.dat", "the labels");
  ASSERT_EQ(listing(), second + " " + first + " glimmer.dat");  // '.G' sorts before '.g'

  EXPECT_EQ(dos::removeStaleTemporaries(), 2);
  EXPECT_EQ(listing(), "glimmer.dat");
  EXPECT_EQ(readFile("glimmer.dat"), "the labels");
  EXPECT_EQ(dos::removeStaleTemporaries(), 0);
}

TEST_F(DosTest, TemporaryOfARunningSaveStays) {
  dos::StagedFile staged;
  ASSERT_TRUE(staged.open(path("glimmer.dat")));
  const std::string ours = listing();
  ASSERT_NE(ours.find(std::to_string(getpid())), std::string::npos) << ours;
  // Process 1 is always running (for an ordinary user it belongs to someone else).
  writeFile(".gqt.996.new1-1", "a save of another process");
  EXPECT_EQ(dos::removeStaleTemporaries(), 0);
  EXPECT_EQ(listing(), ours + " .gqt.996.new1-1");
  EXPECT_TRUE(staged.commit());
  EXPECT_EQ(listing(), ".gqt.996.new1-1 glimmer.dat");
}

// Only entries that are temporaries by their name, and files, are ever removed.
TEST_F(DosTest, OnlyTemporariesOfDeadProcessesAreRemoved) {
  const std::string dead = std::to_string(deadProcess());
  const std::vector<std::string> kept = {
      "glimmer.dat",
      ".glimmer.dat",
      ".glimmer.dat.new",
      ".glimmer.dat.new" + dead,
      ".glimmer.dat.new" + dead + "-",
      ".glimmer.dat.new" + dead + "-1x",
      ".glimmer.dat.newx" + dead + "-1",
      ".glimmer.dat.new-" + dead,
      ".new" + dead + "-1",
      "glimmer.dat.new" + dead + "-1",
      ".glimmer.dat.new0-1",
      ".glimmer.dat.new99999999999-1",
  };
  for (const std::string& name : kept) writeFile(name, "x");
  fs::create_directory(path(".folder.new" + dead + "-1"));
  fs::create_symlink("glimmer.dat", path(".link.new" + dead + "-1"));
  writeFile(".glimmer.dat.new" + dead + "-12", "left by a killed save");
  writeFile(".out.txt.new.new" + dead + "-3", "left by a killed save");
  const auto before =
      static_cast<size_t>(std::distance(fs::directory_iterator(dir_), {}));

  EXPECT_EQ(dos::removeStaleTemporaries(), 2);
  EXPECT_EQ(static_cast<size_t>(std::distance(fs::directory_iterator(dir_), {})),
            before - 2);
  for (const std::string& name : kept) EXPECT_TRUE(fileExists(name)) << name;
  EXPECT_TRUE(fs::is_directory(path(".folder.new" + dead + "-1")));
  EXPECT_TRUE(fs::is_symlink(path(".link.new" + dead + "-1")));
}

// ---------------------------------------------------------------------------------------
// Staged files
// ---------------------------------------------------------------------------------------

TEST_F(DosTest, StagedFileAppearsOnlyWhenCommitted) {
  writeFile("glimmer", "the old program");
  dos::StagedFile staged;
  ASSERT_TRUE(staged.open(path("glimmer")));
  EXPECT_EQ(staged.write("the new program", 15), 15u);
  EXPECT_EQ(readFile("glimmer"), "the old program");
  EXPECT_EQ(listing().find(" glimmer"), listing().size() - 8);  // one temporary beside it
  ASSERT_TRUE(staged.commit());
  EXPECT_EQ(readFile("glimmer"), "the new program");
  EXPECT_EQ(listing(), "glimmer");
  EXPECT_EQ(staged.lastError(), 0);
}

// A link at the destination is replaced itself; the file it named is left alone.
TEST_F(DosTest, StagedFileReplacesALinkNotItsTarget) {
  fs::create_directory(path("elsewhere"));
  writeFile("elsewhere/precious", "not ours");
  fs::create_symlink("elsewhere/precious", path("glimmer"));
  dos::StagedFile staged;
  ASSERT_TRUE(staged.open(path("glimmer")));
  staged.write("program", 7);
  ASSERT_TRUE(staged.commit());
  EXPECT_FALSE(fs::is_symlink(path("glimmer")));
  EXPECT_EQ(readFile("glimmer"), "program");
  EXPECT_EQ(readFile("elsewhere/precious"), "not ours");
}

TEST_F(DosTest, FailingStagedFileLeavesTheOldFileAndNoTemporary) {
  for (long long room : {0LL, 4LL}) {
    SCOPED_TRACE(room);
    writeFile("glimmer", "the old program");
    dos::testing::failWrites("/glimmer", room);
    dos::StagedFile staged;
    ASSERT_TRUE(staged.open(path("glimmer")));
    EXPECT_EQ(staged.write("the new program", 15), static_cast<size_t>(room));
    EXPECT_FALSE(staged.commit());
    EXPECT_EQ(staged.lastError(), ENOSPC);
    EXPECT_EQ(readFile("glimmer"), "the old program");
    EXPECT_EQ(listing(), "glimmer");
  }
}

TEST_F(DosTest, StagedFileNotCommittedIsDiscarded) {
  {
    dos::StagedFile staged;
    ASSERT_TRUE(staged.open(path("pagevue.doc")));
    staged.write("half", 4);
  }
  EXPECT_EQ(listing(), "");
}

TEST_F(DosTest, StagedFileThatMustNotReplaceLeavesWhatIsThere) {
  writeFile("glimmer.dat", "the user's labels");
  dos::StagedFile staged;
  ASSERT_TRUE(staged.open(path("glimmer.dat")));
  staged.write("starting labels", 15);
  EXPECT_FALSE(staged.commit(false));
  EXPECT_EQ(staged.lastError(), EEXIST);
  EXPECT_EQ(readFile("glimmer.dat"), "the user's labels");
  EXPECT_EQ(listing(), "glimmer.dat");

  ASSERT_TRUE(staged.open(path("new.dat")));
  staged.write("starting labels", 15);
  EXPECT_TRUE(staged.commit(false));
  EXPECT_EQ(readFile("new.dat"), "starting labels");
}

TEST_F(DosTest, StagedFileFailsWhereItCannotBePut) {
  dos::StagedFile nowhere;
  EXPECT_FALSE(nowhere.open(path("missing/glimmer")));
  EXPECT_EQ(nowhere.lastError(), ENOENT);
  EXPECT_FALSE(nowhere.commit());

  fs::create_directory(path("glimmer"));
  dos::StagedFile overFolder;
  ASSERT_TRUE(overFolder.open(path("glimmer")));
  EXPECT_FALSE(overFolder.commit());
  EXPECT_EQ(overFolder.lastError(), EISDIR);
  EXPECT_EQ(listing(), "glimmer");
}

// A writer of its own for a print stream: its bytes are the staged file's, put in place
// only by the commit, with the mode of the file they replace.
TEST_F(DosTest, AStagedFilesWriterWritesWhatTheCommitPutsInPlace) {
  writeFile("out.txt", "earlier run");
  ASSERT_EQ(chmod(path("out.txt").c_str(), 0640), 0);
  for (const bool commit : {false, true}) {
    SCOPED_TRACE(commit);
    dos::StagedFile staged;
    ASSERT_TRUE(staged.open(path("out.txt")));
    staged.keepMode();
    dos::File writer = staged.writer();
    ASSERT_TRUE(writer.isOpen());
    EXPECT_TRUE(writer.isRegularFile());
    EXPECT_TRUE(writer.writeAll("new labels"));
    EXPECT_TRUE(writer.close());
    EXPECT_EQ(readFile("out.txt"), "earlier run") << "not before the commit";
    if (commit) {
      ASSERT_TRUE(staged.commit());
    } else {
      staged.discard();
    }
    EXPECT_EQ(readFile("out.txt"), commit ? "new labels" : "earlier run");
    EXPECT_EQ(listing(), "out.txt");
  }
  struct stat st;
  ASSERT_EQ(stat(path("out.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  // The writer meets the destination's write faults.
  dos::testing::failWrites("out.txt", 3);
  dos::StagedFile staged;
  ASSERT_TRUE(staged.open(path("out.txt")));
  dos::File writer = staged.writer();
  EXPECT_FALSE(writer.writeAll("more labels"));
  EXPECT_EQ(writer.lastError(), ENOSPC);
}

TEST_F(DosTest, ATemporaryFileReadsBackAndLeavesNothing) {
  fs::create_directory(path("tmp"));
  dostest::ScopedEnv tmpdir("TMPDIR", path("tmp").c_str());
  {
    dos::File spool = dos::File::temporary();
    ASSERT_TRUE(spool.isOpen());
    EXPECT_TRUE(spool.writeAll("rows of a pipe"));
    ASSERT_TRUE(spool.rewind());
    char back[32] = {};
    EXPECT_EQ(spool.read(back, sizeof back), 14u);
    EXPECT_EQ(std::string(back), "rows of a pipe");
    EXPECT_TRUE(fs::is_empty(path("tmp"))) << "no name on the disk even while open";
  }
  EXPECT_TRUE(fs::is_empty(path("tmp")));
  dostest::ScopedEnv missing("TMPDIR", path("no such folder").c_str());
  dos::File none = dos::File::temporary();
  EXPECT_FALSE(none.isOpen());
  EXPECT_EQ(none.lastError(), ENOENT);
}

}  // namespace
