// The main screen: the left frame with the index strip and the editing area of three
// label blocks, the right-hand boxes of the function keys, the key-help line, and the
// small read-outs the command loop keeps current.
#include <algorithm>
#include <string>

#include "console/console.h"
#include "labels/labels.h"
#include "screen/layout.h"
#include "screen/screen.h"
#include "version.h"

namespace screen {

namespace {

constexpr uint8_t kHorizontal = 0xCD;   // ═
constexpr uint8_t kVertical = 0xB3;     // │
constexpr uint8_t kTopLeft = 0xD5;      // ╒
constexpr uint8_t kTopRight = 0xB8;     // ╕
constexpr uint8_t kBottomLeft = 0xD4;   // ╘
constexpr uint8_t kBottomRight = 0xBE;  // ╛
constexpr uint8_t kShade = 0xB0;        // ░
constexpr std::string_view kRuler = "----+----+----+----+----+----+----+----+  ";
constexpr std::string_view kHelp = "  Alt-E Erase   Alt-X Copy   Alt-C Center  ";

void at(int column, int row, std::string_view text) {
  con::gotoXY(column, row);
  con::writeGlyphs(text);
}
void at(const layout::Field& field, std::string_view text) {
  at(field.column, field.row, text);
}

std::string repeat(int n, uint8_t ch) {
  return std::string(static_cast<size_t>(n), static_cast<char>(ch));
}
std::string glyph(uint8_t ch) { return repeat(1, ch); }

// A horizontal edge from left to right, its two corners included.
void drawEdge(int left, int right, int row, uint8_t leftCorner, uint8_t rightCorner) {
  at(left, row,
     glyph(leftCorner) + repeat(right - left - 1, kHorizontal) + glyph(rightCorner));
}

// The two vertical sides of a box, between its top and bottom rows.
void drawSides(const layout::Rect& box) {
  for (int row = box.top + 1; row < box.bottom; ++row) {
    at(box.left, row, glyph(kVertical));
    at(box.right, row, glyph(kVertical));
  }
}

// A box in the main screen's frame style, in the current colours.
void drawBox(const layout::Rect& box) {
  drawEdge(box.left, box.right, box.top, kTopLeft, kTopRight);
  drawSides(box);
  drawEdge(box.left, box.right, box.bottom, kBottomLeft, kBottomRight);
}

void clearSizeMarks() {
  for (int entry = 0; entry < layout::kSizeEntries; ++entry)
    at(layout::kSizeMarkColumn, layout::kFirstSizeRow + entry, "  ");
}

void clearCounterFields() {
  at(layout::kCounterStartField, std::string(layout::kCounterStartField.width, ' '));
  at(layout::kCounterIntervalField,
     std::string(layout::kCounterIntervalField.width, ' '));
}

// The function key's name over the top left corner of its box.
void functionKeyCaption(const layout::Rect& box, std::string_view caption) {
  setColourOnBlack(colours().functionKey);
  at(box.left, box.top, caption);
}

void gotoField(const layout::Field& field) { con::gotoXY(field.column, field.row); }

std::string half(char digit) { return std::string(1, digit) + '\xAB'; }

// The small boxes of row 2-4: a one-word caption under the function key's name.
void drawKeyBoxes() {
  struct KeyBox {
    layout::Rect box;
    std::string_view caption, key;
  };
  static constexpr KeyBox kBoxes[] = {
      {layout::kSaveBox, "Save", "F2"},
      {layout::kSortBox, "Sort", "F6"},
      {layout::kQuitBox, "Quit", "F8"},
  };
  for (const KeyBox& b : kBoxes) {
    setColourOnBlack(colours().panelText);
    drawBox(b.box);
    at(b.box.left + 1, b.box.top + 1, b.caption);
    functionKeyCaption(b.box, b.key);
  }
}

void drawRightHandBoxes() {
  drawKeyBoxes();

  setColourOnBlack(colours().panelText);
  drawBox(layout::kPrintBox);
  at(61, 6, "     Print");
  at(60, 7, "Label #    thru   ");
  setColourOnBlack(colours().panelHeading);
  at(60, 8, "Quantity ");
  at(60, 9, "Labels Across ");
  at(60, 10, "Left Margin");
  setColourPair(colours().inputField);
  const PrintFields& fields = state().printFields;
  at(layout::kFirstField, fields.firstText);
  at(layout::kLastField, fields.lastText);
  at(layout::kQuantityField, fields.quantityText);
  at(layout::kAcrossField, fields.acrossText);
  at(layout::kMarginField, fields.marginText);
  functionKeyCaption(layout::kPrintBox, "F3");

  setColourOnBlack(colours().panelHeading);
  drawBox(layout::kSizeBox);
  at(61, 13, "Size of Label# 1");
  at(64, 14, half('2') + " X 15/16\"");
  at(64, 15, half('3') + " X 15/16\"");
  at(64, 16, half('3') + " X 1 7/16\"");
  at(64, 17, half('3') + " X 1 15/16\"");
  at(64, 18, "Custom Size");
  setColourPair(colours().inputField);
  clearSizeMarks();
  functionKeyCaption(layout::kSizeBox, "F4");

  setColourOnBlack(colours().panelHeading);
  drawBox(layout::kCounterBox);  // its last cell is the screen's last: no scroll
  at(60, 21, "Label#  1  Counter");
  at(60, 22, "replaces ## symbols");
  at(61, 23, "Start= ");
  at(61, 24, "Interval=  ");
  setColourPair(colours().inputField);
  clearCounterFields();
  functionKeyCaption(layout::kCounterBox, "F5");
}

void drawLeftFrame() {
  setColourOnBlack(colours().panelText);
  drawBox(layout::kLeftFrame);
  at(12, 1, "\xD1");
  for (int row = 2; row <= 24; ++row) at(12, row, "\xB3");
  at(12, 25, "\xCF");
  at(3, 1, " Index ");
  at(30, 1, " Labels ");
}

void writeCount() {
  con::writeRight(table().labelsInUse, 3);
  con::write(table().labelsInUse == 1 ? " Label " : " Labels");
}

}  // namespace

// ---------------------------------------------------------------------------------------
// The whole screen
// ---------------------------------------------------------------------------------------

void drawMainScreen() {
  con::selectWholeScreen();
  drawRightHandBoxes();
  drawLeftFrame();
}

void showCountAndVersion() {
  con::selectWholeScreen();
  setColourOnBlack(colours().panelHeading);
  at(layout::kCountColumn, 1, std::string(23, ' '));
  con::gotoXY(layout::kCountColumn, 1);
  writeCount();
  at(layout::kVersionColumn, 1, glimmerquist::kVersion);
}

void showLabelsCount() {
  con::selectWholeScreen();
  setColourOnBlack(7);
  con::gotoXY(layout::kCountColumn, 1);
  writeCount();
}

void drawHelpLine() {
  con::selectWholeScreen();
  setColourOnBlack(colours().panelText);
  at(2, 25, repeat(10, kHorizontal) + '\xCF');
  setColourPair(colours().helpLine);
  at(layout::kHelpColumn, layout::kHelpRow, std::string(layout::kHelpWidth, ' '));
  at(layout::kHelpColumn, layout::kHelpRow, kHelp);
}

void showInsertState() {
  con::selectWholeScreen();
  if (edit().insertMode) {
    if (state().displayKind == 2) {
      con::setForeground(0);
      con::setBackground(7);
    } else {
      setColourOnBlack(14);
    }
    at(layout::kInsertColumn, 1, "Insert");
  } else {
    setColourOnBlack(colours().panelText);
    at(layout::kInsertColumn, 1, repeat(6, kHorizontal));
  }
}

void refreshLabelInfo() {
  con::showCursor(false);
  con::selectWholeScreen();
  const labels::LabelRecord& r = table()[edit().currentLabel];
  setColourPair(colours().inputField);
  clearSizeMarks();
  int entry = 0;
  for (int n = 1; n <= layout::kSizeEntries; ++n)
    if (r.sizeFlags[static_cast<size_t>(n - 1)] != 0) entry = n;
  if (entry > 0)
    at(layout::kSizeMarkColumn, layout::kFirstSizeRow + entry - 1, "\x11\xD9");

  setColourOnBlack(colours().labelText);
  con::gotoXY(layout::kSizeLabelColumn, layout::kFirstSizeRow - 1);
  con::writeRight(edit().currentLabel, 3);

  setColourOnBlack(14);
  con::gotoXY(layout::kCounterLabelColumn, layout::kCounterBox.top + 1);
  con::writeRight(edit().currentLabel, 3);
  setColourPair(colours().inputField);
  clearCounterFields();
  if (r.counterOn != 0) {
    gotoField(layout::kCounterStartField);
    con::writeNumber(r.counterStart);
    gotoField(layout::kCounterIntervalField);
    con::writeNumber(r.counterInterval);
  }
  con::showCursor(true);
}

void highlightPanel(uint8_t functionKey, bool on) {
  struct Panel {
    uint8_t key;
    layout::Rect box;
  };
  static const Panel kPanels[] = {
      {con::scan::F2, layout::kSaveBox}, {con::scan::F3, layout::kPrintBox},
      {con::scan::F4, layout::kSizeBox}, {con::scan::F5, layout::kCounterBox},
      {con::scan::F6, layout::kSortBox}, {con::scan::F8, layout::kQuitBox},
  };
  const Panel* panel = nullptr;
  for (const Panel& candidate : kPanels)
    if (candidate.key == functionKey) panel = &candidate;
  if (!panel) return;
  const layout::Rect* p = &panel->box;

  con::selectWholeScreen();
  setColourOnBlack(on ? 14 : 7);
  at(p->left + 2, p->top, repeat(p->right - 1 - (p->left + 2) + 1, kHorizontal));
  at(p->left + 1, p->bottom, repeat(p->right - 1 - p->left, kHorizontal));
  drawSides(*p);
  at(p->left, p->bottom, glyph(kBottomLeft));
  at(p->right, p->top, glyph(kTopRight));
  if (panel->key != con::scan::F5) at(p->right, p->bottom, glyph(kBottomRight));
  if (!on) return;
  switch (panel->key) {
    case con::scan::F3:
      at(62, 5, " F10 to Print ");
      at(63, 11, " Esc to Exit ");
      break;
    case con::scan::F4:
      at(62, 12, " \x11\xD9 to Select ");
      at(63, 19, " Esc to Exit ");
      break;
    case con::scan::F5:
      at(63, 25, " Esc to Exit ");
      break;
    default:
      break;
  }
}

// ---------------------------------------------------------------------------------------
// The editing area
// ---------------------------------------------------------------------------------------

void writeHeaderRow(int label, int row) {
  const labels::LabelRecord& r = table()[label];
  con::gotoXY(1, row);
  con::writeRight(label, 3);
  con::write(" ");
  std::string name;
  if (r.labelName.isBlank()) {
    name = "Name";
  } else {
    name = r.labelName.str().substr(0, 28);
  }
  name.resize(28, ' ');
  std::string date = r.dateStamp.str();
  date.resize(labels::kDateWidth, ' ');
  con::writeGlyphs(name + date + "  ");
}

void writeTextRow(int label, int line, int row, bool blank) {
  const labels::LabelRecord& r = table()[label];
  const bool shown = table().inUse(label) && !blank;
  const int width = std::min<int>(r.width, labels::kLineWidth);
  con::gotoXY(1, row);
  int shaded = labels::kLineWidth;
  if (line <= r.linesOfText) {
    std::string text(static_cast<size_t>(width), ' ');
    if (shown) {
      const std::string all = r.line(line).str();
      for (size_t i = 0; i < text.size() && i < all.size(); ++i) text[i] = all[i];
    }
    setColourOnBlack(colours().labelText);
    con::writeGlyphs(text);
    shaded = labels::kLineWidth - width;
  }
  setColourOnBlack(colours().ruler);
  con::writeGlyphs(repeat(shaded, kShade));
  con::writeGlyphs(std::string(" ") + static_cast<char>('0' + line));
}

void writeRulerRow(int row, int fg) {
  setColourOnBlack(fg);
  at(1, row, kRuler);
}

void drawEditingArea(int first) {
  first = std::clamp(first, 1, labels::kSlots - 2);
  edit().firstShown = first;
  con::showCursor(false);
  selectEditingArea();
  for (int k = 0; k < 3; ++k) {
    const int label = first + k;
    const int top = 8 * k + 1;
    con::setForeground(colours().nameField.fg);
    con::setBackground(colours().nameField.bg);
    writeHeaderRow(label, top);
    for (int line = 1; line <= labels::kLines; ++line)
      writeTextRow(label, line, top + line);
    if (k < 2) writeRulerRow(top + 7, 7);
  }
  con::showCursor(true);
}

void selectCurrentBlock() {
  const layout::Rect block = layout::blockWindow(std::clamp(edit().cursorSlot, 0, 2));
  con::selectWindow(block.left, block.top, block.right, block.bottom);
  if (edit().cursorRow > 7) edit().cursorRow = 7;
}

void clampCursor() {
  const labels::LabelRecord& r = table()[edit().currentLabel];
  if (edit().cursorRow > 1 && edit().cursorColumn > r.width)
    edit().cursorColumn = r.width;
  if (edit().cursorRow > r.linesOfText + 1) edit().cursorRow = r.linesOfText + 1;
  // A label of width 0 (a custom size allows it) still leaves the cursor a column.
  if (edit().cursorColumn < 1) edit().cursorColumn = 1;
}

}  // namespace screen
