// The index panel: a three-row highlight bar moved over the index list; Enter brings the
// highlighted labels into the editing area while the panel stays open.
#include <algorithm>
#include <string>

#include "console/console.h"
#include "editor/editor.h"
#include "index/index.h"
#include "labels/labels.h"
#include "print/print.h"

namespace indexlist {

int barRow = 2;

namespace {

constexpr int kFirstBarRow = 2;
constexpr int kLastBarRow = 22;
constexpr int kHighestIndexTopByPage = 177;  // PgDn and End stop here: 178..200 in view

// Plain keys.

std::string rowTextFor(int n) {
  if (n >= 1 && n <= labels::kSlots) return indexEntryText(n);
  return std::string(kEndRowText);
}

// Writes one list row of the selected index area at the current colours.
void writeListRow(int row, int n) {
  con::gotoXY(1, row);
  con::writeGlyphs(rowTextFor(n));
}

// The list's own help line on row 25 (the command loop's line comes back on exit).
void drawPanelHelpLine() {
  con::selectWholeScreen();
  editor::setColourPair(editor::colours.helpLine);
  con::gotoXY(2, 25);
  con::write(std::string(54, ' '));
  con::gotoXY(2, 25);
  std::string help = " Keys: ";
  help += '\x18';
  help += ' ';
  help += '\x19';
  help += ' ';
  help += '\x1A';
  help += " PgUp PgDn Home End,  ";
  help += '\x11';
  help += '\xD9';
  help += " to display";
  con::writeGlyphs(help);
}

// Scrolls the list by one row inside columns 2-11 only, so that the divider stays.
void scrollListDown() {
  con::selectWindow(2, 2, 11, 24);
  con::gotoXY(1, 1);
  con::insertLine();
  editor::selectIndexArea();
}

void scrollListUp() {
  con::selectWindow(2, 2, 11, 24);
  con::gotoXY(1, 1);
  con::deleteLine();
  editor::selectIndexArea();
}

int highestSlotInUse() {
  int n = labels::kSlots;
  while (n > 1 && !labels::table.inUse(n)) --n;
  return n;
}

// Enter: the three highlighted labels go into the editing area.
void showHighlightedLabels() {
  auto& edit = editor::edit;
  int first = std::min(indexTop + barRow - 1, labels::kSlots - 2);
  editor::drawEditingArea(first);
  edit.currentLabel = std::clamp(edit.firstShown + edit.cursorSlot, 1, labels::kSlots);
}

void jumpToEnd() {
  int n = highestSlotInUse();
  indexTop = n < 22 ? 0 : n - 22;
  if (n - indexTop >= 21) {
    barRow = kLastBarRow;
  } else {
    barRow = n > 1 ? n - indexTop : kFirstBarRow;
  }
  if (n == labels::kSlots) indexTop = kHighestIndexTopByPage;
  drawIndexList(indexTop + 1);
}

void pageUp() {
  indexTop -= 22;
  if (indexTop < 0) {
    indexTop = 0;
    barRow = kFirstBarRow;
  }
  drawIndexList(indexTop + 1);
}

void pageDown() {
  indexTop += 22;
  if (indexTop + kListRows > labels::kSlots) {
    indexTop = kHighestIndexTopByPage;
    barRow = kLastBarRow;
  }
  drawIndexList(indexTop + 1);
}

void moveBarUp() {
  if (barRow > kFirstBarRow) {
    drawIndexEntry(barRow + 1, indexTop + barRow + 1);
    --barRow;
  } else if (indexTop > 0) {
    drawIndexEntry(barRow + 1, indexTop + barRow + 1);
    scrollListDown();
    --indexTop;
  }
}

void moveBarDown() {
  if (barRow < kLastBarRow) {
    drawIndexEntry(barRow - 1, indexTop + barRow - 1);
    ++barRow;
  } else if (indexTop + barRow + 1 <= labels::kSlots) {
    drawIndexEntry(barRow - 1, indexTop + barRow - 1);
    scrollListUp();
    ++indexTop;
  }
}

// Carries out an extended key; true when it ends the panel.
bool extendedKey(int scanCode) {
  switch (scanCode) {
    case con::scan::Home:
      indexTop = 0;
      barRow = kFirstBarRow;
      drawIndexList(1);
      return false;
    case con::scan::End:
      jumpToEnd();
      return false;
    case con::scan::PgUp:
      pageUp();
      return false;
    case con::scan::PgDn:
      pageDown();
      return false;
    case con::scan::Up:
      moveBarUp();
      return false;
    case con::scan::Down:
      moveBarDown();
      return false;
    case con::scan::Right:
      return true;
    default:
      if (editor::isHandedBackKey(static_cast<uint8_t>(scanCode))) {
        editor::handBackKey(static_cast<uint8_t>(scanCode));
        return true;
      }
      return false;
  }
}

// Carries out a plain key; true when it ends the panel.
bool plainKey(int key) {
  switch (key) {
    case con::key::Enter:
      showHighlightedLabels();
      return false;
    case con::key::CtrlP:
      con::SetCursorType(7);
      print::printerChoiceMenu();
      return false;
    case con::key::Esc:
      return true;
    default:
      return false;
  }
}

// The cursor goes to the first text line of the block level with the bar.
void leavePanel() {
  auto& edit = editor::edit;
  con::SetCursorType(7);
  edit.cursorColumn = 1;
  edit.cursorRow = 2;
  if (barRow <= 7) {
    edit.cursorSlot = 0;
  } else if (barRow <= 15) {
    edit.cursorSlot = 1;
  } else {
    edit.cursorSlot = 2;
  }
  edit.currentLabel = edit.firstShown + edit.cursorSlot;
  drawIndexList(indexTop + 1);
}

}  // namespace

void drawIndexBar() {
  editor::selectIndexArea();
  editor::setColourPair(editor::colours.indexBar);
  for (int row = barRow - 1; row <= barRow + 1; ++row) writeListRow(row, indexTop + row);
}

void drawIndexEntry(int row, int n) {
  editor::selectIndexArea();
  con::setForeground(editor::colours.indexText.fg);
  con::setBackground(editor::colours.indexText.bg);
  // The END row belongs on the last list row only; anything else outside 1..200 has no
  // row to show.
  const bool isSlot = n >= 1 && n <= labels::kSlots;
  const bool isEndRow = n > labels::kSlots && row == kListRows;
  if (isSlot || isEndRow) writeListRow(row, n);
}

void browseIndex() {
  const auto& edit = editor::edit;
  drawPanelHelpLine();
  barRow = std::clamp(edit.cursorSlot * 8 + edit.cursorRow, kFirstBarRow, kLastBarRow);

  bool done = false;
  while (!done) {
    con::SetCursorType(6);
    drawIndexBar();
    int key = con::readKey();
    if (key == 0) {
      done = extendedKey(con::readKey());
    } else {
      done = plainKey(key);
    }
  }
  leavePanel();
}

}  // namespace indexlist
