// Text between UTF-8 (the files of other programs) and code page 437 (the labels):
// the code page's own characters both ways, and for a character it lacks, a close form
// made of characters it has.
#include <utf8proc.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>

#include "console/console.h"
#include "csv/csv.h"

namespace csv {

namespace {

// Latin Extended-A (U+0100-U+017F), none of which the code page has: each letter
// without its accent, two letters for a ligature.
// clang-format off
constexpr const char* kLatinExtendedA[128] = {
    "A",  "a",  "A", "a", "A", "a", "C", "c", "C", "c", "C", "c", "C",  "c",  "D", "d",  // 0100
    "D",  "d",  "E", "e", "E", "e", "E", "e", "E", "e", "E", "e", "G",  "g",  "G", "g",  // 0110
    "G",  "g",  "G", "g", "H", "h", "H", "h", "I", "i", "I", "i", "I",  "i",  "I", "i",  // 0120
    "I",  "i",  "IJ", "ij", "J", "j", "K", "k", "k", "L", "l", "L", "l", "L",  "l",  "L",  // 0130
    "l",  "L",  "l", "N", "n", "N", "n", "N", "n", "'n", "N", "n", "O", "o",  "O", "o",  // 0140
    "O",  "o",  "OE", "oe", "R", "r", "R", "r", "R", "r", "S", "s", "S", "s", "S", "s",  // 0150
    "S",  "s",  "T", "t", "T", "t", "T", "t", "U", "u", "U", "u", "U",  "u",  "U", "u",  // 0160
    "U",  "u",  "U", "u", "W", "w", "Y", "y", "Y", "Z", "z", "Z", "z",  "Z",  "z", "s",  // 0170
};
// clang-format on

struct CloseForm {
  char32_t codePoint;
  const char* form;  // characters of the code page; empty: the character is left out
};

// Characters outside Latin Extended-A that the code page lacks, by code point.
// clang-format off
constexpr CloseForm kCloseForms[] = {
    {0x00A4, "*"},   {0x00A6, "|"},   {0x00A8, "\""},  {0x00A9, "(C)"}, {0x00AD, ""},
    {0x00AE, "(R)"}, {0x00AF, "-"},   {0x00B3, "3"},   {0x00B4, "'"},   {0x00B8, ","},
    {0x00B9, "1"},   {0x00BE, "3/4"}, {0x00C0, "A"},   {0x00C1, "A"},   {0x00C2, "A"},
    {0x00C3, "A"},   {0x00C8, "E"},   {0x00CA, "E"},   {0x00CB, "E"},   {0x00CC, "I"},
    {0x00CD, "I"},   {0x00CE, "I"},   {0x00CF, "I"},   {0x00D0, "D"},   {0x00D2, "O"},
    {0x00D3, "O"},   {0x00D4, "O"},   {0x00D5, "O"},   {0x00D7, "x"},   {0x00D8, "O"},
    {0x00D9, "U"},   {0x00DA, "U"},   {0x00DB, "U"},   {0x00DD, "Y"},   {0x00DE, "Th"},
    {0x00E3, "a"},   {0x00F0, "d"},   {0x00F5, "o"},   {0x00F8, "o"},   {0x00FD, "y"},
    {0x00FE, "th"},  {0x0218, "S"},   {0x0219, "s"},   {0x021A, "T"},   {0x021B, "t"},
    {0x02BC, "'"},   {0x02C6, "^"},   {0x02DC, "~"},
    {0x03B2, "\xE1"}, {0x03BC, "\xE6"},  // Greek beta and mu: the code page's ß and µ
    {0x2002, " "},   {0x2003, " "},
    {0x2004, " "},   {0x2005, " "},   {0x2006, " "},   {0x2007, " "},   {0x2008, " "},
    {0x2009, " "},   {0x200A, " "},   {0x200B, ""},    {0x200C, ""},    {0x200D, ""},
    {0x2010, "-"},   {0x2011, "-"},   {0x2012, "-"},   {0x2013, "-"},   {0x2014, "-"},
    {0x2015, "-"},   {0x2018, "'"},   {0x2019, "'"},   {0x201A, ","},   {0x201B, "'"},
    {0x201C, "\""},  {0x201D, "\""},  {0x201E, "\""},  {0x201F, "\""},  {0x2026, "..."},
    {0x202F, " "},   {0x2032, "'"},   {0x2033, "\""},  {0x2039, "<"},   {0x203A, ">"},
    {0x2044, "/"},   {0x205F, " "},   {0x2060, ""},    {0x20AC, "EUR"}, {0x2122, "TM"},
    {0x2212, "-"},   {0x3000, " "},   {0xFEFF, ""},
};
// clang-format on

static_assert(std::is_sorted(std::begin(kCloseForms), std::end(kCloseForms),
                             [](const CloseForm& a, const CloseForm& b) {
                               return a.codePoint < b.codePoint;
                             }),
              "close forms are looked up by halving");

// The close form of a character the code page lacks; nullptr when there is none.
const char* closeForm(char32_t cp) {
  if (cp >= 0x0100 && cp <= 0x017F) return kLatinExtendedA[cp - 0x0100];
  // Combining accents (text written as a letter and its accent) are left out.
  if (cp >= 0x0300 && cp <= 0x036F) return "";
  const auto* end = std::end(kCloseForms);
  const auto* at =
      std::lower_bound(std::begin(kCloseForms), end, cp,
                       [](const CloseForm& f, char32_t c) { return f.codePoint < c; });
  return at != end && at->codePoint == cp ? at->form : nullptr;
}

std::string utf8Of(char32_t cp);

// Whether composing the text (NFC) may change it at this character, which the code page
// lacks: a combining mark (it may join the letter before it), a character that has a
// canonical decomposition or is excluded from composition (U+212B Å, U+2126 Ω), or a
// Hangul jamo.
bool mayCompose(char32_t cp) {
  const utf8proc_property_t* p = utf8proc_get_property(static_cast<utf8proc_int32_t>(cp));
  return p->combining_class != 0 || p->comp_exclusion ||
         (p->decomp_type == 0 && p->decomp_seqindex != UINT16_MAX) ||
         (cp >= 0x1100 && cp <= 0x11FF) || (cp >= 0xA960 && cp <= 0xA97F) ||
         (cp >= 0xD7B0 && cp <= 0xD7FF);
}

// The text through utf8proc with the options; false when it is not UTF-8.
bool mapped(std::string_view utf8, utf8proc_option_t options, std::string& out) {
  utf8proc_uint8_t* result = nullptr;
  const utf8proc_ssize_t n =
      utf8proc_map(reinterpret_cast<const utf8proc_uint8_t*>(utf8.data()),
                   static_cast<utf8proc_ssize_t>(utf8.size()), &result, options);
  if (n >= 0) out.assign(reinterpret_cast<const char*>(result), static_cast<size_t>(n));
  std::free(result);
  return n >= 0;
}

// Appends the characters of a text each as its byte or its close form; false (out as
// it was) when one has neither.
bool appendDirect(std::string_view utf8, std::string& out) {
  const size_t before = out.size();
  size_t i = 0;
  while (i < utf8.size()) {
    char32_t cp = 0;
    const char* form = nullptr;
    if (!con::nextCodePoint(utf8, i, cp) || cp < 0x20 || cp == 0x7F) {
      out.resize(before);
      return false;
    }
    const int byte = con::unicodeToCp437(cp);
    if (byte >= 0) {
      out += static_cast<char>(byte);
    } else if ((form = closeForm(cp)) != nullptr) {
      out += form;
    } else {
      out.resize(before);
      return false;
    }
  }
  return true;
}

// A character the code page and the close forms lack: its compatibility form (NFKC:
// ﬁ is fi, ① is 1) without the marks the code page cannot show (ẽ is e, ά is α). Once
// the text is composed, no character's compatibility form holds a marked letter the
// code page has, so the marks cost nothing it could show. False when the form is not
// made of characters the code page has.
bool appendCompatible(char32_t cp, std::string& out) {
  const std::string one = utf8Of(cp);
  std::string form;
  const auto options = static_cast<utf8proc_option_t>(
      UTF8PROC_STABLE | UTF8PROC_COMPOSE | UTF8PROC_COMPAT | UTF8PROC_STRIPMARK);
  return mapped(one, options, form) && form != one && appendDirect(form, out);
}

std::string utf8Of(char32_t cp) {
  std::string s;
  if (cp < 0x80) {
    s += static_cast<char>(cp);
  } else if (cp < 0x800) {
    s += static_cast<char>(0xC0 | (cp >> 6));
    s += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    s += static_cast<char>(0xE0 | (cp >> 12));
    s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    s += static_cast<char>(0xF0 | (cp >> 18));
    s += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (cp & 0x3F));
  }
  return s;
}

// The code page's own bytes as UTF-8, made once.
struct GlyphTable {
  std::string utf8[256];
  GlyphTable() {
    for (int b = 0; b < 256; ++b) utf8[b] = con::cp437ToUtf8(static_cast<uint8_t>(b));
  }
};

}  // namespace

