// glimmer --merge of a mailing list through a template label to OUT.TXT: its time
// against `cat` copying the output it produced on the same disk, and its peak memory
// for a small and a large list (flat: the rows are streamed). The merge of a file
// reads it twice (every row is checked before anything is printed); from a pipe it is
// read once, which shows what the check costs.
//
// Usage: merge_bench [directory] [rows]   (default: a fresh folder in the current
// directory, 1000000 rows).
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "labels/labels.h"

namespace {

using Clock = std::chrono::steady_clock;

struct ChildRun {
  double seconds = 0;
  long peakRssKb = 0;
  int status = -1;
};

// Runs a shell command as a child; its wall time and the peak memory of its processes.
ChildRun runChild(const std::string& command) {
  ChildRun run;
  const auto start = Clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  run.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  run.peakRssKb = usage.ru_maxrss;
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

void settleDisk() {
  if (std::system("sync") != 0) std::fprintf(stderr, "sync failed\n");
}

// A mailing list as a spreadsheet writes it: a header, then one row per address, now
// and then a quoted field with a comma.
void writeList(const std::string& name, long rows) {
  std::ofstream out(name, std::ios::binary);
  out << "First Name,Last Name,Street,Apartment,City,State,ZIP\r\n";
  std::string row;
  for (long i = 0; i < rows; ++i) {
    row.clear();
    row += "Firstname" + std::to_string(i % 1000) + ",Lastname" + std::to_string(i) + ",";
    row += std::to_string(100 + i % 9000) + " North Lantern Street,";
    row += (i % 10 == 0) ? "\"Apt 5, Rear\"," : "Apt " + std::to_string(i % 40 + 1) + ",";
    row += "Springfield,IL," + std::to_string(62701 + i % 90) + "\r\n";
    out << row;
  }
}

// The template: label 1 of GLIMMER.DAT, the 3½ by 15/16 inch stock, numbered.
void writeTemplate() {
  labels::LabelRecord form;
  form.labelName.assign("Mailing {Last Name}");
  form.line(1).assign("{First Name} {Last Name}");
  form.line(2).assign("{Street}");
  form.line(3).assign("{Apartment}");
  form.line(4).assign("{City}, {State} {ZIP}");
  form.line(5).assign("                   No. ######");
  form.counterOn = 1;
  form.counterStart = 1;
  form.counterInterval = 1;
  const auto bytes = labels::encodeRecord(form);
  std::ofstream out("glimmer.dat", std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

double catCopy() {
  double best = 1e9;
  for (int i = 0; i < 3; ++i) {
    std::filesystem::remove("copy.txt");
    settleDisk();
    best = std::min(best, runChild("cat out.txt > copy.txt").seconds);
  }
  std::filesystem::remove("copy.txt");
  return best;
}

struct Figures {
  double merge = 0, piped = 0, cat = 0;
  long rss = 0;
  unsigned long long bytes = 0;
};

Figures measure(long rows, int repeats) {
  writeList("rows.csv", rows);
  const std::string glimmer = "'" GLIMMER_BINARY "'";
  std::vector<Figures> runs;
  for (int r = 0; r < repeats; ++r) {
    Figures f;
    std::filesystem::remove("out.txt");
    settleDisk();
    ChildRun run = runChild(glimmer + " --merge rows.csv --template 1 --to OUT.TXT");
    if (run.status != 0) std::fprintf(stderr, "the merge failed (%d)\n", run.status);
    f.merge = run.seconds;
    f.rss = run.peakRssKb;
    f.bytes = std::filesystem::file_size("out.txt");
    std::filesystem::remove("out.txt");
    settleDisk();
    f.piped =
        runChild(glimmer + " --merge - --template 1 --to OUT.TXT < rows.csv").seconds;
    f.cat = catCopy();
    runs.push_back(f);
  }
  std::sort(runs.begin(), runs.end(), [](const Figures& a, const Figures& b) {
    return a.merge / a.cat < b.merge / b.cat;
  });
  return runs[runs.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  fs::path dir = argc > 1 ? fs::path(argv[1]) : fs::current_path() / "merge_bench_files";
  const long rows = argc > 2 ? std::atol(argv[2]) : 1000000;
  fs::create_directories(dir);
  fs::current_path(dir);
  unsetenv("GLIMMER_LABELS");  // the runs work here, never in the user's labels folder
  writeTemplate();

  const Figures small = measure(10000, 1);
  const Figures large = measure(rows, 5);
  std::printf("glimmer --merge of %ld rows to OUT.TXT (median of 5 runs):\n", rows);
  std::printf("  list                    %.1f MB\n",
              static_cast<double>(fs::file_size("rows.csv")) / 1e6);
  std::printf("  OUT.TXT                 %.1f MB\n",
              static_cast<double>(large.bytes) / 1e6);
  std::printf("  merge of the file       %.3f s (rows checked, then printed)\n",
              large.merge);
  std::printf("  merge from a pipe       %.3f s (printed as read)\n", large.piped);
  std::printf("  cat of the output       %.3f s\n", large.cat);
  std::printf("  ratio                   %.2f x cat (from a pipe %.2f x)\n",
              large.merge / large.cat, large.piped / large.cat);
  std::printf("  peak memory             %ld KB for 10000 rows, %ld KB for %ld rows\n",
              small.rss, large.rss, rows);
  fs::remove("out.txt");
  fs::remove("rows.csv");
  return 0;
}
