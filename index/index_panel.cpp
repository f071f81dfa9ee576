// The index panel: a three-row highlight bar moved over the index list; Enter brings the
// highlighted labels into the editing area while the panel stays open.
#include <algorithm>
#include <string>

#include "console/console.h"
#include "index/index.h"
#include "labels/labels.h"
#include "screen/layout.h"
#include "screen/screen.h"

namespace indexlist {

using screen::drawIndexList;
using screen::indexEntryText;
using screen::kEndRowText;
using screen::kListRows;
using screen::state;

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
  screen::setColourPair(screen::colours().helpLine);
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
void selectListRows() {
  const screen::layout::Rect& r = screen::layout::kIndexList;
  con::selectWindow(r.left, r.top, r.right, r.bottom);
}

void scrollListDown() {
  selectListRows();
  con::gotoXY(1, 1);
  con::insertLine();
  screen::selectIndexArea();
}

void scrollListUp() {
  selectListRows();
  con::gotoXY(1, 1);
  con::deleteLine();
  screen::selectIndexArea();
}

// Enter: the three highlighted labels go into the editing area.
void showHighlightedLabels() {
  auto& edit = screen::edit();
  int first = std::min(state().indexTop + state().barRow - 1, labels::kSlots - 2);
  screen::drawEditingArea(first);
  edit.currentLabel = std::clamp(edit.firstShown + edit.cursorSlot, 1, labels::kSlots);
}

void jumpToEnd() {
  int n = screen::table().highestInUse();
  state().indexTop = n < 22 ? 0 : n - 22;
  if (n - state().indexTop >= 21) {
    state().barRow = kLastBarRow;
  } else {
    state().barRow = n > 1 ? n - state().indexTop : kFirstBarRow;
  }
  if (n == labels::kSlots) state().indexTop = kHighestIndexTopByPage;
  drawIndexList(state().indexTop + 1);
}

void pageUp() {
  state().indexTop -= 22;
  if (state().indexTop < 0) {
    state().indexTop = 0;
    state().barRow = kFirstBarRow;
  }
  drawIndexList(state().indexTop + 1);
}

void pageDown() {
  state().indexTop += 22;
  if (state().indexTop + kListRows > labels::kSlots) {
    state().indexTop = kHighestIndexTopByPage;
    state().barRow = kLastBarRow;
  }
  drawIndexList(state().indexTop + 1);
}

void moveBarUp() {
  if (state().barRow > kFirstBarRow) {
    drawIndexEntry(state().barRow + 1, state().indexTop + state().barRow + 1);
    --state().barRow;
  } else if (state().indexTop > 0) {
    drawIndexEntry(state().barRow + 1, state().indexTop + state().barRow + 1);
    scrollListDown();
    --state().indexTop;
  }
}

void moveBarDown() {
  if (state().barRow < kLastBarRow) {
    drawIndexEntry(state().barRow - 1, state().indexTop + state().barRow - 1);
    ++state().barRow;
  } else if (state().indexTop + state().barRow + 1 <= labels::kSlots) {
    drawIndexEntry(state().barRow - 1, state().indexTop + state().barRow - 1);
    scrollListUp();
    ++state().indexTop;
  }
}

// Carries out an extended key; true when it ends the panel.
bool extendedKey(int scanCode) {
  switch (scanCode) {
    case con::scan::Home:
      state().indexTop = 0;
      state().barRow = kFirstBarRow;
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
      if (screen::isHandedBackKey(static_cast<uint8_t>(scanCode))) {
        screen::handBackKey(static_cast<uint8_t>(scanCode));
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
      con::SetCursorType(con::CursorType::Show);
      screen::printerChoiceMenu();
      return false;
    case con::key::Esc:
      return true;
    default:
      return false;
  }
}

// The cursor goes to the first text line of the block level with the bar.
void leavePanel() {
  auto& edit = screen::edit();
  con::SetCursorType(con::CursorType::Show);
  edit.cursorColumn = 1;
  edit.cursorRow = 2;
  if (state().barRow <= 7) {
    edit.cursorSlot = 0;
  } else if (state().barRow <= 15) {
    edit.cursorSlot = 1;
  } else {
    edit.cursorSlot = 2;
  }
  edit.currentLabel = edit.firstShown + edit.cursorSlot;
  drawIndexList(state().indexTop + 1);
}

}  // namespace

void drawIndexBar() {
  screen::selectIndexArea();
  screen::setColourPair(screen::colours().indexBar);
  for (int row = state().barRow - 1; row <= state().barRow + 1; ++row)
    writeListRow(row, state().indexTop + row);
}

void drawIndexEntry(int row, int n) {
  screen::selectIndexArea();
  con::setForeground(screen::colours().indexText.fg);
  con::setBackground(screen::colours().indexText.bg);
  // The END row belongs on the last list row only; anything else outside 1..200 has no
  // row to show.
  const bool isSlot = n >= 1 && n <= labels::kSlots;
  const bool isEndRow = n > labels::kSlots && row == kListRows;
  if (isSlot || isEndRow) writeListRow(row, n);
}

void browseIndex() {
  const auto& edit = screen::edit();
  const con::BottomRowInView keyLineShown;  // the panel's help line is on row 25
  drawPanelHelpLine();
  state().barRow =
      std::clamp(edit.cursorSlot * 8 + edit.cursorRow, kFirstBarRow, kLastBarRow);

  bool done = false;
  while (!done) {
    con::SetCursorType(con::CursorType::Hide);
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
