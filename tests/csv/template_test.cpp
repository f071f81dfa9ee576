// A template label filled from the rows of a CSV, and the label source that prints a
// CSV through it: the fields, the columns they name, what does not fit, and the labels
// the source hands to the print run.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "csv/csv.h"
#include "csv/csv_fixture.h"

namespace {

using csvtest::dateOf;
using csvtest::trimmed;

labels::LabelRecord form(std::string_view name, std::vector<std::string_view> lines,
                         int width = 35) {
  labels::LabelRecord r;
  r.labelName.assign(name);
  for (size_t i = 0; i < lines.size(); ++i)
    r.line(static_cast<int>(i) + 1).assign(lines[i]);
  r.width = static_cast<uint16_t>(width);
  return r;
}

const std::vector<std::string_view> kHeader = {"First Name", "Last Name", " Street ",
                                               "City"};

TEST(CsvTemplateTest, FieldsAreReplacedByTheRowsValues) {
  csv::Template t;
  std::string error;
  labels::LabelRecord tmpl =
      form("{last name}, {First Name}", {"{First Name} {Last Name}", "{Street}",
                                         "{ city }  {{not a field}}", "", "fixed text"});
  tmpl.counterOn = 1;
  tmpl.counterStart = 100;
  tmpl.sizeFlags = {0, 0, 1, 0, 0};
  tmpl.linesOfText = 6;
  ASSERT_TRUE(t.compile(tmpl, kHeader, error)) << error;
  labels::LabelRecord got;
  ASSERT_TRUE(t.fill({"Jan", "Kowalski", "ul. D\xC5\x82uga 5",
                      "\xC5\x81\xC3\xB3"
                      "d\xC5\xBA"},
                     7, dateOf("12/23/26"), {}, got, error))
      << error;
  EXPECT_EQ(trimmed(got.labelName.str()), "Kowalski, Jan");
  EXPECT_EQ(trimmed(got.line(1).str()), "Jan Kowalski");
  EXPECT_EQ(trimmed(got.line(2).str()), "ul. Dluga 5");
  EXPECT_EQ(trimmed(got.line(3).str()),
            "L\xA2"
            "dz  {not a field}");
  EXPECT_EQ(trimmed(got.line(5).str()), "fixed text");
  EXPECT_EQ(got.dateStamp.str(), "12/23/26");
  EXPECT_EQ(got.counterOn, 1) << "size and counter are the template's";
  EXPECT_EQ(got.counterStart, 100);
  EXPECT_EQ(got.linesOfText, 6);
  EXPECT_EQ(got.sizeFlags, tmpl.sizeFlags);
}

// Values of every short length, and a byte at the edge of printable ASCII at every
// position of one, filled the quick way (the values copied straight into the label) and
// the long way (a value of two lines elsewhere sends every line through the line
// builder): both give the line the values make, or both refuse the row.
TEST(CsvTemplateTest, ValuesCopiedInPlaceGiveWhatTheLineBuilderGives) {
  const std::vector<std::string_view> header = {"A", "B", "C", "D"};
  csv::Template t;
  std::string error;
  ASSERT_TRUE(t.compile(form("", {"{A}{B}-{C}", "{D}"}), header, error)) << error;
  csv::ImportRules rules;
  rules.tidy = false;
  long row = 1;  // each case a row of its own, as the template takes a row's values once
  const auto line1 = [&](const std::string& a, const std::string& b, std::string_view d,
                         std::string& why) {
    labels::LabelRecord got;
    why.clear();
    if (!t.fill({a, b, "z", d}, row, dateOf("12/23/26"), rules, got, why))
      return std::string();
    return got.line(1).str();
  };
  const auto check = [&](const std::string& a, const std::string& b) {
    SCOPED_TRACE("\"" + a + "\" \"" + b + "\"");
    std::string quickWhy, longWhy;
    ++row;
    const std::string quick = line1(a, b, "x", quickWhy);
    const std::string slow = line1(a, b, "x\ny", longWhy);
    const std::string text = a + b + "-z";
    const bool printable = text.find_first_of("\x1F\x7F") == std::string::npos;
    if (!printable || text.size() > 35) {
      EXPECT_NE(quickWhy, "");
      EXPECT_EQ(quickWhy, longWhy);
      return;
    }
    EXPECT_EQ(quickWhy, "");
    EXPECT_EQ(quick, text + std::string(40 - text.size(), ' '));
    EXPECT_EQ(slow, quick);
  };
  for (size_t n = 0; n <= 18; ++n) {
    std::string a;
    for (size_t i = 0; i < n; ++i) a += static_cast<char>('a' + i);
    for (size_t m : {0u, 1u, 3u, 4u, 7u, 8u, 9u, 15u, 16u, 17u})
      check(a, std::string(m, 'Q'));
    for (size_t i = 0; i < n; ++i) {
      for (char edge : {'\x1F', ' ', '~', '\x7F'}) {
        std::string odd = a;
        odd[i] = edge;
        check(odd, "B");
      }
    }
  }
}

TEST(CsvTemplateTest, BracesThatOpenNoFieldAreCharacters) {
  csv::Template t;
  std::string error;
  ASSERT_TRUE(t.compile(form("", {"{ } {City", "}{City}{", "{{City}}"}), kHeader, error))
      << error;
  labels::LabelRecord got;
  ASSERT_TRUE(t.fill({"", "", "", "Oslo"}, 2, dateOf("12/23/26"), {}, got, error))
      << error;
  EXPECT_EQ(trimmed(got.line(1).str()), "{ } {City");
  EXPECT_EQ(trimmed(got.line(2).str()), "}Oslo{");
  EXPECT_EQ(trimmed(got.line(3).str()), "{City}");
}

TEST(CsvTemplateTest, AFieldNamingNoColumnIsAnErrorThatNamesTheNearestColumns) {
  csv::Template t;
  std::string error;
  EXPECT_FALSE(t.compile(form("", {"{First Name}", "{Citty}"}), kHeader, error));
  EXPECT_EQ(error,
            "{Citty} in \"{Citty}\" names a column the file does not have; the nearest "
            "columns are \"City\", \"Street\" and \"First Name\"");
  const struct {
    std::string_view line;
    std::vector<std::string_view> header;
    const char* says;
  } cases[] = {
      {"{Last Nme}", kHeader, "the nearest columns are \"Last Name\", \"First Name\""},
      {"{ZIP}", {"Zip Code"}, "the nearest column is \"Zip Code\""},
      // A header's control codes are shown, never sent on: NULs (UTF-16 read as UTF-8,
      // which cut the message short) and an escape sequence to the terminal.
      {"{Zip}",
       {std::string_view("Z\0i\0p\0C", 7)},
       "the nearest column is \"Z\\x00i\\x00p\\x00C\""},
      {"{Zip}", {"\x1B[2JZip Code"}, "the nearest column is \"\\x1B[2JZip Code\""},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(t.compile(form("", {c.line}), c.header, error));
    EXPECT_NE(error.find(c.says), std::string::npos) << c.line << ": " << error;
  }
  EXPECT_FALSE(t.compile(form("", {"{ZIP}"}), {"", "  "}, error));
  EXPECT_EQ(error, "{ZIP} in \"{ZIP}\" names a column the file does not have")
      << "a header of empty names has none to offer";
}

TEST(CsvTemplateTest, WhatDoesNotFitNamesTheRowAndTheLineOrColumn) {
  csv::Template t;
  std::string error;
  ASSERT_TRUE(t.compile(form("{Last Name}", {"{First Name} {Last Name}", "{Street}"}, 20),
                        kHeader, error));
  labels::LabelRecord got;
  EXPECT_FALSE(
      t.fill({"Maximilian", "Oberhausen", "", ""}, 4, dateOf(""), {}, got, error));
  EXPECT_EQ(error,
            "row 4: line 1 (\"{First Name} {Last Name}\") would be 21 characters, "
            "more than the 20 the label is wide (--cut cuts it)");
  EXPECT_FALSE(
      t.fill({"A", std::string(29, 'b'), "", ""}, 5, dateOf(""), {}, got, error));
  EXPECT_EQ(error,
            "row 5: the name (\"{Last Name}\") would be 29 characters, more than "
            "the 28 a name holds (--cut cuts it)");
  EXPECT_FALSE(t.fill({"A", "B", "\xD0\x96", ""}, 6, dateOf(""), {}, got, error));
  EXPECT_EQ(error,
            "row 6, column \" Street \": holds \xD0\x96 (U+0416), which code page "
            "437 has no form of");
  EXPECT_FALSE(t.fill({"A", "B", "", "", "extra"}, 8, dateOf(""), {}, got, error));
  EXPECT_EQ(error, "row 8 has a value in column 5, but the header names only 4 columns");

  ASSERT_TRUE(
      t.fill({"Maximilian", "Oberhause    ", "", ""}, 9, dateOf(""), {}, got, error))
      << "trailing blanks do not count";
  EXPECT_EQ(trimmed(got.line(1).str()), "Maximilian Oberhause");
  ASSERT_TRUE(
      t.fill({"Maximilian", "Oberhausen", "", ""}, 10, dateOf(""), {true}, got, error));
  EXPECT_EQ(trimmed(got.line(1).str()), "Maximilian Oberhause");
}

TEST(CsvTemplateTest, RowsShorterThanTheHeaderHaveEmptyValues) {
  csv::Template t;
  std::string error;
  ASSERT_TRUE(t.compile(form("", {"{First Name}|{City}|"}), kHeader, error));
  labels::LabelRecord got;
  ASSERT_TRUE(t.fill({"Ann"}, 3, dateOf(""), {}, got, error)) << error;
  EXPECT_EQ(trimmed(got.line(1).str()), "Ann||");
}

// ---------------------------------------------------------------------------------------
// Tidying, and values of several lines
// ---------------------------------------------------------------------------------------

const std::vector<std::string_view> kAddressHeader = {
    "Name", "Company", "Street", "Flat", "City", "State", "ZIP", "Phone", "Address"};

struct Tidied {
  std::vector<std::string> lines;  // the six lines, trailing blanks dropped
  std::string name;
  std::string error;
  bool checked = false;  // what check() said of the same row
};

// The template's lines filled from a row given as column=value pairs (the others
// empty), printing linesOfText lines.
Tidied tidy(std::vector<std::string_view> lines,
            const std::vector<std::pair<std::string_view, std::string_view>>& values,
            int linesOfText = 5, csv::ImportRules rules = {},
            std::string_view name = "") {
  labels::LabelRecord tmpl = form(name, std::move(lines));
  tmpl.linesOfText = static_cast<uint16_t>(linesOfText);
  csv::Template t;
  Tidied out;
  EXPECT_TRUE(t.compile(tmpl, kAddressHeader, out.error)) << out.error;
  std::vector<std::string_view> row(kAddressHeader.size());
  for (const auto& [column, value] : values) {
    const auto at = std::find(kAddressHeader.begin(), kAddressHeader.end(), column);
    EXPECT_NE(at, kAddressHeader.end()) << column;
    row[static_cast<size_t>(at - kAddressHeader.begin())] = value;
  }
  std::string checkError;
  out.checked = t.check(row, 2, rules, checkError);
  labels::LabelRecord got;
  if (t.fill(row, 2, dateOf("12/23/26"), rules, got, out.error)) {
    for (int l = 1; l <= labels::kLines; ++l)
      out.lines.push_back(trimmed(got.line(l).str()));
    out.name = trimmed(got.labelName.str());
  }
  EXPECT_EQ(out.checked, out.error.empty()) << "check and fill agree: " << out.error;
  EXPECT_EQ(checkError, out.error);
  return out;
}

using Lines = std::vector<std::string>;

TEST(CsvTidyTest, EmptyFieldsLeaveNoEmptyLineAndNoDanglingSeparator) {
  const std::vector<std::string_view> address = {"{Name}", "{Company}", "{Street}",
                                                 "{City}, {State} {ZIP}"};
  const struct {
    const char* what;
    std::vector<std::string_view> lines;
    std::vector<std::pair<std::string_view, std::string_view>> values;
    Lines expected;
  } cases[] = {
      {"every field given",
       address,
       {{"Name", "Ann Lee"},
        {"Company", "Acme"},
        {"Street", "1 Main St"},
        {"City", "Leeds"},
        {"State", "WY"},
        {"ZIP", "LS1"}},
       {"Ann Lee", "Acme", "1 Main St", "Leeds, WY LS1", "", ""}},
      {"an empty line goes, the lines below move up",
       address,
       {{"Name", "Ann Lee"},
        {"Street", "1 Main St"},
        {"City", "Leeds"},
        {"State", "WY"},
        {"ZIP", "LS1"}},
       {"Ann Lee", "1 Main St", "Leeds, WY LS1", "", "", ""}},
      {"a value of blanks is empty",
       address,
       {{"Name", "Ann"}, {"Company", "   "}, {"City", "Leeds"}},
       {"Ann", "Leeds", "", "", "", ""}},
      {"the middle field empty: the stronger separator stays",
       {"{City}, {State} {ZIP}"},
       {{"City", "London"}, {"ZIP", "SW1A 1AA"}},
       {"London, SW1A 1AA", "", "", "", "", ""}},
      {"the first field empty",
       {"{City}, {State} {ZIP}"},
       {{"State", "CA"}, {"ZIP", "90210"}},
       {"CA 90210", "", "", "", "", ""}},
      {"the last fields empty",
       {"{City}, {State} {ZIP}"},
       {{"City", "London"}},
       {"London", "", "", "", "", ""}},
      {"a dash between two values",
       {"{Street} - {Flat}", "{Flat} - {Street}"},
       {{"Street", "1 Main St"}},
       {"1 Main St", "1 Main St", "", "", "", ""}},
      {"a dash and a comma: the comma stays",
       {"{Street} - {Flat}, {City}"},
       {{"Street", "1 Main St"}, {"City", "Leeds"}},
       {"1 Main St, Leeds", "", "", "", "", ""}},
      {"semicolons and blanks",
       {"{Phone}; {Name}  {City}"},
       {{"Name", "Ann"}},
       {"Ann", "", "", "", "", ""}},
      {"a hyphen inside a word is no separator",
       {"Saint-{City}", "{ZIP}-{Flat}"},
       {{"ZIP", "12345"}},
       {"Saint-", "12345", "", "", "", ""}},
      {"the template's own words stay",
       {"Tel: {Phone}", "{Name}"},
       {{"Name", "Ann"}},
       {"Tel:", "Ann", "", "", "", ""}},
      {"separators without an empty field stay as they are",
       {"- {Name} -", ",{City},"},
       {{"Name", "Ann"}, {"City", "Oslo"}},
       {"- Ann -", ",Oslo,", "", "", "", ""}},
      {"a line of separators and empty fields goes",
       {"- {Name} -", "{City}, {State}", "{Street}"},
       {{"Street", "1 Main St"}},
       {"1 Main St", "", "", "", "", ""}},
      {"a line the template leaves empty stays",
       {"{Name}", "", "{Company}", "{City}"},
       {{"Name", "Ann"}, {"City", "Oslo"}},
       {"Ann", "", "Oslo", "", "", ""}},
  };
  for (const auto& c : cases) {
    const Tidied got = tidy(c.lines, c.values);
    EXPECT_EQ(got.error, "") << c.what;
    EXPECT_EQ(got.lines, c.expected) << c.what;
  }
}

TEST(CsvTidyTest, ACellOfSeveralLinesFillsTheLinesBelow) {
  const struct {
    const char* what;
    std::vector<std::string_view> lines;
    std::string_view address;
    int linesOfText;
    Lines expected;
  } cases[] = {
      {"the lines below move down",
       {"{Name}", "{Address}", "{City}"},
       "1 Main St\nFlat 2",
       5,
       {"Ann", "1 Main St", "Flat 2", "Oslo", "", ""}},
      {"text before and after the field",
       {"c/o {Address}, {City}"},
       "1 Main St\r\nFlat 2",
       5,
       {"c/o 1 Main St", "Flat 2, Oslo", "", "", "", ""}},
      {"every kind of line end; a last empty line goes",
       {"{Address}"},
       "a\rb\r\nc\xC2\x85"
       "d\xE2\x80\xA8"
       "e\n",
       6,
       {"a", "b", "c", "d", "e", ""}},
      {"an empty line inside the cell goes",
       {"{Address}", "{City}"},
       "a\n\nb",
       5,
       {"a", "b", "Oslo", "", "", ""}},
      {"as many lines as the label prints",
       {"{Name}", "{Address}", "{City}"},
       "1\n2\n3",
       5,
       {"Ann", "1", "2", "3", "Oslo", ""}},
      {"lines after those the label prints stay after them",
       {"{Name}", "{Address}", "{City}", "", "", "hidden {Name}"},
       "1\n2",
       4,
       {"Ann", "1", "2", "Oslo", "", "hidden Ann"}},
      {"nothing but line breaks is an empty value",
       {"{Name}", "{Address}", "{City}"},
       "\n \n",
       5,
       {"Ann", "Oslo", "", "", "", ""}},
  };
  for (const auto& c : cases) {
    const Tidied got =
        tidy(c.lines, {{"Name", "Ann"}, {"Address", c.address}, {"City", "Oslo"}},
             c.linesOfText);
    EXPECT_EQ(got.error, "") << c.what;
    EXPECT_EQ(got.lines, c.expected) << c.what;
  }

  // Past the lines the label prints: refused, or cut.
  const std::vector<std::string_view> lines = {"{Name}", "{Address}", "{City}"};
  Tidied got =
      tidy(lines, {{"Name", "Ann"}, {"Address", "1\n2\n3"}, {"City", "Oslo"}}, 4);
  EXPECT_EQ(got.error,
            "row 2: the text would take 5 lines, more than the 4 the label prints (--cut "
            "cuts it)");
  got =
      tidy(lines, {{"Name", "Ann"}, {"Address", "1\n2\n3"}, {"City", "Oslo"}}, 4, {true});
  EXPECT_EQ(got.lines, (Lines{"Ann", "1", "2", "3", "", ""}));
  // A line of the cell too wide names the template's line.
  got = tidy(lines, {{"Address", "ok\n" + std::string(36, 'x')}});
  EXPECT_EQ(got.error,
            "row 2: line 2 (\"{Address}\") would be 36 characters, more than the 35 the "
            "label is wide (--cut cuts it)");
  // A value the code page lacks, on any of the cell's lines.
  got = tidy(lines, {{"Address", "ok\n\xD0\x96"}});
  EXPECT_EQ(got.error,
            "row 2, column \"Address\": holds \xD0\x96 (U+0416), which code page 437 has "
            "no form of");
}

TEST(CsvTidyTest, TheNameIsTidiedOnOneLine) {
  const std::vector<std::string_view> lines = {"{City}"};
  EXPECT_EQ(tidy(lines, {{"Name", "Lee"}}, 5, {}, "{Company}, {Name}").name, "Lee");
  EXPECT_EQ(tidy(lines, {{"Name", "Ann\nLee"}}, 5, {}, "{Name}").name, "Ann Lee");
  EXPECT_EQ(tidy(lines, {{"Name", std::string(29, 'n')}}, 5, {}, "{Name}").error,
            "row 2: the name (\"{Name}\") would be 29 characters, more than the 28 a "
            "name holds (--cut cuts it)");
  csv::ImportRules noName;
  noName.name = false;
  EXPECT_EQ(tidy(lines, {{"Name", std::string(29, 'n')}}, 5, noName, "{Name}").error, "")
      << "a print makes no name, so none is refused";
}

TEST(CsvTidyTest, KeepBlankLinesFillsTheTemplateAsItStands) {
  csv::ImportRules keep;
  keep.tidy = false;
  const Tidied got =
      tidy({"{Name}", "{Company}", "{City}, {State} {ZIP}", "{Phone}"},
           {{"Name", "Ann"}, {"City", "Leeds"}, {"Phone", "  x"}}, 5, keep);
  EXPECT_EQ(got.lines, (Lines{"Ann", "", "Leeds,", "  x", "", ""}));
  // A cell of several lines still fills the lines below.
  EXPECT_EQ(tidy({"{Address}", "{Company}"}, {{"Address", "a\n\nb"}}, 5, keep).lines,
            (Lines{"a", "", "b", "", "", ""}));
}

// The labels a merge source hands over, as the print run pulls them.
struct Pulled {
  std::vector<std::string> firstLines;
  std::vector<int> slots;
  std::string error;
  long rows = 0, empty = 0;
};
Pulled pullAll(const std::string& csvText, int quantity, int batch,
               const csv::RowChoice& choice = {}) {
  csv::StringInput input(csvText);
  csv::Reader reader(input);
  EXPECT_TRUE(reader.next());
  csv::Template t;
  std::string error;
  EXPECT_TRUE(t.compile(form("{City}", {"{City} #"}), reader.fields(), error)) << error;
  csv::MergeSource source(reader, t, 9, quantity, dateOf("12/23/26"), {}, choice);
  Pulled out;
  std::vector<printrun::SourceLabel> got(static_cast<size_t>(batch));
  while (int n = source.next(got.data(), batch)) {
    for (size_t i = 0; i < static_cast<size_t>(n); ++i) {
      out.firstLines.push_back(trimmed(got[i].label->line(1).str()));
      out.slots.push_back(got[i].slot);
      EXPECT_FALSE(got[i].fixed);
    }
  }
  out.error = source.error();
  out.rows = source.rowsPrinted();
  out.empty = source.emptyRows();
  return out;
}

TEST(CsvMergeSourceTest, EachRowComesQuantityTimesInTurnUnderTheTemplatesSlot) {
  const Pulled got = pullAll("City\nOslo\n,\nBergen\n", 3, 2);
  EXPECT_EQ(got.error, "");
  EXPECT_EQ(got.firstLines,
            (std::vector<std::string>{"Oslo #", "Oslo #", "Oslo #", "Bergen #",
                                      "Bergen #", "Bergen #"}));
  EXPECT_EQ(got.slots, std::vector<int>(6, 9));
  EXPECT_EQ(got.rows, 2);
  EXPECT_EQ(got.empty, 1) << "an empty row is passed over";
}

TEST(CsvMergeSourceTest, ManyRowsInBatchesOfAnySize) {
  std::string text = "City\n";
  std::vector<std::string> expected;
  for (int i = 0; i < 1000; ++i) {
    text += "C" + std::to_string(i) + "\n";
    expected.push_back("C" + std::to_string(i) + " #");
  }
  for (int batch : {1, 7, 300}) {
    const Pulled got = pullAll(text, 1, batch);
    EXPECT_EQ(got.firstLines, expected) << "batch " << batch;
  }
  // A row whose copies run over several calls is handed over from where it stands.
  const Pulled many = pullAll("City\nA\nB\n", 500, 3);
  ASSERT_EQ(many.firstLines.size(), 1000u);
  EXPECT_EQ(many.firstLines[499], "A #");
  EXPECT_EQ(many.firstLines[500], "B #");
}

TEST(CsvMergeSourceTest, ARowThatCannotBeALabelEndsTheSource) {
  const Pulled got = pullAll("City\nOslo\n\xD0\x96\nBergen\n", 1, 10);
  EXPECT_EQ(got.firstLines, std::vector<std::string>{"Oslo #"});
  EXPECT_EQ(got.error,
            "row 3, column \"City\": holds \xD0\x96 (U+0416), which code page 437 "
            "has no form of");
  EXPECT_EQ(got.rows, 1);
  EXPECT_EQ(pullAll("City\nOslo\n", 0, 10).firstLines.size(), 0u) << "quantity 0";
}

TEST(CsvMergeSourceTest, RowsAreChosenByTheirNumbers) {
  // Rows 2-6; row 4 is empty.
  const std::string text = "City\nA\nB\n\nC\nD\n";
  const struct {
    const char* rows;
    std::vector<std::string> expected;
  } cases[] = {
      {"2", {"A #"}},
      {"3-5", {"B #", "C #"}},
      {"6,2", {"A #", "D #"}},
      {"1-3,3-4", {"A #", "B #"}},
      {"5-100", {"C #", "D #"}},
      {"100", {}},
  };
  for (const auto& c : cases) {
    csv::RowChoice choice;
    std::string error;
    ASSERT_TRUE(choice.rows.parse(c.rows, error)) << c.rows << ": " << error;
    EXPECT_EQ(pullAll(text, 1, 10, choice).firstLines, c.expected) << c.rows;
  }
  // A cell of two lines is one row (and fills two lines of its label).
  csv::RowChoice choice;
  std::string error;
  ASSERT_TRUE(choice.rows.parse("3,4", error));
  const Pulled got = pullAll("City\n\"A\na\"\nB\nC\n", 1, 10, choice);
  EXPECT_EQ(got.firstLines, (std::vector<std::string>{"B #", "C #"}));
}

TEST(CsvMergeSourceTest, BadRowsAreSkippedAndNamedWhenAsked) {
  csv::RowChoice choice;
  choice.skipBad = true;
  const Pulled got = pullAll(
      "City\nOslo\n\xD0\x96\n" + std::string(36, 'x') + "\nBergen\n", 1, 10, choice);
  EXPECT_EQ(got.error, "");
  EXPECT_EQ(got.firstLines, (std::vector<std::string>{"Oslo #", "Bergen #"}));
  EXPECT_EQ(got.rows, 2);

  const std::string text = "City\nOslo\n\xD0\x96\n" + std::string(36, 'x') + "\nBergen\n";
  csv::StringInput input(text);
  csv::Reader reader(input);
  ASSERT_TRUE(reader.next());
  csv::Template t;
  std::string error;
  ASSERT_TRUE(t.compile(form("", {"{City} #"}), reader.fields(), error));
  csv::MergeSource source(reader, t, 1, 1, dateOf("12/23/26"), {}, choice);
  EXPECT_EQ(source.check(), 2) << "the rows that would be printed";
  EXPECT_EQ(
      source.skipped(),
      (std::vector<std::string>{
          "row 3, column \"City\": holds \xD0\x96 (U+0416), which code page 437 has "
          "no form of",
          "row 4: line 1 (\"{City} #\") would be 38 characters, more than the 35 the "
          "label is wide (--cut cuts it)"}));
}

TEST(CsvMergeSourceTest, TheCheckFindsWhatThePrintWouldStopAt) {
  for (const std::string& text : {std::string("City\nOslo\nBergen\n"),
                                  std::string("City\nOslo\n\xD0\x96\nBergen\n"),
                                  std::string("City\nOslo\n\"open\n")}) {
    csv::StringInput first(text), second(text);
    csv::Reader checking(first), printing(second);
    ASSERT_TRUE(checking.next());
    ASSERT_TRUE(printing.next());
    csv::Template t;
    std::string error;
    ASSERT_TRUE(t.compile(form("", {"{City} #"}), checking.fields(), error));
    csv::MergeSource check(checking, t, 1, 1, dateOf("12/23/26"), {});
    const long long rows = check.check();
    csv::MergeSource print(printing, t, 1, 1, dateOf("12/23/26"), {});
    std::vector<printrun::SourceLabel> got(10);
    long long printed = 0;
    while (int n = print.next(got.data(), 10)) printed += n;
    EXPECT_EQ(rows, print.failed() ? 1 : 2) << text;
    EXPECT_EQ(check.error(), print.error()) << text;
    EXPECT_EQ(printed, print.rowsPrinted());
  }
}

TEST(CsvRowSelectionTest, RangesAsTheMessagesNumberRows) {
  const struct {
    const char* text;
    std::vector<long> in, out;
  } good[] = {
      {"2-4", {2, 3, 4}, {1, 5}},
      {"9", {9}, {8, 10}},
      {" 5 - 6 ,2", {2, 5, 6}, {3, 4, 7}},
      {"10-20,15-30,31", {10, 25, 31}, {9, 32}},
      {"1", {1}, {2}},
  };
  for (const auto& c : good) {
    csv::RowSelection rows;
    std::string error;
    ASSERT_TRUE(rows.parse(c.text, error)) << c.text << ": " << error;
    for (long r : c.in) EXPECT_TRUE(rows.contains(r)) << c.text << " " << r;
    for (long r : c.out) EXPECT_FALSE(rows.contains(r)) << c.text << " " << r;
  }
  const struct {
    const char* text;
    const char* error;
  } bad[] = {
      {"5-2", "the range 5-2 ends before it starts"},
      {"", "\"\" is not a row number or a range of them such as 2-50"},
      {"0-3", "\"0-3\" is not a row number or a range of them such as 2-50"},
      {"2,", "\"\" is not a row number or a range of them such as 2-50"},
      {"a-b", "\"a-b\" is not a row number or a range of them such as 2-50"},
      {"2-3-4", "\"2-3-4\" is not a row number or a range of them such as 2-50"},
      {"-3", "\"-3\" is not a row number or a range of them such as 2-50"},
      {"$A", "\"$A\" is not a row number or a range of them such as 2-50"},
  };
  for (const auto& c : bad) {
    csv::RowSelection rows;
    std::string error;
    EXPECT_FALSE(rows.parse(c.text, error)) << c.text;
    EXPECT_EQ(error, c.error) << c.text;
  }
  EXPECT_TRUE(csv::RowSelection().contains(12345)) << "none given: every row";
}

}  // namespace
