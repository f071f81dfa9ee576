// The sheet map of F10 onto label stock: one sheet's cells as small boxes, the cells
// used before the starting cell shaded and those the run fills marked, the sheets the
// run takes beside them; the arrow keys move the starting cell.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "console/console.h"
#include "print/print.h"
#include "screen/layout.h"
#include "screen/screen.h"
#include "stock/stock.h"

namespace print {

namespace {

namespace layout = screen::layout;

// ---- where things stand in the map (interior rows and columns) ----
constexpr int kOutlineTop = 4;  // the sheet's edge above its first row of cells
constexpr int kOutlineLeft = 2;
constexpr int kMapWidth = 32;  // at most, inside the sheet's edge and its margins
constexpr int kMapRows = 16;   // rows of cells shown at a time
constexpr int kCellWidth = 6;  // at most
constexpr int kFiguresColumn = 39;
constexpr int kFiguresWidth = 15;               // to the interior's right edge
constexpr int kFiguresRows = kOutlineTop + 11;  // the last row the figures take

constexpr uint8_t kUsed = 0xB0;                      // ░
constexpr uint8_t kRun = 0xDB;                       // █
constexpr uint8_t kFree = 0xFA;                      // ·
constexpr uint8_t kMoreUp = 0x18, kMoreDown = 0x19;  // ↑ ↓ on the sheet's edge

// Where each cell of the sheet stands in the map: its row and column, counted from 0.
// Rows follow the cells' order (row by row from the top); columns are the cells'
// distinct left edges, so that cells of several layouts line up by where they are.
struct SheetGrid {
  std::vector<int> row, column;  // of cell k (from 0)
  int rows = 0, columns = 0;
};

SheetGrid gridOf(const stock::Product& product) {
  const std::vector<stock::Cell> cells = product.cells();
  std::vector<double> lefts;
  lefts.reserve(cells.size());
  for (const stock::Cell& c : cells) lefts.push_back(c.x);
  std::sort(lefts.begin(), lefts.end());
  lefts.erase(std::unique(lefts.begin(), lefts.end(),
                          [](double a, double b) { return std::fabs(a - b) < 0.01; }),
              lefts.end());
  SheetGrid grid;
  grid.columns = static_cast<int>(lefts.size());
  for (size_t k = 0; k < cells.size(); ++k) {
    // Cells whose tops differ by less than a hundredth of a point stand in one row.
    if (k > 0 && std::fabs(cells[k].y - cells[k - 1].y) >= 0.01) ++grid.rows;
    grid.row.push_back(grid.rows);
    const auto near = std::lower_bound(lefts.begin(), lefts.end(), cells[k].x - 0.01);
    grid.column.push_back(static_cast<int>(near - lefts.begin()));
  }
  if (!cells.empty()) ++grid.rows;
  return grid;
}

// The map's state for one showing.
struct SheetMap {
  const stock::Product& product;
  SheetGrid grid = gridOf(product);
  int cells = static_cast<int>(grid.row.size());
  long long labels = 0;
  int start = 1;     // the starting cell, 1..cells
  int firstRow = 0;  // the row of cells on the map's first row

  // Each cell's width and the step from one column to the next: a blank between cells
  // while they fit so; a narrower map than kMapWidth when the columns are few.
  int step() const {
    if (grid.columns * 2 - 1 > kMapWidth) return 1;
    return std::min(kCellWidth + 1, (kMapWidth + 1) / std::max(grid.columns, 1));
  }
  int cellWidth() const { return step() == 1 ? 1 : step() - 1; }
  int mapWidth() const {
    if (step() == 1) return std::min(grid.columns, kMapWidth);
    return grid.columns * step() - 1;
  }
  int cellColumn(int column) const {
    if (step() == 1 && grid.columns > kMapWidth) return column * kMapWidth / grid.columns;
    return column * step();
  }
  int shownRows() const { return std::min(grid.rows, kMapRows); }

  stock::RunCells run() const { return {cells, start, labels}; }

