// Rows of a merge put straight into the print stream as bytes, against the same rows
// made into labels and printed the usual way: the same bytes, rows, refusals, looks and
// stops, over rows that are awkward for the quick way.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "csv/csv.h"
#include "csv/csv_fixture.h"
#include "support/fixture.h"

namespace {

using csvtest::dateOf;

// A merge source seen only through next(): every row is made a label.
class LabelsOnly : public printrun::LabelSource {
 public:
  explicit LabelsOnly(csv::MergeSource& source) : source_(source) {}
  int next(printrun::SourceLabel* out, int max) override {
    return source_.next(out, max);
  }

 private:
  csv::MergeSource& source_;
};

// The merge source as the run sees it, counting the labels put as bytes.
class Counted : public printrun::LabelSource {
 public:
  explicit Counted(csv::MergeSource& source) : source_(source) {}
  int next(printrun::SourceLabel* out, int max) override {
    return source_.next(out, max);
  }
  bool writeRows(printrun::DirectRows& rows) override {
    const bool wrote = source_.writeRows(rows);
    direct += rows.labels;
    return wrote;
  }
  long long direct = 0;

 private:
  csv::MergeSource& source_;
};

// Looks every `every` lines (never when 0), noting what it is shown; stops at look
// number stopAt (never when 0).
struct Looks : printrun::RunObserver {
  int every = 0, stopAt = 0;
  std::vector<long long> seen;
  bool look(int32_t remaining, long long linesOut, int& lookEvery) override {
    seen.push_back(linesOut * 1000 + remaining);
    lookEvery = every > 0 ? every : kNeverAgain;
    return stopAt > 0 && static_cast<int>(seen.size()) >= stopAt;
  }
};

// A print stream that notes, at each hand-over to its port, how many bytes it had
// been given by then: before a look, every line printed so far must have been handed
// over, whichever way it went.
class Watched : public printrun::PrintStream {
 public:
  std::vector<size_t> handedOver;
  void line(std::string_view text) override {
    given_ += text.size() + 2;
    PrintStream::line(text);
  }
  void lines(const std::string_view* texts, int count, int emptyLines) override {
    for (int i = 0; i < count; ++i) given_ += texts[i].size() + 2;
    given_ += 2 * static_cast<size_t>(emptyLines);
    PrintStream::lines(texts, count, emptyLines);
  }
  void wholeRow(const printrun::RowGeometry& row, std::string_view bytes) override {
    given_ += bytes.size();
    PrintStream::wholeRow(row, bytes);
  }
  void filled(size_t bytes) override {
    given_ += bytes;
    PrintStream::filled(bytes);
  }
  void handOver() override {
    handedOver.push_back(given_);
    PrintStream::handOver();
  }

 private:
  size_t given_ = 0;
};

struct Merge {
  labels::LabelRecord form;
  int quantity = 1;
  printrun::RowLayout layout;
  csv::ImportRules rules;
  csv::RowChoice choice;
  int lookEvery = 0, stopAt = 0;
};

struct Printed {
  std::string bytes, error;
  std::vector<std::string> skipped;
  std::vector<long long> looks;
  std::vector<size_t> handedOver;
  long rows = 0, empty = 0;
  bool stopped = false;
  long long direct = 0;  // labels put as bytes
};

class MergeRowsTest : public testsupport::HeadlessTest {
 protected:
  Printed print(const std::string& csvText, const Merge& merge, bool direct) {
    csv::StringInput input(csvText);
    csv::Reader reader(input);
    EXPECT_TRUE(reader.next());
    csv::Template form;
    std::string error;
    EXPECT_TRUE(form.compile(merge.form, reader.fields(), error)) << error;
    csv::MergeSource source(reader, form, 7, merge.quantity, dateOf("12/23/26"),
                            merge.rules, merge.choice);
    LabelsOnly plain(source);
    Counted counted(source);
    Watched stream;
    const std::string name = direct ? "direct.prn" : "plain.prn";
    stream.openDestination(path(name).string());
    Looks looks;
    looks.every = merge.lookEvery;
    looks.stopAt = merge.stopAt;
    const printrun::RunResult run =
        direct ? printrun::printLabels(counted, merge.layout, stream, looks)
               : printrun::printLabels(plain, merge.layout, stream, looks);
    Printed out;
    out.bytes = readFile(name);
    out.error = source.error();
    out.skipped = source.skipped();
    out.looks = looks.seen;
    out.handedOver = stream.handedOver;
    out.rows = source.rowsPrinted();
    out.empty = source.emptyRows();
    out.stopped = run.stopped;
    out.direct = counted.direct;
    return out;
  }

