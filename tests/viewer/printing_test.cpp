// PAGEVUE's prints: the streams of F1, F5 and F10 byte for byte, Esc and other keys
// during a print, one job per print on a command printer, and failing printers.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <ostream>
#include <regex>

#include "viewer/viewer.h"
#include "viewer_fixture.h"

namespace {

using con::scan::F1;
using con::scan::F10;
using con::scan::F5;
using con::scan::PgDn;
using viewertest::numberedLines;
using viewertest::printed;
using viewertest::ViewerTest;

const std::string kCrLf = "\r\n";
const std::string kFormFeed = "\f";

std::string blankLines(int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out += " \r\n";
  return out;
}

std::string pageHeader(int page) {
  return "  Page " + std::to_string(page) + kCrLf + kCrLf + (page == 1 ? kCrLf : "");
}

std::vector<std::string> joined(const std::vector<std::string>& a,
                                const std::vector<std::string>& b) {
  std::vector<std::string> all = a;
  all.insert(all.end(), b.begin(), b.end());
  return all;
}

// ---------------------------------------------------------------------------------------
// The streams
// ---------------------------------------------------------------------------------------

struct PrintCase {
  const char* name;
  std::vector<std::string> manual;
  std::vector<std::string> orderForm;  // empty: no buysheet.doc
  std::vector<uint8_t> keys;           // extended keys
  std::string expected;
};
void PrintTo(const PrintCase& c, std::ostream* os) { *os << c.name; }

std::vector<PrintCase> printCases() {
  const auto lines10 = numberedLines(10);
  const auto lines56 = numberedLines(56);
  const auto lines60 = numberedLines(60);
  const auto lines100 = numberedLines(100);
  const auto lines112 = numberedLines(112);
  const std::vector<std::string> form = {"~ORDER FORM", "Name:", "", "Copies:", "Total:"};
  const auto all60 = joined(lines60, form);
  const std::vector<std::string> twoMarkers = {"Intro", "~First form", "text", "~Second"};
  const std::vector<std::string> formOnly = {"~Form", "Line A", "Line B"};

  return {
      {"EmptyManualF1", {}, {}, {F1}, blankLines(22) + kFormFeed + kCrLf},
      {"EmptyManualF5", {}, {}, {F5}, kFormFeed + kCrLf},
      {"EmptyManualF10", {}, {}, {F10}, pageHeader(1) + kFormFeed},
      {"ShortManualF1",
       lines10,
       {},
       {F1},
       printed(lines10, 1, 10) + blankLines(12) + kFormFeed + kCrLf},
      {"F1PrintsTheLinesOnScreen",
       lines100,
       {},
       {PgDn, F1},
       printed(lines100, 22, 43) + kFormFeed + kCrLf},
      {"F1AndF5WithoutOrderForm",
       lines10,
       {},
       {F1, F5},
       printed(lines10, 1, 10) + blankLines(12) + kFormFeed + kCrLf + kFormFeed + kCrLf},
      {"F10OfExactlyOnePage",
       lines56,
       {},
       {F10},
       pageHeader(1) + printed(lines56, 1, 56) + kFormFeed + pageHeader(2) + kFormFeed},
      {"F10Of112LinesEndsWithAHeaderOnlyPage",
       lines112,
       {},
       {F10},
       pageHeader(1) + printed(lines112, 1, 56) + kFormFeed + pageHeader(2) +
           printed(lines112, 57, 112) + kFormFeed + pageHeader(3) + kFormFeed},
      {"F10WithOrderForm",
       lines60,
       form,
       {F10},
       pageHeader(1) + printed(all60, 1, 56) + kFormFeed + pageHeader(2) +
           printed(all60, 57, 60) + kFormFeed + printed(all60, 61, 65) + kFormFeed +
           kCrLf},
      {"F5WithOrderForm",
       lines60,
       form,
       {F5},
       printed(all60, 61, 65) + kFormFeed + kCrLf},
      {"F5MarkerOnTheLastLine", lines10, {"~ORDER"}, {F5}, kFormFeed + kCrLf},
      {"F10MarkerOnTheLastLine",
       lines10,
       {"~ORDER"},
       {F10},
       pageHeader(1) + printed(lines10, 1, 10) + kFormFeed + kFormFeed + kCrLf},
      {"F5StartsAtTheFirstMarker",
       twoMarkers,
       {},
       {F5},
       printed(twoMarkers, 2, 4) + kFormFeed + kCrLf},
      // A document that is nothing but the order form still prints it.
      {"F5OrderFormOnLine1",
       {},
       formOnly,
       {F5},
       printed(formOnly, 1, 3) + kFormFeed + kCrLf},
      {"F10OrderFormOnLine1",
       {},
       formOnly,
       {F10},
       pageHeader(1) + kFormFeed + printed(formOnly, 1, 3) + kFormFeed + kCrLf},
  };
}

class ViewerPrintStreamTest : public ViewerTest,
                              public ::testing::WithParamInterface<PrintCase> {};

TEST_P(ViewerPrintStreamTest, SendsExactlyTheseBytesToLpt1) {
  const PrintCase& c = GetParam();
  writeManual(c.manual);
  if (!c.orderForm.empty()) writeOrderForm(c.orderForm);
  for (uint8_t key : c.keys) pressExtendedLater(key);
  EXPECT_FALSE(run());  // still running, waiting for the next key
  EXPECT_EQ(printerOutput(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, ViewerPrintStreamTest, ::testing::ValuesIn(printCases()),
                         [](const auto& tested) {
                           return std::string(tested.param.name);
                         });

TEST_F(ViewerTest, PrintingLeavesTheScreenAsItWas) {
  writeManual(numberedLines(60));
  pressExtendedLater(F10);
  pressExtendedLater(F1);
  std::vector<std::string> seen;
  keys.beforeTakeKey = [&] { seen.push_back(keys.toString()); };
  EXPECT_FALSE(run());
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[1], seen[0]);
  EXPECT_EQ(seen[2], seen[0]);
  EXPECT_FALSE(keys.cursorVisible());
}

// ---------------------------------------------------------------------------------------
// Keys during a print
// ---------------------------------------------------------------------------------------

struct AbortCase {
  const char* name;
  std::vector<std::string> manual;
  std::vector<std::string> orderForm;
  uint8_t printKey;
  int pollsBeforeEsc;  // Esc becomes waiting at the poll after these
  std::string expected;
};
void PrintTo(const AbortCase& c, std::ostream* os) { *os << c.name; }

std::vector<AbortCase> abortCases() {
  const auto lines60 = numberedLines(60);
  const std::vector<std::string> form = {"~ORDER FORM", "Name:", "Street:", "Town:"};
  const auto all = joined(lines60, form);
  return {
      // F10: the line in hand is finished, then the closing form feed.
      {"F10", lines60, {}, F10, 9, pageHeader(1) + printed(lines60, 1, 10) + kFormFeed},
      {"F10AtTheFirstLine",
       lines60,
       {},
       F10,
       0,
       pageHeader(1) + printed(lines60, 1, 1) + kFormFeed},
      // Polls 1-60 before the manual's lines, 61 before the marker in F10's own loop,
      // 62 and 63 before the order form's first two lines.
      {"F10InTheOrderForm", lines60, form, F10, 62,
       pageHeader(1) + printed(all, 1, 56) + kFormFeed + pageHeader(2) +
           printed(all, 57, 60) + kFormFeed + printed(all, 61, 61) + kFormFeed + kCrLf},
      // F1 and F5: the line whose poll read Esc is not printed.
      {"F1", lines60, {}, F1, 4, printed(lines60, 1, 4) + kFormFeed + kCrLf},
      {"F5", lines60, form, F5, 2, printed(all, 61, 62) + kFormFeed + kCrLf},
  };
}

class ViewerPrintAbortTest : public ViewerTest,
                             public ::testing::WithParamInterface<AbortCase> {};

TEST_P(ViewerPrintAbortTest, EscStopsThePrintAndEndsTheViewer) {
  const AbortCase& c = GetParam();
  writeManual(c.manual);
  if (!c.orderForm.empty()) writeOrderForm(c.orderForm);
  keys.pressExtended(c.printKey);
  keys.pressAfterPolls({27, false}, c.pollsBeforeEsc);
  ASSERT_TRUE(run());  // ended without another key
  EXPECT_EQ(exitCode, 0);
  EXPECT_EQ(printerOutput(), c.expected);
  EXPECT_EQ(keys.rowText(1), std::string(80, ' '));  // wiped
  EXPECT_TRUE(keys.cursorVisible());
}

INSTANTIATE_TEST_SUITE_P(Cases, ViewerPrintAbortTest, ::testing::ValuesIn(abortCases()),
                         [](const auto& tested) {
                           return std::string(tested.param.name);
                         });

struct OtherKeyCase {
  const char* name;
  con::DosKey key;
};
void PrintTo(const OtherKeyCase& c, std::ostream* os) { *os << c.name; }

class ViewerKeyDuringPrintTest : public ViewerTest,
                                 public ::testing::WithParamInterface<OtherKeyCase> {};

TEST_P(ViewerKeyDuringPrintTest, IsConsumedAndDoesNothing) {
  writeManual(numberedLines(60));
  keys.pressExtended(F1);
  keys.pressAfterPolls(GetParam().key, 3);
  pressExtendedLater(con::scan::Down);  // the viewer still takes keys afterwards
  EXPECT_FALSE(run());
  EXPECT_EQ(printerOutput(), printed(numberedLines(60), 1, 22) + kFormFeed + kCrLf);
  EXPECT_EQ(state().topLine, 2);  // only the Down after the print moved the area
  EXPECT_EQ(areaRow(1), padded("  Line 2"));
}

INSTANTIATE_TEST_SUITE_P(
    Keys, ViewerKeyDuringPrintTest,
    ::testing::Values(OtherKeyCase{"Letter", {'x', false}},
                      OtherKeyCase{"Down", {con::scan::Down, true}},
                      OtherKeyCase{"PgDn", {PgDn, true}},
                      // An extended key whose scan code equals Esc's code must not pass
                      // for an Esc once its zero byte is read.
                      OtherKeyCase{"ExtendedWithEscsCode", {27, true}}),
    [](const auto& tested) { return std::string(tested.param.name); });

// ---------------------------------------------------------------------------------------
// Printer destinations
// ---------------------------------------------------------------------------------------

TEST_F(ViewerTest, AFileDestinationIsOpenedOnceAndHoldsEveryPrint) {
  writeFile("lpt1.out", "old contents");
  writeManual(numberedLines(3));
  pressExtendedLater(F5);
  pressExtendedLater(F5);
  EXPECT_FALSE(run());
  EXPECT_EQ(printerOutput(), kFormFeed + kCrLf + kFormFeed + kCrLf);
}

TEST_F(ViewerTest, ACommandDestinationRunsOneJobPerPrint) {
  setenv("GLIMMER_LPT1", "|cat >> jobs.txt; echo END >> jobs.txt", 1);
  writeManual(numberedLines(30));
  pressExtendedLater(F1);
  pressExtendedLater(F5);
  std::vector<std::string> seen;
  keys.beforeTakeKey = [&] { seen.push_back(readFile("jobs.txt")); };
  pressLater(27);
  ASSERT_TRUE(run());
  const std::string f1 = printed(numberedLines(30), 1, 22) + kFormFeed + kCrLf;
  const std::string f5 = kFormFeed + kCrLf;
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0], "");            // nothing is started before a print
  EXPECT_EQ(seen[1], f1 + "END\n");  // the job is complete when the print ends
  EXPECT_EQ(seen[2], f1 + "END\n" + f5 + "END\n");
  EXPECT_EQ(readFile("jobs.txt"), seen[2]);
}

