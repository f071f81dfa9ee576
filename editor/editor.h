// GLIMMER's main screen and editing: start-up and shutdown, the display and colour
// set-up, the main screen, the command loop with its program-wide editing state, and the
// label text editor. The other subsystems (index, print) use the colours, the regions,
// the editing state and the drawing operations declared here.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace editor {

// ---------------------------------------------------------------------------------------
// Display and colours
// ---------------------------------------------------------------------------------------

struct ColourPair {
  int fg = 7;
  int bg = 0;
};

struct ColourScheme {
  ColourPair dialog, dialogFrame;  // print, custom-size and printer-choice pop-ups
  ColourPair alert, alertFrame;    // quit, overwrite and printer-error pop-ups
  int labelText = 14;              // usable part of label lines
  ColourPair helpLine;             // key-help line and prompts on row 25
  ColourPair nameField;            // header row of a label block
  int ruler = 3;                   // shading and line numbers
  ColourPair inputField;           // editable values of the right-hand panels
  int panelText = 7;               // frame lines and fixed captions
  ColourPair indexText;            // entries of the index panel
  ColourPair indexBar;             // the highlighted entries
  int panelHeading = 7;            // panel headings, the label count
  int functionKey = 15;            // F-key captions
};

extern ColourScheme colours;
extern uint8_t displayKind;  // 1 monochrome, 2 colour (always detected at start-up)

void setColourOnBlack(int fg);
void setColourPair(int fg, int bg);
inline void setColourPair(const ColourPair& c) { setColourPair(c.fg, c.bg); }
void selectEditingArea();  // columns 13-55, rows 2-24
void selectIndexArea();    // columns 2-12, rows 2-24

// The display word in upper case (code page 437 letters included), as the display
// set-up compares it.
std::string upperCaseDisplayWord(std::string_view word);
// The text mode from the command-line words (code page 437) or the display found; sets
// displayKind and the display fields of labels::settings.
void chooseDisplay(const std::vector<std::string>& words);
// Fills colours from the colour or the monochrome set.
void setColourScheme();

// ---------------------------------------------------------------------------------------
// Editing state (program-wide)
// ---------------------------------------------------------------------------------------

struct EditState {
  int currentLabel = 1;  // 1..200
  int firstShown = 1;    // 1..198
  int cursorSlot = 0;    // block of currentLabel: 0, 1, 2
  int cursorColumn = 5;  // inside the block window
  int cursorRow = 1;     // 1 header row, 2..7 text lines 1..6
  bool pendingKey = false;
  bool quitRequested = false;
  bool pagedByKey = true;
  bool insertMode = false;
  uint8_t key = 0;  // the key being carried out: a character or a scan code
};
extern EditState edit;

// The function keys a panel leaves on and hands back to the command loop, which carries
// them out next without reading the keyboard: F2, F3, F4, F5, F6 and F8.
bool isHandedBackKey(uint8_t scanCode);
// Leaves scanCode in the loop's key variable and sets pendingKey.
void handBackKey(uint8_t scanCode);

// ---------------------------------------------------------------------------------------
// Main screen and command loop
// ---------------------------------------------------------------------------------------

void drawMainScreen();
void drawEditingArea(int first);
void selectCurrentBlock();
void drawHelpLine();
void showInsertState();
void showLabelsCount();
void refreshLabelInfo();
// functionKey is the scan code of F2, F3, F4, F5, F6 or F8.
void highlightPanel(uint8_t functionKey, bool on);
void clampCursor();
// Rows of a label block, written on that row of the selected block or area window.
// The header row (number, name, date) takes the current colours; a text row sets its own
// (label text, then the ruler's shading and line number); the ruler row is fg on black.
void writeHeaderRow(int label, int row);
void writeTextRow(int label, int line, int row);
void writeRulerRow(int row, int fg);
// Row 1 from column 58: the label count and the version.
void showCountAndVersion();
// The loop's starting state and its help line and label information.
void startLoop();
// startLoop, then one pass per key until quitRequested.
void commandLoop();
void quitBox();

// Start-up and shutdown steps.
void showTitle();
void farewell();

// The whole program: start-up, the command loop and shutdown. words are the command-line
// words in code page 437. All program-wide state starts afresh, so a test may run it
// more than once in one process. Returns the exit code (0), also when the user ends the
// program at the missing-datafile question.
int glimmerMain(const std::vector<std::string>& words);

// ---------------------------------------------------------------------------------------
// The label text editor
// ---------------------------------------------------------------------------------------

void editKey(uint8_t code);  // 8 Backspace, 12 delete at the cursor, 32-165 typed
void moveCursor();  // edit.key: Up, Down, Left, Right or Enter; may become PgUp/PgDn
void pageLabel(uint8_t scanCode);  // PgUp or PgDn
void homeEnd(uint8_t scanCode);    // Home or End
void eraseLabel();
void centreLabel();
void paintBlankArea();

}  // namespace editor
