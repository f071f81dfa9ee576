// glimmer --merge of a mailing list through a template label: its time against `cat`
// of the list to a file on the same disk, as the median of interleaved pairs (merge,
// cat, merge, cat, ...) with the least and the greatest ratio beside it, so that a
// busy machine slows both alike; and its peak memory for a small and a large list
// (flat: the rows are streamed). A merge into OUT.TXT reads the file once, staged; one
// to a printer command checks every row first and then prints; from a pipe into
// OUT.TXT it is read once as it comes.
//
// Usage: merge_bench [directory] [rows] [pairs]   (default: a fresh folder in the current
// directory, 1000000 rows, 7 pairs).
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

struct Ratio {
  double median = 0, low = 0, high = 0;
  double seconds = 0;  // the merge's median time
};

// pairs runs of command, each followed by a run of the anchor: the ratios' median,
// least and greatest.
Ratio pairedRatio(const std::string& command, const std::string& anchor, int pairs,
                  long& peakRssKb) {
  std::vector<double> ratios, times;
  for (int i = 0; i < pairs; ++i) {
    std::filesystem::remove("out.txt");
    std::filesystem::remove("copy.txt");
    settleDisk();
    const ChildRun run = runChild(command);
    if (run.status != 0)
      std::fprintf(stderr, "failed (%d): %s\n", run.status, command.c_str());
    peakRssKb = std::max(peakRssKb, run.peakRssKb);
    settleDisk();
    const double cat = runChild(anchor).seconds;
    ratios.push_back(run.seconds / cat);
    times.push_back(run.seconds);
  }
  std::sort(ratios.begin(), ratios.end());
  std::sort(times.begin(), times.end());
  return {ratios[ratios.size() / 2], ratios.front(), ratios.back(),
          times[times.size() / 2]};
}

}  // namespace

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  fs::path dir = argc > 1 ? fs::path(argv[1]) : fs::current_path() / "merge_bench_files";
  const long rows = argc > 2 ? std::atol(argv[2]) : 1000000;
  const int pairs = argc > 3 ? std::max(1, std::atoi(argv[3])) : 7;
  fs::create_directories(dir);
  fs::current_path(dir);
  writeTemplate();
  const std::string glimmer = "'" GLIMMER_BINARY "' --quiet --template 1 --merge ";
  const std::string anchor = "cat rows.csv > copy.txt";

  long smallRss = 0, largeRss = 0;
  writeList("rows.csv", 10000);
  pairedRatio(glimmer + "rows.csv --to OUT.TXT", anchor, 1, smallRss);
  writeList("rows.csv", rows);
  const Ratio file =
      pairedRatio(glimmer + "rows.csv --to OUT.TXT", anchor, pairs, largeRss);
  const unsigned long long outBytes = fs::file_size("out.txt");
  const Ratio piped =
      pairedRatio(glimmer + "- --to OUT.TXT < rows.csv", anchor, pairs, largeRss);
  const Ratio command =
      pairedRatio(glimmer + "rows.csv --to '|cat > out.txt'", anchor, pairs, largeRss);

  std::printf("glimmer --merge of %ld rows against `%s` (%d interleaved pairs):\n", rows,
              anchor.c_str(), pairs);
  std::printf("  list %.1f MB, output %.1f MB\n",
              static_cast<double>(fs::file_size("rows.csv")) / 1e6,
              static_cast<double>(outBytes) / 1e6);
  const struct {
    const char* what;
    const Ratio& r;
  } lines[] = {{"the file to OUT.TXT, one pass", file},
               {"a pipe to OUT.TXT, one pass", piped},
               {"the file to |cat, checked first", command}};
  for (const auto& l : lines)
    std::printf("  %-33s %.3f s   %.2f x cat (min %.2f, max %.2f)\n", l.what, l.r.seconds,
                l.r.median, l.r.low, l.r.high);
  std::printf("  peak memory %ld KB for 10000 rows, %ld KB for %ld rows\n", smallRss,
              largeRss, rows);
  fs::remove("out.txt");
  fs::remove("copy.txt");
  fs::remove("rows.csv");
  return 0;
}
