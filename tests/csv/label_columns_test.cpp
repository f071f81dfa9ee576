// The label columns: an export's rows byte for byte, and rows of an import turned back
// into labels, with the defaults of missing columns and the values that do not fit.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "csv/csv.h"
#include "csv/csv_fixture.h"

namespace {

using csvtest::dateOf;
using csvtest::trimmed;

TEST(CsvExportTest, LabelsInUseInSlotOrderWithTrailingBlanksDropped) {
  auto table = std::make_unique<labels::LabelTable>();
  table->startEmpty();
  labels::LabelRecord& a = (*table)[3];
  a.labelName.assign(
      "Caf\x82 R\x94"
      "d");
  a.dateStamp.assign(" 7/ 3/89");
  a.line(1).assign("Line, one");
  a.line(3).assign("  \"quoted\"");
  a.counterOn = 1;
  a.counterStart = -5;
  a.counterInterval = 3;
  table->setInUse(3, true);
  labels::LabelRecord& b = (*table)[150];
  b.labelName.assign("B");
  b.dateStamp.assign("12/25/89");
  b.width = 25;
  b.sizeFlags = {1, 0, 0, 0, 0};
  table->setInUse(150, true);
  (*table)[7].labelName.assign("not in use");
  EXPECT_EQ(csv::exportLabels(*table),
            "label,name,date,line1,line2,line3,line4,line5,line6,size,width,lines,"
            "top_to_top,counter_on,counter_start,counter_interval\r\n"
            "3,Caf\xC3\xA9 R\xC3\xB6"
            "d,\" 7/ 3/89\",\"Line, one\",,\"  \"\"quoted\"\"\",,,,2,35,5,6,1,"
            "-5,3\r\n"
            "150,B,12/25/89,,,,,,,1,25,5,6,0,0,1\r\n");
}

// A row of an import with this header, as a label; "" and error when it does not fit.
struct Imported {
  labels::LabelRecord label;
  std::string error;
};
Imported importRow(const std::vector<std::string_view>& header,
                   const std::vector<std::string_view>& row, bool cut = false) {
  csv::LabelColumns columns;
  Imported out;
  if (!columns.useHeader(header, out.error)) return out;
  columns.fill(row, 2, dateOf("12/23/26"), csv::ImportRules{cut}, out.label, out.error);
  return out;
}

TEST(CsvImportTest, MissingColumnsTakeANewLabelsValues) {
  const Imported got = importRow({"Name", " LINE2 "}, {"Alpha", "second"});
  ASSERT_EQ(got.error, "");
  EXPECT_EQ(trimmed(got.label.labelName.str()), "Alpha");
  EXPECT_EQ(trimmed(got.label.line(1).str()), "");
  EXPECT_EQ(trimmed(got.label.line(2).str()), "second");
  EXPECT_EQ(got.label.dateStamp.str(), "12/23/26") << "today's date";
  EXPECT_EQ(got.label.width, 35);
  EXPECT_EQ(got.label.linesOfText, 5);
  EXPECT_EQ(got.label.topToTop, 6);
  EXPECT_EQ(got.label.sizeFlags, (std::array<uint8_t, 5>{0, 1, 0, 0, 0}));
  EXPECT_EQ(got.label.counterOn, 0);
  EXPECT_EQ(got.label.counterStart, 0);
  EXPECT_EQ(got.label.counterInterval, 1);
}

TEST(CsvImportTest, TheSizeAndItsValues) {
  const struct {
    const char* what;
    std::vector<std::string_view> header, row;
    int width, lines, topToTop, entry;
  } cases[] = {
      {"a stock size alone brings its values",
       {"name", "size"},
       {"a", "4"},
       35,
       6,
       12,
       4},
      {"a stock size with values of its own",
       {"name", "size", "width"},
       {"a", "1", "30"},
       30,
       5,
       6,
       1},
      {"values of a stock size without a size",
       {"name", "width", "lines", "top_to_top"},
       {"a", "35", "6", "9"},
       35,
       6,
       9,
       3},
      {"values of no stock size are Custom Size",
       {"name", "width"},
       {"a", "20"},
       20,
       5,
       6,
       5},
      {"Custom Size keeps a new label's values",
       {"name", "size"},
       {"a", "5"},
       35,
       5,
       6,
       5},
      {"blanks around numbers", {"name", "width"}, {"a", " 25 "}, 25, 5, 6, 1},
  };
  for (const auto& c : cases) {
    const Imported got = importRow(c.header, c.row);
    ASSERT_EQ(got.error, "") << c.what;
    EXPECT_EQ(got.label.width, c.width) << c.what;
    EXPECT_EQ(got.label.linesOfText, c.lines) << c.what;
    EXPECT_EQ(got.label.topToTop, c.topToTop) << c.what;
    std::array<uint8_t, 5> flags{};
    flags[static_cast<size_t>(c.entry - 1)] = 1;
    EXPECT_EQ(got.label.sizeFlags, flags) << c.what;
  }
}

TEST(CsvImportTest, ValuesThatDoNotFitNameTheRowAndColumn) {
  const std::string name30(30, 'n'), line41(41, 'x');
  const struct {
    std::vector<std::string_view> header, row;
    const char* error;
  } cases[] = {
      {{"name"},
       {name30},
       "row 2, column \"name\": 30 characters, more than the 29 it "
       "holds (--cut cuts it to 28)"},
      {{"Line1"},
       {line41},
       "row 2, column \"Line1\": 41 characters, more than the 40 it "
       "holds (--cut cuts it)"},
      {{"date"},
       {"12/25/1989"},
       "row 2, column \"date\": 10 characters, more than the 8 it "
       "holds (--cut cuts it)"},
      {{"name", "width"},
       {"a", "41"},
       "row 2, column \"width\": 41 is not between 0 and 40 "
       "(--cut brings it within)"},
      {{"name", "lines"},
       {"a", "0"},
       "row 2, column \"lines\": 0 is not between 1 and 6 "
       "(--cut brings it within)"},
      {{"name", "lines"},
       {"a", "7"},
       "row 2, column \"lines\": 7 is not between 1 and 6 "
       "(--cut brings it within)"},
      {{"name", "width"},
       {"a", "3 5"},
       "row 2, column \"width\": \"3 5\" is not a whole "
       "number"},
      {{"name", "size"}, {"a", "6"}, "row 2, column \"size\": 6 is not between 1 and 5"},
      {{"name", "counter_on"},
       {"a", "2"},
       "row 2, column \"counter_on\": 2 is not between "
       "0 and 1"},
      {{"name", "counter_start"},
       {"a", "2147483648"},
       "row 2, column \"counter_start\": 2147483648 is not between -2147483648 and "
       "2147483647"},
      {{"name", "counter_interval"},
       {"a", "-32769"},
       "row 2, column \"counter_interval\": -32769 is not between -32768 and 32767"},
      {{"name", "top_to_top"},
       {"a", "65536"},
       "row 2, column \"top_to_top\": 65536 is not between 0 and 65535"},
      {{"name"},
       {"\xD0\x96"},
       "row 2, column \"name\": holds \xD0\x96 (U+0416), which code "
       "page 437 has no form of"},
      {{"line1"}, {"a\nb"}, "row 2, column \"line1\": holds a line break"},
      {{"name"},
       {"a", "", "b"},
       "row 2 has a value in column 3, but the header names only "
       "1 columns"},
  };
  for (const auto& c : cases) EXPECT_EQ(importRow(c.header, c.row).error, c.error);
}

TEST(CsvImportTest, CutBringsValuesIntoTheirFields) {
  const std::string name30(30, 'n'), line45 = std::string(40, 'x') + "yyyyy";
  const Imported got = importRow({"name", "line6", "width", "lines", "date"},
                                 {name30, line45, "99", "9", "12/25/1989"}, true);
  ASSERT_EQ(got.error, "");
  EXPECT_EQ(trimmed(got.label.labelName.str()), std::string(28, 'n'));
  EXPECT_EQ(got.label.line(6).str(), std::string(40, 'x'));
  EXPECT_EQ(got.label.width, 40);
  EXPECT_EQ(got.label.linesOfText, 6);
  EXPECT_EQ(got.label.dateStamp.str(), "12/25/19");
}

TEST(CsvImportTest, TrailingBlanksDoNotCountAndExtraEmptyFieldsAreNoValues) {
  const Imported got = importRow({"name"}, {std::string(28, 'n') + "   ", "", ""});
  EXPECT_EQ(got.error, "");
}

TEST(CsvImportTest, TheHeaderNamesLabelColumnsOnlyAndEachOnce) {
  csv::LabelColumns columns;
  std::string error;
  EXPECT_FALSE(columns.useHeader({"name", "First Name"}, error));
  EXPECT_EQ(error,
            "column 2 of the header, \"First Name\", is not a label column (to "
            "fill a label from any columns, give --template)");
  EXPECT_FALSE(columns.useHeader({"name", "NAME"}, error));
  EXPECT_EQ(error, "the header names the column \"name\" twice");
  const std::vector<std::string_view> all(csv::labelColumns().begin(),
                                          csv::labelColumns().end());
  EXPECT_TRUE(columns.useHeader(all, error)) << error;
}

TEST(CsvImportTest, AnExportedRowComesBackAsTheSameRecord) {
  auto table = std::make_unique<labels::LabelTable>();
  table->startEmpty();
  labels::LabelRecord& r = (*table)[1];
  r.labelName.assign("Name \x01\xFF");
  r.dateStamp.assign(" 1/ 2/ 0");
  r.line(1).assign("  leading");
  r.line(6).assign(std::string(40, '#'));
  r.width = 7;
  r.linesOfText = 6;
  r.topToTop = 0;
  r.counterOn = 1;
  r.counterStart = INT32_MIN;
  r.counterInterval = -1;
  r.sizeFlags = {0, 0, 0, 0, 1};
  table->setInUse(1, true);

  const std::string exported = csv::exportLabels(*table);
  csv::StringInput input(exported);
  csv::Reader reader(input);
  ASSERT_TRUE(reader.next());
  csv::LabelColumns columns;
  std::string error;
  ASSERT_TRUE(columns.useHeader(reader.fields(), error)) << error;
  ASSERT_TRUE(reader.next());
  labels::LabelRecord back;
  ASSERT_TRUE(
      columns.fill(reader.fields(), reader.row(), dateOf("12/23/26"), {}, back, error))
      << error;
  EXPECT_EQ(labels::encodeRecord(back), labels::encodeRecord(r));
}

}  // namespace
