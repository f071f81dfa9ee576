// GLIMMER from its command line to the command loop and back: the start-up sequence,
// the title screen, the label count and version on the main screen, and the farewell.
#include <cstring>
#include <initializer_list>
#include <string>
#include <string_view>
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
      con::writeChar(row == 13 && !row13.empty()
                         ? static_cast<uint8_t>(row13[static_cast<size_t>(column - 1)])
                         : ' ');
    }
    con::pause(kSweepPauseMs);
  }
}

}  // namespace

std::string installedStartingDatafile() {
  return dos::installedFile(glimmerquist::kInstalledDataDir, "glimmer.dat");
}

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

namespace {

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
      con::write("The starting datafile could not be copied here (" +
                 failed.substr(0, 30) + ").");
      con::gotoXY(1, 3);
    }
  }
  state().table.startEmpty();
  con::ClearScreen(14, 0);
  return NewDatafile::Empty;
}

// Loading shows "Loading Labels " and a dot per label under the title; a datafile with
// more labels than the table, or with a ragged end, is told of before the main screen,
// with the backup the first save keeps of it.
class LoadingDots : public labels::LoadProgress {
 public:
  void loadingStarts() override {
    con::gotoXY(1, 7);
    con::write("Loading Labels ");
    con::pause(500);
  }
  void recordLoaded() override { con::write("."); }
  void recordsNotLoaded(int recordsInFile) override { recordsInFile_ = recordsInFile; }
  void raggedEnd(long long bytes) override { raggedBytes_ = bytes; }
  void backupPlanned(const std::string& bareName) override {
    con::writeLine();
    con::writeLine();
    if (recordsInFile_ > 0)
      con::writeLine("GLIMMER.DAT holds " + std::to_string(recordsInFile_) +
                     " labels; only the first 200 were loaded.");
    if (raggedBytes_ > 0)
      con::writeLine("GLIMMER.DAT ends in " + std::to_string(raggedBytes_) +
                     (raggedBytes_ == 1
                          ? " byte that is not a whole label; it was"
                          : " bytes that are not a whole label; they were") +
                     " not loaded.");
    con::writeLine("The first save keeps the whole file as " +
                   labels::shownName(bareName) + ".");
    con::write("Press any key to go on.");
    int key = 0;
    screen::readWholeKey(key);
  }
  void loadingEnds() override {
    con::pause(500);
    con::clearWindow();
  }

 private:
  int recordsInFile_ = 0;
  long long raggedBytes_ = 0;
};

// Lines of text on the title screen from row 6, then a key to go on.
void tellOnTitle(std::initializer_list<std::string_view> lines, std::string_view last) {
  con::selectWholeScreen();
  setColourOnBlack(14);
  int row = 6;
  for (std::string_view line : lines) {
    con::gotoXY(1, row++);
    con::write(line);
  }
  con::gotoXY(1, ++row);
  con::write(last);
  int key = 0;
  screen::readWholeKey(key);
  for (int r = 6; r <= row; ++r) {
    con::gotoXY(1, r);
    con::clearToEndOfLine();
  }
}

std::string labelCount(long long n) {
  return std::to_string(n) + (n == 1 ? " label" : " labels");
}

enum class CopyChoice { Load, Keep, KeepAll, Remove };

// An emergency copy left by a run that was ended from outside (number of count, the
// newest first): load it instead of the datafile, keep both as they are, or remove the
// copy. Keeping or removing one of several goes on to the next; Esc keeps them all.
CopyChoice askAboutEmergencyCopy(const labels::EmergencyCopyInfo& copy, size_t number,
                                 size_t count) {
  const std::string name = labels::shownName(copy.name);
  const bool last = number == count;
  con::clearWindow();
  con::setForeground(7);
  con::gotoXY(1, 1);
  con::writeLine(name + " holds labels that were not saved when Glimmerquist was");
  con::writeLine("ended from outside (a signal or a closed terminal): " +
                 labelCount(copy.labelsInCopy) + ".");
  if (copy.labelsInDatafile < 0)
    con::writeLine("There is no GLIMMER.DAT.");
  else if (copy.newerThanDatafile)
    con::writeLine(name + " is newer than GLIMMER.DAT (" +
                   labelCount(copy.labelsInDatafile) + ").");
  else
    con::writeLine("GLIMMER.DAT (" + labelCount(copy.labelsInDatafile) +
                   ") is newer, but does not hold the same labels.");
  con::writeLine();
  con::writeLine("  L  Load the labels of " + name + " (GLIMMER.DAT is replaced only");
  con::writeLine("     when you save them, and " + name + " is removed then)");
  if (last) {
    con::writeLine("  K  Keep GLIMMER.DAT and load it; " + name + " stays for later");
    con::writeLine("  R  Remove " + name + " and load GLIMMER.DAT");
  } else {
    con::writeLine("  K  Keep " + name + " for later and see the next copy");
    con::writeLine("  R  Remove " + name + " and see the next copy");
  }
  con::writeLine();
  con::write("Which one?  (L/K/R) ");
  if (count > 1) {
    con::gotoXY(1, 12);
    con::write("Copy " + std::to_string(number) + " of " + std::to_string(count) +
               ", the newest first.  Esc keeps them all and loads GLIMMER.DAT.");
    con::gotoXY(21, 10);
  }
  for (;;) {
    int key = 0;
    if (!screen::readWholeKey(key)) continue;  // an extended key is no answer
    if (key >= 'a' && key <= 'z') key -= 'a' - 'A';
    if (key == 'L') return CopyChoice::Load;
    if (key == 'K') return CopyChoice::Keep;
    if (key == con::key::Esc) return CopyChoice::KeepAll;
    if (key == 'R') return CopyChoice::Remove;
  }
}

