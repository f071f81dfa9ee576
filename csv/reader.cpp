// Records read a block at a time so that memory does not grow with the file: a CSV
// scanned in place (each field a view of the buffer, a quoted one with its doubled
// quotes closed up where it stands), or the cards of a contacts file; and records
// written back with the quoting they need.
#include <algorithm>
#include <cassert>
#include <cstring>
#include <string>

#include "csv/csv.h"
#include "csv/reading.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace csv {

namespace {

// Bytes a scan may read past the end of the buffer's data (never past its memory).
constexpr size_t kSlack = 64;
// The least room a read is given: the longest character converted, and then some.
constexpr size_t kLeastRead = 64;

// The first separator, CR or LF in [p, end), or end: the bytes that end a field that
// is not quoted. Sixteen bytes at a time where the processor can; it may look at (but
// never uses) bytes up to kSlack past end.
const char* fieldEnd(const char* p, const char* end, char separator) {
#if defined(__SSE2__)
  const __m128i sep = _mm_set1_epi8(separator);
  const __m128i cr = _mm_set1_epi8('\r');
  const __m128i lf = _mm_set1_epi8('\n');
  for (; p < end; p += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i hit =
        _mm_or_si128(_mm_cmpeq_epi8(v, sep),
                     _mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, lf)));
    const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(hit));
    if (mask != 0) return std::min(p + __builtin_ctz(mask), end);
  }
  return end;
#else
  while (p < end && *p != separator && *p != '\r' && *p != '\n') ++p;
  return p;
#endif
}

// Bit i set where p[i] is the separator, a quote, CR or LF, for the 64 bytes from p
// (which may reach kSlack past the data).
uint64_t specialBytes(const char* p, char separator) {
#if defined(__SSE2__)
  const __m128i sep = _mm_set1_epi8(separator);
  const __m128i quote = _mm_set1_epi8('"');
  const __m128i cr = _mm_set1_epi8('\r');
  const __m128i lf = _mm_set1_epi8('\n');
  uint64_t bits = 0;
  for (size_t k = 0; k < 4; ++k) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
    const __m128i hit =
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, sep), _mm_cmpeq_epi8(v, quote)),
                     _mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, lf)));
    bits |= static_cast<uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(hit)))
            << (16 * k);
  }
  return bits;
#else
  uint64_t bits = 0;
  for (int i = 0; i < 64; ++i) {
    const char c = p[i];
    if (c == separator || c == '"' || c == '\r' || c == '\n') bits |= uint64_t{1} << i;
  }
  return bits;
#endif
}

// A buffer of capacity bytes and the slack after them. Only the slack is cleared: the
// rest is written by the reads before it is looked at, and memory never touched is
// none the program holds.
std::unique_ptr<char[]> newBuffer(size_t capacity) {
  auto buffer = std::make_unique_for_overwrite<char[]>(capacity + kSlack);
  std::memset(buffer.get() + capacity, 0, kSlack);
  return buffer;
}

// Whether the text starts with BEGIN:VCARD, in any letter case; or (partly) whether
// it is the start of that.
bool startsCard(std::string_view text, bool partly = false) {
  constexpr std::string_view kBegin = "begin:vcard";
  if (text.size() < kBegin.size() && !partly) return false;
  for (size_t i = 0; i < kBegin.size() && i < text.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != kBegin[i]) return false;
  }
  return true;
}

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
// The buffer
// ---------------------------------------------------------------------------------------

Reader::Reader(Input& input, size_t block) : Reader(input, ReadOptions{}, block) {}

Reader::Reader(Input& input, ReadOptions options, size_t block)
    : input_(input),
      options_(std::move(options)),
      source_(&input),
      block_(std::max<size_t>(block, kLeastRead)),
      capacity_(block_),
      buffer_(newBuffer(capacity_)) {
  // A separator the scan could not tell from a quote or a line end.
  assert(options_.delimiter != '"' && options_.delimiter != '\r' &&
         options_.delimiter != '\n');
}

Reader::~Reader() = default;

bool Reader::fail(std::string what) {
  error_ = std::move(what);
  fields_.clear();
  return false;
}

bool Reader::inputFailed() {
  if (decoder_ != nullptr && decoder_->invalid())
    return fail("row " + std::to_string(row_) + " is not valid " + decoder_->encoding() +
                " text (--encoding names the file's character set)");
  return fail("the file could not be read (" + source_->error() + ")");
}

