// The sheet map before F10 onto a sheet product: the cells used, those the run fills and
// the starting cell under the bar, the figures beside them, the arrow keys moving the
// start, Enter and Esc, sheets taller than the map, grids of several layouts, and the
// screen beneath given back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/headless.h"
#include "print/print_fixture.h"
#include "stock/stock.h"

namespace {

using namespace printtest;
using con::scan::Down;
using con::scan::End;
using con::scan::Home;
using con::scan::Left;
using con::scan::Right;
using con::scan::Up;

// The map's interior starts at column 3, row 3: the sheet's edge on its row 4 and from
// its column 2, the cells from column 4, the figures from column 39.
constexpr int kEdgeRow = 6, kEdgeColumn = 4, kCellsColumn = 6, kFiguresColumn = 41;

// A sheet of nx x ny cells of 2.625 x 1 in on US Letter, as Avery 5160 has them.
stock::Product sheet(int nx = 3, int ny = 10) {
  stock::Product p;
  p.brand = "Avery";
  p.part = "5160";
  p.description = "Address Labels";
  p.paperId = "US-Letter";
  p.paperName = "US Letter";
  p.paperWidth = 612;
  p.paperHeight = 792;
  p.shape = stock::Shape::Rectangle;
  p.labelWidth = 189;
  p.labelHeight = 72;
  p.metric = false;
  p.layouts = {{nx, ny, 11.25, 36, 200.25, 72}};
  return p;
}

class SheetMapTest : public PrintTest {
 protected:
  // What the map shows when it waits for a key: a letter a cell, row by row (u used,
  // r this run, f free; in capitals under the bar), and the four figures.
  struct Shown {
    std::vector<std::string> cells;
    std::vector<std::string> figures;
    std::string edgeTop, edgeBottom;
  };

  void SetUp() override {
    PrintTest::SetUp();
    keys.beforeTakeKey = [this] { shown.push_back(look()); };
  }

  Shown look() const {
    Shown s;
    const int step = columns >= 17 ? 1 : std::min(7, 33 / columns);
    const int width = step == 1 ? 1 : step - 1;
    for (int row = 0; row < 16 && row < rows; ++row) {
      std::string line;
      for (int column = 0; column < columns; ++column) {
        const int x = kCellsColumn + column * step, y = kEdgeRow + 1 + row;
        const uint8_t glyph = keys.charAt(x, y);
        char letter = glyph == 0xB0   ? 'u'
                      : glyph == 0xDB ? 'r'
                      : glyph == 0xFA ? 'f'
                                      : ' ';
        for (int i = 1; i < width; ++i)
          if (keys.charAt(x + i, y) != glyph) letter = '?';  // a cell of one glyph
        const screen::ColourPair& bar = screen::colours().indexBar;
        if (keys.fgAt(x, y) == bar.fg && keys.bgAt(x, y) == bar.bg)
          letter = static_cast<char>(letter - 'a' + 'A');
        line += letter;
      }
      s.cells.push_back(line);
    }
    for (int row = 0; row < 4; ++row)
      s.figures.push_back(keys.text(kFiguresColumn, kEdgeRow + 1 + row, 15));
    s.edgeTop = keys.text(kEdgeColumn, kEdgeRow, 40);
    s.edgeBottom = keys.text(kEdgeColumn, kEdgeRow + 1 + std::min(rows, 16), 40);
    return s;
  }

  // The map for this product, starting cell and run, with these keys before Enter
  // (or Esc); the starting cell it leaves in the options (unchanged after Esc).
  int showMap(const stock::Product& product, int start, long long labels,
              const std::vector<uint8_t>& moves, bool enter = true) {
    columns = product.layouts[0].nx * static_cast<int>(product.layouts.size());
    rows = product.layouts[0].ny;
    print::ChosenStock chosen;
    chosen.product = &product;
    chosen.options.startCell = start;
    for (uint8_t key : moves) keys.pressExtended(key);
    keys.press(enter ? kEnter : kEsc);
    EXPECT_EQ(print::sheetMap(chosen, labels), enter);
    EXPECT_EQ(keys.keysLeft(), 0u);
    return chosen.options.startCell;
  }

