// The CSV reader fed arbitrary bytes in blocks of arbitrary size, with each separator
// and a few character sets (a contacts file too, when the bytes start as one): it must
// never crash, every record it reads must read back the same once written, and a
// field's text in code page 437 must come back unchanged through UTF-8.
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "csv/csv.h"

namespace {

// Hands the bytes over a few at a time (1..16), as a pipe may.
class ChunkedInput : public csv::Input {
 public:
  ChunkedInput(const uint8_t* data, size_t size, size_t step)
      : data_(data), size_(size), step_(step) {}
  long read(char* buffer, size_t count) override {
    const size_t n = std::min({count, step_, size_ - pos_});
    std::memcpy(buffer, data_ + pos_, n);
    pos_ += n;
    return static_cast<long>(n);
  }

 private:
  const uint8_t* data_;
  size_t size_, step_, pos_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  ChunkedInput input(data + 1, size - 1, 1 + data[0] % 16);
  // The first byte: the block size, the separator and the character set asked for.
  csv::ReadOptions options;
  options.delimiter = "\0,;\t"[(data[0] >> 4) % 4];
  const char* const kEncodings[] = {"", "", "cp1252", "UTF-16LE"};
  options.encoding = kEncodings[(data[0] >> 6) % 4];
  csv::Reader reader(input, options, 4096);
  std::vector<std::vector<std::string>> records;
  while (reader.next()) {
    records.emplace_back(reader.fields().begin(), reader.fields().end());
    for (const std::string& field : records.back()) {
      std::string cp437, again;
      csv::TextProblem problem;
      if (!csv::toCodePage(field, cp437, problem)) continue;
      if (!csv::toCodePage(csv::toUtf8(cp437), again, problem) || again != cp437) {
        // Byte 0 shows as a blank: the one byte that does not come back as itself.
        if (cp437.find('\0') == std::string::npos) std::abort();
      }
    }
  }
  std::string written;
  for (const auto& record : records) csv::appendRecord(written, record);
  // Written as UTF-8 with commas, and so read back; a first field that reads as the
  // start of a contacts file would be taken for one.
  size_t lead = written.find_first_not_of(" \t\r\n");
  std::string start = written.substr(lead == std::string::npos ? 0 : lead, 11);
  for (char& c : start)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (start == "begin:vcard") return 0;
  csv::StringInput back(written);
  csv::Reader again(back, csv::ReadOptions{',', "UTF-8"}, 4096);
  size_t i = 0;
  while (again.next()) {
    if (i >= records.size()) std::abort();
    if (std::vector<std::string>(again.fields().begin(), again.fields().end()) !=
        records[i])
      std::abort();
    ++i;
  }
  if (i != records.size() || again.failed()) std::abort();
  return 0;
}
