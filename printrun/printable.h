// The printable-byte rule of the print stream, in its two forms: the table that gives
// what each code prints as, and the check, eight bytes at a time, of whether a line has
// any code that does not print as itself. The print run uses both (the check to pass a
// line on untouched, the table to build the ones that are not); the tests hold them to
// each other.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#include "base/assert.h"

namespace printrun::detail {

// Codes below 32 and above 175 print as blanks: the printer gets no control codes and
// no graphics characters it may not have.
struct PrintableTable {
  std::array<char, 256> map{};
  constexpr PrintableTable() {
    for (int c = 0; c < 256; ++c)
      map[static_cast<size_t>(c)] = (c < 32 || c > 175) ? ' ' : static_cast<char>(c);
  }
};
inline constexpr PrintableTable printable;

// Whether a code below 32 or above 175 is among the first length characters of a
// 40-character line. Per byte, without carries: the low seven bits y of a byte plus
// 50h reach 80h when y >= 30h, plus 60h when y >= 20h; a byte above 175 has its high
// bit and y >= 30h, one below 32 neither. The bytes of the last word past length are
// not looked at (the little-endian word holds them at its top).
// Pre: the line has its whole last word (the 40 characters are 5 words).
static_assert(std::endian::native == std::endian::little);
inline bool hasUnprintable(const uint8_t* chars, int length) {
  GLIMMER_ASSERT(length >= 0 && length <= 40);
  constexpr uint64_t kEveryByte = 0x0101010101010101ULL;
  constexpr uint64_t kHighBits = 0x80 * kEveryByte;
  uint64_t found = 0;
  for (int i = 0; i < length; i += 8) {
    uint64_t x;
    std::memcpy(&x, chars + i, sizeof x);
    const uint64_t y = x & ~kHighBits;
    const int keep = length - i;
    const uint64_t mask = keep >= 8 ? ~0ULL : (1ULL << (8 * keep)) - 1;
    found |= (((y + 0x50 * kEveryByte) & x) | (~(y + 0x60 * kEveryByte) & ~x)) & mask;
  }
  return (found & kHighBits) != 0;
}

}  // namespace printrun::detail
