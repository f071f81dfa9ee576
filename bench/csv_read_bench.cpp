// Reading an address book with csv::Reader, every field looked at, against `cat FILE >
// out` of the same file on the same disk: the median of interleaved pairs (reader,
// cat, reader, cat ...; bench/pairs.h) as a ratio, with its min and max. The list is read
// as a comma CSV, with semicolons (the separator found from the header), in UTF-16
// (through iconv) and as a contacts file of one card per row.
//
// Usage: csv_read_bench [directory] [rows] [pairs]   (default: a fresh folder in the
// current directory, 1000000 rows, GLIMMER_BENCH_PAIRS or 7 pairs; never fewer than 5).
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/pairs.h"
#include "csv/csv.h"

namespace {

using Clock = std::chrono::steady_clock;

double seconds(Clock::time_point since) {
  return std::chrono::duration<double>(Clock::now() - since).count();
}

// A file's bytes through read(2), as the program reads a file.
class PosixInput : public csv::Input {
 public:
  explicit PosixInput(const std::string& name) : fd_(open(name.c_str(), O_RDONLY)) {}
  ~PosixInput() override {
    if (fd_ >= 0) close(fd_);
  }
  long read(char* buffer, size_t count) override {
    return static_cast<long>(::read(fd_, buffer, count));
  }

 private:
  int fd_;
};

// The mailing list of the merge bench: a header, then one row per address, now and then
// a quoted field with the separator in it.
void writeList(const std::string& name, long rows, char sep) {
  std::ofstream out(name, std::ios::binary);
  const std::string s(1, sep);
  out << "First Name" << s << "Last Name" << s << "Street" << s << "Apartment" << s
      << "City" << s << "State" << s << "ZIP\r\n";
  std::string row;
  for (long i = 0; i < rows; ++i) {
    row.clear();
    row.append("Firstname").append(std::to_string(i % 1000)).append(s);
    row.append("Lastname").append(std::to_string(i)).append(s);
    row.append(std::to_string(100 + i % 9000)).append(" North Lantern Street").append(s);
    if (i % 10 == 0)
      row.append("\"Apt 5").append(s).append(" Rear\"").append(s);
    else
      row.append("Apt ").append(std::to_string(i % 40 + 1)).append(s);
    row.append("Springfield").append(s).append("IL").append(s);
    row.append(std::to_string(62701 + i % 90)).append("\r\n");
    out << row;
  }
}

// The same list as UTF-16LE with its byte-order mark (the list is ASCII).
void writeUtf16(const std::string& from, const std::string& name) {
  std::ifstream in(from, std::ios::binary);
  std::ofstream out(name, std::ios::binary);
  out << "\xFF\xFE";
  std::vector<char> block(1 << 16), wide(2 << 16);
  while (in.read(block.data(), static_cast<std::streamsize>(block.size())) ||
         in.gcount() > 0) {
    const auto n = static_cast<size_t>(in.gcount());
    for (size_t i = 0; i < n; ++i) {
      wide[2 * i] = block[i];
      wide[2 * i + 1] = 0;
    }
    out.write(wide.data(), static_cast<std::streamsize>(2 * n));
  }
}

// The addresses as vCard 3.0 cards.
void writeCards(const std::string& name, long rows) {
  std::ofstream out(name, std::ios::binary);
  for (long i = 0; i < rows; ++i) {
    out << "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Firstname" << i % 1000 << " Lastname" << i
        << "\r\nN:Lastname" << i << ";Firstname" << i % 1000 << ";;;\r\n"
        << "ADR;TYPE=home:;Apt " << i % 40 + 1 << ";" << 100 + i % 9000
        << " North Lantern Street;Springfield;IL;" << 62701 + i % 90 << ";USA\r\n"
        << "TEL;TYPE=cell:+1 555 " << i % 10000 << "\r\nEND:VCARD\r\n";
  }
}

struct Scan {
  double seconds = 0;
  unsigned long long records = 0, bytes = 0;  // bytes of the fields
  bool failed = false;
};

Scan scan(const std::string& file, const csv::ReadOptions& options) {
  Scan s;
  const auto start = Clock::now();
  PosixInput input(file);
  csv::Reader reader(input, options);
  while (reader.next()) {
    ++s.records;
    for (std::string_view f : reader.fields()) s.bytes += f.size();
  }
  s.failed = reader.failed();
  s.seconds = seconds(start);
  return s;
}

void measure(const char* what, const std::string& file, const csv::ReadOptions& options,
             int pairs) {
  Scan last;
  const bench::Figure f = bench::interleave(
      pairs,
      [&] {
        last = scan(file, options);
        return last.seconds;
      },
      [&] { return bench::timeCommand("cat '" + file + "' > copy.out"); },
      [] { std::filesystem::remove("copy.out"); });
  const double mb = static_cast<double>(std::filesystem::file_size(file)) / 1e6;
  bench::printFigure(what, "cat FILE > out", f);
  std::printf("  (%.1f MB, %llu records, %.0f MB/s)%s\n", mb, last.records,
              mb / f.productSeconds, last.failed ? "  READ FAILED" : "");
}

}  // namespace

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  fs::path dir =
      argc > 1 ? fs::path(argv[1]) : fs::current_path() / "csv_read_bench_files";
  const long rows = argc > 2 ? std::atol(argv[2]) : 1000000;
  const int pairs = argc > 3 ? std::max(5, std::atoi(argv[3])) : bench::pairCount();
  fs::create_directories(dir);
  fs::current_path(dir);
  writeList("comma.csv", rows, ',');
  writeList("semicolon.csv", rows, ';');
  writeUtf16("comma.csv", "utf16.csv");
  writeCards("cards.vcf", rows / 10);
  std::printf("csv::Reader against cat FILE > out, %d interleaved pairs a figure:\n",
              pairs);
  measure("comma", "comma.csv", {}, pairs);
  measure("semicolon, found", "semicolon.csv", {}, pairs);
  measure("UTF-16LE (iconv)", "utf16.csv", {}, pairs);
  measure("contacts (vCard 3.0)", "cards.vcf", {}, pairs);
  for (const char* f : {"comma.csv", "semicolon.csv", "utf16.csv", "cards.vcf"})
    fs::remove(f);
  return 0;
}
