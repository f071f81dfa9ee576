// The print run as a PDF: one page per row, as wide as the run's widest row and as high
// as the row's top-to-top lines, holding exactly the text of the same run to a text port,
// each character on the 10-by-6 grid. Read back with poppler's pdfinfo and pdftotext.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include "console/console.h"
#include "print/print_fixture.h"
#include "support/capture_queue.h"

namespace {

using namespace printtest;
namespace fs = std::filesystem;

using testsupport::commandOutput;

bool havePoppler() { return std::system("command -v pdftotext pdfinfo >/dev/null") == 0; }

std::vector<std::string> splitLines(const std::string& text, const std::string& end) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t at; (at = text.find(end, start)) != std::string::npos;
       start = at + end.size())
    lines.push_back(text.substr(start, at - start));
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

void dropTrailingEmpty(std::vector<std::string>& lines) {
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
}

struct PageSize {
  double width, height;
};

std::vector<PageSize> pageSizes(const std::string& pdf) {
  std::vector<PageSize> sizes;
  std::istringstream info(commandOutput("pdfinfo -f 1 -l 100000 '" + pdf + "'"));
  std::regex sized(R"(Page\s+\d+ size:\s+([\d.]+) x ([\d.]+) pts)");
  for (std::string line; std::getline(info, line);) {
    std::smatch m;
    if (std::regex_search(line, m, sized))
      sizes.push_back({std::stod(m[1].str()), std::stod(m[2].str())});
  }
  return sizes;
}

class PdfSinkTest : public PrintTest {
 protected:
  void SetUp() override {
    PrintTest::SetUp();
    if (!havePoppler())
      GTEST_SKIP() << "poppler-utils (pdftotext, pdfinfo) not installed";
  }
  void TearDown() override {
    unsetenv("GLIMMER_LPT1");
    PrintTest::TearDown();
  }

  // The same run as text to OUT.TXT and as a PDF on LPT1 ("pdf:labels.pdf").
  std::string printBoth(int first, int last, int quantity, int across, int margin) {
    screen::state().settings.printerChoice = 4;
    printRange(first, last, quantity, across, margin);
    std::string text = out();
    setenv("GLIMMER_LPT1", "pdf:labels.pdf", 1);
    screen::state().settings.printerChoice = 1;
    printRange(first, last, quantity, across, margin);
    return text;
  }
};

struct GeometryCase {
  const char* name;
  int width, linesOfText, topToTop;
  bool custom;
  int labels, across, margin;
  int pageColumns;  // the widest row: margin, labels and gaps
  int pageLines;    // printer lines of a row
};
void PrintTo(const GeometryCase& c, std::ostream* os) { *os << c.name; }

class PdfGeometryTest : public PdfSinkTest,
                        public ::testing::WithParamInterface<GeometryCase> {};

