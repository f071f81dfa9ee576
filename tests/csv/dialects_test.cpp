// The dialects files come in: the separator found from the header or given, UTF-16 by
// its byte-order mark, other character sets through iconv, the rows of bytes that are
// not valid in their set; and scanning in place, where a record may move in the buffer
// and a doubled quote closes up, against records written at random.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "csv/csv.h"
#include "csv/csv_fixture.h"

namespace {

using csvtest::readRecords;
using csvtest::Records;

// UTF-8 text as UTF-16, little- or big-endian, with its byte-order mark.
std::string utf16(std::u16string_view text, bool little, bool mark = true) {
  std::string out;
  const auto put = [&](char16_t u) {
    const char lo = static_cast<char>(u & 0xFF), hi = static_cast<char>(u >> 8);
    out += little ? lo : hi;
    out += little ? hi : lo;
  };
  if (mark) put(0xFEFF);
  for (char16_t u : text) put(u);
  return out;
}

TEST(CsvDialectTest, TheSeparatorIsFoundFromTheHeaderOrGiven) {
  const struct {
    const char* what;
    std::string bytes;
    char given;
    char found;
    Records records;
  } cases[] = {
      {"semicolons",
       "name;line1\r\nA, B;C\r\n",
       0,
       ';',
       {{"name", "line1"}, {"A, B", "C"}}},
      {"tabs",
       "name\tline1\nA;B\t\"C\tD\"\n",
       0,
       '\t',
       {{"name", "line1"}, {"A;B", "C\tD"}}},
      {"commas", "name,line1\nA;B,C\n", 0, ',', {{"name", "line1"}, {"A;B", "C"}}},
      {"a header of one column reads with commas",
       "name\nA;B\n",
       0,
       ',',
       {{"name"}, {"A;B"}}},
      {"separators in quotes are not counted",
       "\"Last; First; Middle\",City\n\"x;y\",z\n",
       0,
       ',',
       {{"Last; First; Middle", "City"}, {"x;y", "z"}}},
      {"a quoted comma in a semicolon header",
       "\"Smith, John\";Street;City\n",
       0,
       ';',
       {{"Smith, John", "Street", "City"}}},
      {"as many commas as semicolons: commas", "a;b,c\n", 0, ',', {{"a;b", "c"}}},
      {"given: a semicolon where commas are more",
       "a,b;c,d\n",
       ';',
       ';',
       {{"a,b", "c,d"}}},
      {"given: any character", "a|b|\"c|d\"\n", '|', '|', {{"a", "b", "c|d"}}},
      {"given: a comma in a semicolon file", "name;line1\n", ',', ',', {{"name;line1"}}},
      {"after the byte-order mark and blank lines",
       "\xEF\xBB\xBF\r\n\r\nx;y\r\n1;2\r\n",
       0,
       ';',
       {{"x", "y"}, {"1", "2"}}},
  };
  for (const auto& c : cases) {
    const csvtest::ReadOutcome got = readRecords(c.bytes, csv::ReadOptions{c.given, ""});
    EXPECT_EQ(got.error, "") << c.what;
    EXPECT_EQ(got.delimiter, c.found) << c.what;
    EXPECT_EQ(got.records, c.records) << c.what;
    // However the bytes arrive.
    for (size_t step : std::initializer_list<size_t>{1, 2, 5}) {
      csvtest::TrickleInput input(c.bytes, step);
      EXPECT_EQ(readRecords(input, csv::ReadOptions{c.given, ""}).records, c.records)
          << c.what << ", step " << step;
    }
  }
}

TEST(CsvDialectTest, CharacterSetsComeInAsUtf8) {
  const struct {
    const char* what;
    std::string bytes;
    const char* encoding;
    Records records;
  } cases[] = {
      {"UTF-16LE by its mark, tabs",
       utf16(u"name\tline1\r\nM\u00FCller\t\"a\tb\"\r\n", true),
       "",
       {{"name", "line1"},
        {"M\xC3\xBC"
         "ller",
         "a\tb"}}},
      {"UTF-16BE by its mark",
       utf16(u"name;line1\n\u0141\u00F3d\u017A;\U0001F600\n", false),
       "",
       {{"name", "line1"},
        {"\xC5\x81\xC3\xB3"
         "d\xC5\xBA",
         "\xF0\x9F\x98\x80"}}},
      {"UTF-16LE named, its mark skipped",
       utf16(u"a,b\n", true),
       "UTF-16LE",
       {{"a", "b"}}},
      {"UTF-16LE named, no mark", utf16(u"a,b\n", true, false), "utf-16le", {{"a", "b"}}},
      {"cp1252",
       "name;line1\r\nCaf\xE9;\x80 5 \x84q\x93\r\n",
       "cp1252",
       {{"name", "line1"}, {"Caf\xC3\xA9", "\xE2\x82\xAC 5 \xE2\x80\x9Eq\xE2\x80\x9C"}}},
      {"latin1",
       "a,b\n\xC6\xD8,\xFF\n",
       "latin1",
       {{"a", "b"}, {"\xC3\x86\xC3\x98", "\xC3\xBF"}}},
      {"UTF-8 named: its mark skipped, no conversion",
       "\xEF\xBB\xBF"
       "a\n\xC3\xA9\n",
       "UTF-8",
       {{"a"}, {"\xC3\xA9"}}},
      {"a UTF-16 mark is bytes when another set is named",
       "\xFF\xFE"
       "a\n",
       "latin1",
       {{"\xC3\xBF\xC3\xBE"
         "a"}}},
  };
  for (const auto& c : cases) {
    for (size_t step : std::initializer_list<size_t>{1, 3, 4096}) {
      csvtest::TrickleInput input(c.bytes, step);
      const csvtest::ReadOutcome got =
          readRecords(input, csv::ReadOptions{0, c.encoding});
      EXPECT_EQ(got.error, "") << c.what << ", step " << step;
      EXPECT_EQ(got.records, c.records) << c.what << ", step " << step;
    }
  }
}

TEST(CsvDialectTest, BytesNotValidInTheirSetNameTheRow) {
  const struct {
    const char* what;
    std::string bytes;
    const char* encoding;
    const char* error;
    size_t recordsBefore;
  } cases[] = {
      {"cp1252 has no 81h", "a\r\n\"two\r\nlines\"\r\nok\r\nbad \x81\r\n", "cp1252",
       "row 4 is not valid cp1252 text (--encoding names the file's character set)", 3},
      {"UTF-16 cut in a character", utf16(u"a\nb\n", true) + "c", "",
       "row 3 is not valid UTF-16LE text (--encoding names the file's character set)", 2},
      {"UTF-16 with half a surrogate pair",
       utf16(u"a\nb\n", false) + std::string("\xD8\x3D\x00x", 4), "",
       "row 3 is not valid UTF-16BE text (--encoding names the file's character set)", 2},
      {"in the header", "x\x81y\n1\n", "cp1252",
       "row 1 is not valid cp1252 text (--encoding names the file's character set)", 0},
      {"a set iconv does not know", "a\n", "no-such-set",
       "\"no-such-set\" is not a character set this system knows (iconv -l lists them)",
       0},
  };
  for (const auto& c : cases) {
    for (size_t step : std::initializer_list<size_t>{1, 4096}) {
      csvtest::TrickleInput input(c.bytes, step);
      const csvtest::ReadOutcome got =
          readRecords(input, csv::ReadOptions{0, c.encoding});
      EXPECT_EQ(got.error, c.error) << c.what << ", step " << step;
      EXPECT_EQ(got.records.size(), c.recordsBefore) << c.what << ", step " << step;
    }
  }
  EXPECT_TRUE(csv::encodingKnown("CP1252"));
  EXPECT_TRUE(csv::encodingKnown("utf8"));
  EXPECT_FALSE(csv::encodingKnown("no-such-set"));
}

// A record as a writer with this separator writes it: a field in quotes where it holds
// the separator, a quote or a line end, or where it would be a line with nothing on it.
void writeRecord(std::string& out, const std::vector<std::string>& fields, char sep,
                 const char* lineEnd) {
  for (size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) out += sep;
    const std::string& f = fields[i];
    const bool quote =
        f.find_first_of(std::string("\"\r\n") + sep) != std::string::npos ||
        (fields.size() == 1 && f.empty());
    if (!quote) {
      out += f;
      continue;
    }
    out += '"';
    for (char c : f) {
      if (c == '"') out += '"';
      out += c;
    }
    out += '"';
  }
  out += lineEnd;
}

