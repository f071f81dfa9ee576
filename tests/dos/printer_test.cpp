#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <vector>

#include "dos/dos.h"
#include "dos_fixture.h"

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

bool schedulerRunning() {
  return std::system("lpstat -r 2>/dev/null | grep -q 'is running'") == 0;
}

std::set<std::string> capturedJobs(const std::string& dir) {
  std::set<std::string> jobs;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(dir, ec))
    jobs.insert(entry.path().string());
  return jobs;
}

TEST_F(DosTest, DefaultFirstPortPrintsThroughTheDefaultQueue) {
  if (!schedulerRunning()) GTEST_SKIP() << "no CUPS scheduler running";
  const std::string captureDir = "/var/tmp/capture";
  std::set<std::string> before = capturedJobs(captureDir);
  ScopedEnv env("GLIMMER_LPT1", nullptr);
  ScopedEnv dest("LPDEST", nullptr);
  ScopedEnv printer("PRINTER", nullptr);
  std::string data = "  Page 1\r\n\r\n\r\n   a line\x0C" + allByteValues();
  dos::File port = dos::File::create("LPT1");
  ASSERT_TRUE(port.writeAll(data));
  ASSERT_TRUE(port.close());

  // The job lands once the queue has run it; wait for it (a bounded wait, no timing).
  std::string job;
  for (int tries = 0; tries < 300 && job.empty(); ++tries) {
    for (const std::string& name : capturedJobs(captureDir)) {
      if (before.count(name) == 0 && fs::file_size(name) == data.size()) job = name;
    }
    if (job.empty()) usleep(100000);
  }
  ASSERT_FALSE(job.empty()) << "no captured job";
  std::ifstream in(job, std::ios::binary);
  EXPECT_EQ(
      std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()),
      data);
}

}  // namespace