  // The quick way against the usual one; the labels that went the quick way.
  long long expectSame(const std::string& csvText, const Merge& merge,
                       const std::string& what) {
    const Printed plain = print(csvText, merge, false);
    const Printed direct = print(csvText, merge, true);
    EXPECT_EQ(direct.bytes, plain.bytes) << what;
    EXPECT_EQ(direct.error, plain.error) << what;
    EXPECT_EQ(direct.skipped, plain.skipped) << what;
    EXPECT_EQ(direct.looks, plain.looks) << what;
    EXPECT_EQ(direct.handedOver, plain.handedOver) << what;
    // A stopped run has read rows ahead of the last one printed: a batch when they are
    // labels, none when they go as bytes.
    if (!plain.stopped) {
      EXPECT_EQ(direct.rows, plain.rows) << what;
      // The check before a print to a printer command finds the same.
      csv::StringInput input(csvText);
      csv::Reader reader(input);
      EXPECT_TRUE(reader.next());
      csv::Template form;
      std::string error;
      EXPECT_TRUE(form.compile(merge.form, reader.fields(), error)) << error;
      csv::MergeSource check(reader, form, 7, merge.quantity, dateOf("12/23/26"),
                             merge.rules, merge.choice);
      EXPECT_EQ(check.check(), plain.rows) << what;
      EXPECT_EQ(check.error(), plain.error) << what;
      EXPECT_EQ(check.skipped(), plain.skipped) << what;
    }
    EXPECT_EQ(direct.empty, plain.empty) << what;
    EXPECT_EQ(direct.stopped, plain.stopped) << what;
    EXPECT_EQ(plain.direct, 0) << what;
    return direct.direct;
  }
};

labels::LabelRecord label(std::vector<std::string_view> lines, int width, int linesOfText,
                          int topToTop) {
  labels::LabelRecord r;
  for (size_t i = 0; i < lines.size(); ++i)
    r.line(static_cast<int>(i) + 1).assign(lines[i]);
  r.width = static_cast<uint16_t>(width);
  r.linesOfText = static_cast<uint8_t>(linesOfText);
  r.topToTop = static_cast<uint8_t>(topToTop);
  r.counterOn = 1;
  r.counterStart = 98;
  r.counterInterval = 1;
  return r;
}

// Rows that go the quick way and rows that must not: empty fields, values as wide as
// the label and one wider, quotes, '#' in a value, line breaks, UTF-8, control codes,
// trailing blanks, an empty row, a value beyond the header's columns.
const std::string kRows =
    "First,Last,Street,City,State,Zip\r\n"
    "Ann,Lee,1 Main St,Oslo,OS,0150\r\n"
    ",Lee,,Oslo,,\r\n"
    "Bo,Xu,12345678901234567890,Rome,RM,00100\r\n"
    "Cy,Yi,123456789012345678901,Rome,RM,00100\r\n"
    "Di,Zo,\"Apt 5, \"\"Rear\"\"\",Bergen,BE,5003\r\n"
    "Ed,Qi,12 #4 Road ##,Ulm,BW,89073\r\n"
    "Fa,Ro,\"Line one\nLine two\",Ulm,BW,89073\r\n"
    "Gi,Su,caf\xC3\xA9 Stra\xC3\x9F"
    "e,Lyon,RH,69001\r\n"
    "Ha,Ti,bad\x01"
    "code,Lyon,RH,69001\r\n"
    "Ix,Um,Main   ,Nice   ,PA,06000\r\n"
    ",,,,,\r\n"
    "Jo,Vo,1 St,Oslo,OS,0150,extra\r\n"
    "Ka,Wu,2 St,Oslo,OS,0150\r\n";

// The templates: a mailing label; one with codes that print as blanks among its own
// words and many empty lines after its text; one as wide as a label gets, printing two
// of its lines, a field in a line it does not print.
std::vector<std::pair<std::string, labels::LabelRecord>> templates() {
  return {
      {"mailing",
       label({"{First} {Last}", "{Street}", "{City}, {State} {Zip}", "", "No. ####"}, 20,
             5, 6)},
      {"codes", label({"\x01{First}\xB0", "{Street} ##", "fixed \xDB text ###", "{City}"},
                      24, 4, 40)},
      {"wide", label({"{Street}{Street}#{Zip}", "{Last}  ", "", "", "", "{Street}{Zip}"},
                     40, 2, 2)},
  };
}

TEST_F(MergeRowsTest, RowsPutAsBytesAreThoseOfTheirLabels) {
  for (const auto& [name, form] : templates()) {
    for (bool cut : {false, true}) {
      for (bool tidy : {false, true}) {
        for (int quantity : {1, 3}) {
          for (int margin : {0, 5}) {
            for (bool everyCode : {false, true}) {
              Merge merge;
              merge.form = form;
              merge.quantity = quantity;
              merge.layout = {1, margin, everyCode};
              merge.rules.cut = cut;
              merge.rules.tidy = tidy;
              merge.choice.skipBad = true;
              const std::string what =
                  name + " cut " + std::to_string(cut) + " tidy " + std::to_string(tidy) +
                  " quantity " + std::to_string(quantity) + " margin " +
                  std::to_string(margin) + " codes " + std::to_string(everyCode);
              const long long direct = expectSame(kRows, merge, what);
              if (name == "mailing") {
                EXPECT_GE(direct, 2 * quantity) << what << ": rows went the quick way";
              }
            }
          }
        }
      }
    }
  }
}

TEST_F(MergeRowsTest, ARefusedRowEndsTheRunWhereTheLabelsWouldHaveEndedIt) {
  for (const auto& [name, form] : templates()) {
    for (bool cut : {false, true}) {
      Merge merge;
      merge.form = form;
      merge.rules.cut = cut;
      merge.quantity = 2;
      expectSame(kRows, merge, name + " cut " + std::to_string(cut));
    }
  }
  Merge merge;
  merge.form = templates()[0].second;
  merge.choice.skipBad = true;
  std::string error;
  ASSERT_TRUE(merge.choice.rows.parse("3-4,9-13", error)) << error;
  expectSame(kRows, merge, "rows chosen");
}

TEST_F(MergeRowsTest, LooksAndStopsFallBetweenTheSameLines) {
  std::string many = "First,Last,Street,City,State,Zip\r\n";
  for (int i = 0; i < 300; ++i)
    many += "F" + std::to_string(i) + ",L,S,C,ST," + std::to_string(i % 7 == 0 ? 1 : i) +
            "\r\n";
  for (int every : {1, 5, 6, 7, 13, 500}) {
    for (int stopAt : {0, 1, 3}) {
      for (int quantity : {1, 2}) {
        Merge merge;
        merge.form = templates()[0].second;
        merge.quantity = quantity;
        merge.lookEvery = every;
        merge.stopAt = stopAt;
        expectSame(many, merge,
                   "every " + std::to_string(every) + " stop " + std::to_string(stopAt) +
                       " quantity " + std::to_string(quantity));
      }
    }
  }
}

TEST_F(MergeRowsTest, RowsOfSeveralLabelsAreNotPutAsBytes) {
  Merge merge;
  merge.form = templates()[0].second;
  merge.layout = {2, 0};
  merge.choice.skipBad = true;
  const Printed across = print(kRows, merge, true);
  EXPECT_EQ(across.direct, 0);
  EXPECT_EQ(across.bytes, print(kRows, merge, false).bytes);
}

}  // namespace
