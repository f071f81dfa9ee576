#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <vector>

#include "dos/dos.h"
#include "dos_fixture.h"
#include "support/capture_queue.h"

namespace {

using dostest::DosTest;
using dostest::ScopedEnv;
namespace fs = std::filesystem;

std::string allByteValues() {
  std::string bytes;
  for (int i = 0; i < 256; ++i) bytes += static_cast<char>(i);
  return bytes;
}

// ---------------------------------------------------------------------------------------
// The mapping
// ---------------------------------------------------------------------------------------

TEST(PrinterPorts, PortNames) {
  struct Case {
    const char* name;
    int port;
  };
  for (Case c : std::vector<Case>{{"lpt1", 1},
                                  {"LPT2", 2},
                                  {"Lpt3", 3},
                                  {"lpt1:", 1},
                                  {"LPT3:", 3},
                                  {"lpt4", 0},
                                  {"lpt0", 0},
                                  {"lpt", 0},
                                  {"lpt1x", 0},
                                  {"lpt1::", 0},
                                  {"prn", 0},
                                  {"", 0},
                                  {"out.txt", 0}}) {
    EXPECT_EQ(dos::printerPortOf(c.name), c.port) << c.name;
  }
}

TEST(PrinterPorts, DestinationsFromTheEnvironment) {
  struct Case {
    int port;
    const char* value;  // nullptr: not set
    const char* destination;
    bool command;
  };
  for (Case c :
       std::vector<Case>{{1, nullptr, "|lp -s -o raw", true},
                         {2, nullptr, "/dev/usb/lp0", false},
                         {3, nullptr, "/dev/lp0", false},
                         {1, "", "|lp -s -o raw", true},
                         {1, "/dev/usb/lp1", "/dev/usb/lp1", false},
                         {2, "|lp -d labels -o raw", "|lp -d labels -o raw", true},
                         {3, "labels.prn", "labels.prn", false},
                         {3, " |cat", " |cat", false}}) {
    SCOPED_TRACE(std::to_string(c.port) + " " + (c.value ? c.value : "(unset)"));
    std::string variable = "GLIMMER_LPT" + std::to_string(c.port);
    ScopedEnv env(variable.c_str(), c.value);
    EXPECT_EQ(dos::printerDestination(c.port), c.destination);
    EXPECT_EQ(dos::printerIsCommand(c.port), c.command);
  }
  ScopedEnv two("GLIMMER_LPT2", "|cat");
  EXPECT_EQ(dos::printerDestination(1), "|lp -s -o raw");  // each port reads its own
  EXPECT_EQ(dos::printerDestination(0), "");
  EXPECT_EQ(dos::printerDestination(4), "");
  EXPECT_FALSE(dos::printerIsCommand(4));
}

// ---------------------------------------------------------------------------------------
// Path destinations
// ---------------------------------------------------------------------------------------

TEST_F(DosTest, PortToAFileEmptiesItAndTakesEveryByte) {
  writeFile("printer.out", "the previous run, much longer than this one");
  ScopedEnv env("GLIMMER_LPT2", path("printer.out").c_str());
  dos::File port = dos::File::create("LPT2");
  ASSERT_TRUE(port.isOpen());
  EXPECT_TRUE(port.isDevice());
  EXPECT_TRUE(port.writeAll(allByteValues()));
  EXPECT_TRUE(port.close());
  EXPECT_EQ(readFile("printer.out"), allByteValues());
}

TEST_F(DosTest, PortToARelativeFileIsCreated) {
  ScopedEnv env("GLIMMER_LPT3", "labels.prn");
  dos::File port = dos::File::create("lpt3:");
  ASSERT_TRUE(port.writeAll("one\r\n"));
  EXPECT_TRUE(port.close());
  EXPECT_EQ(readFile("labels.prn"), "one\r\n");
}

TEST_F(DosTest, PortToAFullDeviceFailsItsWrites) {
  ScopedEnv env("GLIMMER_LPT3", "/dev/full");
  dos::File port = dos::File::create("lpt3");
  ASSERT_TRUE(port.isOpen());
  EXPECT_EQ(port.write("line\r\n", 6), 0u);
  EXPECT_EQ(port.lastError(), ENOSPC);
  EXPECT_FALSE(port.close());
}

TEST_F(DosTest, PortThatCannotBeOpened) {
  struct Case {
    const char* destination;
    int error;
  };
  std::string missingDir = path("no/such/dir");
  for (Case c : std::vector<Case>{{"/dev/glimmer-no-such-printer", ENOENT},
                                  {missingDir.c_str(), ENOENT},
                                  {"|", EINVAL},
                                  {"|   ", EINVAL}}) {
    SCOPED_TRACE(c.destination);
    ScopedEnv env("GLIMMER_LPT2", c.destination);
    dos::File port = dos::File::create("LPT2");
    EXPECT_FALSE(port.isOpen());
    EXPECT_EQ(port.lastError(), c.error);
    EXPECT_EQ(port.write("x", 1), 0u);
    EXPECT_FALSE(port.close());
  }
  EXPECT_FALSE(fs::exists("/dev/glimmer-no-such-printer"));  // a device is never made
}

TEST_F(DosTest, PortToAPipeWithoutReaderFailsInsteadOfHanging) {
  ASSERT_EQ(mkfifo(path("fifo").c_str(), 0600), 0);
  ScopedEnv env("GLIMMER_LPT2", path("fifo").c_str());
  dos::File port = dos::File::create("LPT2");
  EXPECT_FALSE(port.isOpen());
  EXPECT_EQ(port.lastError(), ENXIO);
}

TEST_F(DosTest, InjectedFaultOnAPort) {
  ScopedEnv env("GLIMMER_LPT1", path("printer.out").c_str());
  dos::testing::failWrites("LPT1", 3);
  dos::File port = dos::File::create("lpt1");
  EXPECT_EQ(port.write("abcdef", 6), 3u);
  EXPECT_EQ(port.lastError(), 28);
  EXPECT_FALSE(port.close());
  EXPECT_EQ(readFile("printer.out"), "abc");
}

// ---------------------------------------------------------------------------------------
// Command destinations
// ---------------------------------------------------------------------------------------

TEST_F(DosTest, CommandReceivesTheStreamExactly) {
  std::string data = allByteValues();
  for (int i = 0; i < 5000; ++i)
    data += "a label line of text\r\n";  // beyond a pipe's buffer
  ScopedEnv env("GLIMMER_LPT1", "|cat > received");
  dos::File port = dos::File::create("LPT1");
  ASSERT_TRUE(port.isOpen());
  EXPECT_TRUE(port.isDevice());
  EXPECT_EQ(port.size(), -1);
  EXPECT_TRUE(port.writeAll(data.substr(0, 256)));
  EXPECT_TRUE(port.writeAll(data.substr(256)));
  EXPECT_TRUE(port.close());  // waits for the command, so the file is complete
  EXPECT_EQ(port.lastError(), 0);
  EXPECT_EQ(readFile("received"), data);
}

TEST_F(DosTest, CommandThatFailsIsAnErrorAtClose) {
  struct Case {
    const char* command;
    bool writesTaken;  // the pipe took the bytes before the command ended
  };
  for (Case c : std::vector<Case>{{"|cat > /dev/null; exit 3", true},
                                  {"|cat > /dev/null; kill -KILL $$", true},
                                  {"|glimmer-no-such-command-anywhere", false}}) {
    SCOPED_TRACE(c.command);
    ScopedEnv env("GLIMMER_LPT1", c.command);
    dos::File port = dos::File::create("lpt1");
    ASSERT_TRUE(port.isOpen());
    if (c.writesTaken) {
      EXPECT_TRUE(port.writeAll("label\r\n"));
    }
    EXPECT_FALSE(port.close());
    EXPECT_NE(port.lastError(), 0);
  }
}

TEST_F(DosTest, CommandThatEndsEarlyFailsTheWritesWithoutKillingUs) {
  ScopedEnv env("GLIMMER_LPT1", "|exit 0");
  dos::File port = dos::File::create("LPT1");
  ASSERT_TRUE(port.isOpen());
  // More than a pipe holds, so the write must meet the closed pipe.
  std::string data(1 << 20, 'x');
  EXPECT_LT(port.write(data.data(), data.size()), data.size());
  EXPECT_EQ(port.lastError(), EPIPE);
  EXPECT_FALSE(port.writeAll("more"));
  EXPECT_FALSE(port.close());
  EXPECT_EQ(port.lastError(), EPIPE);  // the first failure is the one kept
}

TEST_F(DosTest, CommandOutputStaysOffTheScreen) {
  ScopedEnv env("GLIMMER_LPT2", "|echo on-stdout; echo on-stderr >&2; cat > received");
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  dos::File port = dos::File::create("LPT2");
  bool written = port.writeAll("text");
  bool closed = port.close();
  std::string out = ::testing::internal::GetCapturedStdout();
  std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_TRUE(written);
  EXPECT_TRUE(closed);
  EXPECT_EQ(out, "");
  EXPECT_EQ(err, "");
  EXPECT_EQ(readFile("received"), "text");
}

TEST_F(DosTest, CommandInheritsNoOtherDescriptor) {
  int leaky = ::open(".", O_RDONLY);  // deliberately without close-on-exec
  ASSERT_GE(leaky, 3);
  std::string command =
      "|test ! -e /proc/self/fd/" + std::to_string(leaky) + " && cat >/dev/null";
  ScopedEnv env("GLIMMER_LPT1", command.c_str());
  dos::File port = dos::File::create("LPT1");
  EXPECT_TRUE(port.writeAll("x"));
  EXPECT_TRUE(port.close());
  ::close(leaky);
}

TEST_F(DosTest, CommandRunsWithBrokenPipesAtTheirDefault) {
  // yes ends by SIGPIPE (status 141) when head leaves, unless SIGPIPE is still ignored.
  ScopedEnv env("GLIMMER_LPT1", "|(yes; echo $? > status) | head -c 1 > /dev/null");
  dos::File port = dos::File::create("LPT1");
  EXPECT_TRUE(port.close());
  EXPECT_EQ(readFile("status"), "141\n");
}

TEST_F(DosTest, CommandSeesTheEnvironmentAndTheCurrentDirectory) {
  ScopedEnv dest("LPDEST", "labels");
  ScopedEnv env("GLIMMER_LPT1", "|{ echo \"$LPDEST\"; cat; } > here.out");
  dos::File port = dos::File::create("lpt1");
  EXPECT_TRUE(port.writeAll("x"));
  EXPECT_TRUE(port.close());
  EXPECT_EQ(readFile("here.out"), "labels\nx");
}

// ---------------------------------------------------------------------------------------
// The default LPT1 through a real print server
// ---------------------------------------------------------------------------------------

// Prints through the capture queue of tools/cups-capture, which the test names itself:
// never to the default printer of the machine.
class DosCupsTest : public DosTest {
 protected:
  void SetUp() override {
    DosTest::SetUp();
    const std::string missing = testsupport::captureQueueMissing();
    if (!missing.empty()) GTEST_SKIP() << missing;
  }
};

// LPT1 as shipped ("|lp -s -o raw") prints where LPDEST says, as lp does: here the
// capture queue, which keeps the bytes as they were sent.
TEST_F(DosCupsTest, FirstPortAsShippedPrintsToTheQueueOfLpdest) {
  const std::set<std::string> before = testsupport::capturedJobs();
  ScopedEnv env("GLIMMER_LPT1", nullptr);
  ScopedEnv dest("LPDEST", testsupport::kCaptureQueue);
  ScopedEnv printer("PRINTER", nullptr);
  const std::string data = "  Page 1\r\n\r\n\r\n   a line\x0C" + allByteValues() +
                           " job of process " + std::to_string(getpid());
  dos::File port = dos::File::create("LPT1");
  ASSERT_TRUE(port.writeAll(data));
  ASSERT_TRUE(port.close());
  EXPECT_EQ(testsupport::waitForJob(
                before, [&data](const std::string& job) { return job == data; }),
            data)
      << "no captured job holds the bytes, readable by this user";
}

}  // namespace

