// Files in another character set than UTF-8, brought into UTF-8 through iconv as they
// are read, so that the reader of records only ever sees UTF-8.
#include <cassert>
#include <cerrno>
#include <cstring>
#include <string>

#include "csv/reading.h"

namespace csv {

namespace detail {

namespace {

// NOLINTNEXTLINE(performance-no-int-to-ptr): (iconv_t)-1 is how iconv_open fails
const iconv_t kNoConversion = reinterpret_cast<iconv_t>(-1);

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

bool isUtf8Name(std::string_view name) {
  std::string n;
  for (char c : name) n += lower(c);
  return n == "utf-8" || n == "utf8";
}

std::unique_ptr<DecodingInput> DecodingInput::open(Input& raw,
                                                   const std::string& encoding,
                                                   std::string_view prefix,
                                                   std::string& error) {
  const iconv_t cd = iconv_open("UTF-8", encoding.c_str());
  if (cd == kNoConversion) {
    error = "\"" + encoding +
            "\" is not a character set this system knows (iconv -l lists them)";
    return nullptr;
  }
  return std::unique_ptr<DecodingInput>(new DecodingInput(raw, cd, encoding, prefix));
}

DecodingInput::DecodingInput(Input& raw, iconv_t cd, std::string encoding,
                             std::string_view prefix)
    : raw_(raw), cd_(cd), encoding_(std::move(encoding)), raw_bytes_(prefix) {}

DecodingInput::~DecodingInput() { iconv_close(cd_); }

bool DecodingInput::readRaw() {
  // The bytes of a character cut at the end of the last block stay, and the next
  // block goes after them.
  raw_bytes_.erase(0, rawPos_);
  rawPos_ = 0;
  const size_t kept = raw_bytes_.size();
  raw_bytes_.resize(kept + kRawBlock);
  const long n = raw_.read(raw_bytes_.data() + kept, kRawBlock);
  raw_bytes_.resize(kept + static_cast<size_t>(n > 0 ? n : 0));
  if (n < 0) failed_ = true;
  if (n <= 0) rawEnd_ = true;
  return n > 0;
}

long DecodingInput::read(char* buffer, size_t count) {
  // The caller leaves room for the longest character, so that every call can hand
  // over something.
  assert(count >= 16);
  if (invalid_ || failed_) return -1;
  char* out = buffer;
  size_t room = count;
  for (;;) {
    if (rawPos_ < raw_bytes_.size()) {
      char* in = raw_bytes_.data() + rawPos_;
      size_t left = raw_bytes_.size() - rawPos_;
      const size_t done = iconv(cd_, &in, &left, &out, &room);
      const int why = errno;
      rawPos_ = raw_bytes_.size() - left;
      if (done == static_cast<size_t>(-1) && why == E2BIG) break;  // out is full
      if (done == static_cast<size_t>(-1) && why == EILSEQ) {
        invalid_ = true;
        break;
      }
      // Else all converted, or (EINVAL) a character cut at the end of the bytes read.
    }
    if (room < count) break;  // something to hand over
    if (!rawEnd_) {
      readRaw();
      if (failed_) break;
      continue;
    }
    // The end of the input: a character left unfinished is not valid, and a set with
    // a state of its own writes out what it holds.
    if (rawPos_ < raw_bytes_.size()) {
      invalid_ = true;
      break;
    }
    if (!flushed_) {
      flushed_ = true;
      iconv(cd_, nullptr, nullptr, &out, &room);
    }
    break;
  }
  const size_t produced = count - room;
  if (produced > 0) return static_cast<long>(produced);
  return invalid_ || failed_ ? -1 : 0;
}

bool toUtf8From(std::string_view bytes, const std::string& encoding, std::string& out,
                std::string& error) {
  const iconv_t cd = iconv_open("UTF-8", encoding.c_str());
  if (cd == kNoConversion) {
    error = "CHARSET=" + shown(encoding) + " is not a character set this system knows";
    return false;
  }
  out.clear();
  std::string input(bytes);
  char* in = input.data();
  size_t left = input.size();
  char chunk[4096];
  bool ok = true;
  for (;;) {
    char* to = chunk;
    size_t room = sizeof chunk;
    const size_t done = iconv(cd, &in, &left, &to, &room);
    const int why = errno;
    out.append(chunk, static_cast<size_t>(to - chunk));
    if (done != static_cast<size_t>(-1)) break;
    if (why != E2BIG) {
      ok = false;
      break;
    }
  }
  char* to = chunk;
  size_t room = sizeof chunk;
  if (ok) iconv(cd, nullptr, nullptr, &to, &room);
  out.append(chunk, static_cast<size_t>(to - chunk));
  iconv_close(cd);
  if (!ok) error = "the value is not valid " + shown(encoding) + " text";
  return ok;
}

}  // namespace detail

bool encodingKnown(const std::string& name) {
  if (detail::isUtf8Name(name)) return true;
  const iconv_t cd = iconv_open("UTF-8", name.c_str());
  if (cd == detail::kNoConversion) return false;
  iconv_close(cd);
  return true;
}

}  // namespace csv