// Keeps the bytes from keep on, moved to the front of the buffer (keep becomes 0), and
// reads more after them. False at the end of the input or on an error.
bool Reader::readMore(size_t& keep) {
  if (atEnd_ || failed()) return false;
  char* b = buffer_.get();
  if (keep > 0) {
    std::memmove(b, b + keep, end_ - keep);
    end_ -= keep;
    pos_ = pos_ > keep ? pos_ - keep : 0;
    keep = 0;
  }
  if (capacity_ - end_ < kLeastRead) {
    // What is kept fills the buffer: a record longer than a block. The callers stop
    // a record at kMaxRecordBytes, so the buffer stays within that and a block.
    const size_t grown = std::min(2 * capacity_, kMaxRecordBytes + 2 * block_);
    assert(grown - end_ >= kLeastRead);
    std::unique_ptr<char[]> bigger = newBuffer(grown);
    std::memcpy(bigger.get(), b, end_);
    buffer_ = std::move(bigger);
    capacity_ = grown;
    b = buffer_.get();
  }
  const long n = source_->read(b + end_, std::min(block_, capacity_ - end_));
  if (n < 0) return inputFailed();
  if (n == 0) {
    atEnd_ = true;
    return false;
  }
  end_ += static_cast<size_t>(n);
  return true;
}

// ---------------------------------------------------------------------------------------
// The start: character set, format, separator
// ---------------------------------------------------------------------------------------

bool Reader::start() {
  started_ = true;
  row_ = nextRow_;
  size_t keep = 0;
  // The first bytes, however the input hands them over, for a byte-order mark.
  while (end_ < 4 && readMore(keep)) {
  }
  if (failed()) return false;
  const auto* raw = reinterpret_cast<const unsigned char*>(buffer_.get());
  std::string encoding = options_.encoding;
  size_t mark = 0;
  if (encoding.empty() && end_ >= 2) {
    if (raw[0] == 0xFF && raw[1] == 0xFE) encoding = "UTF-16LE", mark = 2;
    if (raw[0] == 0xFE && raw[1] == 0xFF) encoding = "UTF-16BE", mark = 2;
  }
  if (!encoding.empty() && !detail::isUtf8Name(encoding)) {
    std::string why;
    decoder_ = detail::DecodingInput::open(
        input_, encoding, std::string_view(buffer_.get() + mark, end_ - mark), why);
    if (decoder_ == nullptr) return fail(why);
    source_ = decoder_.get();
    pos_ = end_ = 0;
    atEnd_ = false;
    while (end_ < 3 && readMore(keep)) {
    }
    if (failed()) return false;
  }
  // UTF-8's mark, as it stood in the file or as UTF-16's came through.
  if (end_ >= 3 && std::memcmp(buffer_.get(), "\xEF\xBB\xBF", 3) == 0) pos_ = 3;

  // A contacts file starts with BEGIN:VCARD, perhaps after blank lines.
  const auto isBlank = [](char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
  };
  size_t blank = 0;
  for (;;) {
    while (pos_ + blank < end_ && isBlank(buffer_[pos_ + blank])) ++blank;
    // Enough is known once the bytes after the blanks are no start of BEGIN:VCARD.
    const std::string_view seen(buffer_.get() + pos_ + blank, end_ - pos_ - blank);
    if (seen.size() >= 11 || !startsCard(seen, true) || blank > kMaxRecordBytes) break;
    size_t from = pos_;
    if (!readMore(from)) break;
    pos_ = from;
  }
  if (failed()) return false;
  if (startsCard(std::string_view(buffer_.get() + pos_ + blank, end_ - pos_ - blank))) {
    contacts_ = std::make_unique<detail::ContactsParser>(decoder_ != nullptr);
    delimiter_ = 0;
    return true;
  }
  if (options_.delimiter != 0) {
    delimiter_ = options_.delimiter;
  } else {
    findDelimiter();
  }
  return !failed();
}