TEST(CsvDialectTest, RecordsWrittenAtRandomReadBackInEveryBlockSize) {
  std::mt19937 random(20261226);
  const std::string alphabet[] = {"a",    "b",    " ",  ",",  ";",        "\t", "\"",
                                  "\"\"", "\r\n", "\n", "\r", "\xC3\xA9", "x"};
  const auto pick = [&](size_t n) {
    return static_cast<size_t>(std::uniform_int_distribution<size_t>(0, n - 1)(random));
  };
  for (int round = 0; round < 60; ++round) {
    const char sep = ",;\t|"[round % 4];
    const char* lineEnd = round % 3 == 0 ? "\n" : "\r\n";
    // A header of plain names, so that the separator is found from it.
    const size_t columns = 1 + pick(6);
    Records records(1);
    for (size_t c = 0; c < columns; ++c) records[0].push_back("col" + std::to_string(c));
    std::string file;
    writeRecord(file, records[0], sep, lineEnd);
    for (size_t r = 0, rows = 1 + pick(40); r < rows; ++r) {
      std::vector<std::string> record;
      for (size_t c = 0, n = 1 + pick(columns); c < n; ++c) {
        std::string field;
        // Now and then a field longer than a block, so that the buffer grows.
        const size_t length = pick(10) == 0 ? 50 + pick(400) : pick(8);
        for (size_t i = 0; i < length; ++i) field += alphabet[pick(std::size(alphabet))];
        record.push_back(field);
      }
      if (record.size() == 1 && record[0].empty()) record[0] = "e";
      writeRecord(file, record, sep, lineEnd);
      records.push_back(record);
    }
    // A header of one column tells no separator; '|' is never looked for.
    const csv::ReadOptions options{sep == '|' || columns == 1 ? sep : char(0), ""};
    for (size_t step : std::initializer_list<size_t>{1, 7, 64, 100000}) {
      csvtest::TrickleInput input(file, step);
      const csvtest::ReadOutcome got = readRecords(input, options, 64);
      ASSERT_EQ(got.error, "") << "round " << round << ", step " << step;
      ASSERT_EQ(got.records, records) << "round " << round << ", step " << step;
      std::vector<long> rows(records.size());
      for (size_t i = 0; i < rows.size(); ++i) rows[i] = static_cast<long>(i) + 1;
      ASSERT_EQ(got.rows, rows) << "a record is one row, whatever its line breaks";
    }
  }
}

