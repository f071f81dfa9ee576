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
// Then the command-line modes, the real program killed at random moments of its run by
// SIGKILL, SIGTERM, SIGINT and SIGHUP in turn: --import (GLIMMER.DAT old or new, whole),
// --merge to pdf:FILE (the earlier PDF or the whole new one), --merge to a printer
// command that publishes its job only on a normal end of its input (no partial job),
// and, when a CUPS scheduler runs, --merge through lp to the capturing queue "labels"
// (no capture holds part of a job). After every trial no process of the run may be
// left (the command, the command's guard), and after every catchable signal no
// temporary. Also how long the program takes from the signal until nothing of the run
// is left, beside the same signal to a bare `sh -c cat` (the anchor), as a ratio.
//
//   kill_bench [trials] [mode trials]     (300 and 40 by default)
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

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

// ---------------------------------------------------------------------------------------
// The command-line modes
// ---------------------------------------------------------------------------------------

namespace fs = std::filesystem;

constexpr int kSignals[] = {SIGKILL, SIGTERM, SIGINT, SIGHUP};
constexpr const char* kSignalNames[] = {"KILL", "TERM", "INT", "HUP"};

// Starts the glimmer binary in dir with every signal at its default, standard input from
// /dev/null and its outputs to files there.
pid_t startGlimmer(const fs::path& dir, const std::vector<std::string>& args) {
  const pid_t pid = fork();
  if (pid != 0) return pid;
  if (chdir(dir.c_str()) != 0) _exit(127);
  const int in = open("/dev/null", O_RDONLY);
  const int out = open("stdout.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const int err = open("stderr.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
  dup2(in, 0);
  dup2(out, 1);
  dup2(err, 2);
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) signal(sig, SIG_DFL);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  std::vector<char*> argv{const_cast<char*>(GLIMMER_BINARY)};
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  execv(GLIMMER_BINARY, argv.data());
  _exit(127);
}

// The processes still running (zombies are not) whose command line holds the text or
// that are in the process group.
std::vector<int> processesOf(const std::string& text, int group) {
  std::vector<int> found;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    const int pid = std::stoi(name);
    if (pid == getpid()) continue;
    const std::string stat = readFile((entry.path() / "stat").string());
    const size_t close = stat.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(stat.substr(close + 1));
    char state = 0;
    long ppid = 0, pgrp = 0;
    rest >> state >> ppid >> pgrp;
    if (state == 'Z' || state == 'X') continue;
    const std::string cmdline = readFile((entry.path() / "cmdline").string());
    if ((group > 0 && pgrp == group) || cmdline.find(text) != std::string::npos)
      found.push_back(pid);
  }
  return found;
}