  void moveTo(int cell) {
    start = std::clamp(cell, 1, std::max(cells, 1));
    const int row = grid.row[static_cast<size_t>(start - 1)];
    if (row < firstRow) firstRow = row;
    if (row >= firstRow + kMapRows) firstRow = row - kMapRows + 1;
  }
  // Up and Down: the cell of the row above or below nearest the starting cell's column.
  void moveRows(int by) {
    const int row = grid.row[static_cast<size_t>(start - 1)] + by;
    const int column = grid.column[static_cast<size_t>(start - 1)];
    int best = 0;
    for (int k = 0; k < cells; ++k) {
      if (grid.row[static_cast<size_t>(k)] != row) continue;
      if (best == 0 || std::abs(grid.column[static_cast<size_t>(k)] - column) <
                           std::abs(grid.column[static_cast<size_t>(best - 1)] - column))
        best = k + 1;
    }
    if (best != 0) moveTo(best);
  }
};

// ---------------------------------------------------------------------------------------
// Drawing
// ---------------------------------------------------------------------------------------

void setColours(const screen::ColourPair& c) { screen::setColourPair(c); }

void writeAt(int column, int row, const std::string& text) {
  con::gotoXY(column, row);
  con::writeGlyphs(text);
}

// The product's name and description, and its paper, grid and label size.
void drawHeading(const stock::Product& p) {
  const int width = layout::kSheetMap.right - layout::kSheetMap.left + 1;
  std::string heading =
      " " + con::utf8ToCp437(p.name()) + "  " + con::utf8ToCp437(p.description);
  heading.resize(static_cast<size_t>(width), ' ');
  writeAt(1, 1, heading);
  std::string sizes = " " + con::utf8ToCp437(p.paperText()) + "   " + p.gridText() +
                      "   " + con::utf8ToCp437(p.labelSizeText());
  sizes.resize(static_cast<size_t>(width), ' ');
  writeAt(1, 2, sizes);
}

// The sheet's edge, with an arrow on it where more rows lie above or below.
void drawEdge(const SheetMap& map) {
  const int inner = map.mapWidth() + 2;  // a blank either side of the cells
  const int bottom = kOutlineTop + map.shownRows() + 1;
  const std::string line(static_cast<size_t>(inner), '\xC4');
  writeAt(kOutlineLeft, kOutlineTop, "\xDA" + line + "\xBF");
  writeAt(kOutlineLeft, bottom, "\xC0" + line + "\xD9");
  for (int row = kOutlineTop + 1; row < bottom; ++row) {
    writeAt(kOutlineLeft, row, "\xB3");
    writeAt(kOutlineLeft + inner + 1, row, "\xB3");
  }
  con::gotoXY(kOutlineLeft + inner, kOutlineTop);
  con::writeChar(map.firstRow > 0 ? kMoreUp : 0xC4);
  con::gotoXY(kOutlineLeft + inner, bottom);
  con::writeChar(map.firstRow + map.shownRows() < map.grid.rows ? kMoreDown : 0xC4);
}

void drawCells(const SheetMap& map) {
  const screen::ColourScheme& c = screen::colours();
  const int left = kOutlineLeft + 2;
  // The rows shown, blank first: a cell of a short row leaves its place empty.
  setColours(c.dialog);
  for (int row = 0; row < map.shownRows(); ++row)
    writeAt(left, kOutlineTop + 1 + row,
            std::string(static_cast<size_t>(map.mapWidth()), ' '));
  const long long lastRun = std::min<long long>(map.start - 1 + map.labels, map.cells);
  for (int k = 1; k <= map.cells; ++k) {
    const int row = map.grid.row[static_cast<size_t>(k - 1)] - map.firstRow;
    if (row < 0 || row >= map.shownRows()) continue;
    uint8_t glyph = kFree;
    if (k < map.start) {
      glyph = kUsed;
    } else if (k <= lastRun) {
      glyph = kRun;
    }
    setColours(k == map.start ? c.indexBar : c.dialog);
    con::gotoXY(left + map.cellColumn(map.grid.column[static_cast<size_t>(k - 1)]),
                kOutlineTop + 1 + row);
    con::writeGlyphs(
        std::string(static_cast<size_t>(map.cellWidth()), static_cast<char>(glyph)));
  }
  setColours(c.dialog);
}

std::string figure(const std::string& name, long long value) {
  std::string number = std::to_string(value);
  return name +
         std::string(
             static_cast<size_t>(std::max<int>(
                 1, kFiguresWidth - static_cast<int>(name.size() + number.size()))),
             ' ') +
         number;
}

// Beside the sheet: the starting cell, the labels and sheets of the run, the cell the
// next run would start at, and what the boxes mean.
void drawFigures(const SheetMap& map) {
  const stock::RunCells run = map.run();
  const std::string lines[] = {
      figure("Start cell", map.start),
      figure("Labels", map.labels),
      figure("Sheets", run.sheets()),
      figure("Next cell", run.nextStartCell()),
      "",
      std::string("\xB0 used"),
      std::string("\xDB this run"),
      std::string("\xFA free"),
      "",
      std::string("\x1B\x18\x19\x1A Home End"),
      "move the start",
  };
  int row = kOutlineTop + 1;
  for (const std::string& line : lines) {
    std::string text = line;
    text.resize(static_cast<size_t>(kFiguresWidth), ' ');
    writeAt(kFiguresColumn, row++, text);
  }
}

}  // namespace

bool sheetMap(ChosenStock& chosen, long long labels) {
  const stock::Product& product = *chosen.product;
  if (product.cellCount() <= 1) return true;  // a roll or a single label: no choice
  SheetMap map{product};
  map.labels = std::max<long long>(labels, 0);
  map.moveTo(chosen.options.startCell);

  // As tall as the sheet's rows or the figures beside them need, and a blank row.
  const screen::ColourPair& text = screen::colours().dialog;
  const layout::Rect& r = layout::kSheetMap;
  const int rows = std::max(kOutlineTop + map.shownRows() + 1, kFiguresRows) + 1;
  con::WindowHandle box =
      con::CreateWindow(r.left, r.top, r.right, std::min(r.bottom, r.top + rows - 1), 6,
                        7, text.fg, text.bg, 0, text.fg, text.bg);
  con::SetWindowTitle(box, " Enter to Print   Esc to Exit ", text.fg, text.bg, 3);
  con::ShowWindow(box);
  con::SetCursorType(con::CursorType::Hide);
  drawHeading(product);

  bool print = false;
  for (;;) {
    drawEdge(map);
    drawCells(map);
    drawFigures(map);
    int code;
    if (screen::readWholeKey(code)) {
      if (code == con::key::Enter || code == con::key::Esc) {
        print = code == con::key::Enter;
        break;
      }
      continue;
    }
    switch (code) {
      case con::scan::Left:
        map.moveTo(map.start - 1);
        break;
      case con::scan::Right:
        map.moveTo(map.start + 1);
        break;
      case con::scan::Up:
        map.moveRows(-1);
        break;
      case con::scan::Down:
        map.moveRows(1);
        break;
      case con::scan::Home:
        map.moveTo(1);
        break;
      case con::scan::End:
        map.moveTo(map.cells);
        break;
      default:
        break;
    }
  }
  con::DestroyWindow(box);
  con::SetCursorType(con::CursorType::Show);
  if (print) chosen.options.startCell = map.start;
  return print;
}

}  // namespace print
