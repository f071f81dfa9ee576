// The largest print run the panel allows (200 labels, quantity 9999, one across, half
// of them numbered), each figure the ratio to an anchor that moves the same bytes
// through the same kind of destination, in interleaved pairs (bench/pairs.h):
//
//   F10, in this process, on a backend that looks at the keyboard with a system call
//   as a terminal does: to OUT.TXT and to a printer port that is a file, against `cp`
//   of the output; to a port `|cat > file`, against `cat OUTPUT | cat > file`.
//   glimmer --print, the program: to a pipe (`|cat > file`), to a device (/dev/null)
//   and to a file, against `cat` of the output through the same.
//
// Then the run's memory, how often the progress box reaches the screen, and how soon
// Esc stops it. Every output is checked against the first one byte for byte.
//
// Usage: print_bench [directory] [quantity]   (default: a fresh folder in the current
// directory, 9999; GLIMMER_BENCH_PAIRS pairs per figure, 7 unless set).
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "bench/largest_run.h"
#include "bench/pairs.h"
#include "console/backend.h"
#include "console/console.h"
#include "labels/labels.h"
#include "print/print.h"
#include "screen/screen.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

long peakRssKb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// Real time; an Esc that becomes waiting at a chosen moment; frames and polls counted.
// Each poll costs a read() system call, as the terminal's does.
class BenchBackend : public con::Backend {
 public:
  BenchBackend() {
    if (pipe(pipe_) == 0) fcntl(pipe_[0], F_SETFL, O_NONBLOCK);
  }
  ~BenchBackend() override {
    close(pipe_[0]);
    close(pipe_[1]);
  }
  void present(const con::Screen&) override { ++frames; }
  bool keyWaiting() override {
    ++polls;
    char byte;
    if (read(pipe_[0], &byte, 1) < 0) {
    }  // nothing to read: the cost of looking is what counts
    return escAt && !escTaken && Clock::now() >= *escAt;
  }
  con::DosKey takeKey() override {
    escTaken = true;
    return {27, false};
  }
  void sleep(int) override {}
  uint64_t now() override {
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     Clock::now().time_since_epoch())
                                     .count());
  }

  long long frames = 0;
  long long polls = 0;
  std::optional<Clock::time_point> escAt;
  bool escTaken = false;

 private:
  int pipe_[2] = {-1, -1};
};

void fillLabels() {
  for (int slot = 1; slot <= labels::kSlots; ++slot) {
    screen::table()[slot] = bench::benchLabel(slot);
    screen::table().setInUse(slot, true);
  }
  screen::table().labelsInUse = labels::kSlots;
}

// Compared a block at a time: the bench's own memory is one of its figures.
bool sameBytes(const std::string& a, const std::string& b) {
  std::ifstream in1(a, std::ios::binary), in2(b, std::ios::binary);
  static char block1[1 << 16], block2[1 << 16];
  while (in1 && in2) {
    in1.read(block1, sizeof block1);
    in2.read(block2, sizeof block2);
    if (in1.gcount() != in2.gcount() ||
        std::memcmp(block1, block2, static_cast<size_t>(in1.gcount())) != 0)
      return false;
  }
  return !in1 && !in2;
}

struct RunCounts {
  long long polls = 0, frames = 0;
  double seconds = 0;
};
RunCounts lastRun;

// F10 of every label, quantity times, to the printer choice (LPT1 as given).
double f10(int quantity, int choice, const char* lpt1) {
  BenchBackend backend;
  con::useBackend(&backend);
  con::setTextMode(3);
  screen::state().printRequest = {1, 200, static_cast<int16_t>(quantity), 1, 0};
  screen::state().settings.printerChoice = static_cast<uint8_t>(choice);
  if (lpt1 != nullptr) setenv("GLIMMER_LPT1", lpt1, 1);
  const auto start = Clock::now();
  print::printSelectedLabels();
  const double seconds = secondsSince(start);
  con::useBackend(nullptr);
  unsetenv("GLIMMER_LPT1");
  lastRun = {backend.polls, backend.frames, seconds};
  return seconds;
}

const std::string kReference = "reference.txt";  // the bytes every run must give
int mismatches = 0;

// An output that is not the reference is said at once (and fails the bench).
void checkOutput(const std::string& file, const char* what) {
  if (fs::exists(file) && fs::file_size(file) == fs::file_size(kReference) &&
      sameBytes(file, kReference))
    return;
  ++mismatches;
  std::printf("  %s: %s differs from the reference output\n", what, file.c_str());
}

void removeOutputs() {
  for (const char* name : {"out.txt", "port.out", "piped.out", "copy.txt"})
    fs::remove(name);
}

// The product's side of a figure; its first run (the unmeasured one) is checked.
bench::Trial checked(const std::function<double()>& run, const char* output,
                     const char* what) {
  auto first = std::make_shared<bool>(true);
  return [=] {
    const double seconds = run();
    if (*first && output != nullptr) checkOutput(output, what);
    *first = false;
    return seconds;
  };
}

