// Printing onto label stock from the command line, read back with poppler-utils: the
// page size, every label's words inside its own cell (inside the markup margin), the
// grid's type size, the starting cell, two sheets, the offset, the outline, no ink
// outside a cell, rolls turned along their label. The geometry is read in the test from
// the installed template files, with a reader of its own.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>

#include "glimmer/command_line.h"
#include "support/glimmer_harness.h"

namespace {

using glimmer::CommandLine;
using glimmer::ModeResult;
using testsupport::commandOutput;
using testsupport::makeLabel;
namespace fs = std::filesystem;

const char* const kTemplates = "/usr/share/libglabels-3.0/templates";

// ---------------------------------------------------------------------------------------
// The templates as the test reads them
// ---------------------------------------------------------------------------------------

double points(const std::string& length) {
  std::smatch m;
  const std::regex re(R"(^\s*([-+]?[\d.]+)\s*([a-z]*)\s*$)");
  if (!std::regex_match(length, m, re)) return 0;
  const double n = std::stod(m[1]);
  const std::string unit = m[2];
  if (unit == "in") return n * 72;
  if (unit == "mm") return n * 72 / 25.4;
  if (unit == "cm") return n * 720 / 25.4;
  return n;
}

std::string attribute(const std::string& element, const std::string& name) {
  std::smatch m;
  if (std::regex_search(element, m, std::regex("\\s" + name + "=\"([^\"]*)\"")))
    return m[1];
  return "";
}

std::string allTemplates() {
  static const std::string all = [] {
    std::string text;
    for (const auto& e : fs::directory_iterator(kTemplates)) {
      std::ifstream in(e.path());
      std::stringstream s;
      s << in.rdbuf();
      text += s.str();
    }
    return text;
  }();
  return all;
}

struct Sheet {
  double paperWidth = 0, paperHeight = 0;
  double width = 0, height = 0, margin = 0;
  // Where the text may go in a cell, from its edges: the margin, or a markup rectangle.
  double left = 0, top = 0, right = 0, bottom = 0;
  std::vector<std::pair<double, double>> cells;  // top-left corners, row by row
};

Sheet sheetOf(const std::string& brand, const std::string& part) {
  const std::string all = allTemplates();
  std::smatch m;
  const std::regex start("<Template brand=\"" + brand + "\" part=\"" + part + "\"[^>]*>");
  EXPECT_TRUE(std::regex_search(all, m, start)) << brand << " " << part;
  const std::string head = m[0];
  if (!attribute(head, "equiv").empty()) return sheetOf(brand, attribute(head, "equiv"));
  const size_t from = static_cast<size_t>(m.position(0));
  const std::string body = all.substr(from, all.find("</Template>", from) - from);
  Sheet s;
  const std::string size = attribute(head, "size");
  if (size == "Other") {
    s.paperWidth = points(attribute(head, "width"));
    s.paperHeight = points(attribute(head, "height"));
  } else {
    std::smatch paper;
    EXPECT_TRUE(std::regex_search(all, paper,
                                  std::regex("<Paper-size id=\"" + size + "\"[^>]*>")));
    s.paperWidth = points(attribute(paper[0], "width"));
    s.paperHeight = points(attribute(paper[0], "height"));
  }
  std::smatch label, margin, layout;
  EXPECT_TRUE(std::regex_search(body, label, std::regex("<Label-rectangle[^>]*>")));
  s.width = points(attribute(label[0], "width"));
  s.height = points(attribute(label[0], "height"));
  std::smatch rect;
  if (std::regex_search(body, margin, std::regex("<Markup-margin[^>]*>"))) {
    s.margin = points(attribute(margin[0], "size"));
    s.left = s.top = s.right = s.bottom = s.margin;
  } else if (std::regex_search(body, rect, std::regex("<Markup-rect[^>]*>"))) {
    const std::string r = rect[0];
    s.left = points(attribute(r, "x1"));
    s.top = points(attribute(r, "y1"));
    s.right = s.width - s.left - points(attribute(r, "w"));
    s.bottom = s.height - s.top - points(attribute(r, "h"));
  }
  EXPECT_TRUE(std::regex_search(body, layout, std::regex("<Layout[^>]*>")));
  const std::string l = layout[0];
  const int nx = std::stoi(attribute(l, "nx")), ny = std::stoi(attribute(l, "ny"));
  for (int y = 0; y < ny; ++y)
    for (int x = 0; x < nx; ++x)
      s.cells.push_back({points(attribute(l, "x0")) + x * points(attribute(l, "dx")),
                         points(attribute(l, "y0")) + y * points(attribute(l, "dy"))});
  return s;
}

// ---------------------------------------------------------------------------------------
// What poppler reads in a PDF
// ---------------------------------------------------------------------------------------

struct Word {
  int page;  // from 0
  double xMin, yMin, xMax, yMax;
  std::string text;
};

std::vector<Word> wordsOf(const std::string& pdf) {
  const std::string boxes = commandOutput("pdftotext -bbox '" + pdf + "' -");
  std::vector<Word> words;
  const std::regex item(
      R"re(<page |<word xMin="([-\d.]+)" yMin="([-\d.]+)" xMax="([-\d.]+)" yMax="([-\d.]+)">([^<]*)</word>)re");
  int page = -1;
  for (auto it = std::sregex_iterator(boxes.begin(), boxes.end(), item);
       it != std::sregex_iterator(); ++it) {
    if ((*it)[1].length() == 0) {
      ++page;
      continue;
    }
    words.push_back({page, std::stod((*it)[1]), std::stod((*it)[2]), std::stod((*it)[3]),
                     std::stod((*it)[4]), (*it)[5]});
  }
  return words;
}

std::vector<std::pair<double, double>> pageSizes(const std::string& pdf) {
  std::vector<std::pair<double, double>> sizes;
  const std::string info = commandOutput("pdfinfo -f 1 -l 100000 '" + pdf + "'");
  const std::regex sized(R"(Page +\d+ size: +([\d.]+) x ([\d.]+) pts)");
  for (auto it = std::sregex_iterator(info.begin(), info.end(), sized);
       it != std::sregex_iterator(); ++it)
    sizes.push_back({std::stod((*it)[1]), std::stod((*it)[2])});
  return sizes;
}

// A page as gray pixels (0 black, 255 white), through pdftoppm.
struct Raster {
  int width = 0, height = 0;
  double dotsPerPoint = 1;
  std::string pixels;
  int at(int x, int y) const {
    if (x < 0 || y < 0 || x >= width || y >= height) return 255;
    return static_cast<unsigned char>(
        pixels[static_cast<size_t>(y) * static_cast<size_t>(width) +
               static_cast<size_t>(x)]);
  }
};

Raster rasterOf(const std::string& pdf, int page, int dotsPerInch) {
  const std::string stem = pdf + "-raster";
  const std::string command =
      "pdftoppm -gray -r " + std::to_string(dotsPerInch) + " -f " + std::to_string(page) +
      " -l " + std::to_string(page) + " -singlefile '" + pdf + "' '" + stem + "'";
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  std::ifstream in(stem + ".pgm", std::ios::binary);
  std::string magic;
  Raster r;
  int maximum = 0;
  in >> magic >> r.width >> r.height >> maximum;
  in.get();
  r.pixels.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  r.dotsPerPoint = dotsPerInch / 72.0;
  EXPECT_EQ(magic, "P5");
  EXPECT_EQ(r.pixels.size(), static_cast<size_t>(r.width * r.height));
  return r;
}

// ---------------------------------------------------------------------------------------
// The runs
// ---------------------------------------------------------------------------------------

bool havePoppler() {
  return std::system("command -v pdftotext pdfinfo pdftoppm >/dev/null 2>&1") == 0;
}

// The label of run position k (from 1): words that name it ("A07" on line 1, then
// "b07", "c07" ...), line 1 as wide as the label, descenders on its last line.
labels::LabelRecord numbered(int k, int width, int lines) {
  char tag[16];
  std::snprintf(tag, sizeof tag, "%02d", k);
  std::vector<std::string> text;
  text.push_back(std::string("A") + tag +
                 std::string(static_cast<size_t>(width - 3), 'M'));
  for (int l = 2; l < lines; ++l)
    text.push_back(std::string(1, static_cast<char>('a' + l - 1)) + tag);
  if (lines > 1) text.push_back(std::string("g") + tag + "jy");
  labels::LabelRecord r = makeLabel("label", {});
  for (int l = 1; l <= lines; ++l) r.line(l).assign(text[static_cast<size_t>(l - 1)]);
  r.width = static_cast<uint16_t>(width);
  r.linesOfText = static_cast<uint16_t>(lines);
  r.topToTop = static_cast<uint16_t>(lines + 1);
  r.sizeFlags = {0, 0, 0, 0, 1};
  return r;
}

// The label a word names, 0 for none.
int labelOfWord(const std::string& word) {
  if (word.size() < 3 || !std::isdigit(static_cast<unsigned char>(word[1]))) return 0;
  return std::stoi(word.substr(1, 2));
}

class StockPrintTest : public testsupport::GlimmerTest {
 protected:
  void SetUp() override {
    GlimmerTest::SetUp();
    if (!havePoppler())
      GTEST_SKIP() << "poppler-utils (pdftotext, pdfinfo) not installed";
    if (!fs::exists(std::string(kTemplates) + "/paper-sizes.xml"))
      GTEST_SKIP() << "glabels-data is not installed";
  }

