// F10 as a user sees it: the real glimmer in a tmux pane of 80 x 25 prints the largest
// run (labels 1 thru 200, quantity 9999, one across), timed from the F10 key to the
// print panel closing after the progress box (the run over and its output closed),
// against `cp` (or `cat | cat > file` for a command port) of the same bytes, in
// interleaved pairs. Keys go and the screen is read through one tmux client in control
// mode, so that starting a tmux client is in no figure; the screen is read again only
// when the pane has put out something.
//
// Usage: pane_bench [directory] [quantity]   (default: a fresh folder in the current
// directory, 9999; GLIMMER_BENCH_PAIRS pairs per figure, 7 unless set). Exits 0 with a
// note when tmux is missing.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "bench/largest_run.h"
#include "bench/pairs.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

std::string quoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// A tmux server of its own, with one session "t" of 80 x 25, and a client in control
// mode on it: a command is a line written to the client, its answer the lines between
// "%begin" and "%end" (notifications such as %output come outside those).
class Pane {
 public:
  Pane(const std::string& directory, const std::string& command,
       const std::vector<std::string>& environment)
      : socket_("glimmer-pane-bench-" + std::to_string(getpid())) {
    std::string start =
        tmux() + " new-session -d -s t -x 80 -y 25 -c " + quoted(directory);
    for (const std::string& variable : environment) start += " -e " + quoted(variable);
    start += " " + quoted(command);
    ok_ = bench::runCommand(start).status == 0 &&
          bench::runCommand(tmux() + " set-option -g escape-time 0").status == 0 &&
          attach() && synchronise();
  }
  ~Pane() {
    if (toClient_ >= 0) close(toClient_);
    if (fromClient_ >= 0) close(fromClient_);
    bench::runCommand(tmux() + " kill-server 2>/dev/null");
    if (client_ > 0) waitpid(client_, nullptr, 0);
  }
  bool ok() const { return ok_; }

