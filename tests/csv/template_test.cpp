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

TEST(CsvTemplateTest, AFieldNamingNoColumnIsAnError) {
  csv::Template t;
  std::string error;
  EXPECT_FALSE(t.compile(form("", {"{First Name}", "{Citty}"}), kHeader, error));
  EXPECT_EQ(error, "{Citty} in \"{Citty}\" names a column the file does not have");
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

// The labels a merge source hands over, as the print run pulls them.
struct Pulled {
  std::vector<std::string> firstLines;
  std::vector<int> slots;
  std::string error;
  long rows = 0, empty = 0;
};
Pulled pullAll(const std::string& csvText, int quantity, int batch) {
  csv::StringInput input(csvText);
  csv::Reader reader(input);
  EXPECT_TRUE(reader.next());
  csv::Template t;
  std::string error;
  EXPECT_TRUE(t.compile(form("", {"{City} #"}), reader.fields(), error)) << error;
  csv::MergeSource source(reader, t, 9, quantity, dateOf("12/23/26"), {});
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

}  // namespace