  ModeResult print(const std::vector<std::string>& args) {
    CommandLine line;
    return glimmer::runCommandLine(args, line);
  }

  void writeLabels(int count, int width, int lines) {
    std::vector<labels::LabelRecord> records;
    for (int k = 1; k <= count; ++k) records.push_back(numbered(k, width, lines));
    testsupport::writeDatafile(records);
  }
};

// A run onto a sheet product as the template file describes it.
struct SheetCase {
  const char* brand;
  const char* part;  // as asked for (an equiv alias too)
  int labels, width, lines;
  int startAt;  // 0: not given
  double offsetX, offsetY;
};
void PrintTo(const SheetCase& c, std::ostream* os) { *os << c.brand << " " << c.part; }

class SheetGeometryTest : public StockPrintTest,
                          public ::testing::WithParamInterface<SheetCase> {};

TEST_P(SheetGeometryTest, EveryLabelsWordsInItsOwnCellOnTheScaledGrid) {
  const SheetCase& c = GetParam();
  writeLabels(c.labels, c.width, c.lines);
  std::vector<std::string> args = {"--print", "1-200",
                                   "--stock", std::string(c.brand) + " " + c.part,
                                   "--to",    "pdf:sheets.pdf"};
  if (c.startAt > 0) args.insert(args.end(), {"--start-at", std::to_string(c.startAt)});
  if (c.offsetX != 0 || c.offsetY != 0) {
    char offset[64];
    std::snprintf(offset, sizeof offset, "%g,%g", c.offsetX, c.offsetY);
    args.insert(args.end(), {"--offset", offset});
  }
  const ModeResult result = print(args);
  ASSERT_EQ(result.status, 0) << result.err;

  const Sheet sheet = sheetOf(c.brand, c.part);
  const int perSheet = static_cast<int>(sheet.cells.size());
  const int start = std::max(c.startAt, 1);
  const int sheets = (start - 1 + c.labels + perSheet - 1) / perSheet;
  const std::string pdf = path("sheets.pdf").string();
  const auto sizes = pageSizes(pdf);
  ASSERT_EQ(static_cast<int>(sizes.size()), sheets);
  for (const auto& [w, h] : sizes) {
    EXPECT_NEAR(w, sheet.paperWidth, 0.01);
    EXPECT_NEAR(h, sheet.paperHeight, 0.01);
  }
  // The grid as large as the cell less its margins lets the label be, never larger.
  const double scale = std::min({1.0, (sheet.width - 2 * sheet.margin) / (c.width * 7.2),
                                 (sheet.height - 2 * sheet.margin) / (c.lines * 12.0)});
  const double ox = c.offsetX * 72 / 25.4, oy = c.offsetY * 72 / 25.4;
  const std::vector<Word> words = wordsOf(pdf);
  std::map<int, int> wordsOfLabel;
  for (const Word& w : words) {
    const int k = labelOfWord(w.text);
    ASSERT_GT(k, 0) << w.text;
    ++wordsOfLabel[k];
    const int at = start - 1 + (k - 1);
    EXPECT_EQ(w.page, at / perSheet) << w.text;
    const auto [cx, cy] = sheet.cells[static_cast<size_t>(at % perSheet)];
    const double left = cx + sheet.margin + ox, top = cy + sheet.margin + oy;
    const double right = cx + sheet.width - sheet.margin + ox;
    const double bottom = cy + sheet.height - sheet.margin + oy;
    EXPECT_GE(w.xMin, left - 0.01) << w.text;
    EXPECT_LE(w.xMax, right + 0.01) << w.text;
    EXPECT_GE(w.yMin, top - 0.01) << w.text;
    EXPECT_LE(w.yMax, bottom + 0.01) << w.text;
    // Each word where its column and line of the scaled grid are.
    const int line = w.text[0] == 'A'   ? 0
                     : w.text[0] == 'g' ? c.lines - 1
                                        : w.text[0] - 'a';
    EXPECT_NEAR(w.xMin, left, 0.05) << w.text;
    EXPECT_NEAR(w.xMax - w.xMin, static_cast<double>(w.text.size()) * 7.2 * scale, 0.05)
        << w.text << ": the type's width";
    EXPECT_NEAR((w.yMin + w.yMax) / 2, top + (line + 0.5) * 12 * scale, 12 * scale / 2)
        << w.text << ": within its line";
  }
  ASSERT_EQ(static_cast<int>(wordsOfLabel.size()), c.labels) << "every label printed";
  for (const auto& [k, n] : wordsOfLabel) EXPECT_EQ(n, c.lines) << "label " << k;
  // The type's size: line 1 to the last line is the scaled grid's lines.
  if (c.lines > 1) {
    auto find = [&](const std::string& prefix) {
      return *std::find_if(words.begin(), words.end(),
                           [&](const Word& w) { return w.text.rfind(prefix, 0) == 0; });
    };
    const Word first = find("A01"), last = find("g01");
    EXPECT_NEAR(last.yMin - first.yMin, (c.lines - 1) * 12 * scale, 0.05);
    EXPECT_GE(12 * scale, 6.0) << "never below 6-point type";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Products, SheetGeometryTest,
    ::testing::Values(
        // US Letter, 3 x 10, 1/16 inch margin: a 30-column label is scaled down.
        SheetCase{"Avery", "5160", 5, 30, 4, 0, 0, 0},
        // A4, 3 x 7, through its alias 7160; the 3 x 7 grid from a starting cell over
        // the edge of the first sheet onto a second.
        SheetCase{"Avery", "L7160", 4, 20, 3, 20, 0, 0},
        // A4, 3 x 8 cells that touch, no margin; a full sheet and two more labels.
        SheetCase{"Zweckform", "3475", 26, 27, 5, 0, 0, 0},
        // Two sheets from cell 28, moved 2 mm right and 1.5 mm up.
        SheetCase{"Avery", "5160", 33, 26, 5, 28, 2, -1.5}),
    [](const auto& run) {
      std::string name =
          std::string(run.param.brand) + run.param.part + "_" + std::to_string(run.index);
      name.erase(std::remove_if(name.begin(), name.end(),
                                [](char ch) {
                                  return !std::isalnum(static_cast<unsigned char>(ch)) &&
                                         ch != '_';
                                }),
                 name.end());
      return name;
    });

// A roll's page is its label; a tall label's text is turned a quarter to run along it.
TEST_F(StockPrintTest, RollsGetPagesOfTheirLabelWithTheTextAlongIt) {
  struct Case {
    const char* brand;
    const char* part;
  };
  for (Case c : {Case{"Dymo", "99010"}, Case{"Brother", "DK-1201"}}) {
    SCOPED_TRACE(c.part);
    writeLabels(3, 35, 5);
    const ModeResult result =
        print({"--print", "1-3", "--stock", std::string(c.brand) + " " + c.part, "--to",
               "pdf:roll.pdf"});
    ASSERT_EQ(result.status, 0) << result.err;
    const Sheet sheet = sheetOf(c.brand, c.part);
    const std::string pdf = path("roll.pdf").string();
    const auto sizes = pageSizes(pdf);
    ASSERT_EQ(sizes.size(), 3u) << "a page a label";
    for (const auto& [w, h] : sizes) {
      EXPECT_NEAR(w, sheet.width, 0.01);
      EXPECT_NEAR(h, sheet.height, 0.01);
    }
    ASSERT_GT(sheet.height, sheet.width) << "a tall label";
    // Turned: 35 columns along the label's height, 5 lines across its width, inside the
    // markup area (the Brother roll's is a rectangle clear of the printer's edges).
    const double along = sheet.height - sheet.top - sheet.bottom;
    const double across = sheet.width - sheet.left - sheet.right;
    const double scale = std::min({1.0, along / (35 * 7.2), across / (5 * 12.0)});
    const double upright = std::min(across / (35 * 7.2), along / (5 * 12.0));
    EXPECT_GT(scale, upright);
    const std::vector<Word> words = wordsOf(pdf);
    int seen = 0;
    for (const Word& w : words) {
      const int k = labelOfWord(w.text);
      EXPECT_EQ(w.page, k - 1) << w.text;
      EXPECT_GE(w.xMin, sheet.left - 0.01) << w.text;
      EXPECT_LE(w.xMax, sheet.width - sheet.right + 0.01) << w.text;
      EXPECT_GE(w.yMin, sheet.top - 0.01) << w.text;
      EXPECT_LE(w.yMax, sheet.height - sheet.bottom + 0.01) << w.text;
      // Reading down the page: a word is tall, not wide; line 1 stands at the right.
      EXPECT_NEAR(w.yMax - w.yMin, static_cast<double>(w.text.size()) * 7.2 * scale, 0.05)
          << w.text;
      if (w.text[0] == 'A') {
        EXPECT_NEAR(w.xMax, sheet.width - sheet.right, 0.3) << w.text;
        EXPECT_NEAR(w.yMin, sheet.top, 0.05) << w.text;
      }
      ++seen;
    }
    EXPECT_EQ(seen, 3 * 5);
  }
}

// The outline of every cell for a test sheet: a hairline just inside each cell's edges,
// where without it the paper stays white; and no ink at all outside the cells.
TEST_F(StockPrintTest, OutlinesAndNoInkOutsideTheCells) {
  writeLabels(30, 40, 6);  // more than the cells hold: scaled down to fit
  for (bool outline : {false, true}) {
    SCOPED_TRACE(outline ? "outline" : "none");
    std::vector<std::string> args = {"--print",    "1-30", "--stock",
                                     "avery 5160", "--to", "pdf:test-sheet.pdf"};
    if (outline) args.push_back("--outline");
    const ModeResult result = print(args);
    ASSERT_EQ(result.status, 0) << result.err;
    const Sheet sheet = sheetOf("Avery", "5160");
    const Raster r = rasterOf(path("test-sheet.pdf").string(), 1, 144);
    const double d = r.dotsPerPoint;
    // Pixels outside every cell (a pixel of antialiasing allowed) are white.
    std::vector<bool> inside(static_cast<size_t>(r.width * r.height), false);
    for (const auto& [cx, cy] : sheet.cells)
      for (int y = static_cast<int>(cy * d) - 1;
           y <= static_cast<int>((cy + sheet.height) * d) + 1; ++y)
        for (int x = static_cast<int>(cx * d) - 1;
             x <= static_cast<int>((cx + sheet.width) * d) + 1; ++x)
          if (x >= 0 && y >= 0 && x < r.width && y < r.height)
            inside[static_cast<size_t>(y) * static_cast<size_t>(r.width) +
                   static_cast<size_t>(x)] = true;
    int outside = 0, inked = 0;
    for (int y = 0; y < r.height; ++y)
      for (int x = 0; x < r.width; ++x)
        if (!inside[static_cast<size_t>(y) * static_cast<size_t>(r.width) +
                    static_cast<size_t>(x)]) {
          ++outside;
          if (r.at(x, y) < 250) ++inked;
        }
    EXPECT_GT(outside, 0);
    EXPECT_EQ(inked, 0) << "ink outside the cells";
    // The middle of each cell's bottom edge, and of its left edge below the text.
    for (const auto& [cx, cy] : sheet.cells) {
      const int bottom = r.at(static_cast<int>((cx + sheet.width / 2) * d),
                              static_cast<int>((cy + sheet.height - 0.25) * d));
      const int left = r.at(static_cast<int>((cx + 0.25) * d),
                            static_cast<int>((cy + sheet.height * 0.9) * d));
      if (outline) {
        EXPECT_LT(bottom, 200);
        EXPECT_LT(left, 200);
      } else {
        EXPECT_EQ(bottom, 255);
        EXPECT_EQ(left, 255);
      }
    }
  }
}

// Every code page 437 character that has a glyph is drawn onto a product (the blank
// rule of codes above 175 is an impact printer's).
TEST_F(StockPrintTest, EveryCodePageGlyphIsDrawn) {
  labels::LabelRecord box = makeLabel(
      "box", {"\xC9\xCD\xCD\xBB \x01\x03\x0E", "\xBA\xB0\xB1\xB2\xBA \xE0\xE1\xE3",
              "\xC8\xCD\xCD\xBC \x82t\x82 \x9C"});
  testsupport::writeDatafile({box});
  const ModeResult result =
      print({"--print", "1", "--stock", "Avery 5160", "--to", "pdf:glyphs.pdf"});
  ASSERT_EQ(result.status, 0) << result.err;
  const std::string text =
      commandOutput("pdftotext -layout '" + path("glyphs.pdf").string() + "' -");
  for (const char* shown : {"╔══╗ ☺♥♫", "║░▒▓║ αßπ", "╚══╝ été £"})
    EXPECT_NE(text.find(shown), std::string::npos) << shown << " in\n" << text;
}

TEST_F(StockPrintTest, LabelsTooBigForTheProductAreRefusedByName) {
  std::vector<labels::LabelRecord> records;
  for (int k = 1; k <= 5; ++k)
    records.push_back(numbered(k, k == 2 || k == 4 || k == 5 ? 40 : 12, 2));
  testsupport::writeDatafile(records);
  // Avery 5167: 1.75 x 0.5 inch cells; 40 columns would need type below 6 points.
  ModeResult result =
      print({"--print", "1-5", "--stock", "Avery 5167", "--to", "pdf:small.pdf"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err,
            "glimmer: labels 2, 4 and 5 are too big for Avery 5167 (labels of 1.75 x 0.5 "
            "in): up to 40 x 2 characters would print in 4.9-point type, and 6 points is "
            "the smallest; nothing was printed\n");
  EXPECT_FALSE(fs::exists(path("small.pdf"))) << "the destination is not even opened";
  result = print({"--print", "1", "--stock", "Avery 5167", "--to", "pdf:small.pdf"});
  EXPECT_EQ(result.status, 0) << result.err;
}

// The cells pdftotext reads on a PNG preview are the PDF's: png:PATH gives one picture a
// sheet at 150 dpi, PATH-1.png, PATH-2.png.
TEST_F(StockPrintTest, PicturesOfTheSheetsAt150DotsPerInch) {
  writeLabels(31, 20, 3);
  const ModeResult result =
      print({"--print", "1-31", "--stock", "Avery 5160", "--to", "png:preview.png"});
  ASSERT_EQ(result.status, 0) << result.err;
  for (const char* name : {"preview-1.png", "preview-2.png"}) {
    const std::string png = readFile(name);
    ASSERT_GT(png.size(), 24u) << name;
    EXPECT_EQ(png.substr(1, 3), "PNG");
    auto big = [&](size_t at) {
      return (static_cast<unsigned char>(png[at]) << 24) |
             (static_cast<unsigned char>(png[at + 1]) << 16) |
             (static_cast<unsigned char>(png[at + 2]) << 8) |
             static_cast<unsigned char>(png[at + 3]);
    };
    EXPECT_EQ(big(16), 1275u) << "8.5 inches at 150 dpi";
    EXPECT_EQ(big(20), 1650u) << "11 inches at 150 dpi";
  }
  EXPECT_FALSE(fileExists("preview-3.png"));
  EXPECT_FALSE(fileExists("preview.png"));
}

}  // namespace

namespace {

// ---------------------------------------------------------------------------------------
// The options, the listing, and the stock of a printer port in printers.toml
// ---------------------------------------------------------------------------------------

class StockCommandLineTest : public testsupport::GlimmerTest {
 protected:
  void SetUp() override {
    GlimmerTest::SetUp();
    if (!fs::exists(std::string(kTemplates) + "/paper-sizes.xml"))
      GTEST_SKIP() << "glabels-data is not installed";
    testsupport::writeDatafile(
        {makeLabel("a", {"Ada"}), makeLabel("b", {"Bo"}), makeLabel("c", {"Cy"})});
  }
  void TearDown() override {
    unsetenv("GLIMMER_LPT2");
    GlimmerTest::TearDown();
  }
  ModeResult run(const std::vector<std::string>& args) {
    CommandLine line;
    return glimmer::runCommandLine(args, line);
  }
  std::string setupFile() const {
    return path(".config/glimmerquist/printers.toml").string();
  }
  void writeSetup(const std::string& text) {
    fs::create_directories(path(".config/glimmerquist"));
    std::ofstream(setupFile()) << text;
  }
  std::string readSetup() const {
    std::ifstream in(setupFile());
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
};

TEST_F(StockCommandLineTest, OptionsThatDoNotReadAreUsageErrors) {
  struct Case {
    std::vector<std::string> args;
    std::string error;  // after "glimmer: "
  };
  const std::string pdf = "pdf:x.pdf";
  for (const Case& c : std::vector<Case>{
           {{"--print", "1", "--stock", "Avery 5160", "--start-at", "0", "--to", pdf},
            "--start-at: \"0\" is not a cell number from 1"},
           {{"--print", "1", "--stock", "Avery 5160", "--start-at", "2.5", "--to", pdf},
            "--start-at: \"2.5\" is not a cell number from 1"},
           {{"--print", "1", "--stock", "Avery 5160", "--offset", "1", "--to", pdf},
            "--offset: \"1\" is not X,Y in millimetres"},
           {{"--print", "1", "--stock", "Avery 5160", "--offset", "1,x", "--to", pdf},
            "--offset: \"1,x\" is not X,Y in millimetres"},
           {{"--print", "1", "--stock", "Avery 5160", "--offset", "0,101", "--to", pdf},
            "--offset: \"0,101\" is not X,Y in millimetres"},
           {{"--print", "1", "--stock", " ", "--to", pdf},
            "--stock: \" \" is not a product such as \"Avery 5160\""},
           {{"--export", "x.csv", "--stock", "Avery 5160"},
            "--stock goes with --print or --merge"},
           {{"--export", "x.csv", "--outline"}, "--outline goes with --print or --merge"},
           {{"--list-stock", "avery", "--print", "1"},
            "--export, --import, --merge, --print and --list-stock go one at a time"},
           {{"--print", "1", "--outline", "--to", pdf},
            "--start-at, --offset and --outline go with a label product"},
           {{"--print", "1", "--stock", "Avery 5160", "--start-at", "31", "--to", pdf},
            "--start-at 31: Avery 5160 has 30 cells a sheet"},
       }) {
    const ModeResult got = run(c.args);
    EXPECT_EQ(got.status, 2) << c.args[2];
    EXPECT_EQ(got.err.rfind("glimmer: " + c.error, 0), 0u) << got.err;
  }
  EXPECT_FALSE(fileExists("x.pdf"));
}

TEST_F(StockCommandLineTest, ProductsThatCannotBePrintedOnAndDestinationsOfText) {
  struct Case {
    std::vector<std::string> args;
    std::string error;
  };
  for (const Case& c : std::vector<Case>{
           {{"--print", "1", "--stock", "Avery 99999", "--to", "pdf:x.pdf"},
            "glimmer: \"Avery 99999\" is not a product of the label-product database\n"},
           {{"--print", "1", "--stock", "Acme 5160", "--to", "pdf:x.pdf"},
            "glimmer: \"Acme 5160\" is not a product of the label-product database; "
            "perhaps "
            "Avery 5160"},
           {{"--print", "1", "--stock", "Avery 5294", "--to", "pdf:x.pdf"},
            "glimmer: Avery 5294 cannot be printed on: it is a round label"},
           {{"--print", "1", "--stock", "Avery 5160", "--to", "OUT.TXT"},
            "glimmer: Avery 5160 is printed as pages: the destination must be pdf:FILE, "
            "pdf|command or png:FILE, not OUT.TXT\n"},
           {{"--print", "1", "--stock", "Avery 5160", "--to", "|cat >/dev/null"},
            "glimmer: Avery 5160 is printed as pages: the destination must be pdf:FILE, "
            "pdf|command or png:FILE, not |cat >/dev/null\n"},
       }) {
    const ModeResult got = run(c.args);
    EXPECT_EQ(got.status, 1) << c.args[2];
    EXPECT_EQ(got.err.rfind(c.error, 0), 0u) << got.err;
  }
  EXPECT_FALSE(fileExists("x.pdf"));
  EXPECT_FALSE(fileExists("out.txt"));
}

TEST_F(StockCommandLineTest, ListingProductsByWords) {
  ModeResult got = run({"--list-stock", "dymo", "99010"});
  EXPECT_EQ(got.status, 0) << got.err;
  EXPECT_EQ(got.out, "Dymo  99010  roll  1 x 1  28 x 89 mm  Address Labels\n");
  got = run({"--list-stock", "AVERY", "l7160"});
  EXPECT_EQ(got.out, "Avery  L7160  A4  3 x 7  64 x 38.1 mm  Mailing labels\n");
  got = run({"--list-stock"});
  EXPECT_EQ(got.status, 0);
  EXPECT_GT(std::count(got.out.begin(), got.out.end(), '\n'), 1000);
  EXPECT_NE(got.out.find("(not printed on: it is a round label"), std::string::npos);
  got = run({"--list-stock", "no-such-thing"});
  EXPECT_EQ(got.status, 1);
  EXPECT_EQ(got.err, "glimmer: no product holds \"no-such-thing\"\n");
  EXPECT_EQ(got.out, "");
}

// A printer command is told the paper in $GLIMMER_MEDIA, for lp's -o media=.
TEST_F(StockCommandLineTest, APrinterCommandIsToldThePaper) {
  struct Case {
    const char* product;
    const char* media;
  };
  for (Case c :
       {Case{"Avery 5160", "na_letter_8.5x11in"}, Case{"Avery L7160", "iso_a4_210x297mm"},
        Case{"Dymo 99010", "Custom.28x89mm"}}) {
    const ModeResult got =
        run({"--print", "1", "--stock", c.product, "--to",
             "pdf|echo \"$GLIMMER_MEDIA\" >media.txt; cat >/dev/null"});
    ASSERT_EQ(got.status, 0) << got.err;
    EXPECT_EQ(readFile("media.txt"), std::string(c.media) + "\n") << c.product;
  }
}

TEST_F(StockCommandLineTest, APortsStockStartsAtItsNextCellWhichIsSavedAfterTheRun) {
  writeSetup(
      "# my office\n[LPT2]\ndestination = \"pdf:lpt2.pdf\"\nstock = \"avery 5160\"  # "
      "the "
      "box on the shelf\nnext_cell = 29\n");
  ModeResult got = run({"--print", "1-3", "--to", "LPT2"});
  ASSERT_EQ(got.status, 0) << got.err;
  EXPECT_EQ(got.out,
            "glimmer: 3 labels onto 2 sheets of Avery 5160; the next starts at cell 2\n");
  EXPECT_EQ(readSetup(),
            "# my office\n[LPT2]\ndestination = \"pdf:lpt2.pdf\"\nstock = \"avery 5160\" "
            " # the "
            "box on the shelf\nnext_cell = 2\n");
  got = run({"--print", "1-3", "--to", "lpt2", "--start-at", "10"});
  ASSERT_EQ(got.status, 0) << got.err;
  EXPECT_NE(got.out.find("1 sheet of Avery 5160; the next starts at cell 13"),
            std::string::npos);
  // --stock names another product: the port's next cell is the port's stock's, not saved.
  got = run({"--print", "1", "--to", "LPT2", "--stock", "Avery L7160"});
  ASSERT_EQ(got.status, 0) << got.err;
  EXPECT_NE(readSetup().find("next_cell = 13\n"), std::string::npos) << readSetup();
  // GLIMMER_LPT2 wins over the destination of the file.
  setenv("GLIMMER_LPT2", path("port2.prn").c_str(), 1);
  got = run({"--print", "1", "--to", "LPT2"});
  EXPECT_EQ(got.status, 1);
  EXPECT_NE(got.err.find("not " + path("port2.prn").string() + " (LPT2)"),
            std::string::npos)
      << got.err;
  unsetenv("GLIMMER_LPT2");
  // The printer choice of GQT.996 names the port when --to does not.
  writeFile("gqt.996", std::string("\x02\x00\x00\x02", 4));
  got = run({"--print", "1"});
  ASSERT_EQ(got.status, 0) << got.err;
  EXPECT_NE(readSetup().find("next_cell = 14\n"), std::string::npos) << readSetup();
}

TEST_F(StockCommandLineTest, APrinterSetUpThatDoesNotReadStopsPrintsToItsPorts) {
  writeSetup("[LPT2]\nstock = \"Avery 5160\nnext_cell = 3\n");
  const std::string before = readSetup();
  ModeResult got = run({"--print", "1", "--to", "LPT2"});
  EXPECT_EQ(got.status, 1);
  EXPECT_EQ(got.err.rfind("glimmer: " + setupFile() + " line 2: ", 0), 0u) << got.err;
  // A destination of its own needs no set-up.
  got = run({"--print", "1", "--stock", "Avery 5160", "--to", "pdf:own.pdf"});
  EXPECT_EQ(got.status, 0) << got.err;
  EXPECT_EQ(readSetup(), before);
}

TEST_F(StockCommandLineTest, AMergeOntoStock) {
  testsupport::writeDatafile({makeLabel("t", {"{City}", "{Zip}"})});
  writeFile("rows.csv", "City,Zip\nOslo,0150\nBergen,5003\nTromso,9008\n");
  ModeResult got = run({"--merge", "rows.csv", "--template", "1", "--quantity", "2",
                        "--stock", "Avery L7160", "--to", "pdf:merge.pdf"});
  ASSERT_EQ(got.status, 0) << got.err;
  EXPECT_EQ(got.out,
            "glimmer: 6 labels onto 1 sheet of Avery L7160; the next starts at cell 7\n");
  if (havePoppler()) {
    const std::string text = commandOutput("pdftotext -layout merge.pdf -");
    EXPECT_NE(text.find("Oslo"), std::string::npos) << text;
    EXPECT_NE(text.find("9008"), std::string::npos) << text;
  }
  labels::LabelRecord wide = makeLabel("t", {"{City}"});
  wide.width = 40;
  wide.linesOfText = 6;
  testsupport::writeDatafile({makeLabel("x", {"x"}), wide});
  got = run({"--merge", "rows.csv", "--template", "2", "--stock", "Avery 5167", "--to",
             "pdf:small.pdf"});
  EXPECT_EQ(got.status, 1);
  EXPECT_EQ(got.err.rfind("glimmer: label 2 is too big for Avery 5167", 0), 0u)
      << got.err;
  EXPECT_FALSE(fileExists("small.pdf"));
}

// A merge onto stock whose row fails part-way prints nothing: the port's earlier PDF
// stays, a printer command never sees the end of its input, no summary is given and the
// next cell is not saved.
TEST_F(StockCommandLineTest, AMergeOntoStockWithABadRowPrintsNothing) {
  testsupport::writeDatafile({makeLabel("t", {"{City}"})});
  std::string rows = "City\n";
  for (int row = 0; row < 200; ++row) rows += "Oslo\n";
  writeFile("rows.csv", rows + std::string(41, 'x') + "\n");
  for (const std::string& destination :
       {std::string("pdf:lpt2.pdf"), std::string("png:lpt2"),
        std::string("pdf|cat > got.pdf && echo 'end of input' > seen")}) {
    SCOPED_TRACE(destination);
    writeFile("lpt2.pdf", "%PDF- of an earlier run");
    writeFile("lpt2-1.png", "an earlier picture");
    writeSetup("[LPT2]\ndestination = \"" + destination +
               "\"\nstock = \"Avery 5160\"\nnext_cell = 5\n");
    const ModeResult got =
        run({"--merge", "rows.csv", "--template", "1", "--to", "LPT2"});
    EXPECT_EQ(got.status, 1);
    EXPECT_EQ(got.out, "");
    EXPECT_NE(got.err.find("row 202"), std::string::npos) << got.err;
    EXPECT_NE(got.err.find("nothing was printed"), std::string::npos) << got.err;
    EXPECT_FALSE(fileExists("seen")) << "the command saw the end of its input";
    EXPECT_EQ(readFile("lpt2.pdf"), "%PDF- of an earlier run");
    EXPECT_EQ(readFile("lpt2-1.png"), "an earlier picture");
    EXPECT_FALSE(fileExists("lpt2-2.png"));
    EXPECT_NE(readSetup().find("next_cell = 5\n"), std::string::npos) << readSetup();
    for (const auto& entry : fs::directory_iterator(dir_))
      EXPECT_EQ(entry.path().filename().string().find(".new"), std::string::npos)
          << "a temporary is left: " << entry.path();
  }
}

// A port that printers.toml points at one of the labels' own files is refused as --to
// that file would be: nothing is written.
TEST_F(StockCommandLineTest, APortThatPrintersTomlPointsAtTheStoreIsRefused) {
  writeSetup("[LPT2]\ndestination = \"glimmer.dat\"\n");
  writeFile("rows.csv", "City\nOslo\n");
  const std::string before = readFile("glimmer.dat");
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--print", "1", "--to", "LPT2"},
        std::vector<std::string>{"--merge", "rows.csv", "--template", "1", "--to",
                                 "LPT2"}}) {
    SCOPED_TRACE(args[0]);
    const ModeResult got = run(args);
    EXPECT_EQ(got.status, 1);
    EXPECT_EQ(got.err,
              "glimmer: LPT2 (glimmer.dat) is GLIMMER.DAT, one of the labels' own files; "
              "nothing was written\n");
    EXPECT_EQ(readFile("glimmer.dat"), before);
  }
}

}  // namespace