  std::vector<Shown> shown;
  int columns = 3, rows = 10;
};

std::string figure(const std::string& name, long long value) {
  const std::string number = std::to_string(value);
  return name + std::string(15 - name.size() - number.size(), ' ') + number;
}

TEST_F(SheetMapTest, UsedCellsShadedTheRunMarkedTheSheetsBeside) {
  struct Case {
    int start;
    long long labels;
    std::vector<std::string> cells;  // the ten rows of three
    int sheets, next;
  };
  const std::vector<std::string> fresh(10, "fff");
  auto with = [](std::vector<std::string> all, int row, const char* text) {
    all[static_cast<size_t>(row)] = text;
    return all;
  };
  const Case cases[] = {
      {1, 3, with(fresh, 0, "Rrr"), 1, 4},
      {5, 4, with(with(with(fresh, 0, "uuu"), 1, "uRr"), 2, "rrf"), 1, 9},
      // Past the end of the sheet: its last cells and a second sheet.
      {29, 5, with(std::vector<std::string>(10, "uuu"), 9, "uRr"), 2, 4},
      {1, 30, with(std::vector<std::string>(10, "rrr"), 0, "Rrr"), 1, 1},
      {1, 61, with(std::vector<std::string>(10, "rrr"), 0, "Rrr"), 3, 2},
      // No label: the starting cell alone, and no sheet.
      {8, 0, with(with(with(fresh, 0, "uuu"), 1, "uuu"), 2, "uFf"), 0, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "start " << c.start << ", " << c.labels);
    shown.clear();
    EXPECT_EQ(showMap(sheet(), c.start, c.labels, {}), c.start);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].cells, c.cells);
    EXPECT_EQ(shown[0].figures,
              (std::vector<std::string>{
                  figure("Start cell", c.start), figure("Labels", c.labels),
                  figure("Sheets", c.sheets), figure("Next cell", c.next)}));
  }
}

TEST_F(SheetMapTest, TheMapAsTheUserSeesIt) {
  keys.press(kEnter);
  print::ChosenStock chosen;
  const stock::Product p = sheet();
  chosen.product = &p;
  chosen.options.startCell = 2;
  std::vector<std::string> interior;  // columns 3-55 of rows 3-19
  std::string bottom;
  int fg = -1, bg = -1, barFg = -1, barBg = -1;
  bool cursor = true;
  keys.beforeTakeKey = [&] {
    for (int row = 3; row <= 19; ++row) interior.push_back(keys.text(3, row, 53));
    bottom = keys.text(2, 19, 55);
    fg = keys.fgAt(6, 7);
    bg = keys.bgAt(6, 7);
    barFg = keys.fgAt(13, 7);
    barBg = keys.bgAt(13, 7);
    cursor = keys.cursorVisible();
  };
  EXPECT_TRUE(print::sheetMap(chosen, 4));
  ASSERT_EQ(interior.size(), 17u);
  auto padded = [](const std::string& text) {
    // The UTF-8 text of the row, padded to 53 characters.
    size_t shownChars = 0;
    for (char ch : text)
      if ((static_cast<unsigned char>(ch) & 0xC0) != 0x80) ++shownChars;
    return text + std::string(53 - shownChars, ' ');
  };
  const std::string line = [] {
    std::string s;
    for (int i = 0; i < 22; ++i) s += "\u2500";
    return s;
  }();
  const std::string used = "\u2591\u2591\u2591\u2591\u2591\u2591";
  const std::string run = "\u2588\u2588\u2588\u2588\u2588\u2588";
  const std::string free = "\u00b7\u00b7\u00b7\u00b7\u00b7\u00b7";
  const std::string rowFree = "\u2502 " + free + " " + free + " " + free + " \u2502";
  const std::string expected[] = {
      " Avery 5160  Address Labels",
      " US Letter   3 x 10   2.625 x 1 in",
      "",
      " \u250c" + line + "\u2510             ",
      " \u2502 " + used + " " + run + " " + run + " \u2502" + "             " +
          "Start cell    2",
      " \u2502 " + run + " " + run + " " + free + " \u2502" + "             " +
          "Labels        4",
      " " + rowFree + "             Sheets        1",
      " " + rowFree + "             Next cell     6",
      " " + rowFree,
      " " + rowFree + "             \u2591 used",
      " " + rowFree + "             \u2588 this run",
      " " + rowFree + "             \u00b7 free",
      " " + rowFree,
      " " + rowFree + "             \u2190\u2191\u2193\u2192 Home End",
      " \u2514" + line + "\u2518             move the start",
      "",
  };
  // The box is as tall as the sheet needs: its bottom edge under one blank row.
  for (size_t row = 0; row < std::size(expected); ++row)
    EXPECT_EQ(interior[row], padded(expected[row])) << "interior row " << row + 1;
  EXPECT_NE(bottom.find("\u2500 Enter to Print   Esc to Exit \u2500"), std::string::npos)
      << bottom;
  EXPECT_EQ(fg, screen::colours().dialog.fg);
  EXPECT_EQ(bg, screen::colours().dialog.bg);
  EXPECT_EQ(barFg, screen::colours().indexBar.fg);
  EXPECT_EQ(barBg, screen::colours().indexBar.bg);
  EXPECT_FALSE(cursor) << "no cursor over the map";
  EXPECT_TRUE(keys.cursorVisible()) << "the cursor comes back after it";
}