TEST_F(ViewerTest, ACommandDestinationEndsTheJobOfF10WhenItsPrintEnds) {
  setenv("GLIMMER_LPT1", "|cat >> jobs.txt; echo END >> jobs.txt", 1);
  const auto lines = numberedLines(60);
  writeManual(lines);
  pressExtendedLater(F10);
  std::vector<std::string> seen;
  keys.beforeTakeKey = [&] { seen.push_back(readFile("jobs.txt")); };
  pressLater(27);
  ASSERT_TRUE(run());
  const std::string f10 = pageHeader(1) + printed(lines, 1, 56) + kFormFeed +
                          pageHeader(2) + printed(lines, 57, 60) + kFormFeed;
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0], "");
  EXPECT_EQ(seen[1], f10 + "END\n");  // complete while the viewer still runs
  EXPECT_EQ(readFile("jobs.txt"), seen[1]);
}

// Each case leaves the viewer usable: a later key still works and Esc still ends it.
struct FailingPrinterCase {
  const char* name;
  std::function<void()> arrange;  // runs in the test's directory
};
void PrintTo(const FailingPrinterCase& c, std::ostream* os) { *os << c.name; }

class ViewerFailingPrinterTest
    : public ViewerTest,
      public ::testing::WithParamInterface<FailingPrinterCase> {};