std::string TextProblem::describe() const {
  char code[16];
  std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(codePoint));
  switch (kind) {
    case Malformed:
      return "is not UTF-8 text (--encoding names the file's character set, such as "
             "--encoding cp1252)";
    case NotInCodePage:
      return "holds " + utf8Of(codePoint) + " (" + code +
             "), which code page 437 has no form of";
    case LineBreak:
      return "holds a line break";
    case Control:
      return std::string("holds the control code ") + code;
    case None:
      break;
  }
  return {};
}

namespace {

bool convert(std::string_view utf8, std::string& out, TextProblem& problem,
             bool composed) {
  const size_t start = out.size();
  size_t i = 0;
  while (i < utf8.size()) {
    // Plain ASCII goes across as it is, eight bytes at a time where it can: a byte
    // from 20h to 7Eh has its high bit clear, and adding 60h or 01h to its low seven
    // bits sets it (no carry crosses a byte).
    size_t plain = i;
    while (plain + 8 <= utf8.size()) {
      uint64_t x;
      std::memcpy(&x, utf8.data() + plain, 8);
      constexpr uint64_t kEvery = 0x0101010101010101ULL, kHigh = 0x80 * kEvery;
      const uint64_t y = x & ~kHigh;
      if (((x | ~(y + 0x60 * kEvery) | (y + 0x01 * kEvery)) & kHigh) != 0) break;
      plain += 8;
    }
    while (plain < utf8.size()) {
      const auto c = static_cast<unsigned char>(utf8[plain]);
      if (c < 0x20 || c >= 0x7F) break;
      ++plain;
    }
    out.append(utf8.data() + i, plain - i);
    i = plain;
    if (i == utf8.size()) break;
    char32_t cp = 0;
    if (!con::nextCodePoint(utf8, i, cp)) {
      problem = {TextProblem::Malformed, 0};
      return false;
    }
    if (cp == '\t') {
      out += ' ';
      continue;
    }
    if (cp == '\r' || cp == '\n' || cp == 0x2028 || cp == 0x2029 || cp == 0x85) {
      problem = {TextProblem::LineBreak, cp};
      return false;
    }
    if (cp < 0x20 || cp == 0x7F || (cp >= 0x80 && cp < 0xA0)) {
      problem = {TextProblem::Control, cp};
      return false;
    }
    const int byte = con::unicodeToCp437(cp);
    if (byte >= 0) {
      out += static_cast<char>(byte);
      continue;
    }
    // The text is composed afresh from the start where composing may change it here
    // (an accent joins the letter already written), and before a character is refused
    // (an accent after it may join it). Text that is not UTF-8 is not composed: its
    // bytes are reported where they stand.
    const auto recompose = [&](bool& result) {
      std::string nfc;
      const auto options =
          static_cast<utf8proc_option_t>(UTF8PROC_STABLE | UTF8PROC_COMPOSE);
      composed = true;
      if (!mapped(utf8, options, nfc) || nfc == utf8) return false;
      out.resize(start);
      result = convert(nfc, out, problem, true);
      return true;
    };
    bool result = false;
    if (!composed && mayCompose(cp) && recompose(result)) return result;
    if (const char* form = closeForm(cp); form != nullptr) {
      out += form;
      continue;
    }
    if (appendCompatible(cp, out)) continue;
    if (!composed && recompose(result)) return result;
    problem = {TextProblem::NotInCodePage, cp};
    return false;
  }
  return true;
}

}  // namespace