  // The answer of one command (empty when the client is gone).
  std::vector<std::string> command(const std::string& line) {
    const std::string text = line + "\n";
    if (write(toClient_, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
      return {};
    return readBlock();
  }
  void keys(const std::string& names) { command("send-keys -t t " + names); }
  std::vector<std::string> screen() { return command("capture-pane -p -t t"); }
  std::string row(int r) {
    const std::vector<std::string> rows = screen();
    return r - 1 < static_cast<int>(rows.size()) ? rows[static_cast<size_t>(r - 1)] : "";
  }
  bool shows(const std::string& text) {
    for (const std::string& r : screen())
      if (r.find(text) != std::string::npos) return true;
    return false;
  }
  // Waits until done() holds, looking again whenever the pane has put out something
  // (and at least every 50 ms): no stream of screen reads loads the machine while the
  // run is timed. False after ten seconds.
  bool waitFor(const std::function<bool()>& done) {
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (!done()) {
      if (Clock::now() > deadline) return false;
      waitForOutput(50);
    }
    return true;
  }

 private:
  std::string tmux() const { return "tmux -L " + socket_ + " -f /dev/null"; }

  bool attach() {
    int in[2], out[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    const char* argv[] = {"tmux",      "-L",   socket_.c_str(), "-f",
                          "/dev/null", "-C",   "attach",        "-t",
                          "t",         nullptr};
    const int spawned = posix_spawnp(&client_, "tmux", &actions, nullptr,
                                     const_cast<char* const*>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(in[0]);
    close(out[1]);
    toClient_ = in[1];
    fromClient_ = out[0];
    if (spawned != 0) client_ = -1;
    return spawned == 0;
  }

  // The client answers its attaching with a block of its own: the answers are read
  // up to that of a command of ours, so that each answer after is its own command's.
  bool synchronise() {
    const std::vector<std::string> ready = {"pane-bench-ready"};
    if (command("display-message -p pane-bench-ready") == ready) return true;
    return readBlock() == ready;
  }

  std::vector<std::string> readBlock() {
    std::vector<std::string> answer;
    bool inside = false;
    std::string got;
    while (readLine(got)) {
      if (!inside) {
        inside = got.rfind("%begin", 0) == 0;
        if (got.rfind("%output", 0) == 0) ++outputs_;
        continue;
      }
      if (got.rfind("%end", 0) == 0 || got.rfind("%error", 0) == 0) break;
      answer.push_back(got);
    }
    return answer;
  }

  // Returns once the pane has put out something since the last call (notifications
  // come between the answers), or after timeoutMs.
  void waitForOutput(int timeoutMs) {
    std::string got;
    while (outputs_ == 0 && readLine(got, timeoutMs))
      if (got.rfind("%output", 0) == 0) ++outputs_;
    outputs_ = 0;
  }

  bool readLine(std::string& line, int timeoutMs = 10000) {
    for (;;) {
      const size_t newline = pending_.find('\n');
      if (newline != std::string::npos) {
        line = pending_.substr(0, newline);
        pending_.erase(0, newline + 1);
        return true;
      }
      pollfd p{fromClient_, POLLIN, 0};
      if (poll(&p, 1, timeoutMs) <= 0) return false;
      char buffer[65536];
      const ssize_t n = read(fromClient_, buffer, sizeof buffer);
      if (n <= 0) return false;
      pending_.append(buffer, static_cast<size_t>(n));
    }
  }

  std::string socket_;
  bool ok_ = false;
  pid_t client_ = -1;
  int toClient_ = -1, fromClient_ = -1;
  std::string pending_;
  int outputs_ = 0;  // %output notifications not yet waited for
};

bool sameFile(const std::string& a, const std::string& b) {
  return bench::runCommand("cmp -s " + quoted(a) + " " + quoted(b)).status == 0;
}

int mismatches = 0;

// F3, then F10 timed until the print panel has gone: the run has ended and its output
// is closed.
double f10(Pane& pane) {
  pane.keys("F3");
  pane.waitFor([&] { return pane.row(5).find("F10 to Print") != std::string::npos; });
  const auto start = Clock::now();
  pane.keys("F10");
  const bool ended = pane.waitFor([&] {
    const std::vector<std::string> rows = pane.screen();
    bool panel = rows.size() >= 5 && rows[4].find("F10 to Print") != std::string::npos;
    for (const std::string& r : rows)
      panel = panel || r.find("Labels to print") != std::string::npos;
    return !panel;
  });
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  if (!ended) std::printf("  the run did not end within ten seconds\n");
  return seconds;
}

// Ctrl-P and a choice in the printer choice menu.
void choosePrinter(Pane& pane, char choice) {
  pane.keys("C-p");
  pane.waitFor([&] { return pane.shows("Printer Choice Menu"); });
  pane.keys(std::string(1, choice) + " Enter");
  pane.waitFor([&] { return !pane.shows("Printer Choice Menu"); });
}

void figure(Pane& pane, int pairs, const char* what, const std::string& output,
            const std::string& anchor, const char* anchorName) {
  bool first = true;
  const bench::Figure f = bench::interleave(
      pairs,
      [&] {
        const double seconds = f10(pane);
        if (first && !sameFile(output, "reference.txt")) {
          ++mismatches;
          std::printf("  %s differs from the reference output\n", output.c_str());
        }
        first = false;
        return seconds;
      },
      [&] { return bench::timeCommand(anchor); },
      [] {
        for (const char* name : {"out.txt", "port.out", "piped.out", "copy.txt"})
          fs::remove(name);
      });
  bench::printFigure(what, anchorName, f);
}

}  // namespace

int main(int argc, char** argv) {
  if (bench::runCommand("command -v tmux >/dev/null").status != 0) {
    std::puts("pane_bench: tmux is not installed; nothing measured");
    return 0;
  }
  fs::path dir = argc > 1 ? fs::path(argv[1]) : fs::current_path() / "pane_bench_files";
  const int quantity = argc > 2 ? std::atoi(argv[2]) : bench::kLargestQuantity;
  const int pairs = bench::pairCount();
  fs::create_directories(dir);
  fs::current_path(dir);
  dir = fs::current_path();
  bench::writeBenchDatafile();
  std::ofstream("gqt.996", std::ios::binary) << std::string("\x04\x00\x00\x03", 4);
  const std::string glimmer = GLIMMER_BINARY;
  bench::timeCommand(quoted(glimmer) + " --print 1-200 --quantity " +
                     std::to_string(quantity) + " --to reference.txt");
  std::printf(
      "pane_bench: F10 of %lld labels (%.1f MB) in a tmux pane, %d pairs a figure\n",
      200LL * quantity, static_cast<double>(fs::file_size("reference.txt")) / 1e6, pairs);

  {
    Pane pane(dir.string(), quoted(glimmer) + "; sleep 60",
              {"LC_ALL=C.UTF-8", "GLIMMER_LPT1=" + (dir / "port.out").string(),
               "GLIMMER_LPT2=|cat > " + quoted((dir / "piped.out").string())});
    if (!pane.ok() || !pane.waitFor([&] {
          return pane.row(1).find("200 Labels") != std::string::npos;
        })) {
      std::puts("pane_bench: glimmer did not come up in the pane");
      return 1;
    }
    // The panel's fields once: 1 thru 200, the quantity, one across, no margin.
    pane.keys("F3");
    pane.waitFor([&] { return pane.row(5).find("F10 to Print") != std::string::npos; });
    std::string digits;
    for (char c : std::to_string(quantity)) digits += std::string(1, c) + " ";
    pane.keys("1 Enter 2 0 0 Enter " + digits + "Enter 1 Enter 0 Escape");
    pane.waitFor([&] { return pane.row(5).find("F10 to Print") == std::string::npos; });

    figure(pane, pairs, "F10 to OUT.TXT in a pane", "out.txt",
           "cp reference.txt copy.txt", "cp");
    choosePrinter(pane, '1');
    figure(pane, pairs, "F10 to a port that is a file, in a pane", "port.out",
           "cp reference.txt copy.txt", "cp");
    choosePrinter(pane, '2');
    figure(pane, pairs, "F10 to a port |cat > file, in a pane", "piped.out",
           "cat reference.txt | cat > piped.out", "cat | cat > file");
  }
  for (const char* name : {"out.txt", "port.out", "piped.out", "copy.txt",
                           "reference.txt", "glimmer.dat", "gqt.996"})
    fs::remove(name);
  return mismatches == 0 ? 0 : 1;
}
