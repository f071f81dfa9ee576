// Text between UTF-8 and code page 437: the code page's own characters both ways,
// close forms for the characters it lacks, and the texts that cannot come in.
#include <gtest/gtest.h>

#include <string>

#include "csv/csv.h"

namespace {

std::string toCp437(std::string_view utf8, csv::TextProblem* problem = nullptr) {
  std::string out;
  csv::TextProblem p;
  if (!csv::toCodePage(utf8, out, p)) {
    if (problem != nullptr) *problem = p;
    return "<failed>";
  }
  return out;
}

TEST(CsvTextTest, EveryByteOfTheCodePageComesBackFromItsGlyph) {
  // Byte 0 shows as a blank and comes back as one; every other byte is its own glyph.
  for (int b = 1; b < 256; ++b) {
    const std::string byte(1, static_cast<char>(b));
    EXPECT_EQ(toCp437(csv::toUtf8(byte)), byte) << "byte " << b;
  }
}

TEST(CsvTextTest, CharactersTheCodePageLacksTakeTheirCloseForm) {
  const struct {
    const char* utf8;
    const char* cp437;
  } cases[] = {
      {"\xC5\x81\xC3\xB3"
       "d\xC5\xBA",
       "L\xA2"
       "dz"},                       // Łódź: ó is the code page's
      {"Gda\xC5\x84sk", "Gdansk"},  // ń
      {"\xC5\x92uvre", "OEuvre"},   // Œ
      {"1\xE2\x80\x93"
       "2 \xE2\x80\x94 3",
       "1-2 - 3"},  // en and em dash
      {"\xE2\x80\x9Cq\xE2\x80\x9D \xE2\x80\x98s\xE2\x80\x99", "\"q\" 's'"},
      {"wait\xE2\x80\xA6", "wait..."},
      {"5 \xE2\x82\xAC", "5 EUR"},
      {"Z\xC3\xBCrich", "Z\x81rich"},    // ü is the code page's
      {"q\xCC\x81t\xC3\xA9", "qt\x82"},  // an accent no letter takes is left out
      {"S\xC3\xB8ren \xC3\x98", "Soren O"},
      {"Se\xC3\xB1or \xC3\x91", "Se\xA4or \xA5"},
      {"a\tb", "a b"},
      {"zero\xE2\x80\x8Bwidth", "zerowidth"},
      {"\xC2\xA0", "\xFF"},  // no-break space is 255
  };
  for (const auto& c : cases) EXPECT_EQ(toCp437(c.utf8), c.cp437) << c.utf8;
}

TEST(CsvTextTest, TextIsComposedFirstThenTakesItsCompatibilityForm) {
  const struct {
    const char* what;
    const char* utf8;
    const char* cp437;
  } cases[] = {
      {"u and a combining diaeresis", "Mu\xCC\x88ller", "M\x81ller"},
      {"at the start, and twice",
       "U\xCC\x88"
       "be\xCC\x81 A\xCC\x8A",
       "\x9A"
       "b\x82 \x8F"},
      {"an accent after a letter that has no such form is left out", "q\xCC\x81", "q"},
      {"the Angstrom sign is the letter", "5 \xE2\x84\xAB", "5 \x8F"},
      {"the Ohm sign is omega", "10 \xE2\x84\xA6", "10 \xEA"},
      {"Greek mu and beta",
       "\xCE\xBC"
       "g \xCE\xB2",
       "\xE6"
       "g \xE1"},
      {"the ligature", "\xEF\xAC\x81ne \xEF\xAC\x82ow", "fine flow"},
      {"full-width letters", "\xEF\xBC\xA1\xEF\xBC\xA2", "AB"},
      {"a circled digit", "\xE2\x91\xA0", "1"},
      {"a letter the code page has not, with its accent", "\xE1\xBA\xBD \xC7\x8E", "e a"},
      {"Greek with tonos", "\xCE\xAC", "\xE0"},
  };
  for (const auto& c : cases) EXPECT_EQ(toCp437(c.utf8), c.cp437) << c.what;
  // What has no form at all is still refused, after composing.
  csv::TextProblem problem;
  EXPECT_EQ(toCp437("\xD0\x96\xCC\x88", &problem), "<failed>");
  EXPECT_EQ(problem.describe(),
            "holds \xD3\x9C (U+04DC), which code page 437 has no form of");
}

TEST(CsvTextTest, MessagesShowControlCodesAndBrokenBytesEscaped) {
  const struct {
    std::string text;
    const char* shown;
  } cases[] = {
      {"plain name", "plain name"},
      {"M\xC3\xBCller \xE2\x82\xAC", "M\xC3\xBCller \xE2\x82\xAC"},
      {"na\x1B[31mme", "na\\x1B[31mme"},
      {std::string("a\0b", 3), "a\\x00b"},
      {"tab\there\r\n", "tab\\x09here\\x0D\\x0A"},
      {"del\x7F", "del\\x7F"},
      {"c1 \xC2\x9B"
       "2J",
       "c1 \\u009B2J"},
      {"cut \xC3", "cut \\xC3"},
      {"bad \xFF\xFEx", "bad \\xFF\\xFEx"},
  };
  for (const auto& c : cases) EXPECT_EQ(csv::shown(c.text), c.shown) << c.text;
}

TEST(CsvTextTest, TextsThatCannotComeInSayWhy) {
  const char* kNotUtf8 =
      "is not UTF-8 text (--encoding names the file's character set, such as "
      "--encoding cp1252)";
  const struct {
    const char* utf8;
    csv::TextProblem::Kind kind;
    const char* said;
  } cases[] = {
      {"\xD0\x96uk", csv::TextProblem::NotInCodePage,
       "holds \xD0\x96 (U+0416), which code page 437 has no form of"},
      {"a\xF0\x9F\x98\x80", csv::TextProblem::NotInCodePage,
       "holds \xF0\x9F\x98\x80 (U+1F600), which code page 437 has no form of"},
      {"two\nlines", csv::TextProblem::LineBreak, "holds a line break"},
      {"cr\r", csv::TextProblem::LineBreak, "holds a line break"},
      {"bell\x07", csv::TextProblem::Control, "holds the control code U+0007"},
      {"bad \xC3", csv::TextProblem::Malformed, kNotUtf8},
      {"bad \xFF\xFE", csv::TextProblem::Malformed, kNotUtf8},
      {"\xC0\xAF", csv::TextProblem::Malformed, kNotUtf8},       // overlong
      {"e\xCC\x81\xFF", csv::TextProblem::Malformed, kNotUtf8},  // after an accent
  };
  for (const auto& c : cases) {
    csv::TextProblem problem;
    EXPECT_EQ(toCp437(c.utf8, &problem), "<failed>") << c.utf8;
    EXPECT_EQ(problem.kind, c.kind) << c.utf8;
    EXPECT_EQ(problem.describe(), c.said) << c.utf8;
  }
}

TEST(CsvTextTest, CodePageTextGoesOutAsTheGlyphsThePcShows) {
  EXPECT_EQ(csv::toUtf8("caf\x82 \x01 \xAB"), "caf\xC3\xA9 \xE2\x98\xBA \xC2\xBD");
}

}  // namespace
