// The panels' number rule fed arbitrary text: it must agree with a plain reading of the
// rule (blanks, an optional sign, an optional '$' for hexadecimal, one or more digits of
// that base and nothing after; the value within 32 signed bits), and give 0 when the
// text does not parse.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "screen/screen.h"

namespace {

int digitOf(char c, int base) {
  if (c >= '0' && c <= '9') return c - '0';
  if (base == 16 && c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (base == 16 && c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool reference(std::string_view t, long& value) {
  value = 0;
  size_t i = 0;
  while (i < t.size() && t[i] == ' ') ++i;
  bool negative = false;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) negative = t[i++] == '-';
  int base = 10;
  if (i < t.size() && t[i] == '$') {
    base = 16;
    ++i;
  }
  std::string_view digits = t.substr(i);
  if (digits.empty()) return false;
  for (char c : digits)
    if (digitOf(c, base) < 0) return false;
  while (digits.size() > 1 && digits.front() == '0') digits.remove_prefix(1);
  if (digits.size() > (base == 10 ? 10u : 8u)) return false;  // past 32 bits for sure
  int64_t magnitude = 0;
  for (char c : digits) magnitude = magnitude * base + digitOf(c, base);
  const int64_t result = negative ? -magnitude : magnitude;
  if (result > INT32_MAX || result < INT32_MIN) return false;
  value = static_cast<long>(result);
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  long value = -1, expected = -1;
  const bool parsed = screen::parseNumber(text, value);
  if (parsed != reference(text, expected) || value != expected) std::abort();
  if (!parsed && value != 0) std::abort();
  return 0;
}
