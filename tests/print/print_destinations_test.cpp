// Where a run goes makes no difference to its bytes: F10 (looking at the keyboard
// before every line, and less often once the clock moves) and glimmer --print and
// --merge give a printer port that is a file, a pipe into a command and a device (a
// pseudo-terminal) exactly what they give OUT.TXT, through every way the run has of
// handing over rows: line by line, whole rows, rows straight into the stream's blocks,
// rows split between two blocks. And a command-line run hands a pipe a few large
// writes, not one per line (the real program under strace).
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "console/pty_fixture.h"
#include "glimmer/command_line.h"
#include "print/print_fixture.h"

namespace {

using namespace printtest;

// ---------------------------------------------------------------------------------------
// Destinations and how to read back what they got
// ---------------------------------------------------------------------------------------

// A pseudo-terminal in raw mode (no output processing, so every byte arrives as sent),
// its terminal's side read on a thread of its own as the run writes.
class Terminal {
 public:
  Terminal() {
    termios raw = pty_.modes();
    cfmakeraw(&raw);
    tcsetattr(pty_.slave, TCSANOW, &raw);
  }
  ~Terminal() { stop(); }
  std::string device() const { return ptsname(pty_.master); }
  void start() {
    got_.clear();
    reading_ = std::thread([this] {
      char buffer[65536];
      for (;;) {
        pollfd p{pty_.master, POLLIN, 0};
        if (poll(&p, 1, 50) <= 0) {
          if (done_) return;  // the run has ended and nothing more came
          continue;
        }
        const ssize_t n = read(pty_.master, buffer, sizeof buffer);
        if (n <= 0) return;
        got_.append(buffer, static_cast<size_t>(n));
      }
    });
  }
  std::string stop() {
    if (reading_.joinable()) {
      done_ = true;
      reading_.join();
      done_ = false;
    }
    return got_;
  }

 private:
  consoletest::Pty pty_;
  std::thread reading_;
  std::atomic<bool> done_{false};
  std::string got_;
};

struct Destination {
  const char* what;
  std::string value;                   // as --to or GLIMMER_LPT2 takes it
  std::function<void()> before;        // ahead of each run
  std::function<std::string()> bytes;  // what it got, once the run is over
};

class PrintDestinationTest : public PrintTest {
 protected:
  void TearDown() override {
    unsetenv("GLIMMER_LPT2");
    PrintTest::TearDown();
  }

  std::vector<Destination> destinations() {
    const std::string file = path("port.prn").string();
    const std::string piped = path("piped.prn").string();
    return {
        {"a printer port that is a file", file, [] {},
         [this, file] { return readFile(file); }},
        {"a pipe into a command", "|cat > '" + piped + "'", [] {},
         [this, piped] { return readFile(piped); }},
        {"a device (a pseudo-terminal)", terminal_.device(),
         [this] { terminal_.start(); }, [this] { return terminal_.stop(); }},
    };
  }

  // The labels in screen::table() and in GLIMMER.DAT alike.
  void useLabels(const std::vector<labels::LabelRecord>& records) {
    testsupport::writeDatafile(records);
    for (size_t i = 0; i < records.size(); ++i) {
      const int slot = static_cast<int>(i) + 1;
      screen::table()[slot] = records[i];
      screen::table().setInUse(slot, true);
    }
  }

  // F10 to OUT.TXT (choice 4) or to LPT2 as `value`; with a moving clock the run looks
  // at the keyboard less and less often and hands rows over whole.
  void f10(const printrun::PrintRequest& r, bool clockMoves,
           const std::string& value = "") {
    if (!value.empty()) setenv("GLIMMER_LPT2", value.c_str(), 1);
    screen::state().settings.printerChoice = value.empty() ? 4 : 2;
    long long polls = 0;
    keys.onPoll = [&] {
      if (clockMoves && polls++ == 0) keys.advance(1);
    };
    printRange(r.firstLabel, r.lastLabel, r.quantity, r.labelsAcross, r.leftMargin);
    keys.onPoll = nullptr;
  }

  glimmer::ModeResult print(const printrun::PrintRequest& r, const std::string& to) {
    glimmer::CommandLine line;
    return glimmer::runCommandLine(
        {"--print", std::to_string(r.firstLabel) + "-" + std::to_string(r.lastLabel),
         "--quantity", std::to_string(r.quantity), "--across",
         std::to_string(r.labelsAcross), "--margin", std::to_string(r.leftMargin), "--to",
         to},
        line);
  }

