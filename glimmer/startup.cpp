// GLIMMER from its command line to the command loop and back: the start-up sequence,
// the title screen, the label count and version on the main screen, and the farewell.
#include <string>
#include <vector>

#include "console/console.h"
#include "dos/dos.h"
#include "glimmer/glimmer.h"
#include "labels/labels.h"
#include "screen/screen.h"
#include "version.h"

namespace glimmer {

using screen::setColourOnBlack;
using screen::state;

namespace {

constexpr int kSweepPauseMs =
    3;  // per column: two sweeps and the 100 ms stay well under 1 s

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

// The missing-datafile question: the two lines and the Y/N answer. False when the user
// chose to end the program.
bool startNewDatafile(const std::string& unreadableReason) {
  con::clearWindow();
  con::setForeground(7);
  con::gotoXY(1, 1);
  if (unreadableReason.empty()) {
    con::writeLine("Error, the datafile GLIMMER.DAT is missing.");
  } else {
    con::writeLine("Error, the datafile GLIMMER.DAT cannot be read (" +
                   unreadableReason.substr(0, 30) + ").");
    con::writeLine("A new datafile is not saved over it while it is there.");
  }
  con::writeLine("Do you want to start a new datafile?  (Y/N) ");
  for (;;) {
    int key = 0;
    if (!screen::readWholeKey(key)) continue;  // an extended key is no answer
    if (key >= 'a' && key <= 'z') key -= 'a' - 'A';
    if (key == 'N' || key == con::key::Esc) return false;
    if (key == 'Y') break;
  }
  state().table.startEmpty();
  con::ClearScreen(14, 0);
  return true;
}

// Loading shows "Loading Labels " and a dot per label under the title; a datafile with
// more labels than the table is told of before the main screen.
class LoadingDots : public labels::LoadProgress {
 public:
  void loadingStarts() override {
    con::gotoXY(1, 7);
    con::write("Loading Labels ");
    con::pause(500);
  }
  void recordLoaded() override { con::write("."); }
  void recordsNotLoaded(int recordsInFile) override {
    con::writeLine();
    con::writeLine();
    con::writeLine("GLIMMER.DAT holds " + std::to_string(recordsInFile) +
                   " labels; only the first 200 were loaded.");
    con::writeLine("The first save keeps the whole file as GLIMMER.BAK.");
    con::write("Press any key to go on.");
    int key = 0;
    screen::readWholeKey(key);
  }
  void loadingEnds() override {
    con::pause(500);
    con::clearWindow();
  }
};

}  // namespace

bool loadLabels() {
  LoadingDots dots;
  const labels::LoadResult result =
      labels::loadLabels(state().table, state().datafile, dots);
  if (result.outcome == labels::LoadResult::Loaded) return true;
  return startNewDatafile(result.reason);
}

void showTitle() {
  con::ClearScreen(14, 0);
  con::selectWholeScreen();
  setColourOnBlack(14);
  con::gotoXY(1, 1);
  con::writeLine(std::string("Glimmerquist     ver. ") + glimmerquist::kVersion);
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
  con::SetCursorType(con::CursorType::Show);
  con::SetCursorType(con::CursorType::Normal);
}

int glimmerMain(const std::vector<std::string>& words) {
  screen::resetState();
  installCriticalErrorTrap();
  dos::removeStaleTemporaries();  // left by saves whose process was killed
  state().settings = labels::loadSettings();
  screen::chooseDisplay(words);
  con::ResetWindows();
  con::setBreakChecking(false);
  screen::setColourScheme();
  con::ClearScreen(14, 0);
  con::setBackground(0);
  showTitle();
  state().edit.firstShown = 1;
  state().indexTop = 0;
  if (!loadLabels()) return 0;  // the user ended it at the missing-datafile question
  screen::drawMainScreen();
  screen::showCountAndVersion();
  screen::drawIndexList(state().indexTop + 1);
  screen::drawEditingArea(state().edit.firstShown);
  commandLoop();
  farewell();
  con::ClearScreen(14, 0);
  if (state().settings.monoColours == 1 && state().displayKind == 2) con::setTextMode(3);
  return 0;
}

}  // namespace glimmer