TEST(CsvDialectTest, FieldsStayWhileTheNextRecordMovesTheBuffer) {
  // Each record's fields hold until the next call, though the record after it lies
  // across the end of the buffer and the bytes move.
  std::string file = "a,b\n";
  for (int i = 0; i < 200; ++i)
    file += "\"q\"\"" + std::to_string(i) + "\"," +
            std::string(static_cast<size_t>(i % 70), 'x') + "\n";
  csv::StringInput input(file);
  csv::Reader reader(input, 64);
  ASSERT_TRUE(reader.next());
  for (int i = 0; i < 200; ++i) {
    ASSERT_TRUE(reader.next()) << i;
    ASSERT_EQ(reader.fields().size(), 2u);
    EXPECT_EQ(reader.fields()[0], "q\"" + std::to_string(i)) << i;
    EXPECT_EQ(reader.fields()[1], std::string(static_cast<size_t>(i % 70), 'x')) << i;
  }
  EXPECT_FALSE(reader.next());
  EXPECT_EQ(reader.error(), "");
}

TEST(CsvDialectTest, WhatLibreOfficeCalcExportsReadsAsTheSheet) {
  // addresses.ods saved by Calc as Text CSV in four dialects.
  // NOLINTBEGIN(bugprone-suspicious-missing-comma): literals split only to end a \x
  // escape
  const Records sheet = {
      {"First Name", "Last Name", "Company", "Street", "City", "ZIP", "Country", "Notes"},
      {"J\xC3\xBCrgen", "M\xC3\xBCller", "M\xC3\xBCller & S\xC3\xB6hne GmbH",
       "Hauptstra\xC3\x9F"
       "e 1",
       "K\xC3\xB6ln", "50667", "Germany", "plain"},
      {"Zo\xC3\xAB", "O'Neil, Jr.", "Caf\xC3\xA9 \"Le R\xC3\xA9\"", "12 Oak Lane; Apt 4",
       "\xC5\x81\xC3\xB3"
       "d\xC5\xBA",
       "90-001", "Poland", "two\nlines"},
      {"Ana",
       "N\xC3\xBA\xC3\xB1"
       "ez",
       "", "Calle Mayor 5", "M\xC3\xA1laga", "29001",
       "Espa\xC3\xB1"
       "a",
       "tabhere"},
      {"Bj\xC3\xB8rn", "\xC3\x85str\xC3\xB6m", "\xC3\x86r\xC3\xB8 A/S",
       "S\xC3\xB8ndergade 3",
       "\xC3\x86r\xC3\xB8sk\xC3\xB8"
       "bing",
       "5970", "Denmark", ""},
      {"", "", "", "", "", "", "", ""},
      {"Li", "Wei", "", "1 Main St", "Springfield", "62701", "USA", "semi;colon, comma"},
  };
  // NOLINTEND(bugprone-suspicious-missing-comma)
  Records cp1252 = sheet;
  cp1252[2][4] =
      "?\xC3\xB3"
      "d?";  // Windows-1252 has no \xC5\x81 or \xC5\xBA
  const struct {
    const char* file;
    const char* encoding;
    char separator;
    const Records& records;
  } cases[] = {
      {"calc-comma.csv", "", ',', sheet},
      {"calc-semicolon.csv", "", ';', sheet},
      {"calc-tab-utf16.csv", "", '\t', sheet},
      {"calc-semicolon-cp1252.csv", "cp1252", ';', cp1252},
  };
  for (const auto& c : cases) {
    const std::string bytes = csvtest::addressBook(c.file);
    ASSERT_FALSE(bytes.empty()) << c.file;
    const csvtest::ReadOutcome got = readRecords(bytes, csv::ReadOptions{0, c.encoding});
    EXPECT_EQ(got.error, "") << c.file;
    EXPECT_EQ(got.delimiter, c.separator) << c.file;
    EXPECT_EQ(got.records, c.records) << c.file;
    EXPECT_EQ(got.rows, (std::vector<long>{1, 2, 3, 4, 5, 6, 7})) << c.file;
  }
  // Without --encoding the Windows-1252 file is UTF-8 that is not valid: its fields
  // say so when they are taken, with the hint.
  const csvtest::ReadOutcome raw =
      readRecords(csvtest::addressBook("calc-semicolon-cp1252.csv"));
  EXPECT_EQ(raw.error, "");
  std::string text;
  csv::TextProblem problem;
  EXPECT_FALSE(csv::toCodePage(raw.records[1][0], text, problem));
  EXPECT_EQ(problem.kind, csv::TextProblem::Malformed);
}

TEST(CsvDialectTest, HintsForAHeaderReadWrongly) {
  using V = std::vector<std::string_view>;
  EXPECT_EQ(csv::headerHint(V{"name;line1"}, ','),
            " (the columns were split at ','; --delimiter ';' splits them at ';')");
  EXPECT_EQ(csv::headerHint(V{"name", "a\tb"}, ';'),
            " (the columns were split at ';'; --delimiter tab splits them at tab)");
  EXPECT_EQ(csv::headerHint(V{std::string_view("\0n\0a", 4)}, '\t'),
            " (NUL bytes in the header: if the file is UTF-16 without a byte-order mark, "
            "give --encoding UTF-16LE or UTF-16BE)");
  EXPECT_EQ(csv::headerHint(V{"First Name", "City"}, ','), "");
  EXPECT_EQ(csv::headerHint(V{"a;b"}, 0), "") << "a contacts file";
}

}  // namespace
