// The installer's run: the screen, the destination field, making the destination, the
// copies in their order, the documentation question and the closing note.
#include "install/install.h"

#include "console/console.h"
#include "dos/dos.h"

namespace install {
namespace {

InstallState state;

const std::string kBlankField(kFieldPositions, ' ');

// ---------------------------------------------------------------------------------------
// The screen
// ---------------------------------------------------------------------------------------

void drawScreen() {
  con::writeLine("  - Glimmerquist Hard Disk Installation Program -");
  con::writeLine();
  con::write("Enter Destination  ");
  con::writeLine(state.destination);
  con::writeLine();
  con::writeLine("Above is the destination for the program files.  The destination");
  con::writeLine(
      "is made up of a drive letter, \"C\" for hard disk, and \"\\LABEL\" which");
  con::writeLine("is the subdirectory.  If the subdirectory does not exist then it");
  con::writeLine("will be automatically created for you.  If you want to install to");
  con::writeLine("a diffent destination then merely type in a new one. As soon as you");
  con::writeLine("are ready press <Enter>.");
}

// Lines in UTF-8 (a directory's name may hold any character).
void writeLines(const std::vector<std::string>& lines) {
  for (const std::string& line : lines) con::writeLine(con::utf8ToCp437(line));
}

// Ends the run on lines that stay on the screen, and are repeated once the terminal's
// own screen is back.
void stopWith(const std::vector<std::string>& lines) {
  writeLines(lines);
  state.lastWords = lines;
}

// ---------------------------------------------------------------------------------------
// The destination field
// ---------------------------------------------------------------------------------------

// Position p stands at column p of the field row, or past column 80 at column p - 80 of
// the row below.
void gotoFieldPosition(int position) {
  if (position <= con::kColumns) {
    con::gotoXY(position, kFieldRow);
  } else {
    con::gotoXY(position - con::kColumns, kFieldRow + 1);
  }
}

// The whole field from its first column; the text flows on into the row below.
void rewriteField() {
  gotoFieldPosition(kFieldColumn);
  con::write(state.destination);
}

void editField(int ch) {
  if (ch >= 'a' && ch <= 'z') ch -= 'a' - 'A';
  int index = state.fieldPosition - kFieldColumn;  // 0-based index into the field
  if (ch == con::key::Backspace) {
    if (state.fieldPosition == kFieldColumn) return;
    --state.fieldPosition;
    state.destination.erase(static_cast<size_t>(index - 1), 1);
    state.destination += ' ';
    rewriteField();
    return;
  }
  if (index >= kFieldPositions) return;  // every position is in use
  if (static_cast<size_t>(index) >= state.destination.size())
    state.destination.resize(static_cast<size_t>(index) + 1, ' ');
  state.destination[static_cast<size_t>(index)] = static_cast<char>(ch);
  gotoFieldPosition(state.fieldPosition);
  con::writeChar(static_cast<uint8_t>(ch));
  ++state.fieldPosition;
}

bool allBlank(const std::string& text) {
  return text.find_first_not_of(' ') == std::string::npos;
}

// ---------------------------------------------------------------------------------------
// Choosing the destination
// ---------------------------------------------------------------------------------------

// Edits the destination until it can be entered or made (one level); false on Esc.
// Afterwards the current directory is the start directory again.
bool chooseDestination() {
  for (;;) {
    state.fieldPosition = kFieldColumn;
    if (!editDestination()) return false;
    state.destination = trimBlanks(state.destination);
    bool ready = dos::changeDirectory(state.destination);
    if (!ready) {
      con::write(" Creating... ");
      con::writeLine(state.destination);
      ready = dos::makeDirectory(state.destination);
    }
    if (ready) break;
  }
  // The start directory is a native path: read as a DOS path, a '\' in one of its names
  // would be taken for a separator.
  dos::changeNativeDirectory(state.startDirectory);
  for (int i = 0; i < 9; ++i) con::writeLine();
  return true;
}

// ---------------------------------------------------------------------------------------
// Copying
// ---------------------------------------------------------------------------------------

bool copyShipped(const ShippedFile& file) { return openCopyPair(file) && copyFileData(); }

// The program and its starting datafile; false when the program could not be copied.
bool copyProgramFiles() {
  if (!copyShipped(kGlimmerProgram)) {
    std::vector<std::string> lines = {
        "Error Transferring Files, Exiting.",
        "You must run install from the prompt which reflects the",
        "drive containing the diskette."};
    // The diskette is not always to blame: a full disk or a folder that may not be
    // written is named as what it is.
    if (std::string problem = copyProblem(); !problem.empty()) lines.push_back(problem);
    stopWith(lines);
    return false;
  }
  // An existing datafile holds the user's labels: it is never replaced.
  if (!fileExists(withBackslash(state.destination) + kStartingDatafile.fileName)) {
    if (copyShipped(kStartingDatafile)) con::writeLine("Glimmerquist program installed.");
  }
  return true;
}

void copyDocumentation() {
  if (!copyShipped(kManual)) {
    con::writeLine("Cannot find Documentation files.");
    if (std::string problem = copyProblem(); !problem.empty()) writeLines({problem});
    con::pause(1500);
    return;
  }
  if (!copyShipped(kViewerProgram)) return;
  copyShipped(kOrderForm);  // the order form is optional
  con::writeLine("Documentation installed");
}

// ---------------------------------------------------------------------------------------
// The end
// ---------------------------------------------------------------------------------------

void finish() {
  if (!dos::changeDirectory(state.destination)) {
    stopWith({"An error occured, installation may not be complete."});
    return;
  }
  std::vector<std::string> note = closingNote(state.destination, dos::currentDirectory());
  con::flush();  // the last copy messages reach the screen before the note takes it
  con::clearWindow();
  writeLines(note);
  state.lastWords = note;
  con::writeLine();
  con::writeLine("Press any key when finished.");
  if (con::readKey() == 0) con::readKey();  // the whole key, scan code included
}

}  // namespace

InstallState& installState() { return state; }

bool isAcceptedCharacter(int ch) {
  return (ch >= 33 && ch <= 38) || ch == 40 || ch == 41 || ch == 45 ||
         (ch >= 47 && ch <= 58) || (ch >= 64 && ch <= 90) || ch == 92 || ch == 95 ||
         (ch >= 97 && ch <= 123) || ch == 125;
}

// Keys are judged one character at a time: an extended key is a 0 (ignored) and then its
// scan code, judged like a typed character (Up, 72, types H).
bool editDestination() {
  state.firstKey = true;
  for (;;) {
    gotoFieldPosition(state.fieldPosition);
    int ch = con::readKey();
    if (ch != con::key::Enter && state.firstKey) {
      // The first key other than Enter starts the destination afresh.
      state.destination = kBlankField;
      rewriteField();
      state.firstKey = false;
    }
    if (isAcceptedCharacter(ch) || ch == con::key::Backspace) {
      editField(ch);
    } else if (ch == con::key::Esc) {
      return false;
    } else if (ch == con::key::Enter && !allBlank(state.destination)) {
      return true;
    }
  }
}

Answer askYesNo() {
  for (;;) {
    int ch = con::readKey();
    if (ch >= 'a' && ch <= 'z') ch -= 'a' - 'A';
    if (ch == con::key::Esc) return Answer::Escape;
    if (ch == 'Y' || ch == 'N') {
      con::writeChar(static_cast<uint8_t>(ch));
      con::writeLine();
      return ch == 'Y' ? Answer::Yes : Answer::No;
    }
  }
}

int installMain() {
  state = InstallState{};
  state.destination = kDefaultDestination;
  state.startDirectory = dos::currentDirectory();

  con::setTextMode(3);
  drawScreen();
  if (!chooseDestination()) return 0;
  if (!copyProgramFiles()) return 0;

  con::writeLine();
  con::writeLine();
  con::write("Install Documentation? (Y/N) ");
  Answer answer = askYesNo();
  if (answer == Answer::Escape) return 0;
  if (answer == Answer::Yes) copyDocumentation();

  finish();
  return 0;
}

}  // namespace install
