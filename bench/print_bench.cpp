// The largest print run the panel allows (200 labels, quantity 9999, one across) to
// OUT.TXT, to a printer port that is a file and to a port that is `|cat > file`: each
// against `cp` copying the file it produced on the same disk; the run's memory, how often
// the progress box reaches the screen, and how soon Esc stops it.
//
// Usage: print_bench [directory] [quantity]   (default: a fresh folder in the current
// directory, 9999). The keyboard is polled in one of two ways: as cheaply as a test
// backend does, and with one read() system call per poll as a terminal would.
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "console/backend.h"
#include "console/console.h"
#include "editor/editor.h"
#include "glimmer/glimmer.h"
#include "labels/labels.h"
#include "print/print.h"
#include "screen/screen.h"

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

struct CpuTimes {
  double user = 0, system = 0;
};
CpuTimes cpuTimes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return {static_cast<double>(usage.ru_utime.tv_sec) +
              static_cast<double>(usage.ru_utime.tv_usec) / 1e6,
          static_cast<double>(usage.ru_stime.tv_sec) +
              static_cast<double>(usage.ru_stime.tv_usec) / 1e6};
}

long peakRssKb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// Real time; an Esc that becomes waiting at a chosen moment; frames counted.
class BenchBackend : public con::Backend {
 public:
  explicit BenchBackend(bool pollWithSyscall) : pollWithSyscall_(pollWithSyscall) {
    if (pipe(pipe_) == 0) fcntl(pipe_[0], F_SETFL, O_NONBLOCK);
  }
  ~BenchBackend() override {
    close(pipe_[0]);
    close(pipe_[1]);
  }
  void present(const con::Screen&) override { ++frames; }
  bool keyWaiting() override {
    ++polls;
    if (pollWithSyscall_) {
      char byte;
      if (read(pipe_[0], &byte, 1) < 0) {
      }  // nothing to read: the cost of looking is what counts
    }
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
  bool pollWithSyscall_;
  int pipe_[2] = {-1, -1};
};

void fillLabels() {
  for (int slot = 1; slot <= labels::kSlots; ++slot) {
    labels::LabelRecord& label = screen::table()[slot];
    label.line(1).assign("Customer No. " + std::to_string(slot) + "  ####");
    label.line(2).assign("1234 North Lantern Street");
    label.line(3).assign("Apartment " + std::to_string(slot % 40 + 1));
    label.line(4).assign("Springfield, IL 62701");
    label.line(5).assign("United States");
    label.counterOn = static_cast<uint8_t>(slot % 2);
    label.counterStart = slot * 1000;
    label.counterInterval = 7;
    screen::table().setInUse(slot, true);
  }
  screen::table().labelsInUse = labels::kSlots;
}

void requestAll(int quantity) {
  screen::state().printRequest = {1, 200, static_cast<int16_t>(quantity), 1, 0};
}

// Both the print run and cat start with no dirty pages waiting to be written back, so
// that neither pays for the other's writing.
void settleDisk() {
  if (std::system("sync") != 0) std::fprintf(stderr, "sync failed\n");
}

double catCopy(const std::string& from, const std::string& to) {
  const std::string command = "cp '" + from + "' '" + to + "'";
  double best = 1e9;
  for (int i = 0; i < 3; ++i) {
    std::filesystem::remove(to);
    settleDisk();
    auto start = Clock::now();
    if (std::system(command.c_str()) != 0) std::fprintf(stderr, "cp failed\n");
    best = std::min(best, secondsSince(start));
  }
  std::filesystem::remove(to);
  return best;
}

struct RunFigures {
  double runTime = 0, userTime = 0, systemTime = 0, catTime = 0;
  unsigned long long bytes = 0;
  long long polls = 0, frames = 0;
};

// Where the run goes: the printer choice, LPT1's value for choice 1, and the file that
// holds the output afterwards.
struct Destination {
  const char* name;
  int choice;
  const char* lpt1;
  const char* file;
};
Destination destination{"OUT.TXT", 4, nullptr, "out.txt"};

RunFigures fullRun(bool pollWithSyscall, int quantity) {
  BenchBackend backend(pollWithSyscall);
  con::useBackend(&backend);
  con::setTextMode(3);
  requestAll(quantity);
  screen::state().settings.printerChoice = static_cast<uint8_t>(destination.choice);
  if (destination.lpt1) setenv("GLIMMER_LPT1", destination.lpt1, 1);
  std::filesystem::remove(destination.file);  // as cp gets a fresh file to write
  settleDisk();
  RunFigures f;
  CpuTimes cpuBefore = cpuTimes();
  auto start = Clock::now();
  print::printSelectedLabels();
  f.runTime = secondsSince(start);
  CpuTimes cpuAfter = cpuTimes();
  con::useBackend(nullptr);
  f.userTime = cpuAfter.user - cpuBefore.user;
  f.systemTime = cpuAfter.system - cpuBefore.system;
  f.bytes = std::filesystem::file_size(destination.file);
  f.catTime = catCopy(destination.file, "copy.txt");
  f.polls = backend.polls;
  f.frames = backend.frames;
  return f;
}

void report(const char* what, int quantity, int repeats) {
  bool syscall = std::string(what) != "cheap";
  std::vector<RunFigures> runs;
  runs.reserve(static_cast<size_t>(repeats));
  for (int i = 0; i < repeats; ++i) runs.push_back(fullRun(syscall, quantity));
  std::sort(runs.begin(), runs.end(), [](const RunFigures& a, const RunFigures& b) {
    return a.runTime / a.catTime < b.runTime / b.catTime;
  });
  const RunFigures& f = runs[runs.size() / 2];  // the median ratio
  std::printf("%s, %s keyboard poll (median of %d runs):\n", destination.name, what,
              repeats);
  std::printf("  labels printed          %lld\n", 200LL * quantity);
  std::printf("  output                  %.1f MB\n", static_cast<double>(f.bytes) / 1e6);
  std::printf("  print run               %.3f s (%.0f MB/s)\n", f.runTime,
              static_cast<double>(f.bytes) / 1e6 / f.runTime);
  std::printf("    of which              %.3f s composing, %.3f s in the kernel\n",
              f.userTime, f.systemTime);
  std::printf("  cp of the same file     %.3f s\n", f.catTime);
  std::printf("  ratio                   %.2f x cp (all runs:", f.runTime / f.catTime);
  for (const RunFigures& r : runs) std::printf(" %.2f", r.runTime / r.catTime);
  std::printf(")\n");
  std::printf("  keyboard polls          %lld\n", f.polls);
  std::printf("  frames shown            %lld (%.1f per second)\n", f.frames,
              static_cast<double>(f.frames) / f.runTime);
}

void escRun(int quantity) {
  BenchBackend backend(true);
  con::useBackend(&backend);
  con::setTextMode(3);
  requestAll(quantity);
  std::filesystem::remove("out.txt");
  auto start = Clock::now();
  backend.escAt = start + std::chrono::milliseconds(100);
  print::printSelectedLabels();
  auto end = Clock::now();
  con::useBackend(nullptr);
  double latency = std::chrono::duration<double>(end - *backend.escAt).count();
  std::printf("Esc waiting 0.1 s into the run: the run ended %.1f ms later (%s)\n",
              latency * 1000,
              screen::state().abortPrint ? "stopped" : "had already finished");
  std::printf("  OUT.TXT then holds      %.1f MB\n",
              static_cast<double>(std::filesystem::file_size("out.txt")) / 1e6);
}

}  // namespace

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  fs::path dir = argc > 1 ? fs::path(argv[1]) : fs::current_path() / "print_bench_files";
  int quantity = argc > 2 ? std::atoi(argv[2]) : 9999;
  fs::create_directories(dir);
  fs::current_path(dir);

  screen::state().displayKind = 2;
  screen::state().colours.dialog = screen::state().colours.dialogFrame = {1, 3};
  screen::state().settings.printerChoice = 4;
  fillLabels();

  long rssBefore = peakRssKb();
  fullRun(false, 100);
  long rssSmall = peakRssKb();
  report("cheap", quantity, 5);
  report("system-call", quantity, 3);
  const std::string portFile = (dir / "port.out").string();
  const std::string catCommand = "|cat > '" + (dir / "piped.out").string() + "'";
  destination = Destination{"file port", 1, portFile.c_str(), "port.out"};
  report("system-call", quantity, 3);
  destination = Destination{"|cat > file", 1, catCommand.c_str(), "piped.out"};
  report("system-call", quantity, 3);
  destination = Destination{"OUT.TXT", 4, nullptr, "out.txt"};
  screen::state().settings.printerChoice = 4;
  unsetenv("GLIMMER_LPT1");
  fs::remove("port.out");
  fs::remove("piped.out");
  std::printf(
      "peak memory: %ld KB before printing, %ld KB after a run of 20000 labels, "
      "%ld KB after the large runs\n",
      rssBefore, rssSmall, peakRssKb());
  escRun(quantity);

  fs::remove("out.txt");
  return 0;
}
