// glimmer --merge of a mailing list onto Avery 5160 sheets (3 x 10 labels a US Letter
// page) as a PDF, against the anchor: the same merge as the one-page-per-row PDF of a
// roll printer, in interleaved pairs (bench/pairs.h): the median of the pairs' ratios
// with their min and max. Then the peak memory of the sheet run for a small and a large
// list (flat: labels are streamed onto one sheet at a time).
//
// Usage: stock_bench [directory] [labels] [pairs]   (default: a fresh folder in the
// current directory, 10000 labels, GLIMMER_BENCH_PAIRS or 7 pairs; never fewer than 5).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench/pairs.h"
#include "labels/labels.h"

namespace {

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

bench::CommandRun sheets() {
  return bench::runCommand(kGlimmer +
                           "--stock 'Avery 5160' --to pdf:sheets.pdf >/dev/null");
}
bench::CommandRun pagePerRow() {
  return bench::runCommand(kGlimmer + "--to pdf:rows.pdf >/dev/null");
}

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

}  // namespace

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  fs::path dir = argc > 1 ? fs::path(argv[1]) : fs::current_path() / "stock_bench_files";
  const long labels = argc > 2 ? std::atol(argv[2]) : 10000;
  const int pairs = argc > 3 ? std::max(5, std::atoi(argv[3])) : bench::pairCount();
  fs::create_directories(dir);
  fs::current_path(dir);
  // The user's own printer set-up plays no part.
  setenv("XDG_CONFIG_HOME", (dir / ".config").c_str(), 1);
  writeTemplate();

  writeList("rows.csv", labels / 10);
  const long smallRss = sheets().peakRssKb;
  writeList("rows.csv", labels);

  long largeRss = 0;
  int failures = 0;
  const bench::Figure f = bench::interleave(
      pairs,
      [&] {
        const bench::CommandRun run = sheets();
        largeRss = std::max(largeRss, run.peakRssKb);
        failures += run.status != 0;
        return run.seconds;
      },
      [&] {
        const bench::CommandRun run = pagePerRow();
        failures += run.status != 0;
        return run.seconds;
      });
  if (failures > 0) std::fprintf(stderr, "stock_bench: %d runs failed\n", failures);
  if (!fs::exists("sheets.pdf") || !fs::exists("rows.pdf")) {
    std::fprintf(stderr, "stock_bench: the runs made no PDF\n");
    return 1;
  }
  std::printf("stock_bench: glimmer --merge of %ld labels to PDF, %d pairs\n", labels,
              pairs);
  bench::printFigure("onto Avery 5160", "a page per row", f);
  std::printf("  onto Avery 5160 %d pages, %.1f MB; a page per row %d pages, %.1f MB\n",
              pagesOf("sheets.pdf"),
              static_cast<double>(fs::file_size("sheets.pdf")) / 1e6, pagesOf("rows.pdf"),
              static_cast<double>(fs::file_size("rows.pdf")) / 1e6);
  std::printf("  peak memory           %ld KB for %ld labels, %ld KB for %ld labels\n",
              smallRss, labels / 10, largeRss, labels);
  fs::remove("sheets.pdf");
  fs::remove("rows.pdf");
  fs::remove("rows.csv");
  return 0;
}
