// The CSV reader and writer: a table of files and the records read from them, the
// errors and the rows they name, reading in blocks, and writing what reads back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "csv/csv.h"
#include "csv/csv_fixture.h"

namespace {

using Records = std::vector<std::vector<std::string>>;

struct ReadOutcome {
  Records records;
  std::vector<long> rows;  // the row of each record
  std::string error;
};

ReadOutcome readAll(std::string_view bytes) {
  csv::StringInput input(bytes);
  csv::Reader reader(input);
  ReadOutcome out;
  while (reader.next()) {
    out.records.emplace_back(reader.fields().begin(), reader.fields().end());
    out.rows.push_back(reader.row());
  }
  out.error = reader.error();
  return out;
}

struct ReadCase {
  const char* what;
  std::string bytes;
  Records records;
  std::vector<long> rows;
};

TEST(CsvReaderTest, FilesAndTheirRecords) {
  const ReadCase cases[] = {
      {"empty file", "", {}, {}},
      {"header only, no line end", "a,b", {{"a", "b"}}, {1}},
      {"header only, CR LF", "a,b\r\n", {{"a", "b"}}, {1}},
      {"LF line ends", "a,b\n1,2\n", {{"a", "b"}, {"1", "2"}}, {1, 2}},
      {"CR LF line ends", "a,b\r\n1,2\r\n", {{"a", "b"}, {"1", "2"}}, {1, 2}},
      {"a CR alone ends a line", "a\r1\r", {{"a"}, {"1"}}, {1, 2}},
      {"byte-order mark",
       "\xEF\xBB\xBF"
       "a,b\n",
       {{"a", "b"}},
       {1}},
      {"a mark past the start is text",
       "a,\xEF\xBB\xBF"
       "b\n",
       {{"a",
         "\xEF\xBB\xBF"
         "b"}},
       {1}},
      {"empty fields", ",,\n", {{"", "", ""}}, {1}},
      {"quoted comma", "\"a,b\",c\n", {{"a,b", "c"}}, {1}},
      {"doubled quotes", "\"say \"\"hi\"\"\",x\n", {{"say \"hi\"", "x"}}, {1}},
      {"quoted empty field", "\"\"\n", {{""}}, {1}},
      {"a record with a line break inside quotes is one row",
       "\"two\nlines\",b\nnext\n",
       {{"two\nlines", "b"}, {"next"}},
       {1, 2}},
      {"CR LF inside quotes, and several line breaks, one row",
       "\"x\r\ny\"\r\n\"1\n2\r3\r\n4\"\r\nz\r\n",
       {{"x\r\ny"}, {"1\n2\r3\r\n4"}, {"z"}},
       {1, 2, 3}},
      {"blank lines are no records but count as rows",
       "a\n\n\r\nb\n",
       {{"a"}, {"b"}},
       {1, 4}},
      {"a quote inside an unquoted field is a character",
       "ab\"c,d\n",
       {{"ab\"c", "d"}},
       {1}},
      {"blanks are kept", " a , b \n", {{" a ", " b "}}, {1}},
      {"a last record without a line end", "a\nb", {{"a"}, {"b"}}, {1, 2}},
      {"UTF-8 passes as it is",
       "\xC5\x81\xC3\xB3"
       "d\xC5\xBA\n",
       {{"\xC5\x81\xC3\xB3"
         "d\xC5\xBA"}},
       {1}},
      {"a null byte is a character",
       std::string("a\0b\n", 4),
       {{std::string("a\0b", 3)}},
       {1}},
  };
  for (const ReadCase& c : cases) {
    const ReadOutcome got = readAll(c.bytes);
    EXPECT_EQ(got.error, "") << c.what;
    EXPECT_EQ(got.records, c.records) << c.what;
    EXPECT_EQ(got.rows, c.rows) << c.what;
  }
}

TEST(CsvReaderTest, MalformedFilesNameTheRowAndColumn) {
  const struct {
    std::string bytes;
    std::string error;
    size_t recordsBefore;
  } cases[] = {
      {"a,b\n1,\"open\n",
       "row 2, column 2: a quoted field is not closed before the end "
       "of the file",
       1},
      {"a\n\"x\"y\n", "row 2, column 1: a quote inside a quoted field must be doubled",
       1},
      {"a,b\n\n1,\"q\" ,2\n",
       "row 3, column 2: a quote inside a quoted field must be "
       "doubled",
       1},
      // A record with line breaks in a cell is one row, as a spreadsheet shows it.
      {"a\n\"x\ny\nz\"\n\"q\"z\n",
       "row 3, column 1: a quote inside a quoted field must be doubled", 2},
  };
  for (const auto& c : cases) {
    const ReadOutcome got = readAll(c.bytes);
    EXPECT_EQ(got.error, c.error) << c.bytes;
    EXPECT_EQ(got.records.size(), c.recordsBefore) << c.bytes;
  }
}

TEST(CsvReaderTest, ARecordLongerThanTheLimitIsAnErrorNotMemory) {
  const std::string huge(csv::Reader::kMaxRecordBytes + 10, 'x');
  const std::string error = "row 2 is longer than 1048576 bytes";
  EXPECT_EQ(readAll("a\n" + huge + "\n").error, error);
  EXPECT_EQ(readAll("a\n\"" + huge + "\"\n").error, error) << "quoted";
  const std::string commas(csv::Reader::kMaxFields + 1, ',');
  EXPECT_EQ(readAll(commas).error, "row 1 has more than 16384 columns");
}

// A row may have exactly as many columns as the limit, plain or quoted, one more is
// an error: the fast scan and the field-by-field one draw the line at the same place.
TEST(CsvReaderTest, TheColumnLimitIsExactInEveryKindOfRow) {
  const size_t limit = csv::Reader::kMaxFields;
  const auto row = [](const std::string& field, size_t columns) {
    std::string out;
    for (size_t i = 0; i < columns; ++i) out += (i > 0 ? "," : "") + field;
    return out + "\n";
  };
  const std::string tooWide = "row 1 has more than 16384 columns";
  const struct {
    const char* what;
    std::string bytes;
    std::string error;
  } cases[] = {
      {"plain, at the limit", row("", limit), ""},
      {"plain, one more", row("", limit + 1), tooWide},
      {"quoted, at the limit", row("\"q\"", limit), ""},
      {"quoted, one more", row("\"q\"", limit + 1), tooWide},
      {"a doubled quote, at the limit", row("\"\"\"\"", limit), ""},
      {"a doubled quote, one more", row("\"\"\"\"", limit + 1), tooWide},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const ReadOutcome got = readAll(c.bytes);
    EXPECT_EQ(got.error, c.error);
    if (c.error.empty()) {
      ASSERT_EQ(got.records.size(), 1u);
      EXPECT_EQ(got.records[0].size(), limit);
    }
  }
}

TEST(CsvReaderTest, BlocksSplitAnywhereReadTheSame) {
  const std::string file =
      "\xEF\xBB\xBF"
      "name,line1\r\n\"A, \"\"B\"\"\",\"x\r\ny\"\r\n\r\nplain,last\r";
  const ReadOutcome whole = readAll(file);
  ASSERT_EQ(whole.error, "");
  for (size_t step = 1; step <= 7; ++step) {
    csvtest::TrickleInput input(file, step);
    csv::Reader reader(input);
    Records records;
    std::vector<long> rows;
    while (reader.next()) {
      records.emplace_back(reader.fields().begin(), reader.fields().end());
      rows.push_back(reader.row());
    }
    EXPECT_EQ(reader.error(), "") << "step " << step;
    EXPECT_EQ(records, whole.records) << "step " << step;
    EXPECT_EQ(rows, whole.rows) << "step " << step;
  }
}

class FailingInput : public csv::Input {
 public:
  long read(char* buffer, size_t count) override {
    if (calls_++ == 0) {
      const std::string first = "a,b\n1,2\n";
      std::copy(first.begin(), first.end(), buffer);
      return static_cast<long>(std::min(count, first.size()));
    }
    return -1;
  }
  std::string error() const override { return "Input/output error"; }

