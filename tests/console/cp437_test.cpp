// Code page 437: every byte has one glyph, and typed Unicode maps back.
#include <gtest/gtest.h>

#include <set>

#include "console/console.h"

namespace {

TEST(Cp437Test, EveryByteMapsToOnePrintableGlyph) {
  std::set<char32_t> seen;
  for (int b = 0; b < 256; ++b) {
    char32_t cp = con::cp437ToUnicode(static_cast<uint8_t>(b));
    EXPECT_GE(cp, 0x20u) << "byte " << b << " would reach the terminal as a control";
    EXPECT_FALSE(cp >= 0x7F && cp < 0xA0) << "byte " << b;
    if (b != 0) {
      EXPECT_TRUE(seen.insert(cp).second) << "byte " << b << " shares a glyph";
    }
  }
}

TEST(Cp437Test, GlyphsMapBackToTheirBytes) {
  for (int b = 1; b < 256; ++b) {
    char32_t cp = con::cp437ToUnicode(static_cast<uint8_t>(b));
    EXPECT_EQ(con::unicodeToCp437(cp), b) << "byte " << b;
  }
  EXPECT_EQ(con::unicodeToCp437(U'€'), -1);
  // Look-alikes of the code page's letters are other characters.
  for (char32_t lookAlike : {U'\u03B2', U'\u03BC', U'\u2126', U'\u2205', U'\u2208'})
    EXPECT_EQ(con::unicodeToCp437(lookAlike), -1) << static_cast<uint32_t>(lookAlike);
}

TEST(Cp437Test, KnownGlyphsAndTypedLetters) {
  struct Case {
    uint8_t byte;
    const char* utf8;
  };
  const Case cases[] = {{0x01, "☺"}, {0x7F, "⌂"}, {0x82, "é"},     {0xA4, "ñ"},
                        {0x81, "ü"}, {0x80, "Ç"}, {0xAB, "½"},     {0xB0, "░"},
                        {0xCD, "═"}, {0xD5, "╒"}, {0xB3, "│"},     {0x11, "◄"},
                        {0xD9, "┘"}, {0xF9, "∙"}, {0xFF, "\u00A0"}};
  for (const Case& c : cases) {
    EXPECT_EQ(con::cp437ToUtf8(c.byte), c.utf8);
    EXPECT_EQ(con::utf8ToCp437(c.utf8), std::string(1, static_cast<char>(c.byte)));
  }
  EXPECT_EQ(con::utf8ToCp437("Señor Müller"), "Se\xA4or M\x81ller");
  EXPECT_EQ(con::utf8ToCp437("a€b"), "a?b");
  EXPECT_EQ(con::utf8ToCp437("\xC3"), "?");  // a cut sequence
}

}  // namespace
