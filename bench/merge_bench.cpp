// glimmer --merge of a mailing list through a template label, in interleaved pairs
// (bench/pairs.h) against two anchors: `cat` of the list to a file (what reading the
// list and writing a file costs at least), and the same merge done with Python's csv
// module (bench/merge_anchor.py, whose output is checked to be the merge's byte for
// byte). A merge into OUT.TXT reads the file once into a staged file; one to a printer
// command, where nothing can be taken back, checks every row first and then prints
// them. Given another glimmer (an earlier build), each merge is also paired with the
// same merge by it. Also the merge's peak memory for a small and a large list (flat:
// the rows are streamed).
//
// Usage: merge_bench [directory] [rows] [other glimmer]   (default: a fresh folder in
// the current directory, 1000000 rows; GLIMMER_BENCH_PAIRS pairs per figure, 7 unless
// set).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench/pairs.h"
#include "labels/labels.h"

namespace {

using Clock = std::chrono::steady_clock;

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

void removeOutputs() {
  for (const char* name : {"out.txt", "copy.txt", "python.txt"})
    std::filesystem::remove(name);
}

bool sameFiles(const char* a, const char* b) {
  return bench::runCommand(std::string("cmp -s ") + a + " " + b).status == 0;
}

}  // namespace

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  fs::path dir = argc > 1 ? fs::path(argv[1]) : fs::current_path() / "merge_bench_files";
  const long rows = argc > 2 ? std::atol(argv[2]) : 1000000;
  const std::string other = argc > 3 ? fs::absolute(argv[3]).string() : "";
  const int pairs = bench::pairCount();
  fs::create_directories(dir);
  fs::current_path(dir);
  unsetenv("GLIMMER_LABELS");  // the runs work here, never in the user's labels folder
  writeTemplate();
  const std::string glimmer = "'" GLIMMER_BINARY "'";
  const std::string merge =
      glimmer + " --merge rows.csv --template 1 --to OUT.TXT >/dev/null";

  writeList("rows.csv", 10000);
  const long smallRss = bench::runCommand(merge).peakRssKb;
  writeList("rows.csv", rows);
  const bench::CommandRun large = bench::runCommand(merge);
  if (large.status != 0) {
    std::printf("merge_bench: the merge failed (%d)\n", large.status);
    return 1;
  }
  std::printf("merge_bench: %ld rows (%.1f MB) to OUT.TXT (%.1f MB), %d pairs a figure\n",
              rows, static_cast<double>(fs::file_size("rows.csv")) / 1e6,
              static_cast<double>(fs::file_size("out.txt")) / 1e6, pairs);

  struct Mode {
    const char* what;
    const char* arguments;  // after the program
  };
  const Mode modes[] = {
      {"--merge of the file", " --merge rows.csv --template 1 --to OUT.TXT >/dev/null"},
      {"--merge from a pipe",
       " --merge - --template 1 --to OUT.TXT < rows.csv >/dev/null"},
      {"--merge to |cat (checked first)",
       " --merge rows.csv --template 1 --to '|cat > out.txt' >/dev/null"},
  };
  const auto cat = [] { return bench::timeCommand("cat rows.csv > copy.txt"); };
  for (const Mode& mode : modes) {
    const std::string ours = glimmer + mode.arguments;
    bench::printFigure(
        mode.what, "cat of the list",
        bench::interleave(
            pairs, [&] { return bench::timeCommand(ours); }, cat, removeOutputs));
    if (other.empty()) continue;
    bench::printFigure(
        std::string(mode.what) + ", this build", "the other glimmer",
        bench::interleave(
            pairs, [&] { return bench::timeCommand(ours); },
            [&] { return bench::timeCommand("'" + other + "'" + mode.arguments); },
            removeOutputs));
  }

  int status = 0;
  const std::string python =
      "python3 '" GLIMMER_BENCH_SOURCE "/merge_anchor.py' rows.csv python.txt";
  if (bench::runCommand("python3 -c 'import csv'").status != 0) {
    std::puts("--merge against Python's csv: python3 is not installed");
  } else {
    bench::timeCommand(merge);
    bench::timeCommand(python);
    if (!sameFiles("out.txt", "python.txt")) {
      std::puts("  the Python anchor does not print what the merge prints");
      status = 1;
    }
    bench::printFigure("--merge of the file", "Python's csv",
                       bench::interleave(
                           pairs, [&] { return bench::timeCommand(merge); },
                           [&] { return bench::timeCommand(python); }, removeOutputs));
  }
  std::printf("peak memory: %ld KB for 10000 rows, %ld KB for %ld rows\n", smallRss,
              large.peakRssKb, rows);
  removeOutputs();
  fs::remove("rows.csv");
  fs::remove("glimmer.dat");
  return status;
}
