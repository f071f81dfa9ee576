// The command loop: places the cursor, reads one key (or carries out the key a panel
// handed back), dispatches it to the editor or a panel, and brings the screen up to date.
// Also the saving keys F2 and F8, the F6 sort sequence and the Ctrl-Q quit box.
#include <string>
#include <vector>

#include "console/console.h"
#include "editor/editor.h"
#include "index/index.h"
#include "labels/labels.h"
#include "print/print.h"

namespace editor {

EditState edit;

namespace {

// Plain keys.
constexpr uint8_t kBackspace = 8;
constexpr uint8_t kDeleteAtCursor = 12;
constexpr uint8_t kEnter = 13;
constexpr uint8_t kCtrlP = 16;
constexpr uint8_t kCtrlQ = 17;
constexpr uint8_t kEsc = 27;

// Scan codes of the extended keys.
constexpr uint8_t kF2 = 0x3C, kF3 = 0x3D, kF4 = 0x3E, kF5 = 0x3F, kF6 = 0x40, kF8 = 0x42;
constexpr uint8_t kHome = 0x47, kUp = 0x48, kPgUp = 0x49, kLeft = 0x4B, kRight = 0x4D,
                  kEnd = 0x4F, kDown = 0x50, kPgDn = 0x51, kIns = 0x52, kDel = 0x53;
constexpr uint8_t kAltE = 0x12, kAltX = 0x2D, kAltC = 0x2E;

int readAnyKey() {
  int key = con::readKey();
  if (key == 0) con::readKey();
  return key;
}

// ---------------------------------------------------------------------------------------
// Saving
// ---------------------------------------------------------------------------------------

std::string fitted(std::string text, size_t width) {
  if (text.size() > width) text.resize(width);
  return text;
}

// A save that failed: which file, why, and that the old file is still there.
void showSaveFailures(const std::vector<labels::SaveFailure>& failures) {
  constexpr int kLeft = 14, kRight = 66, kTop = 8;
  constexpr size_t kWidth = kRight - kLeft + 1 - 2;
  const int bottom = kTop + 3 + 3 * static_cast<int>(failures.size());
  con::WindowHandle w = con::CreateWindow(kLeft, kTop, kRight, bottom, 0, 0, colours.alert.fg,
                                          colours.alert.bg, 0, colours.alertFrame.fg,
                                          colours.alertFrame.bg);
  con::SetWindowTitle(w, " Save failed ", colours.alertFrame.fg, colours.alertFrame.bg, 0);
  con::ShowWindow(w);
  int row = 2;
  for (const labels::SaveFailure& f : failures) {
    con::gotoXY(2, row++);
    con::writeGlyphs(fitted(f.file + " could not be written:", kWidth));
    con::gotoXY(2, row++);
    con::writeGlyphs(fitted(f.reason, kWidth));
    ++row;
  }
  con::gotoXY(2, row++);
  con::writeGlyphs(fitted("The old file is kept as it was.", kWidth));
  con::gotoXY(2, row);
  con::writeGlyphs(fitted("Press any key to go on.", kWidth));
  readAnyKey();
  con::RemoveTopWindow();
  con::DestroyWindow(w);
}

void saveKey() {
  con::showCursor(false);
  highlightPanel(kF2, true);
  const auto failures = labels::saveLabels(false);
  if (!failures.empty()) showSaveFailures(failures);
  highlightPanel(kF2, false);
  con::showCursor(true);
}

// F8 ends the program only when everything was written; after a failure the user can go
// on editing, try again, or quit with Ctrl-Q knowingly.
void saveAndQuitKey() {
  con::showCursor(false);
  highlightPanel(kF8, true);
  const auto failures = labels::saveLabels(true);
  if (failures.empty()) {
    edit.quitRequested = true;
  } else {
    showSaveFailures(failures);
    highlightPanel(kF8, false);
    con::selectWholeScreen();
    setColourOnBlack(colours.panelText);
    con::gotoXY(75, 3);
    con::write("Quit ");  // over "Saving "
  }
  con::showCursor(true);
}

// ---------------------------------------------------------------------------------------
// Panels and the sort
// ---------------------------------------------------------------------------------------

void panelKey(uint8_t functionKey, void (*panel)()) {
  highlightPanel(functionKey, true);
  panel();
  highlightPanel(functionKey, false);
}

void sortKey() {
  highlightPanel(kF6, true);
  indexlist::compactLabels();
  edit.firstShown = 1;
  indexlist::indexTop = 0;
  indexlist::drawIndexList(1);
  drawEditingArea(1);
  con::showCursor(false);
  if (labels::table.labelsInUse > 1) indexlist::sortLabels(1, labels::table.labelsInUse);
  indexlist::drawIndexList(indexlist::indexTop + 1);
  drawEditingArea(edit.firstShown);
  edit.cursorSlot %= 3;
  edit.currentLabel = edit.cursorSlot + 1;
  highlightPanel(kF6, false);
  con::showCursor(true);
}

void browseIndexKey() {
  indexlist::browseIndex();
  clampCursor();
  drawHelpLine();
}

// Up, Down, Right and Enter: the editor moves the cursor and may turn the key into a
// page key when the cursor crosses the label's edge.
void arrowKey() {
  moveCursor();
  edit.pagedByKey = false;
  if (edit.key == kPgUp || edit.key == kPgDn) pageLabel(edit.key);
}

// ---------------------------------------------------------------------------------------
// The key tables
// ---------------------------------------------------------------------------------------

void carryOutExtended() {
  switch (edit.key) {
    case kF2: saveKey(); break;
    case kF3: panelKey(kF3, print::printPanel); break;
    case kF4: panelKey(kF4, print::sizePanel); break;
    case kF5: panelKey(kF5, print::counterPanel); break;
    case kF6: sortKey(); break;
    case kF8: saveAndQuitKey(); break;
    case kHome:
    case kEnd: homeEnd(edit.key); break;
    case kLeft:
      if (edit.cursorColumn == 1 || (edit.cursorColumn == 5 && edit.cursorRow == 1)) {
        browseIndexKey();
      } else {
        arrowKey();
      }
      break;
    case kUp:
    case kDown:
    case kRight: arrowKey(); break;
    case kPgUp:
    case kPgDn:
      edit.pagedByKey = true;
      pageLabel(edit.key);
      break;
    case kIns:
      edit.insertMode = !edit.insertMode;
      showInsertState();
      break;
    case kDel: editKey(kDeleteAtCursor); break;
    case kAltE: eraseLabel(); break;
    case kAltC: centreLabel(); break;
    case kAltX:
      indexlist::copyLabel();
      drawHelpLine();
      break;
    default: break;
  }
}

void carryOutPlain() {
  const uint8_t key = edit.key;
  if (key == kEsc) {
    browseIndexKey();
  } else if (key == kBackspace || (key >= 32 && key <= 165)) {
    editKey(key);
  } else if (key == kCtrlP) {
    print::printerChoiceMenu();
  } else if (key == kCtrlQ) {
    quitBox();
  } else if (key == kEnter) {
    arrowKey();
  }
}

void onePass() {
  clampCursor();
  const int labelBefore = edit.currentLabel;
  const int countBefore = labels::table.labelsInUse;
  const bool wasInUse = labels::table.inUse(edit.currentLabel);

  con::SetCursorType(2);
  selectCurrentBlock();
  con::gotoXY(edit.cursorColumn, edit.cursorRow);
  if (edit.pendingKey) {
    edit.pendingKey = false;
    carryOutExtended();
  } else {
    const int key = con::readKey();
    if (key == 0) {
      edit.key = static_cast<uint8_t>(con::readKey());
      carryOutExtended();
    } else {
      edit.key = static_cast<uint8_t>(key);
      carryOutPlain();
    }
  }

  const bool currentWasInUse = labels::table.inUse(edit.currentLabel);
  labels::releaseIfBlank(wasInUse, edit.currentLabel);
  if (currentWasInUse && !labels::table.inUse(edit.currentLabel)) {
    // Released: its date became today's, so its header row is shown afresh.
    selectCurrentBlock();
    setColourPair(colours.nameField);
    writeHeaderRow(edit.currentLabel, 1);
  }
  if (edit.currentLabel != labelBefore) refreshLabelInfo();
  if (labels::table.labelsInUse != countBefore || edit.cursorRow == 1) {
    showLabelsCount();
    indexlist::drawIndexList(indexlist::indexTop + 1);
  }
}

}  // namespace

void startLoop() {
  edit.pendingKey = false;
  edit.cursorRow = 1;
  edit.cursorColumn = 5;
  edit.currentLabel = 1;
  edit.quitRequested = false;
  edit.cursorSlot = 0;
  edit.pagedByKey = true;
  edit.insertMode = false;
  print::resetPrintFields();
  drawHelpLine();
  refreshLabelInfo();
}

void commandLoop() {
  startLoop();
  do {
    onePass();
  } while (!edit.quitRequested);
}

void quitBox() {
  con::WindowHandle w = con::CreateWindow(20, 10, 60, 15, 0, 0, colours.alert.fg,
                                          colours.alert.bg, 0, colours.alertFrame.fg,
                                          colours.alertFrame.bg);
  con::SetWindowTitle(w, " Quit Glimmerquist? ", colours.alertFrame.fg, colours.alertFrame.bg,
                      0);
  con::ShowWindow(w);
  static const char* const kLines[] = {
      "  Any labels entered this session",
      "  will not be saved.  Press <Enter>",
      "  to continue or <Esc> to return to ",
      "  Glimmerquist.",
  };
  int row = 2;
  for (const char* line : kLines) {
    con::gotoXY(1, row++);
    con::write(line);
  }
  for (;;) {
    const int key = readAnyKey();
    if (key == kEnter) {
      edit.quitRequested = true;
      break;
    }
    if (key == kEsc) break;
  }
  con::RemoveTopWindow();
  con::DestroyWindow(w);
}

}  // namespace editor