namespace {

// ---------------------------------------------------------------------------------------
// Waiting, giving up, and the reasons of failures
// ---------------------------------------------------------------------------------------

// Gives up after a number of waits; counts them.
class GivingUp : public dos::PortWaiter {
 public:
  explicit GivingUp(int waitsBeforeGivingUp) : left_(waitsBeforeGivingUp) {}
  bool wait(pollfd* fds, int count, int timeoutMs, bool continuing) override {
    ++waits;
    if (continuing) ++continued;
    if (left_-- <= 0) return false;
    poll(fds, static_cast<nfds_t>(count), std::min(timeoutMs, 20));
    return true;
  }
  void waitEnded() override { ++ended; }
  int waits = 0, continued = 0, ended = 0;

 private:
  int left_;
};

// pattern starts with a bracket expression ("[s]leep 1"), so that the shell that runs
// pgrep, whose own command line holds the pattern, does not match it.
bool processRunning(const std::string& pattern) {
  std::string command = "pgrep -f '" + pattern + "' >/dev/null";
  return std::system(command.c_str()) == 0;
}

TEST_F(DosTest, GivingUpOnAStalledCommandStopsItAndEverythingItStarted) {
  struct Case {
    std::string command;
    std::string pattern;
  };
  // The sleeps carry this process's id: a run of the same tests beside this one has
  // sleeps of its own.
  const std::string id = std::to_string(getpid());
  for (const Case& c : std::vector<Case>{
           {"|sleep 6041" + id, "[s]leep 6041" + id},
           // A shell that ignores SIGTERM, with a child that ignores it too.
           {"|trap '' TERM; sh -c \"trap '' TERM; sleep 6042" + id + "\"; sleep 6043" +
                id,
            "[s]leep 604[23]" + id}}) {
    SCOPED_TRACE(c.command);
    ScopedEnv env("GLIMMER_LPT1", c.command.c_str());
    GivingUp waiter(3);
    dos::File port = dos::File::create("lpt1");
    port.setWaiter(&waiter);
    ASSERT_TRUE(port.isOpen());
    usleep(100000);                  // the command is under way
    std::string data(4 << 20, 'x');  // far more than the pipe holds
    EXPECT_LT(port.write(data.data(), data.size()), data.size());
    EXPECT_EQ(port.lastError(), ECANCELED);
    EXPECT_TRUE(port.cancelled());
    EXPECT_EQ(waiter.waits, 4);
    EXPECT_EQ(waiter.continued, 3) << "the same wait went on";
    EXPECT_EQ(waiter.ended, 1);
    EXPECT_FALSE(processRunning(c.pattern)) << "stopped and reaped at once";
    EXPECT_FALSE(port.close());
    EXPECT_EQ(port.reason(), "stopped");
  }
}

TEST_F(DosTest, ClosingWaitsForTheCommandAndMayGiveUp) {
  const std::string sleep = "sleep 6044" + std::to_string(getpid());
  ScopedEnv env("GLIMMER_LPT1", ("|cat > got; " + sleep).c_str());
  GivingUp waiter(2);
  dos::File port = dos::File::create("lpt1");
  port.setWaiter(&waiter);
  EXPECT_TRUE(port.writeAll("label\r\n"));
  EXPECT_EQ(waiter.waits, 0) << "a pipe with room takes the bytes at once";
  EXPECT_FALSE(port.close());
  EXPECT_EQ(waiter.waits, 3);
  EXPECT_EQ(port.lastError(), ECANCELED);
  EXPECT_FALSE(processRunning("[s]" + sleep.substr(1)));
  EXPECT_EQ(readFile("got"), "label\r\n");
}

TEST_F(DosTest, AStalledFifoIsGivenUpWithoutStoppingAnything) {
  ASSERT_EQ(mkfifo(path("fifo").c_str(), 0600), 0);
  int reader = ::open(path("fifo").c_str(), O_RDONLY | O_NONBLOCK);  // never reads
  ScopedEnv env("GLIMMER_LPT2", path("fifo").c_str());
  GivingUp waiter(1);
  dos::File port = dos::File::create("lpt2");
  port.setWaiter(&waiter);
  ASSERT_TRUE(port.isOpen());
  std::string data(1 << 20, 'x');
  size_t taken = port.write(data.data(), data.size());
  EXPECT_GT(taken, 0u);
  EXPECT_LT(taken, data.size());
  EXPECT_TRUE(port.cancelled());
  EXPECT_FALSE(port.close());
  ::close(reader);
}

TEST_F(DosTest, AFailureSaysWhy) {
  struct Case {
    const char* destination;
    const char* written;  // nullptr: nothing
    std::string reason;
  };
  std::string missing = path("no/such/dir/labels.prn");
  for (const Case& c : std::vector<Case>{
           {"/dev/full", "x", "No space left on device"},
           {missing.c_str(), "x", "No such file or directory"},
           {"/dev/glimmer-no-such-printer", nullptr, "No such file or directory"},
           {"|echo 'lp: Error - no default destination available.' >&2; exit 1", nullptr,
            "lp: Error - no default destination available."},
           // The last line that says something, its control characters as blanks.
           {"|printf 'first\\nlp: the\\tqueue\\n\\n  \\n' >&2; exit 2", "x",
            "lp: the queue"},
           {"|printf 'lp: bad\\177byte\\033[2J\\n' >&2; exit 2", "x", "lp: bad byte [2J"},
           {"|cat >/dev/null; exit 3", "x", "exited with status 3"},
           {"|cat >/dev/null; kill -TERM $$", "x", "ended by signal 15 (Terminated)"},
           {"|glimmer-no-such-command-anywhere", nullptr,
            "sh: 1: glimmer-no-such-command-anywhere: not found"},
           // A command that stops reading: its own end is the reason, not EPIPE.
           {"|echo 'printer on fire' >&2; exit 4", "big", "printer on fire"},
       }) {
    SCOPED_TRACE(c.destination);
    ScopedEnv env("GLIMMER_LPT2", c.destination);
    dos::File port = dos::File::create("LPT2");
    EXPECT_EQ(port.destination(), c.destination);
    if (port.isOpen()) {
      EXPECT_EQ(port.reason(), "") << "nothing failed yet";
    }
    if (c.written != nullptr) {
      std::string data = std::string(c.written) == "big" ? std::string(4 << 20, 'x')
                                                         : std::string(c.written);
      port.writeAll(data);
    }
    port.close();
    EXPECT_EQ(port.reason(), c.reason);
  }
}

// The write that meets a command which stopped reading waits for the command's end, so
// that its reason is known at once, for the box that comes before the port is closed.
TEST_F(DosTest, ACommandThatStopsReadingSaysWhyAtTheFailingWrite) {
  ScopedEnv env("GLIMMER_LPT2", "|echo 'printer on fire' >&2; exit 4");
  dos::File port = dos::File::create("LPT2");
  ASSERT_TRUE(port.isOpen());
  const std::string data(4 << 20, 'x');
  EXPECT_FALSE(port.writeAll(data));
  EXPECT_EQ(port.reason(), "printer on fire");
  port.close();
  EXPECT_EQ(port.reason(), "printer on fire");
}

TEST(PrinterPorts, PdfDestinations) {
  struct Case {
    const char* value;
    bool command, pdf;
    const char* target;
  };
  for (Case c :
       std::vector<Case>{{"pdf:labels.pdf", false, true, "labels.pdf"},
                         {"pdf|lp -d LabelWriter", true, true, "lp -d LabelWriter"},
                         {"|lp -s -o raw", true, false, "lp -s -o raw"},
                         {"/dev/usb/lp0", false, false, "/dev/usb/lp0"},
                         {"pdf", false, false, "pdf"},
                         {"pdf:", false, true, ""},
                         {"PDF:x", false, false, "PDF:x"}}) {
    SCOPED_TRACE(c.value);
    dos::Destination d = dos::parseDestination(c.value);
    EXPECT_EQ(d.command, c.command);
    EXPECT_EQ(d.pdf, c.pdf);
    EXPECT_EQ(d.target, c.target);
  }
  ScopedEnv env("GLIMMER_LPT3", "pdf|cat");
  EXPECT_TRUE(dos::printerIsCommand(3));
}

TEST_F(DosTest, APdfPortTakesTheBytesOfItsFileOrCommand) {
  ScopedEnv env("GLIMMER_LPT1", "pdf:out.pdf");
  dos::File file = dos::File::create("lpt1");
  EXPECT_TRUE(file.pdf());
  EXPECT_TRUE(file.writeAll("%PDF-1.5"));
  EXPECT_TRUE(file.close());
  EXPECT_EQ(readFile("out.pdf"), "%PDF-1.5");
  dos::File command = dos::File::openDestination("pdf|cat > piped.pdf");
  EXPECT_TRUE(command.pdf());
  EXPECT_TRUE(command.writeAll("%PDF-1.5"));
  EXPECT_TRUE(command.close());
  EXPECT_EQ(readFile("piped.pdf"), "%PDF-1.5");
  EXPECT_FALSE(dos::File::openDestination("pdf:").isOpen());
}

}  // namespace