// The emergency copies, the newest first, until the user loads one (true) or has been
// asked about each. Copies kept are offered again at the next start.
bool offerEmergencyCopies(labels::LoadProgress& dots) {
  const std::vector<labels::EmergencyCopyInfo> copies = labels::findEmergencyCopies();
  for (size_t i = 0; i < copies.size(); ++i) {
    const std::string name = labels::shownName(copies[i].name);
    const CopyChoice choice = askAboutEmergencyCopy(copies[i], i + 1, copies.size());
    showTitle();
    if (choice == CopyChoice::Load) {
      const labels::LoadResult fromCopy = labels::loadEmergencyCopy(
          state().table, state().datafile, dots, copies[i].name);
      if (fromCopy.outcome == labels::LoadResult::Loaded) return true;
      tellOnTitle(
          {name + " cannot be read (" +
               (fromCopy.reason.empty() ? std::string("it is gone") : fromCopy.reason) +
               ");",
           "GLIMMER.DAT is loaded instead."},
          "Press any key to go on.");
      return false;
    }
    if (choice == CopyChoice::KeepAll) return false;
    if (choice == CopyChoice::Remove) {
      std::string reason;
      if (!labels::removeEmergencyCopy(&reason, copies[i].name))
        tellOnTitle({std::string(name)
                         .append(" could not be removed (")
                         .append(reason)
                         .append(").")},
                    "Press any key to go on.");
    }
  }
  return false;
}

}  // namespace

bool loadLabels() {
  LoadingDots dots;
  if (offerEmergencyCopies(dots)) return true;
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

void writeEmergencyCopy() { labels::saveEmergencyCopy(state().table, state().datafile); }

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

namespace {

// While the command loop runs, an ending from outside first writes the emergency copy.
struct EmergencyCopyOnEnding {
  EmergencyCopyOnEnding() {
    con::setEndingHook([] {
      writeEmergencyCopy();
      // A print under way ends with the program: its staged PDF goes (its printer
      // command is stopped by the command's guard once the program has gone).
      dos::removeTemporariesNow();
    });
  }
  ~EmergencyCopyOnEnding() { con::setEndingHook(nullptr); }
};

}  // namespace

int glimmerMain(const std::vector<std::string>& words) {
  screen::resetState();
  installCriticalErrorTrap();
  // Taken first: a second program on the same labels ends before it touches any file.
  dos::DirectoryLock lock;
  const bool heldElsewhere =
      labels::lockDatafile(lock) == dos::DirectoryLock::Outcome::HeldElsewhere;
  std::string settingsLeftAlone;
  if (!heldElsewhere) {
    dos::removeStaleTemporaries();  // left by saves whose process was killed
    state().settings = labels::loadSettings(&settingsLeftAlone);
  }
  // The printers' set-up: its destinations become the ports'; a file that cannot be
  // read is told when a port is printed to.
  if (base::Status read = state().printers.load(); !read)
    state().printersProblem = read.reason();
  stock::useDestinations(state().printers);
  screen::chooseDisplay(words);
  con::ResetWindows();
  con::setBreakChecking(false);
  screen::setColourScheme();
  con::ClearScreen(14, 0);
  con::setBackground(0);
  showTitle();
  if (heldElsewhere) {
    const std::string who =
        lock.holder() > 0 ? " (process " + std::to_string(lock.holder()) + ")" : "";
    tellOnTitle(
        {"GLIMMER.DAT in this folder is in use by another Glimmerquist" + who + ".",
         "Only one at a time may work on the labels: this one ends without",
         "changing anything."},
        "Press any key to end.");
    return 0;
  }
  if (!settingsLeftAlone.empty())
    tellOnTitle({settingsLeftAlone + ".",
                 "It is left as it is: the printer choice is parallel port #1 for this",
                 "run and is not saved."},
                "Press any key to go on.");
  state().edit.firstShown = 1;
  state().indexTop = 0;
  if (!loadLabels()) return 0;  // the user ended it at the missing-datafile question
  screen::drawMainScreen();
  screen::showCountAndVersion();
  screen::drawIndexList(state().indexTop + 1);
  screen::drawEditingArea(state().edit.firstShown);
  {
    EmergencyCopyOnEnding lastWords;
    commandLoop();
  }
  farewell();
  con::ClearScreen(14, 0);
  if (state().settings.monoColours == 1 && state().displayKind == 2) con::setTextMode(3);
  return 0;
}

}  // namespace glimmer