TEST_F(SheetMapTest, TheArrowKeysMoveTheStartingCell) {
  struct Case {
    int start;
    std::vector<uint8_t> moves;
    int moved;
  };
  const Case cases[] = {
      {1, {Right}, 2},
      {3, {Right}, 4},  // on into the next row
      {4, {Left}, 3},
      {1, {Left}, 1},  // not before the first
      {30, {Right}, 30},
      {2, {Down}, 5},  // not past the last
      {2, {Down, Down, Up}, 5},
      {2, {Up}, 2},  // nor above the top row
      {29, {Down}, 29},
      {17, {Home}, 1},  //
      {17, {End}, 30},
      {1, {Right, Right, Down, Left}, 5},
      {40, {}, 30},
      {0, {}, 1},  // out of range: the nearest cell
  };
  for (const Case& c : cases) {
    shown.clear();
    EXPECT_EQ(showMap(sheet(), c.start, 2, c.moves), c.moved) << "from " << c.start;
    // The run follows the start on the map.
    const Shown& last = shown.back();
    const int row = (c.moved - 1) / 3, column = (c.moved - 1) % 3;
    EXPECT_EQ(last.cells[static_cast<size_t>(row)][static_cast<size_t>(column)], 'R');
    EXPECT_EQ(last.figures[0], figure("Start cell", c.moved));
  }
  // Esc: nothing printed, the starting cell as it was.
  EXPECT_EQ(showMap(sheet(), 7, 2, {Right, Down}, false), 7);
  EXPECT_EQ(shown.back().figures[0], figure("Start cell", 11));
}

TEST_F(SheetMapTest, ASheetTallerThanTheMapScrollsWithTheStart) {
  const stock::Product tall = sheet(1, 40);
  EXPECT_EQ(showMap(tall, 35, 1, {}), 35);
  const Shown& s = shown.back();
  ASSERT_EQ(s.cells.size(), 16u);
  // Rows 20-35 shown: the start on the last row, arrows where more rows lie.
  EXPECT_EQ(s.cells.front(), "u");
  EXPECT_EQ(s.cells.back(), "R");
  EXPECT_NE(s.edgeTop.find("\u2191"), std::string::npos) << s.edgeTop;
  EXPECT_NE(s.edgeBottom.find("\u2193"), std::string::npos) << s.edgeBottom;
  shown.clear();
  EXPECT_EQ(showMap(tall, 35, 1, {Home}), 1);
  EXPECT_EQ(shown.back().cells.front(), "R");
  EXPECT_EQ(shown.back().edgeTop.find("\u2191"), std::string::npos);
  EXPECT_NE(shown.back().edgeBottom.find("\u2193"), std::string::npos);
}

