// The command loop: places the cursor, reads one key (or carries out the key a panel
// handed back), dispatches it to the editor or a panel, and brings the screen up to date.
// Also the saving keys F2 and F8, the F6 sort sequence and the Ctrl-Q quit box.
#include <functional>
#include <string>
#include <vector>

#include "console/console.h"
#include "editor/editor.h"
#include "glimmer/glimmer.h"
#include "index/index.h"
#include "labels/labels.h"
#include "print/print.h"
#include "screen/layout.h"
#include "screen/screen.h"

namespace glimmer {

using namespace editor;
using screen::clampCursor;
using screen::colours;
using screen::drawEditingArea;
using screen::drawHelpLine;
using screen::edit;
using screen::highlightPanel;
using screen::refreshLabelInfo;
using screen::selectCurrentBlock;
using screen::setColourOnBlack;
using screen::setColourPair;
using screen::state;
using screen::table;

namespace {

// The code the editor takes as "delete the character at the cursor" (Del).
constexpr uint8_t kDeleteAtCursor = 12;

// ---------------------------------------------------------------------------------------
// Saving
// ---------------------------------------------------------------------------------------

std::string fitted(std::string text, size_t width) {
  if (text.size() > width) text.resize(width);
  return text;
}

// A save that failed: which file, why, and that the old file is still there.
void showSaveFailures(const std::vector<labels::SaveFailure>& failures) {
  constexpr int kBoxLeft = screen::layout::kSaveFailedLeft;
  constexpr int kBoxRight = screen::layout::kSaveFailedRight;
  constexpr int kTop = screen::layout::kSaveFailedTop;
  constexpr size_t kWidth = kBoxRight - kBoxLeft + 1 - 2;
  const int bottom = kTop + 3 + 3 * static_cast<int>(failures.size());
  const screen::Alert alert({{kBoxLeft, kTop, kBoxRight, bottom}, " Save failed "});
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
  int code = 0;
  alert.awaitAnyKey(code);
}

// Before a save: GLIMMER.DAT changed on disk since this run loaded or saved it (another
// program wrote it). True when the user wants it replaced all the same.
bool replaceChangedDatafile() {
  if (!labels::changedOnDisk(state().datafile)) return true;
  static const char* const kLines[] = {
      "  Another program changed GLIMMER.DAT",
      "  since it was loaded.  Press <Enter>",
      "  to replace it with these labels or",
      "  <Esc> to return to Glimmerquist.",
  };
  return screen::askEnterOrEsc(" GLIMMER.DAT has changed ", kLines);
}

}  // namespace

std::vector<labels::SaveFailure> saveLabels(bool forF8) {
  // For F8, "Saving " stands over the Quit box while the datafile is written.
  auto showSaving = [] {
    con::selectWholeScreen();
    con::setForeground(14 + 128);
    con::setBackground(0);
    con::gotoXY(screen::layout::kSavingColumn, 3);
    con::write("Saving ");
  };
  return labels::saveLabels(table(), state().settings, state().datafile,
                            forF8 ? std::function<void()>(showSaving) : nullptr);
}

namespace {

void saveKey() {
  con::showCursor(false);
  highlightPanel(con::scan::F2, true);
  if (replaceChangedDatafile()) {
    const auto failures = saveLabels(false);
    if (!failures.empty()) showSaveFailures(failures);
  }
  highlightPanel(con::scan::F2, false);
  con::showCursor(true);
}

// F8 ends the program only when everything was written; after a failure the user can go
// on editing, try again, or quit with Ctrl-Q knowingly.
void saveAndQuitKey() {
  con::showCursor(false);
  highlightPanel(con::scan::F8, true);
  if (!replaceChangedDatafile()) {
    highlightPanel(con::scan::F8, false);
    con::showCursor(true);
    return;
  }
  const auto failures = saveLabels(true);
  if (failures.empty()) {
    edit().quitRequested = true;
  } else {
    showSaveFailures(failures);
    highlightPanel(con::scan::F8, false);
    con::selectWholeScreen();
    setColourOnBlack(colours().panelText);
    con::gotoXY(screen::layout::kQuitBox.left + 1, 3);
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
  highlightPanel(con::scan::F6, true);
  indexlist::compactLabels();
  edit().firstShown = 1;
  state().indexTop = 0;
  screen::drawIndexList(1);
  drawEditingArea(1);
  con::showCursor(false);
  if (table().labelsInUse > 1) indexlist::sortLabels(1, table().labelsInUse);
  screen::drawIndexList(state().indexTop + 1);
  drawEditingArea(edit().firstShown);
  edit().cursorSlot %= 3;
  edit().currentLabel = edit().cursorSlot + 1;
  // The current label's number may be the same as before while another label now
  // stands in its slot: its size and counter are shown afresh.
  refreshLabelInfo();
  highlightPanel(con::scan::F6, false);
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
  edit().pagedByKey = false;
  if (edit().key == con::scan::PgUp || edit().key == con::scan::PgDn)
    pageLabel(edit().key);
}

// ---------------------------------------------------------------------------------------
// The key tables
// ---------------------------------------------------------------------------------------

void carryOutExtended() {
  switch (edit().key) {
    case con::scan::F2:
      saveKey();
      break;
    case con::scan::F3:
      panelKey(con::scan::F3, print::printPanel);
      break;
    case con::scan::F4:
      panelKey(con::scan::F4, print::sizePanel);
      break;
    case con::scan::F5:
      panelKey(con::scan::F5, print::counterPanel);
      break;
    case con::scan::F6:
      sortKey();
      break;
    case con::scan::F8:
      saveAndQuitKey();
      break;
    case con::scan::Home:
    case con::scan::End:
      homeEnd(edit().key);
      break;
    case con::scan::Left:
      if (edit().cursorColumn == 1 ||
          (edit().cursorColumn == 5 && edit().cursorRow == 1)) {
        browseIndexKey();
      } else {
        arrowKey();
      }
      break;
    case con::scan::Up:
    case con::scan::Down:
    case con::scan::Right:
      arrowKey();
      break;
    case con::scan::PgUp:
    case con::scan::PgDn:
      edit().pagedByKey = true;
      pageLabel(edit().key);
      break;
    case con::scan::Ins:
      edit().insertMode = !edit().insertMode;
      screen::showInsertState();
      break;
    case con::scan::Del:
      editKey(kDeleteAtCursor);
      break;
    case con::scan::AltE:
      eraseLabel();
      refreshLabelInfo();  // the erased label's counter is off now
      break;
    case con::scan::AltC:
      centreLabel();
      break;
    case con::scan::AltX:
      indexlist::copyLabel();
      drawHelpLine();
      break;
    default:
      break;
  }
}

void carryOutPlain() {
  const uint8_t key = edit().key;
  if (key == con::key::Esc) {
    browseIndexKey();
  } else if (key == con::key::Backspace || (key >= 32 && key <= 165)) {
    editKey(key);
  } else if (key == con::key::CtrlP) {
    screen::printerChoiceMenu();
  } else if (key == con::key::CtrlQ) {
    quitBox();
  } else if (key == con::key::Enter) {
    arrowKey();
  }
}

void onePass() {
  clampCursor();
  const int labelBefore = edit().currentLabel;
  const int countBefore = table().labelsInUse;
  const bool wasInUse = table().inUse(edit().currentLabel);

  con::SetCursorType(con::CursorType::Block);
  selectCurrentBlock();
  con::gotoXY(edit().cursorColumn, edit().cursorRow);
  if (edit().pendingKey) {
    edit().pendingKey = false;
    carryOutExtended();
  } else {
    const int key = con::readKey();
    if (key == 0) {
      edit().key = static_cast<uint8_t>(con::readKey());
      carryOutExtended();
    } else {
      edit().key = static_cast<uint8_t>(key);
      carryOutPlain();
    }
  }

  const bool currentWasInUse = table().inUse(edit().currentLabel);
  table().releaseIfBlank(wasInUse, edit().currentLabel);
  if (currentWasInUse && !table().inUse(edit().currentLabel)) {
    // Released: its date became today's, so its header row is shown afresh.
    selectCurrentBlock();
    setColourPair(colours().nameField);
    screen::writeHeaderRow(edit().currentLabel, 1);
  }
  if (edit().currentLabel != labelBefore) refreshLabelInfo();
  if (table().labelsInUse != countBefore || edit().cursorRow == 1) {
    screen::showLabelsCount();
    screen::drawIndexList(state().indexTop + 1);
  }
}

}  // namespace

void startLoop() {
  edit().pendingKey = false;
  edit().cursorRow = 1;
  edit().cursorColumn = 5;
  edit().currentLabel = 1;
  edit().quitRequested = false;
  edit().cursorSlot = 0;
  edit().pagedByKey = true;
  edit().insertMode = false;
  state().printFields = screen::PrintFields{};
  drawHelpLine();
  refreshLabelInfo();
}

void commandLoop() {
  startLoop();
  do {
    onePass();
  } while (!edit().quitRequested);
}

void quitBox() {
  static const char* const kLines[] = {
      "  Any labels entered this session",
      "  will not be saved.  Press <Enter>",
      "  to continue or <Esc> to return to ",
      "  Glimmerquist.",
  };
  if (screen::askEnterOrEsc(" Quit Glimmerquist? ", kLines)) edit().quitRequested = true;
}

}  // namespace glimmer
