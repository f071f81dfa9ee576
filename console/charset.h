// The terminal's character set: what is sent for each code page 437 glyph, and which
// glyph a byte typed in that set stands for.
//
// The set is the one of the user's locale (nl_langinfo(CODESET) of LC_CTYPE as the
// environment sets it; the program's own locale is left alone). In UTF-8 every glyph
// goes out as its Unicode character. In any other set a glyph goes out as that set's
// character when it has one (iconv), a box or shading glyph through the terminal's
// line-drawing set, and anything else as an ASCII look-alike. Only single-byte sets are
// used for text; in a multi-byte one (EUC, GB18030, Big5) only ASCII is.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "console/termcaps.h"

namespace con {

// The codeset name of the environment's locale ("UTF-8", "ANSI_X3.4-1968",
// "ISO-8859-1"); "ANSI_X3.4-1968" when the environment names no locale we have.
std::string localeCodeset();
bool isUtf8Codeset(std::string_view codeset);

// NOLINTNEXTLINE(bugprone-reserved-identifier): clang's own __i0, in the implicit copy
struct GlyphTable {
  std::string text[256];        // what is sent for each byte (never a control byte)
  bool lineDrawing[256] = {};   // sent while the line-drawing set is switched on
  bool anyLineDrawing = false;  // some glyph is
};

// UTF-8 when codeset is empty or a UTF-8 name.
GlyphTable makeGlyphTable(std::string_view codeset, const TerminalCaps& caps);

// What a byte 80h-FFh typed in a single-byte set stands for, where it is not part of a
// UTF-8 character (which it is in every set: see the key decoder).
struct InputCharset {
  bool utf8 = true;                  // the set is UTF-8 (the rest is unused)
  std::array<uint8_t, 128> glyph{};  // the code page 437 byte of 80h + i; 0 for none
  bool eightBitAlt = false;          // a byte with no glyph is Alt and its low seven bits
};
// eightBitAlt: the terminal sends Alt by setting the eighth bit (8-bit meta), which only
// a single-byte set can tell from a character; off, such a byte is nothing.
InputCharset makeInputCharset(std::string_view codeset, bool eightBitAlt = false);

// The VT100 line-drawing key for a box, shading or other glyph the set has ('q' for
// both horizontal lines), or 0.
char lineDrawingKey(uint8_t cp437);
// A plain ASCII character that looks like the glyph ('e' for é, '+' for a corner).
char asciiLookAlike(uint8_t cp437);

}  // namespace con
