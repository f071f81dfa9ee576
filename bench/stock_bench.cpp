// glimmer --merge of a mailing list onto Avery 5160 sheets (3 x 10 labels a US Letter
// page) as a PDF, against the anchor: the same merge as the one-page-per-row PDF of a
// roll printer. Each figure is the ratio of a pair of runs made one after the other,
// the pairs interleaved; the median of the pairs with their min and max. Then the peak
// memory of the sheet run for a small and a large list (flat: labels are streamed onto
// one sheet at a time).
//
// Usage: stock_bench [directory] [labels] [pairs]   (default: a fresh folder in the
// current directory, 10000 labels, 7 pairs).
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

void writeList(const std::string& name, long rows) {
  std::ofstream out(name, std::ios::binary);
  out << "Name,Street,City,ZIP\r\n";
  for (long i = 0; i < rows; ++i)
    out << "Firstname" << i % 1000 << " Lastname" << i << "," << 100 + i % 9000
        << " North Lantern St,Springfield IL," << 62701 + i % 90 << "\r\n";
}

// The template: label 1, 25 columns by 4 lines, which Avery 5160 takes at full size.
void writeTemplate() {
  labels::LabelRecord form;
  form.labelName.assign("{ZIP}");
  form.line(1).assign("{Name}");
  form.line(2).assign("{Street}");
  form.line(3).assign("{City} {ZIP}");
  form.line(4).assign("No. ######");
  form.width = 25;
  form.linesOfText = 4;
  form.topToTop = 6;
  form.sizeFlags = {0, 0, 0, 0, 1};
  form.counterOn = 1;
  form.counterStart = 1;
  form.counterInterval = 1;
  const auto bytes = labels::encodeRecord(form);
  std::ofstream out("glimmer.dat", std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

const std::string kGlimmer = "'" GLIMMER_BINARY "' --merge rows.csv --template 1 --cut ";

ChildRun sheets() {
  return runChild(kGlimmer + "--stock 'Avery 5160' --to pdf:sheets.pdf >/dev/null");
}
ChildRun pagePerRow() { return runChild(kGlimmer + "--to pdf:rows.pdf >/dev/null"); }

int pagesOf(const std::string& pdf) {
  const std::string command =
      "pdfinfo '" + pdf + "' 2>/dev/null | sed -n 's/^Pages: *//p'";
  FILE* pipe = popen(command.c_str(), "r");
  int pages = -1;
  if (pipe != nullptr) {
    if (std::fscanf(pipe, "%d", &pages) != 1) pages = -1;
    pclose(pipe);
  }
  return pages;
}

struct Spread {
  double median = 0, min = 0, max = 0;
};
Spread spread(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return {values[values.size() / 2], values.front(), values.back()};
}

}  // namespace

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  fs::path dir = argc > 1 ? fs::path(argv[1]) : fs::current_path() / "stock_bench_files";
  const long labels = argc > 2 ? std::atol(argv[2]) : 10000;
  const int pairs = argc > 3 ? std::atoi(argv[3]) : 7;
  fs::create_directories(dir);
  fs::current_path(dir);
  // The user's own printer set-up plays no part.
  setenv("XDG_CONFIG_HOME", (dir / ".config").c_str(), 1);
  writeTemplate();

  writeList("rows.csv", labels / 10);
  const long smallRss = sheets().peakRssKb;
  writeList("rows.csv", labels);

  std::vector<double> ratios, sheetTimes, rowTimes;
  long largeRss = 0;
  for (int p = 0; p < pairs; ++p) {
    // Which of the two goes first alternates, so neither always finds a warm cache.
    ChildRun a, b;
    if (p % 2 == 0) {
      a = sheets();
      b = pagePerRow();
    } else {
      b = pagePerRow();
      a = sheets();
    }
    if (a.status != 0 || b.status != 0)
      std::fprintf(stderr, "a run failed (%d, %d)\n", a.status, b.status);
    ratios.push_back(a.seconds / b.seconds);
    sheetTimes.push_back(a.seconds);
    rowTimes.push_back(b.seconds);
    largeRss = std::max(largeRss, a.peakRssKb);
  }
  if (!fs::exists("sheets.pdf") || !fs::exists("rows.pdf")) {
    std::fprintf(stderr, "stock_bench: the runs made no PDF\n");
    return 1;
  }
  const Spread ratio = spread(ratios), a = spread(sheetTimes), b = spread(rowTimes);
  std::printf("glimmer --merge of %ld labels to PDF (%d interleaved pairs):\n", labels,
              pairs);
  std::printf("  onto Avery 5160       %.3f s median (%.3f..%.3f), %d pages, %.1f MB\n",
              a.median, a.min, a.max, pagesOf("sheets.pdf"),
              static_cast<double>(fs::file_size("sheets.pdf")) / 1e6);
  std::printf("  a page per row        %.3f s median (%.3f..%.3f), %d pages, %.1f MB\n",
              b.median, b.min, b.max, pagesOf("rows.pdf"),
              static_cast<double>(fs::file_size("rows.pdf")) / 1e6);
  std::printf("  ratio                 %.2f x the page per row (min %.2f, max %.2f)\n",
              ratio.median, ratio.min, ratio.max);
  std::printf("  peak memory           %ld KB for %ld labels, %ld KB for %ld labels\n",
              smallRss, labels / 10, largeRss, labels);
  fs::remove("sheets.pdf");
  fs::remove("rows.pdf");
  fs::remove("rows.csv");
  return 0;
}
