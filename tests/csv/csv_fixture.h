// Small helpers of the CSV tests.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "csv/csv.h"
#include "labels/labels.h"

namespace csvtest {

inline labels::DateText dateOf(const char* text) {
  labels::DateText d;
  d.assign(text);
  return d;
}

// A text without its trailing blanks.
inline std::string trimmed(std::string s) {
  s.erase(s.find_last_not_of(' ') + 1);
  return s;
}

using Records = std::vector<std::vector<std::string>>;

// An input that hands over a few bytes at a time, so that every field, quote, line end,
// byte-order mark and character may be split between two blocks.
class TrickleInput : public csv::Input {
 public:
  TrickleInput(std::string bytes, size_t step) : bytes_(std::move(bytes)), step_(step) {}
  long read(char* buffer, size_t count) override {
    const size_t n = std::min({count, step_, bytes_.size() - pos_});
    std::copy_n(bytes_.data() + pos_, n, buffer);
    pos_ += n;
    return static_cast<long>(n);
  }

 private:
  std::string bytes_;
  size_t step_;
  size_t pos_ = 0;
};

// Every record of a file, the row of each, and the error that ended it.
struct ReadOutcome {
  Records records;
  std::vector<long> rows;
  std::string error;
  char delimiter = 0;
};

inline ReadOutcome readRecords(csv::Input& input, const csv::ReadOptions& options = {},
                               size_t block = csv::Reader::kBlock) {
  csv::Reader reader(input, options, block);
  ReadOutcome out;
  while (reader.next()) {
    out.records.emplace_back(reader.fields().begin(), reader.fields().end());
    out.rows.push_back(reader.row());
  }
  out.error = reader.error();
  out.delimiter = reader.delimiter();
  return out;
}

inline ReadOutcome readRecords(std::string_view bytes,
                               const csv::ReadOptions& options = {}) {
  csv::StringInput input(bytes);
  return readRecords(input, options);
}

// A file of tests/data/address_books, made by the programs users have their address
// books from (tools/make-address-books.sh).
inline std::string addressBook(const std::string& name) {
  const char* data = std::getenv("GLIMMER_TEST_DATA");
  std::ifstream in(
      std::string(data != nullptr ? data : "tests/data") + "/address_books/" + name,
      std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace csvtest