 private:
  int calls_ = 0;
};

TEST(CsvReaderTest, AFailedReadIsAnErrorNotTheEnd) {
  FailingInput input;
  csv::Reader reader(input);
  EXPECT_TRUE(reader.next());
  EXPECT_TRUE(reader.next());
  EXPECT_FALSE(reader.next());
  EXPECT_EQ(reader.error(), "the file could not be read (Input/output error)");
}

TEST(CsvWriterTest, FieldsAreQuotedWhereTheyNeedItAndReadBackTheSame) {
  const std::vector<std::string> fields = {
      "plain",        "",         "a,b",  "say \"hi\"",
      "two\r\nlines", " 7/ 3/89", "end ", "\xE2\x98\xBA"};
  std::string out;
  csv::appendRecord(out, fields);
  EXPECT_EQ(out,
            "plain,,\"a,b\",\"say \"\"hi\"\"\",\"two\r\nlines\",\" 7/ 3/89\",\"end \","
            "\xE2\x98\xBA\r\n");
  const ReadOutcome back = readAll(out);
  ASSERT_EQ(back.records.size(), 1u);
  EXPECT_EQ(back.records[0], fields);
}

// Records that would read back as something else unless written with care: a single
// empty field (a bare line end is no record at all), a byte-order mark at the start.
TEST(CsvWriterTest, RecordsThatCouldBeMisreadStillReadBackTheSame) {
  const std::vector<std::vector<std::string>> records = {
      {""}, {"", ""}, {"\xEF\xBB\xBFmark", "x"}, {" "}};
  std::string out;
  for (const auto& record : records) csv::appendRecord(out, record);
  EXPECT_EQ(out, "\"\"\r\n,\r\n\"\xEF\xBB\xBFmark\",x\r\n\" \"\r\n");
  const ReadOutcome back = readAll(out);
  EXPECT_EQ(back.error, "");
  EXPECT_EQ(back.records, records);
}

}  // namespace
