// GLIMMER's start-up and shutdown: the time from the command line to the first key
// (the two 500 ms loading pauses run on the headless virtual clock and cost nothing),
// loading a full datafile of 200 labels, and the farewell sweep on a real terminal (a
// pseudo-terminal whose output is drained and counted).
#include <fcntl.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "console/headless.h"
#include "console/terminal.h"
#include "editor/editor.h"
#include "glimmer/glimmer.h"
#include "labels/labels.h"
#include "screen/screen.h"

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// A datafile of n labels, every line and the name filled.
void writeFullDatafile(int n) {
  std::ofstream out("glimmer.dat", std::ios::binary | std::ios::trunc);
  for (int i = 1; i <= n; ++i) {
    labels::LabelRecord r;
    r.labelName.assign("Label number " + std::to_string(i) + " with a long name");
    for (int k = 1; k <= labels::kLines; ++k)
      r.line(k).assign("Line " + std::to_string(k) + " of label " + std::to_string(i) +
                       " .................................");
    const auto bytes = labels::encodeRecord(r);
    out.write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  }
}

struct Figures {
  double best = 1e9, total = 0;
  int runs = 0;
  void add(double ms) {
    best = std::min(best, ms);
    total += ms;
    ++runs;
  }
  void print(const char* what) const {
    std::printf("%-52s best %7.3f ms   mean %7.3f ms   (%d runs)\n", what, best,
                total / runs, runs);
  }
};

void startUpToFirstKey(int labelsInFile, const char* what) {
  writeFullDatafile(labelsInFile);
  Figures f;
  uint64_t paused = 0;
  for (int i = 0; i < 200; ++i) {
    con::HeadlessBackend keys;
    con::useBackend(&keys);
    con::setTextMode(3);
    const auto start = Clock::now();
    try {
      glimmer::glimmerMain({});
    } catch (const con::KeysExhausted&) {
    }
    f.add(msSince(start));
    paused = keys.totalPaused();
    con::useBackend(nullptr);
  }
  f.print(what);
  std::printf("%-52s %llu ms (virtual, not in the figure above)\n", "  pauses on the way",
              static_cast<unsigned long long>(paused));
}

void loadingFullDatafile() {
  writeFullDatafile(labels::kSlots);
  Figures f;
  for (int i = 0; i < 500; ++i) {
    con::HeadlessBackend keys;
    con::useBackend(&keys);
    const auto start = Clock::now();
    glimmer::loadLabels();
    f.add(msSince(start));
    con::useBackend(nullptr);
  }
  f.print("loadLabels, 200 records (60,600 bytes)");
}

void savingFullDatafile() {
  Figures f;
  for (int i = 0; i < 100; ++i) {
    const auto start = Clock::now();
    glimmer::saveLabels(false);
    f.add(msSince(start));
  }
  f.print("saveLabels, 200 records (fsync included)");
}

// The farewell on a pseudo-terminal of 80 x 25, from the main screen.
void farewellOnATerminal() {
  int master = -1, slave = -1;
  winsize size{};
  size.ws_row = 25;
  size.ws_col = 80;
  if (openpty(&master, &slave, nullptr, nullptr, &size) != 0) {
    std::perror("openpty");
    return;
  }
  std::atomic<bool> draining{true};
  std::atomic<size_t> bytes{0};
  std::thread drain([&] {
    char buf[65536];
    while (draining) {
      ssize_t n = read(master, buf, sizeof buf);
      if (n > 0) bytes += static_cast<size_t>(n);
      if (n <= 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);

  Figures f;
  size_t sweepBytes = 0;
  {
    con::TerminalBackend terminal(slave, slave);
    if (!terminal.start()) {
      std::puts("farewell: the pseudo-terminal could not be taken over");
    } else {
      con::useBackend(&terminal);
      for (int i = 0; i < 10; ++i) {
        con::setTextMode(3);
        screen::setColourScheme();
        screen::drawMainScreen();
        con::flush();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        const size_t before = bytes;
        const auto start = Clock::now();
        glimmer::farewell();
        con::flush();
        f.add(msSince(start));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        sweepBytes = bytes - before;
      }
      con::useBackend(nullptr);
      terminal.stop();
    }
  }
  draining = false;
  drain.join();
  close(master);
  close(slave);
  if (f.runs > 0) {
    f.print("farewell sweep on a terminal");
    std::printf("%-52s %zu bytes\n", "  sent to the terminal by one sweep", sweepBytes);
  }
}

}  // namespace

int main() {
  const auto dir = std::filesystem::temp_directory_path() /
                   ("glimmer-bench-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  std::filesystem::current_path(dir);

  startUpToFirstKey(0, "start-up to the first key, empty datafile");
  startUpToFirstKey(labels::kSlots, "start-up to the first key, 200 labels");
  loadingFullDatafile();
  savingFullDatafile();
  farewellOnATerminal();

  std::filesystem::current_path("/");
  std::filesystem::remove_all(dir);
  return 0;
}
