#include "console/charset.h"

#include <iconv.h>
#include <langinfo.h>
#include <locale.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "console/console.h"

namespace con {

namespace {

constexpr const char* kAscii = "ANSI_X3.4-1968";

// ASCII look-alikes of the glyphs, 32 bytes to a string.
constexpr char kLookAlike[8][33] = {
    " oo*****#o#mfdd*><|!PS-|^v><L-^v",  // 00-1F
    "",
    "",
    "",                                  // 20-7F are themselves
    "CueaaaaceeeiiiAAEaAooouuyOUcLYPf",  // 80-9F
    "aiounNao?--//!<>###|++++++|+++++",  // A0-BF
    "++++-++++++++=+++++++++++++#####",  // C0-DF
    "aBGpSsutFOOd8fen=+><()/~o..vn2# ",  // E0-FF
};

bool isUtf8Name(std::string_view name) {
  std::string lower;
  for (char c : name) lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  return lower.find("utf-8") != std::string::npos ||
         lower.find("utf8") != std::string::npos;
}

// A byte a terminal may take as a control: C0, DEL and, in 8-bit sets, C1.
bool isControlByte(unsigned char c) {
  return c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0);
}

struct Converter {
  iconv_t cd;
  Converter(const char* to, const char* from) : cd(iconv_open(to, from)) {}
  ~Converter() {
    if (ok()) iconv_close(cd);
  }
  // NOLINTNEXTLINE(performance-no-int-to-ptr): (iconv_t)-1 is how iconv_open fails
  bool ok() const { return cd != reinterpret_cast<iconv_t>(-1); }
  // Converts `in` whole; false (and nothing in out) when any part does not convert.
  // errno is left as iconv set it.
  bool run(const std::string& in, std::string& out) {
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char buffer[16];
    char* source = const_cast<char*>(in.data());
    size_t left = in.size();
    char* target = buffer;
    size_t room = sizeof buffer;
    if (iconv(cd, &source, &left, &target, &room) == static_cast<size_t>(-1))
      return false;
    if (iconv(cd, nullptr, nullptr, &target, &room) == static_cast<size_t>(-1))
      return false;
    out.assign(buffer, static_cast<size_t>(target - buffer));
    return true;
  }
};

std::string utf32le(char32_t cp) {
  std::string s(4, '\0');
  for (std::size_t i = 0; i < 4; ++i) s[i] = static_cast<char>((cp >> (8 * i)) & 0xFF);
  return s;
}

}  // namespace

std::string localeCodeset() {
  locale_t locale = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr));
  if (locale == static_cast<locale_t>(nullptr)) {
    // The environment names a locale this machine lacks. A UTF-8 name still says what
    // the terminal speaks, which is all that matters here.
    for (const char* var : {"LC_ALL", "LC_CTYPE", "LANG"}) {
      const char* value = std::getenv(var);
      if (value != nullptr && *value != '\0') return isUtf8Name(value) ? "UTF-8" : kAscii;
    }
    return kAscii;
  }
  std::string codeset = nl_langinfo_l(CODESET, locale);
  freelocale(locale);
  return codeset.empty() ? kAscii : codeset;
}

bool isUtf8Codeset(std::string_view codeset) {
  return codeset.empty() || isUtf8Name(codeset);
}

