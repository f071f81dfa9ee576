// PAGEVUE, the document viewer: reads the product's manual (pagevue.doc, required) and
// order form (buysheet.doc, optional) from the current directory, joins them into one
// document, shows it 22 lines at a time in a framed text area, and prints the screen,
// the order form or the whole document with page headers on LPT1.
//
// It uses the console (plain output, keyboard, DetectDisplay and SetCursorType of the
// window kit) and the DOS layer (text files, the printer port LPT1), nothing else.
#pragma once

#include <string>
#include <vector>

namespace viewer {

constexpr int kMaxLines = 800;     // the joined document holds at most this many lines
constexpr int kStoredLength = 79;  // two blanks in front, then at most 77 file characters
constexpr int kAreaColumns = 78;   // the text area: screen columns 2-79 ...
constexpr int kAreaRows = 22;      // ... and rows 3-24
constexpr int kLinesPerPrintedPage = 56;
// A file line starting with this mark begins the order form.
constexpr char kOrderFormMark = '~';

// Runs PAGEVUE on the console and the DOS layer and returns its exit code (always 0).
// Every piece of program-wide state starts afresh at each call, so tests can run it
// in-process one run after another.
int pagevueMain();

// The program-wide state, readable by tests while a run waits for a key or after it.
struct ViewerState {
  // Lines 1..kMaxLines ([0] unused); lines after the last loaded one are empty.
  std::vector<std::string> documentLines;
  // Lines loaded from both documents together.
  int lineCount = 0;
  // The document line in the top row of the text area.
  int topLine = 1;
  // 1 monochrome, 2 colour, from DetectDisplay.
  int displayKind = 2;
  // Esc was read while a print ran.
  bool printAborted = false;
  // The character last read, by the key loop or during a print.
  int lastKey = 0;
  // The run ended on the missing-manual message.
  bool manualMissing = false;
};
const ViewerState& viewerState();

// The lines of the missing-manual message, as shown on the screen (code page 437).
std::vector<std::string> missingManualMessage();

}  // namespace viewer
