// SIGKILL at random moments of F2: a child runs GLIMMER on the headless console with a
// datafile of 200 labels and a key script that changes a label and presses F2, over and
// over; the parent kills it after a random delay and then reads GLIMMER.DAT. It must be
// the old or the new datafile, whole, every time: the same size, every byte but the one
// the keys change as it was, and that byte one the keys could have put there. The
// temporaries a killed save leaves show how many kills landed inside a write.
//
// Also the time of one F2 in the program beside `cp` and `sync` of the same file (the
// anchor: what copying the datafile durably costs on this disk), as a ratio of
// interleaved pairs (bench/pairs.h).
//
//   kill_bench [trials]     (300 by default)
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>

#include "bench/pairs.h"
#include "console/headless.h"
#include "glimmer/glimmer.h"
#include "labels/labels.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kLabels = labels::kSlots;
constexpr size_t kChangedByte = 247;  // the first character of label 1's name
constexpr int kRounds = 100000;       // more F2 than any trial lives to see

double msSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

std::string readFile(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  std::ostringstream all;
  all << in.rdbuf();
  return all.str();
}

// The datafile the trials start from: 200 labels, every line filled.
std::string startingDatafile() {
  std::string data;
  for (int i = 1; i <= kLabels; ++i) {
    labels::LabelRecord r;
    r.labelName.assign("Label " + std::to_string(i));
    for (int k = 1; k <= labels::kLines; ++k)
      r.line(k).assign("Line " + std::to_string(k) + " of label " + std::to_string(i));
    const auto bytes = labels::encodeRecord(r);
    data.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  }
  return data;
}

void writeFile(const std::string& name, const std::string& data) {
  std::ofstream(name, std::ios::binary | std::ios::trunc) << data;
}

// The key script of the child: Home on the name row, a digit (it replaces the name's
// first character), F2; the digits go round.
void queueSaves(con::HeadlessBackend& keys, int rounds) {
  for (int r = 0; r < rounds; ++r) {
    keys.pressExtended(con::scan::Home);
    keys.press(static_cast<uint8_t>('0' + r % 10));
    keys.pressExtended(con::scan::F2);
  }
}

[[noreturn]] void runSavingChild() {
  con::HeadlessBackend keys;
  con::useBackend(&keys);
  con::setTextMode(3);
  queueSaves(keys, kRounds);
  try {
    glimmer::glimmerMain({});
  } catch (const con::KeysExhausted&) {
  }
  _exit(3);  // it should have been killed long before
}

// Whole: the starting datafile with at most the changed byte being a digit.
bool wholeDatafile(const std::string& data, const std::string& start, bool& changed) {
  if (data.size() != start.size()) return false;
  for (size_t i = 0; i < data.size(); ++i) {
    if (i == kChangedByte) continue;
    if (data[i] != start[i]) return false;
  }
  const char c = data[kChangedByte];
  changed = c != start[kChangedByte];
  return !changed || (c >= '0' && c <= '9');
}

int removeTemporaries() {
  int removed = 0;
  for (const auto& entry : std::filesystem::directory_iterator(".")) {
    const std::string name = entry.path().filename().string();
    if (name.rfind(".glimmer.dat.new", 0) == 0 || name.rfind(".gqt.996.new", 0) == 0) {
      std::filesystem::remove(entry.path());
      ++removed;
    }
  }
  return removed;
}

// One F2 in the program, in-process, against cp and sync of the same file, in
// interleaved pairs: each side the mean of a few saves.
void saveAgainstCopy(const std::string& start) {
  constexpr int kSaves = 10;
  const auto saves = [&] {
    writeFile("glimmer.dat", start);
    con::HeadlessBackend keys;
    con::useBackend(&keys);
    con::setTextMode(3);
    queueSaves(keys, kSaves);
    const auto saving = Clock::now();
    try {
      glimmer::glimmerMain({});
    } catch (const con::KeysExhausted&) {
    }
    con::useBackend(nullptr);
    return msSince(saving) / 1000 / kSaves;
  };
  const auto copies = [] {
    double seconds = 0;
    for (int i = 0; i < kSaves; ++i)
      seconds += bench::timeCommand("cp glimmer.dat anchor.dat && sync anchor.dat");
    return seconds / kSaves;
  };
  bench::printFigure("F2 of 200 labels (start-up included)",
                     "cp and sync of the same 60,600 bytes",
                     bench::interleave(bench::pairCount(), saves, copies));
}

}  // namespace

int main(int argc, char** argv) {
  const int trials = argc > 1 ? std::atoi(argv[1]) : 300;
  const auto dir = std::filesystem::temp_directory_path() /
                   ("glimmer-kill-bench-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  std::filesystem::current_path(dir);
  const std::string start = startingDatafile();

  saveAgainstCopy(start);

  // How long a child takes from its start to its first finished save: the kills are
  // spread over a few of its saves from there on.
  writeFile("glimmer.dat", start);
  const auto first = Clock::now();
  const pid_t probe = fork();
  if (probe == 0) runSavingChild();
  while (readFile("glimmer.dat")[kChangedByte] != '0' && msSince(first) < 10000)
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  const double firstSaveMs = msSince(first);
  kill(probe, SIGKILL);
  waitpid(probe, nullptr, 0);
  removeTemporaries();

  std::mt19937 random(12345);
  std::uniform_real_distribution<double> delayMs(0.0, firstSaveMs * 4);
  int whole = 0, changedOnes = 0, torn = 0, notKilled = 0, temporaries = 0;
  for (int t = 0; t < trials; ++t) {
    writeFile("glimmer.dat", start);
    const pid_t child = fork();
    if (child < 0) {
      std::perror("fork");
      return 1;
    }
    if (child == 0) runSavingChild();
    std::this_thread::sleep_for(
        std::chrono::duration<double, std::milli>(delayMs(random)));
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFSIGNALED(status) || WTERMSIG(status) != SIGKILL) ++notKilled;
    bool changed = false;
    if (wholeDatafile(readFile("glimmer.dat"), start, changed)) {
      ++whole;
      if (changed) ++changedOnes;
    } else {
      ++torn;
      std::printf("trial %d: GLIMMER.DAT is neither the old nor a new one\n", t + 1);
    }
    temporaries += removeTemporaries();
  }

  std::printf("%-46s %8.1f ms\n", "child start to its first save", firstSaveMs);
  std::printf("%-46s %8d\n", "trials (SIGKILL after 0 .. 4 first saves)", trials);
  std::printf("%-46s %8d\n", "  datafile whole (old or new)", whole);
  std::printf("%-46s %8d\n", "    of which a new one", changedOnes);
  std::printf("%-46s %8d\n", "  datafile torn", torn);
  std::printf("%-46s %8d\n", "  killed inside a write (temporary left)", temporaries);
  if (notKilled > 0) std::printf("%-46s %8d\n", "  ended before the kill", notKilled);

  std::filesystem::current_path("/");
  std::filesystem::remove_all(dir);
  return torn == 0 && notKilled == 0 ? 0 : 1;
}