// The separator of comma, semicolon and tab that the header line holds most of outside
// quotes; a comma when it holds none of them; a tie goes to the comma, then the
// semicolon.
void Reader::findDelimiter() {
  size_t from = pos_, i = 0;
  // Lines with nothing on them before the header are passed over.
  for (;;) {
    while (from + i < end_ && (buffer_[from + i] == '\r' || buffer_[from + i] == '\n'))
      ++i;
    if (from + i < end_ || i > kMaxRecordBytes || !readMore(from)) break;
  }
  size_t commas = 0, semicolons = 0, tabs = 0;
  bool quoted = false;
  for (;;) {
    bool ended = false;
    for (; from + i < end_; ++i) {
      const char c = buffer_[from + i];
      if (c == '"') {
        quoted = !quoted;
      } else if (!quoted) {
        if (c == '\n' || c == '\r') {
          ended = true;
          break;
        }
        commas += c == ',';
        semicolons += c == ';';
        tabs += c == '\t';
      }
    }
    if (ended || i > kMaxRecordBytes || !readMore(from)) break;
  }
  pos_ = from;
  delimiter_ = ',';
  if (semicolons > commas) delimiter_ = ';';
  if (tabs > std::max(commas, semicolons)) delimiter_ = '\t';
}

bool Reader::next() {
  recordBytes_ = {};
  if (failed()) return false;
  if (!started_ && !start()) return false;
  return contacts_ != nullptr ? nextContact() : nextCsv();
}

// ---------------------------------------------------------------------------------------
// CSV records
// ---------------------------------------------------------------------------------------

// The common case: a record that lies whole in the buffer and has no doubled quote,
// its separators, quotes and line ends found 64 bytes at a time, each field a view of
// the buffer. False (nothing taken) for any other, which nextCsv reads byte by byte: a
// doubled quote, a quote out of place, a line with nothing on it, a record that runs
// past the bytes read or past the limits.
bool Reader::plainRecord() {
  const char* b = buffer_.get();
  const size_t start = pos_;
  size_t fieldStart = start;
  bool quoted = false;  // inside the quotes of a field that starts at fieldStart
  size_t closed = 0;    // where the closing quote of the last quoted field stood
  fields_.clear();
  const auto giveUp = [this] {
    fields_.clear();
    return false;
  };
  for (size_t base = start; base < end_ && base - start <= kMaxRecordBytes; base += 64) {
    for (uint64_t bits = specialBytes(b + base, delimiter_); bits != 0;
         bits &= bits - 1) {
      const size_t at = base + static_cast<size_t>(__builtin_ctzll(bits));
      if (at >= end_) return giveUp();
      const char c = b[at];
      if (c == '"') {
        if (quoted) {
          // The closing quote, unless it is the first of a doubled one (or the last
          // byte read, when it cannot be told).
          if (at + 1 >= end_ || b[at + 1] == '"') return giveUp();
          quoted = false;
          closed = at;
        } else if (at == fieldStart) {
          quoted = true;
        }  // else a quote inside an unquoted field is a character
        continue;
      }
      if (quoted) continue;  // separators and line ends inside quotes are the field's
      // The field ends here: after its closing quote, only this may stand.
      const bool wasQuoted = b[fieldStart] == '"' && closed > fieldStart;
      if (wasQuoted && closed + 1 != at) return giveUp();
      if (wasQuoted) {
        fields_.emplace_back(b + fieldStart + 1, closed - fieldStart - 1);
      } else {
        fields_.emplace_back(b + fieldStart, at - fieldStart);
      }
      if (c == delimiter_) {
        fieldStart = at + 1;
        if (fields_.size() >= kMaxFields) return giveUp();
        continue;
      }
      if (at == start) return giveUp();  // a line with nothing on it
      size_t next = at + 1;
      if (c == '\r') {
        if (next < end_) {
          if (b[next] == '\n') ++next;
        } else {
          skipLf_ = true;
        }
      }
      pos_ = next;
      nextRow_ = row_ + 1;
      recordBytes_ = std::string_view(b + start, at - start);
      return true;
    }
  }
  return giveUp();
}

// Each field is found in the buffer and handed over as a view of it. Positions are
// kept from the record's first byte (start), so that the record may be moved to the
// front of the buffer when it runs past the bytes read.
bool Reader::failTooLong() {
  return fail("row " + std::to_string(row_) + " is longer than " +
              std::to_string(kMaxRecordBytes) + " bytes");
}

// The LF of a CR LF whose CR ended the last line at the end of the buffer.
bool Reader::skipPendingLf() {
  if (!skipLf_) return true;
  size_t from = pos_;
  if (pos_ < end_ || readMore(from)) {
    pos_ = from;
    if (buffer_[pos_] == '\n') ++pos_;
  }
  if (failed()) return false;
  skipLf_ = false;
  return true;
}