TEST_P(ViewerFailingPrinterTest, LeavesTheViewerUsable) {
  GetParam().arrange();
  writeManual(numberedLines(60));
  for (uint8_t key : {F1, F10, F5, con::scan::Down}) pressExtendedLater(key);
  int waits = 0;
  keys.beforeTakeKey = [&] {
    if (++waits == 5) {
      EXPECT_EQ(state().topLine, 2);
    }
  };
  pressLater(27);
  ASSERT_TRUE(run());
  EXPECT_EQ(waits, 5);
  EXPECT_EQ(exitCode, 0);
  EXPECT_EQ(keys.rowText(1), std::string(80, ' '));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ViewerFailingPrinterTest,
    ::testing::Values(
        FailingPrinterCase{"CannotBeOpened",
                           [] { setenv("GLIMMER_LPT1", "missing/lpt1.out", 1); }},
        FailingPrinterCase{"WritesFail", [] { dos::testing::failWrites("lpt1", 40); }},
        FailingPrinterCase{"CommandFails", [] { setenv("GLIMMER_LPT1", "|exit 3", 1); }},
        FailingPrinterCase{"CommandCannotStart",
                           [] { setenv("GLIMMER_LPT1", "|no-such-command-here", 1); }}),
    [](const auto& tested) { return std::string(tested.param.name); });