// Waits up to `seconds` until no process of the run is left; how long that took (ms),
// or -1 when some are still there (they are killed then, and counted as orphans).
double awaitNoneLeft(const std::string& text, int group, double seconds,
                     Clock::time_point since) {
  while (!processesOf(text, group).empty()) {
    if (msSince(since) > seconds * 1000) {
      for (int pid : processesOf(text, group)) kill(pid, SIGKILL);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
  return msSince(since);
}

int temporariesIn(const fs::path& dir) {
  int found = 0;
  for (const auto& entry : fs::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    if (name[0] == '.' && name.find(".new") != std::string::npos) ++found;
  }
  return found;
}

bool cupsRunning() {
  return std::system("lpstat -r 2>/dev/null | grep -q 'scheduler is running'") == 0 &&
         fs::is_directory("/var/tmp/capture");
}

struct Scenario {
  std::string name;
  std::vector<std::string> args;  // the mode, the CSV in the trial's folder
  std::string to;                 // --to, when the mode prints
  std::string output;             // the file whose state is judged
  std::string earlier;            // what it holds before the run ("": nothing)
  bool command = false;           // prints to a command that notes its group
};

struct Tally {
  int trials = 0;
  int completed = 0;    // ended by itself before the signal: status 0
  int stopped = 0;      // ended by the signal: status 128 + it, or killed by SIGKILL
  int oldOutput = 0;    // the output as it was before the run
  int newOutput = 0;    // the output whole and new
  int torn = 0;         // neither
  int temporaries = 0;  // left after SIGKILL (the next mode removes them)
  int temporariesCaught = 0;  // left after a catchable signal: a fault
  int temporariesKept = 0;    // left by SIGKILL and not removed by the next mode: a fault
  int orphans = 0;            // processes of the run still there 3 s later
  int wrongStatus = 0;        // neither 0 nor the signal's
  std::vector<double> clearMs;  // signal to nothing left, catchable signals
};

// The folder of one trial: the datafile and the CSV of the scenario.
void prepareTrial(const fs::path& dir, const std::string& datafile,
                  const std::string& csv, const std::string& earlier,
                  const std::string& output) {
  fs::remove_all(dir);
  fs::create_directories(dir);
  writeFile((dir / "glimmer.dat").string(), datafile);
  writeFile((dir / "rows.csv").string(), csv);
  if (!earlier.empty()) writeFile((dir / output).string(), earlier);
}

// One complete run of the scenario: its output and how long it took.
std::string referenceRun(const Scenario& sc, const fs::path& dir,
                         const std::string& datafile, const std::string& csv,
                         double& ms) {
  prepareTrial(dir, datafile, csv, sc.earlier, sc.output);
  std::vector<std::string> args = sc.args;
  if (!sc.to.empty()) args.insert(args.end(), {"--to", sc.to});
  const auto start = Clock::now();
  const pid_t pid = startGlimmer(dir, args);
  int status = 0;
  waitpid(pid, &status, 0);
  if (sc.command && sc.output != "none") {  // published once the command has it all
    for (int i = 0; i < 2000 && !fs::exists(dir / sc.output); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ms = msSince(start);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    std::printf("%s: the complete run failed: %s\n", sc.name.c_str(),
                readFile((dir / "stderr.txt").string()).c_str());
  return readFile((dir / sc.output).string());
}

// The PDF's bytes vary with the moment it is made (its date): a whole one has the
// reference's size and both ends of a PDF.
bool samePdf(const std::string& a, const std::string& b) {
  return a.size() == b.size() && a.rfind("%PDF-", 0) == 0 &&
         a.find("%%EOF", a.size() - 8) != std::string::npos;
}

Tally killScenario(const Scenario& sc, const fs::path& base, const std::string& datafile,
                   const std::string& csv, int trials, std::mt19937& random) {
  // The quickest of three complete runs sets the span the signals are spread over.
  double fullMs = 1e9;
  std::string reference;
  for (int i = 0; i < 3; ++i) {
    double ms = 0;
    reference = referenceRun(sc, base / (sc.name + "-ref"), datafile, csv, ms);
    fullMs = std::min(fullMs, ms);
  }
  const bool pdf = sc.to.rfind("pdf:", 0) == 0;
  std::uniform_real_distribution<double> delayMs(0.0, fullMs * 1.2);
  Tally tally;
  for (int t = 0; t < trials; ++t) {
    const fs::path dir = base / (sc.name + "-" + std::to_string(t));
    prepareTrial(dir, datafile, csv, sc.earlier, sc.output);
    std::vector<std::string> args = sc.args;
    for (std::string& a : args)
      if (a == "rows.csv") a = (dir / "rows.csv").string();  // names the run's processes
    if (!sc.to.empty()) args.insert(args.end(), {"--to", sc.to});
    const int sig = kSignals[t % 4];
    const pid_t pid = startGlimmer(dir, args);
    std::this_thread::sleep_for(
        std::chrono::duration<double, std::milli>(delayMs(random)));
    kill(pid, sig);
    const auto signalled = Clock::now();
    int status = 0;
    waitpid(pid, &status, 0);
    ++tally.trials;
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
      ++tally.completed;
    } else if ((WIFEXITED(status) && WEXITSTATUS(status) == 128 + sig) ||
               (WIFSIGNALED(status) && WTERMSIG(status) == sig)) {
      // (A signal that comes while the program is still starting, before its handlers,
      // ends it as the signal does: nothing was open yet.)
      ++tally.stopped;
    } else {
      ++tally.wrongStatus;
      std::printf("%s trial %d (SIG%s): status %d, %s\n", sc.name.c_str(), t + 1,
                  kSignalNames[t % 4], status,
                  readFile((dir / "stderr.txt").string()).c_str());
    }
    const std::string groupText = readFile((dir / "group").string());
    const int group = groupText.empty() ? 0 : std::atoi(groupText.c_str());
    const double clear = awaitNoneLeft(dir.string(), group, 3.0, signalled);
    if (clear < 0) {
      ++tally.orphans;
      std::printf("%s trial %d (SIG%s): processes left\n", sc.name.c_str(), t + 1,
                  kSignalNames[t % 4]);
    } else if (sig != SIGKILL && WIFEXITED(status) && WEXITSTATUS(status) != 0) {
      tally.clearMs.push_back(clear);
    }
    const std::string output = readFile((dir / sc.output).string());
    const bool present = fs::exists(dir / sc.output);
    // The earlier output as it was: the earlier file, or still none.
    if (sc.earlier.empty() ? !present : present && output == sc.earlier) {
      ++tally.oldOutput;
    } else if (present && (pdf ? samePdf(output, reference) : output == reference)) {
      ++tally.newOutput;
    } else {
      ++tally.torn;
      std::printf(
          "%s trial %d (SIG%s): the output is neither the old nor a whole new one "
          "(%zu bytes)\n",
          sc.name.c_str(), t + 1, kSignalNames[t % 4], output.size());
    }
    const int left = temporariesIn(dir);
    if (sig == SIGKILL) {
      tally.temporaries += left;
      if (left > 0) {  // the next mode in the folder removes them
        int next = 0;
        waitpid(startGlimmer(dir, {"--export", "-"}), &next, 0);
        tally.temporariesKept += temporariesIn(dir);
      }
    } else {
      tally.temporariesCaught += left;
    }
    fs::remove_all(dir);
  }
  fs::remove_all(base / (sc.name + "-ref"));
  return tally;
}

// The anchor of the time to clear: SIGTERM to a bare `sh -c cat` in a process group of
// its own, reading from a pipe, until nothing of it is left (found the same way).
std::vector<double> anchorClearMs(const fs::path& dir, int trials) {
  std::vector<double> times;
  for (int t = 0; t < trials; ++t) {
    int input[2];
    if (pipe(input) != 0) break;
    const std::string out = (dir / ("anchor-" + std::to_string(t) + ".out")).string();
    const pid_t pid = fork();
    if (pid == 0) {
      setpgid(0, 0);
      dup2(input[0], 0);
      ::close(input[0]);
      ::close(input[1]);
      execl("/bin/sh", "sh", "-c", ("cat > '" + out + "'; true").c_str(),
            static_cast<char*>(nullptr));
      _exit(127);
    }
    ::close(input[0]);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    kill(-pid, SIGTERM);
    const auto signalled = Clock::now();
    waitpid(pid, nullptr, 0);
    times.push_back(awaitNoneLeft(out, pid, 3.0, signalled));
    ::close(input[1]);
  }
  return times;
}

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

void printTally(const Scenario& sc, const Tally& t) {
  std::printf("%-28s %6d %6d %6d %6d %6d %6d %6d %6d %6d %6d\n", sc.name.c_str(),
              t.trials, t.completed, t.stopped, t.oldOutput, t.newOutput, t.torn,
              t.temporaries, t.temporariesKept, t.temporariesCaught, t.orphans);
}

// How many captures of the queue since `before` hold the marker but are not the whole
// job; jobs: how many hold it.
int partialCaptures(const std::set<std::string>& before, const std::string& marker,
                    const std::string& whole, int& jobs) {
  int partial = 0;
  jobs = 0;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator("/var/tmp/capture", ec)) {
    if (before.count(e.path().string()) != 0) continue;
    const std::string data = readFile(e.path().string());
    if (data.find(marker) == std::string::npos) continue;
    ++jobs;
    if (data != whole) ++partial;
  }
  return partial;
}

// The queue's jobs not completed whose title starts with the prefix: cancelled, counted.
int cancelHeldJobs(const std::string& prefix) {
  FILE* lpq = popen("lpq -P labels -l 2>/dev/null", "r");
  if (lpq == nullptr) return 0;
  std::string all;
  char buffer[4096];
  while (size_t n = fread(buffer, 1, sizeof buffer, lpq)) all.append(buffer, n);
  pclose(lpq);
  std::istringstream lines(all);
  std::string line, job;
  int held = 0;
  while (std::getline(lines, line)) {
    const size_t at = line.find("[job ");
    if (at != std::string::npos) {
      job = line.substr(at + 5, line.find(' ', at + 5) - at - 5);
      continue;
    }
    std::istringstream words(line);
    std::string title;
    words >> title;
    if (!job.empty() && title.rfind(prefix, 0) == 0) {
      ++held;
      if (std::system(("cancel " + job + " >/dev/null 2>&1").c_str()) != 0) {
      }
    }
    job.clear();
  }
  return held;
}

int killModes(int trials, const fs::path& base) {
  // The datafile: label 1 the template of the merges, 99 more for the import to add to.
  std::string datafile;
  {
    labels::LabelRecord templ;
    templ.labelName.assign("{Name}");
    templ.line(1).assign("{Name}");
    templ.linesOfText = 1;
    templ.topToTop = 1;
    const auto bytes = labels::encodeRecord(templ);
    datafile.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    for (int i = 2; i <= 100; ++i) {
      labels::LabelRecord r;
      r.labelName.assign("Label " + std::to_string(i));
      r.line(1).assign("Line 1 of label " + std::to_string(i));
      const auto more = labels::encodeRecord(r);
      datafile.append(reinterpret_cast<const char*>(more.data()), more.size());
    }
  }
  const std::string marker = "gqk" + std::to_string(getpid());
  std::string shortList = "Name\r\n", longList = "Name\r\n";
  for (int i = 0; i < 100; ++i) shortList += "Import " + std::to_string(i) + "\r\n";
  for (int i = 0; i < 200000; ++i) longList += std::to_string(i) + " " + marker + "\r\n";
  std::string pdfList = "Name\r\n";
  for (int i = 0; i < 5000; ++i) pdfList += std::to_string(i) + " " + marker + "\r\n";

  const std::string published =
      "|cut -d' ' -f5 /proc/$$/stat > group; cat > job.part && mv job.part job.out";
  std::vector<std::pair<Scenario, const std::string*>> scenarios = {
      {{"--import 100 rows",
        {"--import", "rows.csv"},
        "",
        "glimmer.dat",
        datafile,
        false},
       &shortList},
      {{"--merge to pdf:FILE",
        {"--merge", "rows.csv", "--template", "1"},
        "pdf:labels.pdf",
        "labels.pdf",
        "%PDF- of an earlier run",
        false},
       &pdfList},
      {{"--merge to a command",
        {"--merge", "rows.csv", "--template", "1"},
        published,
        "job.out",
        "",
        true},
       &longList},
  };
  const bool cups = cupsRunning();
  const std::string titles = "gqkill-" + std::to_string(getpid());
  if (cups)
    scenarios.push_back(
        {{"--merge through lp (CUPS)",
          {"--merge", "rows.csv", "--template", "1"},
          "|cut -d' ' -f5 /proc/$$/stat > group; exec lp -d labels -o raw -t " + titles,
          "none",
          "",
          true},
         &longList});

  std::printf("\n%-28s %6s %6s %6s %6s %6s %6s %6s %6s %6s %6s\n", "mode", "trials",
              "done", "stop", "old", "new", "torn", "tmpK", "kept", "tmpC", "orphan");
  std::mt19937 random(54321);
  std::vector<double> clear;
  bool sound = true;
  std::set<std::string> before;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator("/var/tmp/capture", ec))
    before.insert(e.path());
  for (const auto& [sc, csv] : scenarios) {
    Tally t = killScenario(sc, base, datafile, *csv, trials, random);
    if (sc.output == "none") {  // the queue's captures are judged below
      t.oldOutput += t.torn;
      t.torn = 0;
    }
    printTally(sc, t);
    clear.insert(clear.end(), t.clearMs.begin(), t.clearMs.end());
    sound = sound && t.torn == 0 && t.temporariesCaught == 0 && t.temporariesKept == 0 &&
            t.orphans == 0 && t.wrongStatus == 0;
  }
  std::printf(
      "(done: ended before the signal; stop: by it; old/new: the output as before,\n"
      " or whole and new; tmpK: temporaries left by SIGKILL; kept: of those, left\n"
      " after the next mode; tmpC: left by a catchable signal; orphan: processes of\n"
      " the run, the printer command or its guard, left after 3 s)\n");
  if (cups) {
    std::this_thread::sleep_for(std::chrono::seconds(5));  // what the queue still prints
    // A whole job is the complete run's output: every capture holding the marker must be
    // it, byte for byte.
    std::string whole;
    for (int i = 0; i < 200000; ++i) whole += std::to_string(i) + " " + marker + "\r\n";
    int wholeJobs = 0;
    const int partialJobs = partialCaptures(before, marker, whole, wholeJobs);
    const int held = cancelHeldJobs(titles);
    std::printf("%-46s %8d\n", "lp: jobs printed (captured)", wholeJobs);
    std::printf("%-46s %8d\n", "lp: captured jobs not whole", partialJobs);
    std::printf("%-46s %8d\n", "lp: stopped jobs held, never printed (cancelled)", held);
    sound = sound && partialJobs == 0;
  } else {
    std::printf(
        "no CUPS scheduler with the capturing queue: the lp trials are left out\n");
  }
  const std::vector<double> anchor = anchorClearMs(base, 21);
  if (!clear.empty()) {
    const double m = median(clear), a = median(anchor);
    std::printf("%-46s %8.1f ms (min %.1f, max %.1f)\n",
                "signal to nothing left (TERM, INT, HUP)", m,
                *std::min_element(clear.begin(), clear.end()),
                *std::max_element(clear.begin(), clear.end()));
    std::printf("%-46s %8.1f ms (min %.1f, max %.1f)\n", "anchor: SIGTERM to sh -c cat",
                a, *std::min_element(anchor.begin(), anchor.end()),
                *std::max_element(anchor.begin(), anchor.end()));
    std::printf("%-46s %8.2f\n", "ratio (medians)", a > 0 ? m / a : 0.0);
  }
  return sound ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  const int trials = argc > 1 ? std::atoi(argv[1]) : 300;
  const int modeTrials = argc > 2 ? std::atoi(argv[2]) : 40;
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

  const int modes = killModes(modeTrials, dir / "modes");

  std::filesystem::current_path("/");
  std::filesystem::remove_all(dir);
  return torn == 0 && notKilled == 0 && modes == 0 ? 0 : 1;
}