char lineDrawingKey(uint8_t b) {
  switch (b) {
    // clang-format off
    case 0xC4: case 0xCD: return 'q';  // horizontal lines
    case 0xB3: case 0xBA: return 'x';  // vertical lines
    case 0xDA: case 0xC9: case 0xD5: case 0xD6: return 'l';  // top left
    case 0xBF: case 0xBB: case 0xB8: case 0xB7: return 'k';  // top right
    case 0xC0: case 0xC8: case 0xD4: case 0xD3: return 'm';  // bottom left
    case 0xD9: case 0xBC: case 0xBE: case 0xBD: return 'j';  // bottom right
    case 0xC3: case 0xCC: case 0xC6: case 0xC7: return 't';  // tee pointing right
    case 0xB4: case 0xB9: case 0xB5: case 0xB6: return 'u';  // tee pointing left
    case 0xC2: case 0xCB: case 0xD1: case 0xD2: return 'w';  // tee pointing down
    case 0xC1: case 0xCA: case 0xCF: case 0xD0: return 'v';  // tee pointing up
    case 0xC5: case 0xCE: case 0xD8: case 0xD7: return 'n';  // crossings
    case 0xB0: case 0xB1: case 0xB2: return 'a';             // shading
    case 0xDB: return '0';                                   // full block
    case 0x04: return '`';                                   // diamond
    case 0xF8: return 'f';                                   // degree
    case 0xF1: return 'g';                                   // plus or minus
    case 0xF3: return 'y';                                   // less or equal
    case 0xF2: return 'z';                                   // greater or equal
    case 0xE3: return '{';                                   // pi
    case 0x9C: return '}';                                   // pound
    case 0xF9: case 0xFA: return '~';                        // centred dots
    case 0x18: return '-';                                   // arrows
    case 0x19: return '.';
    case 0x1A: return '+';
    case 0x1B: return ',';
    default: return 0;
      // clang-format on
  }
}

char asciiLookAlike(uint8_t b) {
  if (b >= 0x20 && b < 0x7F) return static_cast<char>(b);
  if (b == 0x7F) return '^';
  return kLookAlike[b / 32][b % 32];
}

GlyphTable makeGlyphTable(std::string_view codeset, const TerminalCaps& caps) {
  GlyphTable table;
  bool utf8 = isUtf8Codeset(codeset);
  Converter toSet(utf8 ? "UTF-8" : std::string(codeset).c_str(), "UTF-32LE");
  for (int b = 0; b < 256; ++b) {
    uint8_t byte = static_cast<uint8_t>(b);
    std::string& text = table.text[b];
    if (utf8) {
      text = cp437ToUtf8(byte);
      for (char c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
          text = " ";  // no control byte, whatever the table
      continue;
    }
    if (b >= 0x20 && b < 0x7F) {
      text = std::string(1, static_cast<char>(b));
      continue;
    }
    std::string converted;
    if (b != 0 && toSet.ok() && toSet.run(utf32le(cp437ToUnicode(byte)), converted) &&
        converted.size() == 1 &&
        !isControlByte(static_cast<unsigned char>(converted[0]))) {
      text = converted;
      continue;
    }
    char key = lineDrawingKey(byte);
    char shown = key != 0 ? caps.lineDrawingChar(key) : '\0';
    if (shown > 0x20 && shown < 0x7F && !caps.lineDrawingOn.empty()) {
      text = std::string(1, shown);
      table.lineDrawing[b] = true;
      table.anyLineDrawing = true;
      continue;
    }
    text = std::string(1, asciiLookAlike(byte));
  }
  return table;
}

InputCharset makeInputCharset(std::string_view codeset, bool eightBitAlt) {
  InputCharset input;
  if (isUtf8Codeset(codeset)) return input;
  input.utf8 = false;
  Converter fromSet("UTF-32LE", std::string(codeset).c_str());
  if (!fromSet.ok()) {
    input.eightBitAlt = eightBitAlt;  // a set iconv does not know: treat it as ASCII
    return input;
  }
  std::array<uint8_t, 128> glyph{};
  for (std::size_t i = 0; i < glyph.size(); ++i) {
    std::string out;
    errno = 0;
    if (!fromSet.run(std::string(1, static_cast<char>(0x80 + i)), out)) {
      if (errno == EINVAL) return input;  // the start of a longer character: multi-byte
      continue;                           // no character at all
    }
    if (out.size() != 4) continue;
    char32_t cp = 0;
    for (std::size_t k = 0; k < 4; ++k)
      cp |= char32_t{static_cast<unsigned char>(out[k])} << (8 * k);
    int code = unicodeToCp437(cp);
    if (code >= 0x80) glyph[i] = static_cast<uint8_t>(code);
  }
  input.glyph = glyph;
  input.eightBitAlt = eightBitAlt;
  return input;
}

}  // namespace con