// A quoted field whose opening quote is at `in`: everything up to the next quote is the
// field's; a doubled quote stands for one, and the rest of the field moves up over its
// second half. Its span is added; `in` is left after the closing quote.
bool Reader::quotedField(size_t& start, size_t& in) {
  ++in;
  const size_t begin = in;
  size_t out = in;
  for (;;) {
    if (start + in == end_ && !readMore(start)) {
      if (failed()) return false;
      return fail("row " + std::to_string(row_) + ", column " +
                  std::to_string(spans_.size() + 1) +
                  ": a quoted field is not closed before the end of the file");
    }
    char* q = buffer_.get() + start;
    const void* quote = std::memchr(q + in, '"', end_ - start - in);
    const size_t stop = quote != nullptr
                            ? static_cast<size_t>(static_cast<const char*>(quote) - q)
                            : end_ - start;
    if (out != in) std::memmove(q + out, q + in, stop - in);
    out += stop - in;
    in = stop;
    if (in > kMaxRecordBytes) return failTooLong();
    if (quote == nullptr) continue;
    ++in;
    if (start + in == end_ && !readMore(start)) {
      if (failed()) return false;
      break;  // the closing quote, at the end of the file
    }
    q = buffer_.get() + start;
    if (q[in] != '"') break;  // the closing quote
    q[out++] = '"';
    ++in;
  }
  spans_.push_back({begin, out - begin});
  return true;
}

// A line end at `in`: CR LF, LF or a CR alone (whose LF may come with the next buffer).
void Reader::passLineEnd(size_t start, size_t& in) {
  if (buffer_[start + in] == '\r') {
    ++in;
    if (start + in < end_) {
      if (buffer_[start + in] == '\n') ++in;
    } else {
      skipLf_ = true;
    }
  } else {
    ++in;
  }
}

// Moves `in` to the end of a plain field (a separator, a line end or the end of the
// input), reading more as the field needs.
bool Reader::plainFieldEnd(size_t& start, size_t& in) {
  for (;;) {
    const char* p = buffer_.get() + start;
    in = static_cast<size_t>(fieldEnd(p + in, buffer_.get() + end_, delimiter_) - p);
    if (in > kMaxRecordBytes) return failTooLong();
    if (start + in < end_) return true;
    if (!readMore(start)) return !failed();
  }
}

bool Reader::nextCsv() {
  const char sep = delimiter_;
  const auto tooWide = [this] {
    return fail("row " + std::to_string(row_) + " has more than " +
                std::to_string(kMaxFields) + " columns");
  };
  for (;;) {
    row_ = nextRow_;
    if (!skipPendingLf()) return false;
    spans_.clear();
    if (plainRecord()) return true;
    size_t start = pos_;
    size_t in = 0;          // the next byte to look at
    bool anything = false;  // the line has a character or a separator
    bool blankLine = false;
    for (;;) {  // a field at in
      if (start + in == end_ && !readMore(start)) {
        // The end of the input ends the record.
        if (failed()) return false;
        if (!anything) {
          pos_ = end_;
          fields_.clear();
          return false;
        }
        spans_.push_back({in, 0});
        break;
      }
      const char* b = buffer_.get() + start;
      if (b[in] == '"') {
        // Quoted: everything up to the next quote is the field's; a doubled quote
        // stands for one, and the rest of the field moves up over its second half.
        anything = true;
        if (!quotedField(start, in)) return false;
        if (start + in == end_) break;  // the end of the file
        const char c = buffer_[start + in];
        if (c == sep) {
          ++in;
          if (spans_.size() >= kMaxFields) return tooWide();
          continue;
        }
        if (c != '\r' && c != '\n')
          return fail("row " + std::to_string(row_) + ", column " +
                      std::to_string(spans_.size()) +
                      ": a quote inside a quoted field must be doubled");
      } else {
        // Plain: up to the next separator or line end (a quote is a character here).
        const size_t begin = in;
        if (!plainFieldEnd(start, in)) return false;
        anything = anything || in > begin;
        if (start + in == end_) {  // the end of the file
          if (!anything) {
            pos_ = end_;
            fields_.clear();
            return false;
          }
          spans_.push_back({begin, in - begin});
          break;
        }
        if (buffer_[start + in] == sep) {
          anything = true;
          spans_.push_back({begin, in - begin});
          ++in;
          if (spans_.size() >= kMaxFields) return tooWide();
          continue;
        }
        if (!anything) {
          blankLine = true;
        } else {
          spans_.push_back({begin, in - begin});
        }
      }
      passLineEnd(start, in);
      break;
    }
    pos_ = start + in;
    nextRow_ = row_ + 1;
    if (blankLine) continue;  // a line with nothing on it: no record
    fields_.clear();
    const char* b = buffer_.get() + start;
    for (const auto& [at, length] : spans_) fields_.emplace_back(b + at, length);
    return true;
  }
}

