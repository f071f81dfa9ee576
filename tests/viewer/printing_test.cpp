// PAGEVUE's prints: the streams of F1, F5 and F10 byte for byte, Esc and other keys
// during a print, one job per print on a command printer, and failing printers.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <ostream>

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
  std::vector<std::string> rows;
  int fg = -1, bg = -1;
  keys.beforeTakeKey = [&] {
    rows.push_back(keys.rowText(1));
    if (rows.size() == 2) {
      fg = keys.fgAt(1, 1);
      bg = keys.bgAt(1, 1);
    }
  };
  EXPECT_FALSE(run());
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].substr(0, 5), "Keys:");
  const std::string notice =
      "Printer error on |echo 'lp: Error - no default destination available.' >&2; exit "
      "1: lp: Error - no default destination available.";
  EXPECT_EQ(rows[1], notice.substr(0, 79) + " ");
  EXPECT_EQ(fg, 15);
  EXPECT_EQ(bg, 4);
  EXPECT_EQ(rows[2], rows[0]) << "the next key brings the key line back";
  EXPECT_EQ(state().topLine, 2) << "and is carried out";
}

TEST_F(ViewerTest, APdfPrinterGetsPagesOfThePaperSizeANewOneAtEveryFormFeed) {
  if (std::system("command -v pdftotext pdfinfo >/dev/null") != 0)
    GTEST_SKIP() << "poppler-utils not installed";
  struct Case {
    const char* papersize;  // nullptr: none set anywhere
    double width, height;
  };
  for (Case c : {Case{"letter", 612, 792}, Case{nullptr, 595, 842}}) {
    SCOPED_TRACE(c.papersize ? c.papersize : "none");
    if (c.papersize) {
      setenv("PAPERSIZE", c.papersize, 1);
    } else {
      unsetenv("PAPERSIZE");
      setenv("PAPERCONF", path("no-papersize").c_str(), 1);
    }
    setenv("GLIMMER_LPT1", "pdf:print.pdf", 1);
    writeManual(numberedLines(60));
    pressExtendedLater(F10);
    EXPECT_FALSE(run());
    unsetenv("PAPERSIZE");
    unsetenv("PAPERCONF");
    const std::string pdf = path("print.pdf").string();
    const std::string info = commandOutput("pdfinfo -f 1 -l 9 '" + pdf + "'");
    EXPECT_NE(info.find("Pages:           2"), std::string::npos) << info;
    char size[64];
    std::snprintf(size, sizeof size, "size:  %g x %g pts", c.width, c.height);
    EXPECT_NE(info.find(std::string("Page    1 ") + size), std::string::npos) << info;
    EXPECT_NE(info.find(std::string("Page    2 ") + size), std::string::npos) << info;
    // The stream of F10 on two pages, each after the half-inch margin (5 columns).
    const std::string text =
        commandOutput("pdftotext -layout -fixed 7.2 '" + pdf + "' -");
    const std::string margin(5, ' ');
    std::string page1 = margin + "  Page 1\n\n\n";
    for (int n = 1; n <= 56; ++n) page1 += margin + "   Line " + std::to_string(n) + "\n";
    std::string page2 = margin + "  Page 2\n\n";
    for (int n = 57; n <= 60; ++n)
      page2 += margin + "   Line " + std::to_string(n) + "\n";
    page1 += '\f';
    page2 += '\f';
    EXPECT_EQ(text, page1 + page2);
    const std::string boxes = commandOutput("pdftotext -bbox -f 1 -l 1 '" + pdf + "' -");
    EXPECT_NE(boxes.find("<word xMin=\"50.400000\" yMin=\""), std::string::npos)
        << "\"  Page 1\": column 2 of the line at the top margin\n"
        << boxes.substr(0, 600);
  }
}

TEST_F(ViewerTest, EscWhileThePrinterKeepsItWaitingEndsThePrintAndTheViewer) {
  setenv("GLIMMER_LPT1", "|sleep 6071", 1);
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
  EXPECT_NE(std::system("pgrep -f '^(sh -c )?[s]leep 6071' >/dev/null"), 0);
}

}  // namespace