bool toCodePage(std::string_view utf8, std::string& out, TextProblem& problem) {
  return convert(utf8, out, problem, false);
}

std::string shown(std::string_view text) {
  std::string out;
  size_t i = 0;
  while (i < text.size()) {
    const size_t from = i;
    char32_t cp = 0;
    const bool ok = con::nextCodePoint(text, i, cp);
    char code[8];
    if (!ok || cp < 0x20 || cp == 0x7F) {
      for (size_t b = from; b < i; ++b) {
        std::snprintf(code, sizeof code, "\\x%02X", static_cast<unsigned char>(text[b]));
        out += code;
      }
    } else if (cp >= 0x80 && cp < 0xA0) {
      std::snprintf(code, sizeof code, "\\u%04X", static_cast<unsigned>(cp));
      out += code;
    } else {
      out.append(text.substr(from, i - from));
    }
  }
  return out;
}

std::string toUtf8(std::string_view cp437) {
  static const GlyphTable glyphs;
  std::string out;
  out.reserve(cp437.size());
  for (char c : cp437) {
    const auto b = static_cast<unsigned char>(c);
    if (b >= 0x20 && b < 0x7F) {
      out += c;
    } else {
      out += glyphs.utf8[b];
    }
  }
  return out;
}

}  // namespace csv
