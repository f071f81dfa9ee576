// GLIMMER from its command line to the command loop and back: the start-up sequence,
// the title screen, the label count and version on the main screen, and the farewell.
#include <string>
#include <vector>

#include "console/console.h"
#include "dos/dos.h"
#include "editor/editor.h"
#include "index/index.h"
#include "labels/labels.h"
#include "print/print.h"

namespace editor {

namespace {

constexpr char kVersion[] = "1.5.3";
constexpr int kSweepPauseMs =
    3;  // per column: two sweeps and the 100 ms stay well under 1 s

// Everything the program keeps for the whole run starts afresh, so that a run never
// sees what an earlier one in the same process left behind.
void resetProgramState() {
  labels::table = labels::LabelTable{};
  labels::settings = labels::ProgramSettings{};
  labels::todayStamp = labels::DateText{};
  labels::recordsNotLoaded = 0;
  edit = EditState{};
  colours = ColourScheme{};
  displayKind = 0;
  indexlist::indexTop = 0;
  indexlist::barRow = 2;
  print::resetPrintFields();
  print::printRequest = print::PrintRequest{};
  print::freshField = false;
  print::abortPrint = false;
  con::ResetWindows();
  con::selectWholeScreen();
}

// On this platform a failing file or device operation already returns an error to its
// caller and nothing ever prompts, so the trap has no handler to install; the DOS version
// it would answer by is still asked for.
void installCriticalErrorTrap() { (void)dos::version(); }

// One wipe of the screen column by column; row 13 may carry a line of text. The pause
// per column sends a frame each time, so the terminal shows the sweep.
void sweep(std::string_view row13, bool skipLastCell) {
  for (int column = 1; column <= con::kColumns; ++column) {
    for (int row = 1; row <= con::kRows; ++row) {
      if (skipLastCell && column == con::kColumns && row == con::kRows) continue;
      con::gotoXY(column, row);
      con::writeChar(row == 13 && !row13.empty() ? static_cast<uint8_t>(row13[column - 1])
                                                 : ' ');
    }
    con::pause(kSweepPauseMs);
  }
}

}  // namespace

void showTitle() {
  con::ClearScreen(14, 0);
  con::selectWholeScreen();
  setColourOnBlack(14);
  con::gotoXY(1, 1);
  con::writeLine(std::string("Glimmerquist     ver. ") + kVersion);
  con::writeLine("Labels for continuous label stock, typed, kept and printed.");
  con::writeLine("Made by the Glimmerquist team.  All rights reserved.");
  con::writeLine("Your labels are kept in GLIMMER.DAT in this folder.");
}

void farewell() {
  con::selectWholeScreen();
  setColourOnBlack(14);
  con::showCursor(false);
  const std::string line =
      std::string(23, ' ') + "Thank you for using Glimmerquist" + std::string(25, ' ');
  sweep(line, true);
  con::gotoXY(1, 24);
  con::insertLine();
  con::pause(100);
  sweep({}, false);
  con::SetCursorType(7);
  con::SetCursorType(0);
}

int glimmerMain(const std::vector<std::string>& words) {
  resetProgramState();
  installCriticalErrorTrap();
  dos::removeStaleTemporaries();  // left by saves whose process was killed
  labels::loadSettings();
  chooseDisplay(words);
  con::ResetWindows();
  con::setBreakChecking(false);
  setColourScheme();
  con::ClearScreen(14, 0);
  con::setBackground(0);
  showTitle();
  edit.firstShown = 1;
  indexlist::indexTop = 0;
  if (!labels::loadLabels())
    return 0;  // the user ended it at the missing-datafile question
  drawMainScreen();
  showCountAndVersion();
  indexlist::drawIndexList(indexlist::indexTop + 1);
  drawEditingArea(edit.firstShown);
  commandLoop();
  farewell();
  con::ClearScreen(14, 0);
  if (labels::settings.monoColours == 1 && displayKind == 2) con::setTextMode(3);
  return 0;
}

}  // namespace editor