TEST_F(ViewerTest, AFailedWriteDropsTheRestOfThatPrintOnly) {
  dos::testing::failWrites("lpt1", 40);  // a port's name, not its destination's
  writeManual(numberedLines(60));
  keys.pressExtended(F10);
  EXPECT_FALSE(run());
  const std::string full = pageHeader(1) + printed(numberedLines(60), 1, 56);
  EXPECT_EQ(printerOutput(), full.substr(0, 40));
}

TEST_F(ViewerTest, APrinterMissingAtStartIsTriedAgainAtTheNextPrint) {
  setenv("GLIMMER_LPT1", path("later/lpt1.out").c_str(), 1);
  writeManual(numberedLines(3));
  pressExtendedLater(F5);
  pressExtendedLater(F5);
  int waits = 0;
  keys.beforeTakeKey = [&] {
    // The printer "comes on line" after the first print.
    if (++waits == 2) std::filesystem::create_directory(path("later"));
  };
  EXPECT_FALSE(run());
  EXPECT_EQ(readFile("later/lpt1.out"), kFormFeed + kCrLf);
}

}  // namespace

namespace {

using con::scan::F10;
using con::scan::F5;
using viewertest::numberedLines;
using viewertest::ViewerTest;

using testsupport::commandOutput;

TEST_F(ViewerTest, APrinterErrorIsToldOnTheKeyLineUntilTheNextKey) {
  setenv("GLIMMER_LPT1",
         "|echo 'lp: Error - no default destination available.' >&2; exit 1", 1);
  writeManual(numberedLines(30));
  pressExtendedLater(F5);
  pressExtendedLater(con::scan::Down);
  std::vector<std::string> rows, rules;
  int fg = -1, bg = -1;
  keys.beforeTakeKey = [&] {
    rows.push_back(keys.rowText(1));
    rules.push_back(keys.rowText(2));
    if (rows.size() == 2) {
      fg = keys.fgAt(1, 2);
      bg = keys.bgAt(1, 2);
    }
  };
  EXPECT_FALSE(run());
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].substr(0, 5), "Keys:");
  // The whole reason, over the key line and the frame's top line under it.
  auto pad = [](const std::string& text) {
    return text + std::string(79 - text.size(), ' ');
  };
  EXPECT_EQ(rows[1],
            pad("Printer error on |echo 'lp: Error - no default destination available.' "
                "\x3e&2;") +
                " ");
  EXPECT_EQ(rules[1],
            pad("exit 1: lp: Error - no default destination available.") + "\u2510");
  EXPECT_EQ(fg, 15);
  EXPECT_EQ(bg, 4);
  EXPECT_EQ(rows[2], rows[0]) << "the next key brings the key line back";
  EXPECT_EQ(rules[2], rules[0]) << "and the frame's line";
  EXPECT_EQ(state().topLine, 2) << "and is carried out";
}

