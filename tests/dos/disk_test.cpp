// What a name stands for on disk, removing a file, the directory lock and its holder,
// and the injected read faults.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "dos/dos.h"
#include "dos_fixture.h"

namespace {

using dos::DirectoryLock;

class DiskTest : public dostest::DosTest {};

TEST_F(DiskTest, LookAtTellsWhatANameStandsFor) {
  writeFile("plain.dat", std::string(10, 'x'));
  std::filesystem::create_symlink("plain.dat", path("link.dat"));
  std::filesystem::create_symlink("nowhere.dat", path("dangling.dat"));
  std::filesystem::create_directory(path("folder.dat"));
  struct Case {
    const char* name;
    bool exists, link, regular;
    long long size;
  };
  const Case cases[] = {
      {"plain.dat", true, false, true, 10},   {"PLAIN.DAT", true, false, true, 10},
      {"link.dat", true, true, true, 10},     {"dangling.dat", true, true, false, -1},
      {"folder.dat", true, false, false, -1}, {"missing.dat", false, false, false, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const dos::EntryInfo info = dos::lookAt(c.name);
    EXPECT_EQ(info.exists, c.exists);
    EXPECT_EQ(info.link, c.link);
    EXPECT_EQ(info.regular, c.regular);
    EXPECT_EQ(info.size, c.size);
  }
  // A later write shows in the modification time.
  const int64_t before = dos::lookAt("plain.dat").modifiedNs;
  ASSERT_TRUE(dos::replaceFile("plain.dat", "new"));
  EXPECT_GE(dos::lookAt("plain.dat").modifiedNs, before);
  EXPECT_GT(dos::lookAt("plain.dat").modifiedNs, 0);
}

TEST_F(DiskTest, TheDirectoryHoldingAFileFollowsItsLink) {
  std::filesystem::create_directory(path("elsewhere"));
  writeFile("elsewhere/real.dat", "x");
  std::filesystem::create_symlink("elsewhere/real.dat", path("glimmer.dat"));
  std::filesystem::create_symlink("nowhere/real.dat", path("broken.dat"));
  std::filesystem::create_symlink("/dev/null", path("device.dat"));
  const std::string here = std::filesystem::canonical(dir_).string();
  EXPECT_EQ(dos::directoryHolding("GLIMMER.DAT"), here + "/elsewhere");
  EXPECT_EQ(dos::directoryHolding("broken.dat"), here) << "a dangling link: this folder";
  EXPECT_EQ(dos::directoryHolding("missing.dat"), here);
  EXPECT_EQ(dos::directoryHolding("device.dat"), here) << "not /dev";
}

TEST_F(DiskTest, RemoveFileRemovesOnlyWhatIsThere) {
  writeFile("Copy.Sav", "x");
  const base::Status removed = dos::removeFile("copy.sav");
  EXPECT_TRUE(removed);
  EXPECT_FALSE(fileExists("Copy.Sav"));
  EXPECT_TRUE(dos::removeFile("copy.sav")) << "nothing there: nothing to do";
  std::filesystem::create_directory(path("folder.sav"));
  const base::Status refused = dos::removeFile("folder.sav");
  EXPECT_FALSE(refused);
  EXPECT_EQ(refused.reason(), "Is a directory");
}

TEST_F(DiskTest, ASecondLockOnTheDirectoryIsRefusedAndToldTheHolder) {
  DirectoryLock first;
  ASSERT_EQ(first.take(dir_.string()), DirectoryLock::Outcome::Taken);
  EXPECT_TRUE(first.held());

  // Another open of the directory, even in this process, is refused.
  DirectoryLock second;
  EXPECT_EQ(second.take(dir_.string()), DirectoryLock::Outcome::HeldElsewhere);
  EXPECT_EQ(second.holder(), static_cast<long>(getpid()));
  EXPECT_FALSE(second.held());

  // In another process, the holder is the same; once this one lets go, it gets it.
  int ready[2], go[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(go), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    first.release();  // the copy of its descriptor that came with the fork
    DirectoryLock lock;
    const bool refused =
        lock.take(dir_.string()) == DirectoryLock::Outcome::HeldElsewhere &&
        lock.holder() == static_cast<long>(getppid());
    char c = refused ? 'r' : 'x';
    if (write(ready[1], &c, 1) != 1 || read(go[0], &c, 1) != 1) _exit(3);
    _exit(refused && lock.take(dir_.string()) == DirectoryLock::Outcome::Taken ? 0 : 1);
  }
  char c = 0;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  EXPECT_EQ(c, 'r');
  first.release();
  ASSERT_EQ(write(go[1], "g", 1), 1);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  for (int fd : {ready[0], ready[1], go[0], go[1]}) close(fd);

  // Moved, the lock stays held; destroyed, it is given back.
  {
    DirectoryLock moved;
    ASSERT_EQ(moved.take(dir_.string()), DirectoryLock::Outcome::Taken);
    DirectoryLock into = std::move(moved);
    EXPECT_TRUE(into.held());
    EXPECT_EQ(second.take(dir_.string()), DirectoryLock::Outcome::HeldElsewhere);
  }
  EXPECT_EQ(second.take(dir_.string()), DirectoryLock::Outcome::Taken);
}

TEST_F(DiskTest, ADirectoryThatIsNotThereCannotBeLocked) {
  DirectoryLock lock;
  EXPECT_EQ(lock.take(path("missing")), DirectoryLock::Outcome::NotPossible);
  EXPECT_EQ(lock.lastError(), ENOENT);
  EXPECT_FALSE(lock.held());
}

TEST_F(DiskTest, InjectedReadFaultsFailAfterTheirBytesAndAShortFileIsNoFault) {
  writeFile("data.bin", std::string(1000, 'd'));
  struct Case {
    long long after;
    size_t firstRead;   // what the first read of 600 bytes gives
    size_t secondRead;  // and the second
    int error;
  };
  // A read that asks for more than the fault allows fails, even at the file's end.
  const Case cases[] = {{0, 0, 0, EIO},       {250, 250, 0, EIO},    {600, 600, 0, EIO},
                        {900, 600, 300, EIO}, {1000, 600, 400, EIO}, {1001, 600, 400, 0},
                        {5000, 600, 400, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.after);
    dos::testing::failReads("DATA.bin", c.after);
    dos::File f = dos::File::openRead("data.bin");
    ASSERT_TRUE(f.isOpen());
    char buf[600];
    EXPECT_EQ(f.read(buf, sizeof buf), c.firstRead);
    EXPECT_EQ(f.read(buf, sizeof buf), c.secondRead);
    EXPECT_EQ(f.lastError(), c.error);
    EXPECT_EQ(f.close(), c.error == 0);
  }
  // Other files read as usual; a record that fails is no record.
  writeFile("other.bin", std::string(303, 'o'));
  dos::testing::failReads("data.bin", 100);
  dos::File other = dos::File::openRead("other.bin");
  char record[303];
  EXPECT_TRUE(other.readRecord(record, sizeof record));
  dos::File data = dos::File::openRead("data.bin");
  EXPECT_FALSE(data.readRecord(record, sizeof record));
  EXPECT_EQ(data.lastError(), EIO);
  dos::testing::clearFaults();
  dos::File again = dos::File::openRead("data.bin");
  EXPECT_TRUE(again.readRecord(record, sizeof record));
}

}  // namespace
