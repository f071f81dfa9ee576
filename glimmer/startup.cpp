// GLIMMER from its command line to the command loop and back: the start-up sequence,
// the title screen, the label count and version on the main screen, and the farewell.
#include <cstring>
#include <string>
#include <vector>

#include "console/console.h"
#include "dos/dos.h"
#include "glimmer/glimmer.h"
#include "install_paths.h"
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

// The starting datafile of an installation beside the program (empty when this glimmer
// is not installed, or its installation has none).
std::string installedStartingDatafile() {
  return dos::installedFile(glimmerquist::kInstalledDataDir, "glimmer.dat");
}

// Copies the starting datafile into the current directory as GLIMMER.DAT, as the
// installer does for a folder without one. Empty when copied, else the reason.
std::string copyStartingDatafile(const std::string& path) {
  dos::File source = dos::File::openReadPath(path);
  std::string bytes;
  char buffer[32000];
  size_t n;
  while (source.isOpen() && (n = source.read(buffer, sizeof buffer)) > 0)
    bytes.append(buffer, n);
  if (!source.close()) return std::strerror(source.lastError());
  std::string reason;
  return dos::replaceFile("glimmer.dat", bytes, &reason) ? std::string() : reason;
}

// Below the question when an installed starting datafile was found: what each answer
// does, and S, which starts from a copy of that file.
void offerStartingDatafile(const std::string& path) {
  std::string shown = con::utf8ToCp437(path);
  if (shown.size() > 72) shown = "..." + shown.substr(shown.size() - 69);
  con::gotoXY(1, 4);
  con::writeLine("  Y  a new, empty datafile");
  con::writeLine("  S  a copy of the starting datafile, with its sample labels:");
  con::writeLine("       " + shown);
  con::writeLine("  N  end the program (Esc too)");
  con::gotoXY(1, 3);
}

enum class NewDatafile { Empty, Starting, End };

// The missing-datafile question: the two lines and the Y/N answer; with an installed
// starting datafile (startingDatafile not empty) also S, which copies it here.
NewDatafile startNewDatafile(const std::string& unreadableReason,
                             const std::string& startingDatafile) {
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
  if (!startingDatafile.empty()) offerStartingDatafile(startingDatafile);
  for (;;) {
    int key = 0;
    if (!screen::readWholeKey(key)) continue;  // an extended key is no answer
    if (key >= 'a' && key <= 'z') key -= 'a' - 'A';
    if (key == 'N' || key == con::key::Esc) return NewDatafile::End;
    if (key == 'Y') break;
    if (key == 'S' && !startingDatafile.empty()) {
      const std::string failed = copyStartingDatafile(startingDatafile);
      if (failed.empty()) return NewDatafile::Starting;
      con::gotoXY(1, 9);
      con::write("The starting datafile could not be copied here (" + failed.substr(0, 30) +
                 ").");
      con::gotoXY(1, 3);
    }
  }
  state().table.startEmpty();
  con::ClearScreen(14, 0);
  return NewDatafile::Empty;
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
  const std::string starting = result.outcome == labels::LoadResult::Missing
                                   ? installedStartingDatafile()
                                   : std::string();
  switch (startNewDatafile(result.reason, starting)) {
    case NewDatafile::End:
      return false;
    case NewDatafile::Empty:
      return true;
    case NewDatafile::Starting:
      break;
  }
  // The copy is now this folder's datafile: it loads under the title as any other.
  showTitle();
  if (labels::loadLabels(state().table, state().datafile, dots).outcome !=
      labels::LoadResult::Loaded) {
    state().table.startEmpty();  // gone again at once: start with an empty table
    con::ClearScreen(14, 0);
  }
  return true;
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