TEST_P(PdfGeometryTest, OnePagePerRowHoldingTheTextOnTheGrid) {
  const GeometryCase& c = GetParam();
  const std::vector<std::vector<std::string>> texts = {
      {"Alice Smith", "12 Oak Lane", "Springfield", "", "IL 62701", "USA"},
      {"Bob M\x81ller", "9 Elm St", "", "Shelbyville"},
      {"Carol #### Ng", "Apt. 4", "Ogdenville"},
      {"Dave", "1 Long Road That Runs Past The Width Of A Label"}};
  for (int slot = 1; slot <= c.labels; ++slot) {
    labels::LabelRecord& label = screen::table()[slot];
    int k = 1;
    for (const std::string& line : texts[static_cast<size_t>(slot - 1) % texts.size()])
      label.line(k++).assign(line);
    label.width = static_cast<uint16_t>(c.width);
    label.linesOfText = static_cast<uint16_t>(c.linesOfText);
    label.topToTop = static_cast<uint16_t>(c.topToTop);
    label.sizeFlags[4] = c.custom ? 1 : 0;
    label.counterOn = slot == 3;
    label.counterStart = 41;
    screen::table().setInUse(slot, true);
  }
  const std::string text = printBoth(1, c.labels, 1, c.across, c.margin);
  ASSERT_TRUE(fileExists("labels.pdf"));
  EXPECT_EQ(readFile("labels.pdf").substr(0, 5), "%PDF-");

  // The text stream's rows.
  std::vector<std::string> printed = splitLines(text, "\r\n");
  ASSERT_EQ(printed.size() % static_cast<size_t>(c.pageLines), 0u);
  const size_t rows = printed.size() / static_cast<size_t>(c.pageLines);

  const std::vector<PageSize> sizes = pageSizes(path("labels.pdf").string());
  ASSERT_EQ(sizes.size(), rows);
  for (const PageSize& size : sizes) {
    EXPECT_NEAR(size.width, c.pageColumns * 7.2, 0.01);
    EXPECT_NEAR(size.height, c.pageLines * 12.0, 0.01);
  }

  // Page by page, the text at the printer's pitch is the text stream's.
  std::vector<std::string> pages =
      splitLines(commandOutput("pdftotext -layout -fixed 7.2 '" +
                               path("labels.pdf").string() + "' -"),
                 "\f");
  ASSERT_EQ(pages.size(), rows);
  for (size_t r = 0; r < rows; ++r) {
    std::vector<std::string> want(
        printed.begin() + static_cast<long>(r) * c.pageLines,
        printed.begin() + static_cast<long>(r + 1) * c.pageLines);
    // Blanks print nothing: a line of margin blanks alone reads as an empty line.
    for (std::string& line : want)
      line = con::cp437ToUtf8(line.substr(0, line.find_last_not_of(' ') + 1));
    dropTrailingEmpty(want);
    std::vector<std::string> got = splitLines(pages[r], "\n");
    dropTrailingEmpty(got);
    EXPECT_EQ(got, want) << "page " << r + 1;
  }

  // Every word starts on a column and stands within its line of 1/6 inch.
  std::string boxes =
      commandOutput("pdftotext -bbox '" + path("labels.pdf").string() + "' -");
  std::regex word(
      R"re(<word xMin="([\d.]+)" yMin="([-\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>)re");
  std::set<std::pair<int, int>> starts;  // (column, line) of each word on page 1
  size_t page1End = boxes.find("</page>");
  int words = 0;
  for (auto it = std::sregex_iterator(boxes.begin(), boxes.end(), word);
       it != std::sregex_iterator(); ++it) {
    const double xMin = std::stod((*it)[1].str());
    const double yMid = (std::stod((*it)[2].str()) + std::stod((*it)[4].str())) / 2;
    const double column = xMin / 7.2;
    EXPECT_NEAR(column, std::round(column), 0.01) << (*it)[5].str();
    if (static_cast<size_t>(it->position()) < page1End)
      starts.insert(
          {static_cast<int>(std::round(column)), static_cast<int>(yMid / 12.0)});
    ++words;
  }
  EXPECT_GT(words, 0);
  // Page 1's words where the text stream has them.
  std::set<std::pair<int, int>> expected;
  for (int l = 0; l < c.pageLines; ++l) {
    const std::string& line = printed[static_cast<size_t>(l)];
    for (size_t i = 0; i < line.size(); ++i)
      if (line[i] != ' ' && (i == 0 || line[i - 1] == ' '))
        expected.insert({static_cast<int>(i), l});
  }
  EXPECT_EQ(starts, expected);
}

// The preset sizes of the size panel (widths 25 and 35, a blank column between labels
// across) and a custom size (no gap), one, two and three across, with margins.
INSTANTIATE_TEST_SUITE_P(
    Sizes, PdfGeometryTest,
    ::testing::Values(
        GeometryCase{"Preset1OneAcross", 25, 5, 6, false, 3, 1, 0, 25, 6},
        GeometryCase{"Preset2TwoAcrossMargin2", 35, 5, 6, false, 4, 2, 2, 2 + 71, 6},
        GeometryCase{"Preset3ThreeAcross", 35, 6, 9, false, 4, 3, 0, 107, 9},
        GeometryCase{"Preset4ThreeAcrossMargin5", 35, 6, 12, false, 3, 3, 5, 5 + 107, 12},
        GeometryCase{"CustomTwoAcrossMargin3", 20, 3, 4, true, 3, 2, 3, 3 + 40, 4},
        // Top to top below the text lines: the row is its text lines high.
        GeometryCase{"CustomTopToTopBelowText", 30, 4, 2, true, 2, 1, 1, 31, 4}),
    [](const auto& tested) { return std::string(tested.param.name); });

TEST_F(PdfSinkTest, PageIsAsWideAsTheWidestRowOfTheRun) {
  setLabel(1, {"narrow"}, 10, 1, 1);
  setLabel(2, {"wide"}, 30, 1, 1);
  setLabel(3, {"narrow again"}, 12, 1, 1);
  printBoth(1, 3, 1, 1, 4);
  const std::vector<PageSize> sizes = pageSizes(path("labels.pdf").string());
  ASSERT_EQ(sizes.size(), 3u);
  for (PageSize size : sizes) EXPECT_NEAR(size.width, 34 * 7.2, 0.01);
  EXPECT_EQ(printrun::widestRow(screen::table(), screen::state().printRequest), 34);
}

// No page is no PDF: an earlier file stays as it was, and none is made where there was
// none (an empty file would be no PDF at all).
TEST_F(PdfSinkTest, NothingToPrintWritesNothing) {
  printBoth(1, 200, 1, 1, 0);
  EXPECT_FALSE(fileExists("labels.pdf"));
  EXPECT_FALSE(screen::state().abortPrint);
  writeFile("labels.pdf", "%PDF-1.5 of an earlier run");
  printBoth(1, 200, 1, 1, 0);
  EXPECT_EQ(readFile("labels.pdf"), "%PDF-1.5 of an earlier run");
  EXPECT_FALSE(screen::state().abortPrint);
  for (const auto& entry : fs::directory_iterator(dir_))
    EXPECT_EQ(entry.path().filename().string().rfind(".labels.pdf", 0), std::string::npos)
        << "a temporary is left: " << entry.path();
}

TEST_F(PdfSinkTest, PdfPortThatCannotBeOpenedIsAPrinterError) {
  setenv("GLIMMER_LPT1", "pdf:no/such/dir/labels.pdf", 1);
  screen::state().settings.printerChoice = 1;
  setLabel(1, {"x"});
  pressForTheNextWait('x');
  std::string box;
  keys.beforeTakeKey = [&] {
    if (box.empty()) box = keys.toString();
  };
  printRange(1, 1);
  EXPECT_NE(box.find("Printer Error"), std::string::npos) << box;
  EXPECT_NE(box.find("pdf:no/such/dir/labels.pdf"), std::string::npos) << box;
  EXPECT_NE(box.find("No such file or directory"), std::string::npos) << box;
  EXPECT_TRUE(screen::state().abortPrint);
}

// The PDF through the real print server: `pdf|lp -s -o raw` with LPDEST naming the
// capture queue, never the machine's default printer.
class PdfSinkCupsTest : public PdfSinkTest {
 protected:
  void SetUp() override {
    PdfSinkTest::SetUp();
    if (IsSkipped()) return;
    const std::string missing = testsupport::captureQueueMissing();
    if (!missing.empty()) GTEST_SKIP() << missing;
    setenv("LPDEST", testsupport::kCaptureQueue, 1);
    unsetenv("PRINTER");
  }
  void TearDown() override {
    unsetenv("LPDEST");
    PdfSinkTest::TearDown();
  }
};

TEST_F(PdfSinkCupsTest, PdfThroughLpToTheCaptureQueue) {
  const std::set<std::string> before = testsupport::capturedJobs();
  setenv("GLIMMER_LPT1", "pdf|lp -s -o raw", 1);
  screen::state().settings.printerChoice = 1;
  const std::string mark = "job " + std::to_string(getpid());
  setLabel(1, {"Through CUPS", "as a PDF", mark});
  printRange(1, 1);
  EXPECT_FALSE(screen::state().abortPrint);

  // Other tests print to the same queue meanwhile: the job is the one that holds this
  // PDF.
  const std::string text = "Through CUPS\nas a PDF\n" + mark;
  const std::string pdf =
      testsupport::waitForJob(before, [&text](const std::string& job) {
        if (job.rfind("%PDF-", 0) != 0 || job.find("%%EOF") == std::string::npos)
          return false;
        const std::string file = std::filesystem::temp_directory_path() /
                                 ("glimmer-cups-" + std::to_string(getpid()) + ".pdf");
        {
          std::ofstream out(file, std::ios::binary);
          out << job;
        }
        const std::string shown =
            commandOutput("pdftotext -layout -fixed 7.2 '" + file + "' -");
        std::filesystem::remove(file);
        return shown.find(text) != std::string::npos;
      });
  EXPECT_FALSE(pdf.empty()) << "no captured job holds the PDF";
}

}  // namespace

namespace {

using namespace printtest;

// The width and height a PNG says it has.
std::pair<unsigned, unsigned> pngSize(const std::string& png) {
  auto big = [&](size_t at) {
    return (static_cast<unsigned>(static_cast<unsigned char>(png[at])) << 24) |
           (static_cast<unsigned>(static_cast<unsigned char>(png[at + 1])) << 16) |
           (static_cast<unsigned>(static_cast<unsigned char>(png[at + 2])) << 8) |
           static_cast<unsigned>(static_cast<unsigned char>(png[at + 3]));
  };
  if (png.size() < 24 || png.substr(1, 3) != "PNG") return {0, 0};
  return {big(16), big(20)};
}

class PicturesTest : public PrintTest {
 protected:
  void SetUp() override {
    PrintTest::SetUp();
    setenv("GLIMMER_LPT1", ("png:" + path("rows").string()).c_str(), 1);
    screen::state().settings.printerChoice = 1;
  }
  void TearDown() override {
    unsetenv("GLIMMER_LPT1");
    PrintTest::TearDown();
  }
};

// png:PATH: a picture of every page at 150 dpi, the pages of the PDF.
TEST_F(PicturesTest, APictureOfEveryPage) {
  setLabel(1, {"One"}, 20, 2, 3);
  setLabel(2, {"Two"}, 30, 1, 1);
  printRange(1, 2);
  EXPECT_FALSE(screen::state().abortPrint);
  // A page per row, as wide as the widest row (30 columns, 3 inches) and as high as
  // the row (3 lines: half an inch; then 1 line).
  EXPECT_EQ(pngSize(readFile("rows-1.png")), (std::pair<unsigned, unsigned>{450, 75}));
  EXPECT_EQ(pngSize(readFile("rows-2.png")), (std::pair<unsigned, unsigned>{450, 25}));
  EXPECT_FALSE(fileExists("rows-3.png"));
  EXPECT_FALSE(fileExists("rows"));
}

// A run that stops or fails leaves the pictures of an earlier run as they were.
TEST_F(PicturesTest, ARunThatStopsOrFailsLeavesTheEarlierPictures) {
  writeFile("rows-1.png", "earlier 1");
  writeFile("rows-2.png", "earlier 2");
  for (int slot = 1; slot <= 3; ++slot) setLabel(slot, {"Label " + std::to_string(slot)});
  keys.pressAfterPolls({kEsc, false}, 3);  // Esc before the third line
  printRange(1, 3);
  EXPECT_TRUE(screen::state().abortPrint);
  EXPECT_EQ(readFile("rows-1.png"), "earlier 1");
  EXPECT_EQ(readFile("rows-2.png"), "earlier 2");

  // A picture that cannot be written: the printer-error box names it.
  dos::testing::failWrites("rows-2.png", 10, 28);
  pressForTheNextWait('x');
  std::string box;
  keys.beforeTakeKey = [&] {
    if (box.empty()) box = keys.toString();
  };
  printRange(1, 3);
  EXPECT_TRUE(screen::state().abortPrint);
  EXPECT_NE(box.find("Printer Error"), std::string::npos) << box;
  EXPECT_NE(box.find("rows-2.png: No space left"), std::string::npos) << box;
  EXPECT_EQ(readFile("rows-1.png"), "earlier 1");
  EXPECT_EQ(readFile("rows-2.png"), "earlier 2");
  for (const auto& e : fs::directory_iterator(dir_))
    EXPECT_EQ(e.path().filename().string().find(".new"), std::string::npos)
        << "a temporary left: " << e.path();

  // Nothing to print: nothing is replaced either.
  dos::testing::clearFaults();
  printRange(5, 9);
  EXPECT_EQ(readFile("rows-1.png"), "earlier 1");
  // A complete run replaces them.
  printRange(1, 1);
  EXPECT_EQ(pngSize(readFile("rows-1.png")).first, 35u * 15);
  EXPECT_FALSE(fileExists("rows-2.png")) << "the longer earlier run's second picture";
}

// On a label's page, the accents of capitals on the first line and the descenders of
// the last stay inside the page: each glyph fills at most its cell of the grid.
TEST_F(PdfSinkTest, GlyphsStayInsideALabelPage) {
  setLabel(1, {"\x90\x8F\x80\xA5 \x90\xA5", "middle", "gjy ypq"}, 20, 3, 3);
  setenv("GLIMMER_LPT1", "pdf:labels.pdf", 1);
  screen::state().settings.printerChoice = 1;
  printRange(1, 1);
  const std::string boxes = commandOutput("pdftotext -bbox labels.pdf -");
  std::regex word(
      R"re(<word xMin="([-\d.]+)" yMin="([-\d.]+)" xMax="([-\d.]+)" yMax="([-\d.]+)">)re");
  int words = 0;
  for (auto it = std::sregex_iterator(boxes.begin(), boxes.end(), word);
       it != std::sregex_iterator(); ++it, ++words) {
    EXPECT_GE(std::stod((*it)[2]), -0.01) << (*it)[0];
    EXPECT_LE(std::stod((*it)[4]), 36 + 0.01) << (*it)[0];
    EXPECT_LE(std::stod((*it)[3]), 20 * 7.2 + 0.01) << (*it)[0];
  }
  EXPECT_EQ(words, 5);
}

}  // namespace
