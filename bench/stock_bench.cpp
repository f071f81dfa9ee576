// glimmer --merge of a mailing list onto Avery 5160 sheets (3 x 10 labels a US Letter
// page) as a PDF, against the anchor: the same merge as the one-page-per-row PDF of a
// roll printer, in interleaved pairs (bench/pairs.h): the median of the pairs' ratios
// with their min and max. Then the peak memory of the sheet run for a small and a large
// list (flat: labels are streamed onto one sheet at a time).
//
// With GLIMMER_BENCH_GLABELS=1 and glabels-3-batch installed, the same merge is also
// timed against that general label designer's batch tool, given a document of ours for
// the same product, text and list; it takes about two minutes a run at 10,000 labels, so
// the bench stage leaves it out.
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

// The label designer's document: Avery 5160 from the same database, the three lines of
// the template in a 9-point monospaced face, merged from rows.csv.
void writeDesignerDocument() {
  std::ofstream out("avery5160.glabels");
  out << R"(<?xml version="1.0"?>
<Glabels-document xmlns="http://glabels.org/xmlns/3.0/">
  <Template brand="Avery" part="5160" size="US-Letter" description="Address Labels">
    <Meta category="label"/>
    <Label-rectangle id="0" width="189pt" height="72pt" round="9pt" x_waste="0pt" y_waste="0pt">
      <Markup-margin size="9pt"/>
      <Layout nx="3" ny="10" x0="13.5pt" y0="36pt" dx="198pt" dy="72pt"/>
    </Label-rectangle>
  </Template>
  <Objects id="0" rotate="False">
    <Object-text x="9pt" y="9pt" w="171pt" h="54pt" justify="Left" valign="Top"
        auto_shrink="False" a0="1" a1="0" a2="0" a3="1" a4="0" a5="0">
      <Span color="0x000000ff" font_family="Monospace" font_size="9" font_weight="Regular"
          font_italic="False" line_spacing="1"><Field name="Name"/><NL/><Field name="Street"/><NL/><Field name="City"/> <Field name="ZIP"/></Span>
    </Object-text>
  </Objects>
  <Merge type="Text/Comma/Line1Keys" src="rows.csv"/>
</Glabels-document>
)";
}
bench::CommandRun designer() {
  return bench::runCommand(
      "glabels-3-batch -o designer.pdf avery5160.glabels >/dev/null 2>&1");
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

  const char* vsDesigner = std::getenv("GLIMMER_BENCH_GLABELS");
  if (vsDesigner != nullptr && std::string(vsDesigner) == "1") {
    if (std::system("command -v glabels-3-batch >/dev/null 2>&1") != 0) {
      std::printf("  against glabels-3-batch: not installed\n");
    } else {
      writeDesignerDocument();
      const bench::Figure d = bench::interleave(
          5,
          [&] {
            const bench::CommandRun run = sheets();
            failures += run.status != 0;
            return run.seconds;
          },
          [&] {
            const bench::CommandRun run = designer();
            failures += run.status != 0;
            return run.seconds;
          });
      bench::printFigure("onto Avery 5160", "glabels-3-batch", d);
      std::printf("  glabels-3-batch %d pages\n", pagesOf("designer.pdf"));
      fs::remove("designer.pdf");
      if (failures > 0) std::fprintf(stderr, "stock_bench: %d runs failed\n", failures);
    }
  }
  fs::remove("rows.csv");
  return 0;
}