// The notice fits the reason into the two rows it has, without lp's own prefix when
// that is what makes it fit; a later, shorter notice leaves the frame's line whole.
TEST_F(ViewerTest, APrinterNoticeShowsTheWholeReasonOverTheRowsItHas) {
  struct Case {
    std::string reason;
    std::string row1, row2;  // row2 empty: the frame's line as it was
  } cases[] = {
      {"lp: Error - The printer or class does not exist.",
       "Printer error on |echo $R>&2;exit 1: The printer or class does not exist.", ""},
      {"no such queue", "Printer error on |echo $R>&2;exit 1: no such queue", ""},
      {"lp: Error - unable to access \"/home/ada/labels/out.ps\" - No such file or "
       "directory",
       "Printer error on |echo $R>&2;exit 1: lp: Error - unable to access",
       "\"/home/ada/labels/out.ps\" - No such file or directory"},
      {"lp: Error - The printer or class does not exist; ask the person who looks after "
       "the printers of this office to set it up again before you print any more labels",
       "Printer error on |echo $R>&2;exit 1: The printer or class does not exist; ask",
       "the person who looks after the printers of this office to set it up again ..."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    setenv("R", c.reason.c_str(), 1);
    setenv("GLIMMER_LPT1", "|echo $R>&2;exit 1", 1);
    writeManual(numberedLines(30));
    pressExtendedLater(F5);
    pressExtendedLater(con::scan::Down);
    std::vector<std::string> rows1, rows2;
    keys.beforeTakeKey = [&] {
      rows1.push_back(keys.rowText(1));
      rows2.push_back(keys.rowText(2));
    };
    EXPECT_FALSE(run());
    ASSERT_EQ(rows1.size(), 3u);
    const std::string row1 = rows1[1].substr(0, 79);
    EXPECT_EQ(row1.substr(0, row1.find_last_not_of(' ') + 1), c.row1);
    if (c.row2.empty()) {
      EXPECT_EQ(rows2[1], rows2[0]);
    } else {
      EXPECT_EQ(rows2[1].substr(0, c.row2.size()), c.row2);
    }
    EXPECT_EQ(rows2[2], rows2[0]);
  }
  unsetenv("R");
}

// The words of a page of a PDF put back on the grid of its text block: the block's
// top-left corner and the size of a column and a line on the page. Each word must start
// on a column and stand within a line.
struct Word {
  double xMin, yMin, xMax, yMax;
  std::string text;
};
std::vector<std::vector<Word>> wordsByPage(const std::string& pdf) {
  const std::string boxes = commandOutput("pdftotext -bbox '" + pdf + "' -");
  std::vector<std::vector<Word>> pages;
  std::regex item(
      R"re(<page |<word xMin="([\d.]+)" yMin="([-\d.]+)" xMax="([\d.]+)" yMax="([-\d.]+)">([^<]*)</word>)re");
  for (auto it = std::sregex_iterator(boxes.begin(), boxes.end(), item);
       it != std::sregex_iterator(); ++it) {
    if ((*it)[1].length() == 0) {
      pages.emplace_back();
      continue;
    }
    pages.back().push_back({std::stod((*it)[1]), std::stod((*it)[2]), std::stod((*it)[3]),
                            std::stod((*it)[4]), (*it)[5]});
  }
  return pages;
}
std::string onTheGrid(const std::vector<Word>& words, double left, double top,
                      double column, double line) {
  std::vector<std::string> lines;
  for (const Word& w : words) {
    const double x = (w.xMin - left) / column;
    EXPECT_NEAR(x, std::round(x), 0.02) << w.text << " starts between columns";
    const size_t l = static_cast<size_t>(((w.yMin + w.yMax) / 2 - top) / line);
    if (lines.size() <= l) lines.resize(l + 1);
    std::string& at = lines[l];
    const size_t c = static_cast<size_t>(std::round(x));
    if (at.size() < c) at.resize(c, ' ');
    at.replace(c, std::min(w.text.size(), at.size() - c), w.text);
  }
  std::string out;
  for (const std::string& l : lines) out += l + "\n";
  return out;
}

// PAGEVUE's form of 66 lines of 80 columns (a line of 77 characters and the three
// blanks put in front) fits inside the half-inch margins of any paper: scaled down as one
// when the paper is smaller than 9 by 12 inches, never up.
TEST_F(ViewerTest, APdfPrinterGetsPagesOfThePaperSizeANewOneAtEveryFormFeed) {
  if (std::system("command -v pdftotext pdfinfo >/dev/null") != 0)
    GTEST_SKIP() << "poppler-utils not installed";
  struct Case {
    const char* papersize;  // nullptr: none set anywhere
    double width, height;
  };
  for (Case c : {Case{"letter", 612, 792}, Case{nullptr, 595, 842},
                 Case{"a5", 419.528, 595.276}}) {
    SCOPED_TRACE(c.papersize ? c.papersize : "none");
    if (c.papersize) {
      setenv("PAPERSIZE", c.papersize, 1);
    } else {
      unsetenv("PAPERSIZE");
      setenv("PAPERCONF", path("no-papersize").c_str(), 1);
    }
    setenv("GLIMMER_LPT1", "pdf:print.pdf", 1);
    // Lines as long as a document line may be: 77 characters, the last one a mark.
    std::vector<std::string> lines = numberedLines(60);
    for (std::string& line : lines) line += std::string(76 - line.size(), '.') + "|";
    writeManual(lines);
    pressExtendedLater(F10);
    EXPECT_FALSE(run());
    unsetenv("PAPERSIZE");
    unsetenv("PAPERCONF");
    const std::string pdf = path("print.pdf").string();
    const std::string info = commandOutput("pdfinfo -f 1 -l 9 '" + pdf + "'");
    EXPECT_NE(info.find("Pages:           2"), std::string::npos) << info;
    std::regex sized(R"(Page +(\d+) size: +([\d.]+) x ([\d.]+) pts)");
    int sizes = 0;
    for (auto it = std::sregex_iterator(info.begin(), info.end(), sized);
         it != std::sregex_iterator(); ++it, ++sizes) {
      EXPECT_NEAR(std::stod((*it)[2]), c.width, 0.01) << (*it)[0];
      EXPECT_NEAR(std::stod((*it)[3]), c.height, 0.01) << (*it)[0];
    }
    EXPECT_EQ(sizes, 2) << info;
    // The grid as large as the paper lets the form be, from the half-inch margin.
    const double scale =
        std::min({1.0, (c.width - 72) / (80 * 7.2), (c.height - 72) / (66 * 12.0)});
    const std::vector<std::vector<Word>> pages = wordsByPage(pdf);
    ASSERT_EQ(pages.size(), 2u);
    std::string page1 = "  Page 1\n\n\n";
    for (int n = 1; n <= 56; ++n)
      page1 += "   " + lines[static_cast<size_t>(n - 1)] + "\n";
    std::string page2 = "  Page 2\n\n";
    for (int n = 57; n <= 60; ++n)
      page2 += "   " + lines[static_cast<size_t>(n - 1)] + "\n";
    EXPECT_EQ(onTheGrid(pages[0], 36, 36, 7.2 * scale, 12 * scale), page1);
    EXPECT_EQ(onTheGrid(pages[1], 36, 36, 7.2 * scale, 12 * scale), page2);
    // Nothing reaches into the margins.
    for (const std::vector<Word>& page : pages) {
      for (const Word& w : page) {
        EXPECT_GE(w.xMin, 36 - 0.01) << w.text;
        EXPECT_LE(w.xMax, c.width - 36 + 0.01) << w.text;
        EXPECT_GE(w.yMin, 36 - 0.5) << w.text;
        EXPECT_LE(w.yMax, c.height - 36 + 0.5) << w.text;
      }
    }
  }
}

// png:PATH: a picture of every page of the print at 150 dpi, put in place when the
// print is complete.
TEST_F(ViewerTest, APicturePrinterGetsAPictureOfEveryPage) {
  setenv("PAPERSIZE", "letter", 1);
  setenv("GLIMMER_LPT1", ("png:" + path("print").string()).c_str(), 1);
  writeFile("print-3.png", "from a longer print before");
  writeManual(numberedLines(60));
  pressExtendedLater(F10);
  EXPECT_FALSE(run());
  unsetenv("PAPERSIZE");
  for (const char* name : {"print-1.png", "print-2.png"}) {
    const std::string png = readFile(name);
    ASSERT_GT(png.size(), 24u) << name;
    EXPECT_EQ(png.substr(1, 3), "PNG") << name;
    auto big = [&](size_t at) {
      return (static_cast<unsigned>(static_cast<unsigned char>(png[at])) << 24) |
             (static_cast<unsigned>(static_cast<unsigned char>(png[at + 1])) << 16) |
             (static_cast<unsigned>(static_cast<unsigned char>(png[at + 2])) << 8) |
             static_cast<unsigned>(static_cast<unsigned char>(png[at + 3]));
    };
    EXPECT_EQ(big(16), 1275u) << name << ": 8.5 inches at 150 dpi";
    EXPECT_EQ(big(20), 1650u) << name << ": 11 inches at 150 dpi";
  }
  EXPECT_FALSE(fileExists("print-3.png"));
  EXPECT_FALSE(fileExists("print"));
}

TEST_F(ViewerTest, EscWhileThePrinterKeepsItWaitingEndsThePrintAndTheViewer) {
  // A number of this process's own: a run of the suite beside this one has its own.
  const std::string marker = "leep 6071" + std::to_string(getpid());
  setenv("GLIMMER_LPT1", ("|s" + marker).c_str(), 1);
  writeManual(numberedLines(60));
  keys.pressExtended(F10);
  keys.pressAt({27, false}, 1500);
  std::string during;
  keys.onPresent = [&](const con::Screen&) {
    if (during.empty() && keys.virtualNow() >= 1000) during = keys.rowText(1);
  };
  ASSERT_TRUE(run());  // ended without another key
  keys.onPresent = nullptr;
  EXPECT_EQ(during.substr(0, 37), "Waiting for the printer - Esc to stop");
  EXPECT_TRUE(state().printAborted);
  EXPECT_NE(std::system(("pgrep -f '^(sh -c )?[s]" + marker + "' >/dev/null").c_str()),
            0);
}

// A print that Esc stops is a job that did not complete: a printer command never sees
// the end of its input, a PDF file and the pictures of an earlier print are not
// replaced, and no temporary of theirs is left.
TEST_F(ViewerTest, EscStopsAPrintersJobWhereThePortAllowsIt) {
  for (const char* lpt1 :
       {"|cat > got && echo 'end of input' > seen",
        "pdf|cat > got && echo 'end of input' > seen", "pdf:manual.pdf", "png:manual"}) {
    SCOPED_TRACE(lpt1);
    writeFile("manual.pdf", "%PDF- of an earlier print");
    writeFile("manual-1.png", "a picture of an earlier print");
    setenv("GLIMMER_LPT1", lpt1, 1);
    writeManual(numberedLines(60));
    keys.pressExtended(F10);
    keys.pressAfterPolls({27, false}, 30);
    ASSERT_TRUE(run());
    EXPECT_TRUE(state().printAborted);
    EXPECT_FALSE(fileExists("seen")) << "the command saw a normal end of its input";
    EXPECT_EQ(readFile("manual.pdf"), "%PDF- of an earlier print");
    EXPECT_EQ(readFile("manual-1.png"), "a picture of an earlier print");
    for (const auto& entry : std::filesystem::directory_iterator(dir_))
      EXPECT_EQ(entry.path().filename().string().find(".new"), std::string::npos)
          << "a temporary is left: " << entry.path();
  }
}

}  // namespace
