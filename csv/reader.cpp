// RFC 4180 records, read a block at a time so that memory does not grow with the file,
// and written back with the quoting they need.
#include <algorithm>
#include <cstring>
#include <string>

#include "csv/csv.h"

namespace csv {

namespace {

// Bytes that end a run of plain field characters.
struct SpecialBytes {
  bool special[256] = {};
  SpecialBytes() {
    for (char c : {',', '"', '\r', '\n'}) special[static_cast<unsigned char>(c)] = true;
  }
};
const SpecialBytes kSpecial;

}  // namespace

// ---------------------------------------------------------------------------------------
// Inputs
// ---------------------------------------------------------------------------------------

long StringInput::read(char* buffer, size_t count) {
  const size_t n = std::min(count, bytes_.size() - pos_);
  std::memcpy(buffer, bytes_.data() + pos_, n);
  pos_ += n;
  return static_cast<long>(n);
}

// ---------------------------------------------------------------------------------------
// Reading
// ---------------------------------------------------------------------------------------

Reader::Reader(Input& input, size_t block)
    : input_(input),
      block_(std::max<size_t>(block, 3)),
      buffer_(std::make_unique_for_overwrite<char[]>(block_)) {}

bool Reader::fill() {
  if (atEnd_ || failed()) return false;
  pos_ = end_ = 0;
  const long n = input_.read(buffer_.get(), block_);
  if (n < 0) {
    fail("the file could not be read (" + input_.error() + ")");
    return false;
  }
  if (n == 0) {
    atEnd_ = true;
    return false;
  }
  end_ = static_cast<size_t>(n);
  return true;
}

bool Reader::fail(std::string what) {
  error_ = std::move(what);
  fields_.clear();
  return false;
}

void Reader::endField() { bounds_.push_back(record_.size()); }

// A state machine over the bytes of one record. Plain runs of field characters are
// copied at once; the special bytes (comma, quote, CR, LF) are looked at one by one.
bool Reader::next() {
  if (failed()) return false;
  if (!started_) {
    started_ = true;
    // The first three bytes, however the input hands them over, for the byte-order mark.
    while (end_ < 3 && !atEnd_) {
      const long n = input_.read(buffer_.get() + end_, block_ - end_);
      if (n < 0) return fail("the file could not be read (" + input_.error() + ")");
      if (n == 0) atEnd_ = true;
      end_ += static_cast<size_t>(n > 0 ? n : 0);
    }
    if (end_ >= 3 && std::memcmp(buffer_.get(), "\xEF\xBB\xBF", 3) == 0) pos_ = 3;
  }
  for (;;) {
    record_.clear();
    bounds_.clear();
    row_ = nextRow_;
    bool quoted = false;      // inside a quoted field
    bool afterQuote = false;  // a quote was just seen inside a quoted field
    bool anything = false;    // the record has a character or a comma
    bool fieldStart = true;
    crBefore_ = false;
    for (;;) {
      if (pos_ == end_ && !fill()) {
        if (failed()) return false;
        // The end of the input ends the record, unless a quote is still open.
        if (quoted && !afterQuote)
          return fail("row " + std::to_string(row_) + ", column " +
                      std::to_string(bounds_.size() + 1) +
                      ": a quoted field is not closed before the end of the file");
        if (!anything) {
          fields_.clear();
          return false;
        }
        endField();
        break;
      }
      const char* data = buffer_.get();
      if (quoted && !afterQuote) {
        // Inside quotes everything up to the next quote is the field's.
        const void* q = std::memchr(data + pos_, '"', end_ - pos_);
        const size_t stop =
            q ? static_cast<size_t>(static_cast<const char*>(q) - data) : end_;
        // Line ends inside the field count as rows (CR LF as one).
        for (size_t i = pos_; i < stop; ++i) {
          if (data[i] == '\n') {
            if (!crBefore_) ++nextRow_;
          } else if (data[i] == '\r') {
            ++nextRow_;
          }
          crBefore_ = data[i] == '\r';
        }
        record_.append(data + pos_, stop - pos_);
        pos_ = stop;
        if (q) {
          ++pos_;
          afterQuote = true;
          crBefore_ = false;
        }
        if (record_.size() > kMaxRecordBytes) break;
        continue;
      }
      const char c = data[pos_];
      if (afterQuote) {
        afterQuote = false;
        if (c == '"') {  // a doubled quote stands for one
          record_ += '"';
          ++pos_;
          continue;
        }
        quoted = false;  // the field's closing quote
        if (c != ',' && c != '\r' && c != '\n')
          return fail("row " + std::to_string(row_) + ", column " +
                      std::to_string(bounds_.size() + 1) +
                      ": a quote inside a quoted field must be doubled");
      }
      if (c == ',') {
        ++pos_;
        anything = true;
        endField();
        fieldStart = true;
        if (bounds_.size() >= kMaxFields)
          return fail("row " + std::to_string(row_) + " has more than " +
                      std::to_string(kMaxFields) + " columns");
        continue;
      }
      if (c == '\r' || c == '\n') {
        ++pos_;
        ++nextRow_;
        if (c == '\r') {
          if (pos_ == end_) fill();
          if (pos_ < end_ && buffer_[pos_] == '\n') ++pos_;
        }
        if (!anything) {
          row_ = nextRow_;  // an empty line: no record
          continue;
        }
        endField();
        break;
      }
      if (c == '"' && fieldStart) {
        ++pos_;
        quoted = true;
        anything = true;
        fieldStart = false;
        continue;
      }
      // A run of plain characters (a quote inside an unquoted field is one of them).
      size_t stop = pos_ + 1;
      while (stop < end_ && !kSpecial.special[static_cast<unsigned char>(data[stop])])
        ++stop;
      record_.append(data + pos_, stop - pos_);
      pos_ = stop;
      anything = true;
      fieldStart = false;
      if (record_.size() > kMaxRecordBytes) break;
    }
    if (record_.size() > kMaxRecordBytes)
      return fail("row " + std::to_string(row_) + " is longer than " +
                  std::to_string(kMaxRecordBytes) + " bytes");
    fields_.clear();
    size_t from = 0;
    for (size_t to : bounds_) {
      fields_.emplace_back(record_.data() + from, to - from);
      from = to;
    }
    return true;
  }
}

// ---------------------------------------------------------------------------------------
// Writing
// ---------------------------------------------------------------------------------------

void appendField(std::string& out, std::string_view field) {
  // A byte-order mark at the start of a file's first field would be taken for the
  // file's own.
  const bool quote = field.find_first_of(",\"\r\n") != std::string_view::npos ||
                     (!field.empty() && (field.front() == ' ' || field.back() == ' ')) ||
                     field.substr(0, 3) == "\xEF\xBB\xBF";
  if (!quote) {
    out += field;
    return;
  }
  out += '"';
  for (char c : field) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

void appendRecord(std::string& out, const std::vector<std::string>& fields) {
  // A lone empty field in quotes: a line with nothing on it would be no record.
  if (fields.size() == 1 && fields[0].empty()) {
    out += "\"\"\r\n";
    return;
  }
  for (size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) out += ',';
    appendField(out, fields[i]);
  }
  out += "\r\n";
}

}  // namespace csv
