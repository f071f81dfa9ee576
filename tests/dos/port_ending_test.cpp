// How a printer port's output ends: complete (close) or cancelled (cancel). A command
// that is cancelled, or whose program goes without closing it (SIGKILL included), never
// sees the end of its input; a staged PDF file replaces the earlier one only when
// complete.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "dos/dos.h"
#include "dos_fixture.h"
#include "support/child_process.h"

namespace {

using dostest::DosTest;
namespace fs = std::filesystem;

// Waits (up to ten seconds) until the file is there and not empty; its contents.
std::string awaitFile(const fs::path& file) {
  for (int i = 0; i < 1000; ++i) {
    std::error_code ec;
    if (fs::file_size(file, ec) > 0 && !ec) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  std::ifstream in(file);
  std::string text;
  std::getline(in, text);
  return text;
}

// A command that notes its process group, takes its input, and says so only when it
// has seen the end of it. With ignoreTerm, it and cat ignore SIGTERM: only SIGKILL
// ends them, so an input closed before that would be seen.
std::string noteTheEnd(bool ignoreTerm) {
  return std::string("|cut -d' ' -f5 /proc/$$/stat > group; ") +
         (ignoreTerm ? "trap '' TERM; " : "") + "cat > got && echo 'end of input' > seen";
}

// ---------------------------------------------------------------------------------------
// Commands
// ---------------------------------------------------------------------------------------

TEST_F(DosTest, OnlyAClosedCommandSeesTheEndOfItsInput) {
  const struct Case {
    const char* what;
    bool ignoreTerm;
    bool cancel;
  } cases[] = {{"closed", false, false},
               {"closed, SIGTERM ignored", true, false},
               {"cancelled", false, true},
               {"cancelled, SIGTERM ignored", true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove("seen");
    fs::remove("group");
    dos::File port = dos::File::openDestination(noteTheEnd(c.ignoreTerm));
    ASSERT_TRUE(port.isOpen());
    EXPECT_TRUE(port.cancelDiscards());
    EXPECT_TRUE(port.writeAll("label\r\n"));
    const pid_t group = std::stoi(awaitFile(dir_ / "group"));
    if (c.cancel) {
      port.cancel();
      EXPECT_TRUE(port.cancelled());
      EXPECT_EQ(port.lastError(), ECANCELED);
      EXPECT_EQ(port.reason(), "stopped");
      EXPECT_FALSE(port.close()) << "closing afterwards changes nothing";
      EXPECT_TRUE(testsupport::groupEnds(group)) << "stopped with everything it started";
      EXPECT_FALSE(fileExists("seen")) << "the command saw the end of its input";
    } else {
      EXPECT_TRUE(port.close());
      EXPECT_EQ(readFile("seen"), "end of input\n");
      EXPECT_EQ(readFile("got"), "label\r\n");
    }
  }
}

// The program goes while the port is open, however it goes: the command's guard stops
// it before the input closes.
TEST_F(DosTest, ACommandNeverOutlivesItsProgramNorSeesAnEndOfInput) {
  const struct Case {
    const char* what;
    int signal;  // 0: the program exits without closing the port
    bool ignoreTerm;
  } cases[] = {{"SIGKILL", SIGKILL, false},
               {"SIGKILL, SIGTERM ignored", SIGKILL, true},
               {"SIGTERM", SIGTERM, false},
               {"SIGSEGV", SIGSEGV, false},
               {"_exit", 0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove("seen");
    fs::remove("group");
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t program = fork();
    ASSERT_GE(program, 0);
    if (program == 0) {
      signal(c.signal == 0 ? SIGTERM : c.signal, SIG_DFL);
      dos::File port = dos::File::openDestination(noteTheEnd(c.ignoreTerm));
      port.writeAll("label\r\n");
      awaitFile(dir_ / "group");
      awaitFile(dir_ / "got");  // the command is under way
      (void)!write(ready[1], "r", 1);
      if (c.signal == 0) _exit(0);
      pause();
      _exit(1);
    }
    ::close(ready[1]);
    char byte = 0;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    ::close(ready[0]);
    const pid_t group = std::stoi(awaitFile(dir_ / "group"));
    if (c.signal != 0) kill(program, c.signal);
    int status = 0;
    waitpid(program, &status, 0);
    EXPECT_TRUE(testsupport::groupEnds(group)) << "the command outlived its program";
    EXPECT_FALSE(fileExists("seen")) << "the command saw the end of its input";
    EXPECT_EQ(readFile("got"), "label\r\n");
  }
}

// ---------------------------------------------------------------------------------------
// Staged PDF files
// ---------------------------------------------------------------------------------------

// The names of the test directory but the temporaries: there must be none of those.
std::vector<std::string> temporariesIn(const fs::path& dir) {
  std::vector<std::string> found;
  for (const auto& entry : fs::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    if (name.find(".new") != std::string::npos) found.push_back(name);
  }
  return found;
}

TEST_F(DosTest, AStagedPdfReplacesTheEarlierOneOnlyWhenComplete) {
  const struct Case {
    const char* what;
    bool earlier;      // an earlier labels.pdf is there
    bool failWrite;    // the disk fills up part-way
    bool cancel;       // cancel() instead of close()
    bool closeOnly;    // the File goes without close() or cancel()
    const char* left;  // what labels.pdf holds afterwards; nullptr: it is not there
  } cases[] = {
      {"complete", true, false, false, false, "%PDF-new"},
      {"complete, none before", false, false, false, false, "%PDF-new"},
      {"cancelled", true, false, true, false, "%PDF-old"},
      {"cancelled, none before", false, false, true, false, nullptr},
      {"the disk full", true, true, false, false, "%PDF-old"},
      {"never closed", true, false, false, true, "%PDF-old"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove("labels.pdf");
    if (c.earlier) writeFile("labels.pdf", "%PDF-old");
    if (c.failWrite) dos::testing::failWrites("labels.pdf", 3);
    {
      dos::File port = dos::File::openDestination("pdf:labels.pdf");
      ASSERT_TRUE(port.isOpen());
      EXPECT_TRUE(port.pdf());
      EXPECT_TRUE(port.cancelDiscards());
      port.writeAll("%PDF-new");
      EXPECT_EQ(readFile("labels.pdf"), c.earlier ? "%PDF-old" : "")
          << "nothing replaced while it is written";
      if (c.cancel) {
        port.cancel();
        EXPECT_TRUE(port.cancelled());
      } else if (!c.closeOnly) {
        EXPECT_EQ(port.close(), !c.failWrite);
        if (c.failWrite) {
          EXPECT_EQ(port.reason(), "No space left on device");
        }
      }
    }
    dos::testing::clearFaults();
    EXPECT_EQ(fileExists("labels.pdf"), c.left != nullptr);
    if (c.left != nullptr) {
      EXPECT_EQ(readFile("labels.pdf"), c.left);
    }
    EXPECT_EQ(temporariesIn(dir_), std::vector<std::string>{});
  }
}

TEST_F(DosTest, AStagedPdfTakesTheEarlierFilesPlaceAndMode) {
  // Through a link: the file it leads to is replaced, the link stays.
  fs::create_directory("elsewhere");
  writeFile("elsewhere/labels.pdf", "%PDF-old");
  ASSERT_EQ(chmod(path("elsewhere/labels.pdf").c_str(), 0640), 0);
  fs::create_symlink("elsewhere/labels.pdf", "link.pdf");
  dos::File port = dos::File::openDestination("pdf:link.pdf");
  EXPECT_TRUE(port.writeAll("%PDF-new"));
  EXPECT_TRUE(port.close());
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status("link.pdf")));
  EXPECT_EQ(readFile("elsewhere/labels.pdf"), "%PDF-new");
  struct stat st;
  ASSERT_EQ(stat(path("elsewhere/labels.pdf").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_EQ(temporariesIn(dir_ / "elsewhere"), std::vector<std::string>{});

  // A device is written in place: there is nothing beside it to stage in.
  dos::File device = dos::File::openDestination("pdf:/dev/null");
  ASSERT_TRUE(device.isOpen());
  EXPECT_FALSE(device.cancelDiscards());
  EXPECT_TRUE(device.writeAll("%PDF-new"));
  EXPECT_TRUE(device.close());

  // A folder that is not there, and a folder where the file should be.
  for (const char* value : {"pdf:no/such/dir/labels.pdf", "pdf:elsewhere"}) {
    SCOPED_TRACE(value);
    dos::File failed = dos::File::openDestination(value);
    EXPECT_FALSE(failed.isOpen());
    EXPECT_NE(failed.lastError(), 0);
  }
}

// What a signal handler calls before the program ends: no temporary is left behind.
TEST_F(DosTest, TheTemporariesOfTheProcessCanBeRemovedAtOnce) {
  writeFile("labels.pdf", "%PDF-old");
  dos::File port = dos::File::openDestination("pdf:labels.pdf");
  ASSERT_TRUE(port.writeAll("%PDF-new"));
  dos::StagedFile staged;
  ASSERT_TRUE(staged.open(path("copy.bin")));
  ASSERT_EQ(temporariesIn(dir_).size(), 2u);
  dos::removeTemporariesNow();
  EXPECT_EQ(temporariesIn(dir_), std::vector<std::string>{});
  EXPECT_FALSE(port.close()) << "its temporary is gone: it is not put in place";
  EXPECT_EQ(readFile("labels.pdf"), "%PDF-old");
  EXPECT_FALSE(staged.commit());
  EXPECT_FALSE(fileExists("copy.bin"));
  // Those put in place or removed since are no longer the process's to remove.
  dos::StagedFile done;
  ASSERT_TRUE(done.open(path("done.bin")));
  ASSERT_TRUE(done.commit());
  const base::Status replaced = dos::replaceFile("data.bin", "data");
  ASSERT_TRUE(replaced) << (replaced ? "" : replaced.reason());
  dos::removeTemporariesNow();
  EXPECT_TRUE(fileExists("done.bin"));
  EXPECT_EQ(readFile("data.bin"), "data");
}

}  // namespace