void f10Figures(int quantity, int pairs) {
  const std::string port = (fs::current_path() / "port.out").string();
  const std::string piped =
      "|cat > '" + (fs::current_path() / "piped.out").string() + "'";
  const auto cp = [] { return bench::timeCommand("cp " + kReference + " copy.txt"); };

  bench::Figure f = bench::interleave(
      pairs, checked([&] { return f10(quantity, 4, nullptr); }, "out.txt", "F10"), cp,
      removeOutputs);
  bench::printFigure("F10 to OUT.TXT", "cp", f);
  std::printf("  (last run: %lld keyboard polls, %lld frames, %.0f frames a second)\n",
              lastRun.polls, lastRun.frames,
              static_cast<double>(lastRun.frames) / lastRun.seconds);

  f = bench::interleave(
      pairs, checked([&] { return f10(quantity, 1, port.c_str()); }, "port.out", "F10"),
      cp, removeOutputs);
  bench::printFigure("F10 to a port that is a file", "cp", f);

  f = bench::interleave(
      pairs, checked([&] { return f10(quantity, 1, piped.c_str()); }, "piped.out", "F10"),
      [&] { return bench::timeCommand("cat " + kReference + " | cat > piped.out"); },
      removeOutputs);
  bench::printFigure("F10 to a port |cat > file", "cat | cat > file", f);
}

void commandLineFigures(const std::string& glimmer, int quantity, int pairs) {
  const std::string print =
      "'" + glimmer + "' --print 1-200 --quantity " + std::to_string(quantity) + " --to ";
  struct Case {
    const char* what;
    std::string destination;  // --to
    std::string anchor;       // the same bytes through the same kind of destination
    const char* anchorName;
    const char* output;  // what holds the bytes afterwards, if anything
  };
  const Case cases[] = {
      {"--print to a pipe (|cat > file)", "'|cat > piped.out'",
       "cat " + kReference + " | cat > piped.out", "cat | cat > file", "piped.out"},
      {"--print to a device (/dev/null)", "/dev/null",
       "cat " + kReference + " > /dev/null", "cat > /dev/null", nullptr},
      {"--print to a file", "port.out", "cat " + kReference + " > port.out", "cat > file",
       "port.out"},
  };
  for (const Case& c : cases) {
    const bench::Figure f = bench::interleave(
        pairs,
        checked([&] { return bench::timeCommand(print + c.destination); }, c.output,
                "--print"),
        [&] { return bench::timeCommand(c.anchor); }, removeOutputs);
    bench::printFigure(c.what, c.anchorName, f);
  }
}

void escRun(int quantity) {
  BenchBackend backend;
  con::useBackend(&backend);
  con::setTextMode(3);
  screen::state().printRequest = {1, 200, static_cast<int16_t>(quantity), 1, 0};
  screen::state().settings.printerChoice = 4;
  fs::remove("out.txt");
  auto start = Clock::now();
  backend.escAt = start + std::chrono::milliseconds(20);
  print::printSelectedLabels();
  auto end = Clock::now();
  con::useBackend(nullptr);
  double latency = std::chrono::duration<double>(end - *backend.escAt).count();
  std::printf("Esc waiting 20 ms into the run: the run ended %.1f ms later (%s)\n",
              latency * 1000,
              screen::state().abortPrint ? "stopped" : "had already finished");
  std::printf("  OUT.TXT then holds %.1f MB\n",
              static_cast<double>(fs::file_size("out.txt")) / 1e6);
}

}  // namespace

int main(int argc, char** argv) {
  fs::path dir = argc > 1 ? fs::path(argv[1]) : fs::current_path() / "print_bench_files";
  const int quantity = argc > 2 ? std::atoi(argv[2]) : bench::kLargestQuantity;
  const int pairs = bench::pairCount();
  fs::create_directories(dir);
  fs::current_path(dir);

  screen::state().displayKind = 2;
  screen::state().colours.dialog = screen::state().colours.dialogFrame = {1, 3};
  fillLabels();
  bench::writeBenchDatafile();

  const long rssBefore = peakRssKb();
  f10(100, 4, nullptr);
  const long rssSmall = peakRssKb();
  f10(quantity, 4, nullptr);
  fs::rename("out.txt", kReference);
  std::printf("print_bench: %lld labels, %.1f MB of output, %d pairs a figure\n",
              200LL * quantity, static_cast<double>(fs::file_size(kReference)) / 1e6,
              pairs);

  f10Figures(quantity, pairs);
  commandLineFigures(GLIMMER_BINARY, quantity, pairs);
  std::printf(
      "peak memory: %ld KB before printing, %ld KB after a run of 20000 labels, "
      "%ld KB after the large runs\n",
      rssBefore, rssSmall, peakRssKb());
  escRun(quantity);

  removeOutputs();
  fs::remove(kReference);
  fs::remove("glimmer.dat");
  return mismatches == 0 ? 0 : 1;
}