  Terminal terminal_;
};

// Twenty labels of every kind a run treats apart: counters (negative ones, runs shorter
// than the value, several runs in a line and in several lines), codes that print as
// blanks, custom sizes, trailing blanks, and one taller (top to top) than a row's bytes
// are kept whole for.
std::vector<labels::LabelRecord> variedLabels() {
  std::vector<labels::LabelRecord> records;
  for (int slot = 1; slot <= 20; ++slot) {
    labels::LabelRecord label =
        testsupport::makeLabel("Label " + std::to_string(slot),
                               {"Label " + std::to_string(slot) +
                                    std::string(static_cast<size_t>(slot % 7), ' '),
                                slot % 3 == 0 ? "No. ## and ####### " : "No. ####",
                                slot % 5 == 0 ? "box \xDB\x01" : "", "line four",
                                slot % 4 == 0 ? "#" : "", "six"});
    label.width = static_cast<uint16_t>(20 + slot);
    label.linesOfText = static_cast<uint16_t>(1 + slot % 6);
    label.topToTop = static_cast<uint16_t>(slot == 7 ? 45 : slot % 4 == 0 ? 2 : 7);
    label.counterOn = slot % 3 != 1;
    label.counterStart = slot * 997 - 9000;
    label.counterInterval = static_cast<int16_t>(slot * 13 - 100);
    if (slot % 8 == 0) label.sizeFlags = {0, 0, 0, 0, 1};
    records.push_back(label);
  }
  return records;
}

struct RunCase {
  const char* what;
  printrun::PrintRequest request;  // first, last, quantity, across, margin
};

// One across (each row from its label's image), three across (rows composed side by
// side), each with a margin; the first large enough to fill the stream's 1 MB blocks.
const RunCase kRuns[] = {
    {"one across, margin 3, over 1 MB", {1, 20, 1200, 1, 3}},
    {"three across, margin 99", {1, 20, 40, 3, 99}},
    {"one across, the tall label", {7, 7, 30, 0, 0}},
};

TEST_F(PrintDestinationTest, EveryDestinationGetsTheBytesOfOutTxt) {
  useLabels(variedLabels());
  std::vector<Destination> places = destinations();
  for (const RunCase& run : kRuns) {
    SCOPED_TRACE(run.what);
    f10(run.request, false);
    const std::string reference = readFile("out.txt");
    f10(run.request, true);
    ASSERT_TRUE(readFile("out.txt") == reference) << "F10 with the clock moving";
    ASSERT_EQ(print(run.request, "OUT.TXT").status, 0);
    ASSERT_TRUE(readFile("out.txt") == reference) << "--print to OUT.TXT";
    if (run.request.quantity == 1200) {
      ASSERT_GT(reference.size(), 1u << 20);
    }

    for (Destination& place : places) {
      SCOPED_TRACE(place.what);
      for (bool clockMoves : {false, true}) {
        place.before();
        f10(run.request, clockMoves, place.value);
        EXPECT_FALSE(screen::state().abortPrint);
        EXPECT_TRUE(place.bytes() == reference) << "F10, clock moving: " << clockMoves;
      }
      place.before();
      const glimmer::ModeResult out = print(run.request, place.value);
      EXPECT_EQ(out.status, 0) << out.err;
      EXPECT_TRUE(place.bytes() == reference) << "--print";
    }
  }
}

// A merge makes a fresh label of every row (no image is kept from one row to the next).
TEST_F(PrintDestinationTest, AMergeGivesEveryDestinationTheBytesOfOutTxt) {
  labels::LabelRecord form =
      testsupport::makeLabel("", {"{Name}", "No. #####", "{City}"});
  form.counterOn = 1;
  form.counterStart = -3;
  form.counterInterval = 7;
  form.linesOfText = 3;
  form.topToTop = 4;
  testsupport::writeDatafile({form});
  std::string csv = "Name,City\n";
  for (int row = 0; row < 30000; ++row)
    csv += "Name " + std::to_string(row) +
           (row % 9 == 0 ? ",\"Oslo, \xC3\xB8st\"\n" : ",Bergen\n");
  writeFile("rows.csv", csv);
  glimmer::CommandLine line;
  ASSERT_EQ(glimmer::runCommandLine({"--merge", "rows.csv", "--template", "1", "--margin",
                                     "2", "--to", "OUT.TXT"},
                                    line)
                .status,
            0);
  const std::string reference = readFile("out.txt");
  ASSERT_GT(reference.size(), 1u << 20);
  for (Destination& place : destinations()) {
    SCOPED_TRACE(place.what);
    place.before();
    const glimmer::ModeResult out = glimmer::runCommandLine(
        {"--merge", "rows.csv", "--template", "1", "--margin", "2", "--to", place.value},
        line);
    EXPECT_EQ(out.status, 0) << out.err;
    EXPECT_TRUE(place.bytes() == reference);
  }
}

// ---------------------------------------------------------------------------------------
// The writes a pipe is given
// ---------------------------------------------------------------------------------------

// The sizes write() returned, in order (-1 for a write that failed), from an strace log,
// for the writes of the print stream: the descriptor given the most bytes. A sanitizer
// build's runtime also writes probes of its own, filled with NUL bytes, which the print
// stream never holds; the guard of a printer command is told a few bytes on a descriptor
// of its own (others).
std::vector<long> writeSizes(const std::string& log, int& probes, int& others) {
  struct Write {
    int fd;
    long size;
  };
  std::vector<Write> writes;
  std::map<int, long> bytes;
  probes = 0;
  others = 0;
  const std::regex call(R"re(^write\((\d+), "(.*)"(\.\.\.)?, \d+\) += (-?\d+))re");
  std::istringstream lines(log);
  std::string text;
  std::smatch match;
  while (std::getline(lines, text)) {
    if (!std::regex_search(text, match, call)) continue;
    if (match[2].str().find("\\0") != std::string::npos) {
      ++probes;
      continue;
    }
    const int fd = std::stoi(match[1]);
    const long size = std::stol(match[4]);
    writes.push_back({fd, size});
    bytes[fd] += std::max(size, 0L);
  }
  int stream = -1;
  long most = -1;
  for (const auto& [fd, total] : bytes) {
    if (total > most) {
      stream = fd;
      most = total;
    }
  }
  std::vector<long> sizes;
  for (const Write& w : writes) {
    if (w.fd == stream) {
      sizes.push_back(w.size);
    } else {
      ++others;
    }
  }
  return sizes;
}

TEST_F(PrintDestinationTest, ACommandLineRunHandsAPipeAFewLargeWrites) {
  if (std::system("strace -o /dev/null true >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "strace is not installed or cannot trace here";
  std::vector<labels::LabelRecord> records;
  for (int slot = 1; slot <= 200; ++slot) {
    labels::LabelRecord label = testsupport::makeLabel(
        "", {"Customer No. " + std::to_string(slot) + "  ####",
             "1234 North Lantern Street", "Springfield, IL 62701", "United States"});
    label.counterOn = static_cast<uint8_t>(slot % 2);
    records.push_back(label);
  }
  testsupport::writeDatafile(records);
  // 4,000 labels (some 400 KB) to a pipe into cat, and the same to OUT.TXT. (A
  // sanitizer build's leak check cannot run under strace: it is left out.)
  const std::string print =
      "env ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0\" "
      "'" GLIMMER_BINARY "' --print 1-200 --quantity 20 --to ";
  ASSERT_EQ(std::system((print + "OUT.TXT").c_str()), 0);
  ASSERT_EQ(std::system(("strace -o writes.log -e trace=write " + print +
                         "'|cat > piped.prn' </dev/null >/dev/null 2>&1")
                            .c_str()),
            0);
  EXPECT_TRUE(readFile("piped.prn") == readFile("out.txt"));
  // At most ten writes before the last, each of 64 KB or more; together every byte.
  int probes = 0, others = 0;
  const std::vector<long> sizes = writeSizes(readFile("writes.log"), probes, others);
  ASSERT_FALSE(sizes.empty()) << readFile("writes.log");
  long total = 0, small = 0;
  for (size_t i = 0; i < sizes.size(); ++i) {
    if (i + 1 < sizes.size() && sizes[i] < 64 << 10) ++small;
    total += sizes[i];
  }
  const std::string some = sizes.size() <= 20 ? readFile("writes.log") : "";
  EXPECT_LE(sizes.size(), 11u) << some;
  EXPECT_EQ(small, 0) << "writes under 64 KB before the last\n" << some;
  EXPECT_EQ(total, static_cast<long>(readFile("out.txt").size()));

  // strace -c counts the same (with a sanitizer's probes and the guard's few bytes, which
  // it cannot tell apart).
  ASSERT_EQ(std::system(("strace -c -o counts.log -e trace=write " + print +
                         "'|cat > piped.prn' </dev/null >/dev/null 2>&1")
                            .c_str()),
            0);
  std::smatch match;
  std::istringstream lines(readFile("counts.log"));
  std::string text;
  long calls = -1;
  while (std::getline(lines, text)) {
    const std::regex row(R"(^\s*[\d.]+\s+[\d.]+\s+\d+\s+(\d+)\s+(\d+\s+)?write\s*$)");
    if (std::regex_search(text, match, row)) calls = std::stol(match[1]);
  }
  EXPECT_GE(calls, 1) << readFile("counts.log");
  // strace -c's table is short.
  EXPECT_LE(calls, 11 + probes + others) << readFile("counts.log");
}

}  // namespace