// Two layouts side by side: the cells stand where they are on the sheet, row by row.
TEST_F(SheetMapTest, CellsOfTwoLayoutsStandInOneGrid) {
  stock::Product p = sheet();
  p.layouts = {{2, 2, 28.35, 28.35, 283.5, 170}, {2, 2, 170.1, 28.35, 283.5, 170}};
  EXPECT_EQ(showMap(p, 2, 3, {Down}), 6);
  EXPECT_EQ(shown.front().cells, (std::vector<std::string>{"uRrr", "ffff"}));
  EXPECT_EQ(shown.back().cells, (std::vector<std::string>{"uuuu", "uRrr"}));
  // Sixteen narrow cells across still fit, one character each.
  stock::Product spines = sheet(16, 1);
  shown.clear();
  EXPECT_EQ(showMap(spines, 16, 1, {Left}), 15);
  EXPECT_EQ(shown.back().cells, (std::vector<std::string>{"uuuuuuuuuuuuuuRf"}));
}

// Every grid of the database's sizes stands whole inside the sheet's edge, clear of
// the figures beside it.
TEST_F(SheetMapTest, EveryGridFitsBesideTheFigures) {
  for (int nx : {1, 2, 3, 4, 5, 6, 7, 10, 13, 16, 17, 20}) {
    SCOPED_TRACE(testing::Message() << nx << " across");
    int marks = 0, edge = 0;
    std::string shownScreen;
    keys.beforeTakeKey = [&] {
      shownScreen = keys.toString();
      for (int column = 1; column <= 80; ++column) {
        if (keys.charAt(column, kEdgeRow) == 0xBF) edge = column;  // the top-right corner
        for (int row = kEdgeRow + 1; row <= kEdgeRow + 4; ++row)
          if (keys.charAt(column, row) == 0xFA || keys.charAt(column, row) == 0xDB)
            ++marks;
      }
    };
    const stock::Product p = sheet(nx, 4);
    showMap(p, 1, 1, {});
    EXPECT_LT(edge, kFiguresColumn - 1) << shownScreen;
    EXPECT_GE(marks, nx * 4) << "every cell shows";
  }
}

TEST_F(SheetMapTest, TheScreenBeneathComesBack) {
  con::selectWholeScreen();
  for (int row = 1; row <= 25; ++row) {
    con::setForeground(row % 15 + 1);
    con::setBackground(row % 8);
    con::gotoXY(1, row);
    con::writeGlyphs(std::string(80, static_cast<char>('A' + row % 26)));
  }
  const con::Screen before = con::screen();
  // While the map is up, everything outside its frame (columns 2-56, rows 2-19 for ten
  // rows of cells) stays as it was.
  int changedOutside = 0, waits = 0;
  keys.beforeTakeKey = [&] {
    ++waits;
    for (int row = 1; row <= 25; ++row)
      for (int column = 1; column <= 80; ++column) {
        const bool inside = column >= 2 && column <= 56 && row >= 2 && row <= 19;
        if (!inside && !(con::screen().at(column, row) == before.at(column, row)))
          ++changedOutside;
      }
  };
  showMap(sheet(), 4, 10, {Right, Down}, false);
  showMap(sheet(), 4, 10, {Up}, true);
  EXPECT_EQ(waits, 5);
  EXPECT_EQ(changedOutside, 0);
  for (int row = 1; row <= 25; ++row)
    for (int column = 1; column <= 80; ++column)
      ASSERT_EQ(con::screen().at(column, row), before.at(column, row))
          << "column " << column << " row " << row;
}

}  // namespace