// ---------------------------------------------------------------------------------------
// Contacts files
// ---------------------------------------------------------------------------------------

const std::vector<std::string>& contactColumns() {
  static const std::vector<std::string> columns = {
      "Full Name",   "Given Name",       "Family Name", "Organization", "Title",
      "Street",      "Extended Address", "PO Box",      "Locality",     "Region",
      "Postal Code", "Country",          "Email",       "Phone"};
  return columns;
}

// The next line of the file, without its line end (CR LF or LF); false at the end.
bool Reader::nextLine(std::string_view& line) {
  size_t from = pos_, length = 0;
  for (;;) {
    const void* lf =
        std::memchr(buffer_.get() + from + length, '\n', end_ - from - length);
    if (lf != nullptr) {
      length = static_cast<size_t>(static_cast<const char*>(lf) - (buffer_.get() + from));
      pos_ = from + length + 1;
      break;
    }
    length = end_ - from;
    if (length > kMaxRecordBytes) {
      fail("row " + std::to_string(row_) + ": line " + std::to_string(line_ + 1) +
           " is longer than " + std::to_string(kMaxRecordBytes) + " bytes");
      return false;
    }
    if (!readMore(from)) {
      if (failed() || length == 0) return false;
      pos_ = end_;
      break;
    }
  }
  line = std::string_view(buffer_.get() + from, length);
  // A CR ends a line too (CR LF as one): the rest of it is the next line.
  const size_t cr = line.find('\r');
  if (cr != std::string_view::npos && cr + 1 < line.size()) {
    pos_ = from + cr + 1;
    line = line.substr(0, cr);
  } else if (cr != std::string_view::npos) {
    line.remove_suffix(1);
  }
  return true;
}

bool Reader::nextContact() {
  using Step = detail::ContactsParser::Step;
  if (nextRow_ == 1) {
    // The header, before the first card.
    static const std::vector<std::string_view> header(contactColumns().begin(),
                                                      contactColumns().end());
    row_ = 1;
    nextRow_ = 2;
    fields_ = header;
    return true;
  }
  row_ = nextRow_;
  for (;;) {
    std::string_view line;
    Step step;
    if (nextLine(line)) {
      step = contacts_->addLine(line, ++line_);
    } else {
      if (failed()) return false;
      step = contacts_->finish();
    }
    switch (step) {
      case Step::More:
        continue;
      case Step::Card:
        row_ = nextRow_++;
        fields_ = contacts_->card();
        return true;
      case Step::Failed:
        row_ = nextRow_;
        return fail("row " + std::to_string(row_) + ": " + contacts_->error());
      case Step::End:
        fields_.clear();
        return false;
    }
  }
}

// ---------------------------------------------------------------------------------------
// Hints
// ---------------------------------------------------------------------------------------

std::string headerHint(const std::vector<std::string_view>& header, char delimiter) {
  if (delimiter == 0) return {};
  for (std::string_view name : header) {
    if (name.find('\0') != std::string_view::npos)
      return " (NUL bytes in the header: if the file is UTF-16 without a byte-order "
             "mark, "
             "give --encoding UTF-16LE or UTF-16BE)";
  }
  const auto shownAs = [](char c) {
    return c == '\t' ? std::string("tab") : "'" + std::string(1, c) + "'";
  };
  for (char other : {';', '\t', ','}) {
    if (other == delimiter) continue;
    for (std::string_view name : header) {
      if (name.find(other) == std::string_view::npos) continue;
      return " (the columns were split at " + shownAs(delimiter) + "; --delimiter " +
             (other == '\t' ? "tab" : shownAs(other)) + " splits them at " +
             shownAs(other) + ")";
    }
  }
  return {};
}

// ---------------------------------------------------------------------------------------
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
