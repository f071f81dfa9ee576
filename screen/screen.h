// GLIMMER's shared screen layer: the program's state, the display and colour set-up, the
// main screen (the editing area of three label blocks, the index list beside it, the
// right-hand boxes and the help line), the rows of a label block, the function keys a
// panel hands back to the command loop, the fixed-width numeric field that the panels
// edit, and the printer choice menu with its stock box (a port's label stock). The
// editor, the index panels and the print panels all draw through it; none of them knows
// another.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "console/console.h"
#include "labels/labels.h"
#include "printrun/printrun.h"
#include "stock/stock.h"

namespace screen {

// ---------------------------------------------------------------------------------------
// The program's state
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

// Where the cursor is and what the command loop is doing.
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

// The print panel's field texts; they live for the whole run of the program. Each holds
// digits and blanks only and always keeps its full width.
struct PrintFields {
  std::string firstText = "1  ";
  std::string lastText = "1  ";
  std::string quantityText = "1   ";
  std::string acrossText = "1 ";
  std::string marginText = "0 ";
};

// Everything GLIMMER keeps for its whole run. One value, made afresh by resetState()
// at every start of the program (and by every test).
struct GlimmerState {
  labels::LabelTable table;          // the 200 label slots
  labels::ProgramSettings settings;  // GQT.996, and the display chosen at start-up
  labels::DatafileState datafile;    // what loading found, for the saves
  ColourScheme colours;              // the colour roles of this display
  uint8_t displayKind = 0;           // 1 monochrome, 2 colour (detected at start-up)
  EditState edit;                    // the cursor and the command loop
  int indexTop = 0;  // the index list shows labels indexTop+1 .. indexTop+23; 0..178
  int barRow = 2;    // list row (2..22) of the middle of the index panel's bar
  PrintFields printFields;              // the print panel's fields
  printrun::PrintRequest printRequest;  // from printFields at the last F10
  bool freshField = false;  // the next digit replaces the field (print and size panels)
  bool abortPrint = false;  // Esc or a printer error ended the last print run
  // The counter panel's texts while it is open.
  std::string counterStartText = std::string(9, ' ');
  std::string counterIntervalText = std::string(3, ' ');
  // printers.toml (each port's destination, label stock, offset and next starting
  // cell) as read at start-up and changed since, and why it could not be read.
  stock::PrinterSetup printers;
  std::string printersProblem;
};

// The running program's state.
GlimmerState& state();
// Everything afresh, the window kit forgotten and the whole screen selected.
void resetState();

// ---------------------------------------------------------------------------------------
// Display and colours
// ---------------------------------------------------------------------------------------

// Short ways to the parts of state() that most code works on.
inline labels::LabelTable& table() { return state().table; }
inline const ColourScheme& colours() { return state().colours; }
inline EditState& edit() { return state().edit; }

void setColourOnBlack(int fg);
// The background only on a colour display; light grey on a monochrome one.
void setColourPair(int fg, int bg);
inline void setColourPair(const ColourPair& c) { setColourPair(c.fg, c.bg); }
void selectEditingArea();
void selectIndexArea();

// The display word in upper case (code page 437 letters included), as the display
// set-up compares it.
std::string upperCaseDisplayWord(std::string_view word);
// The text mode from the command-line words (code page 437) or the display found; sets
// displayKind and the display fields of the settings.
void chooseDisplay(const std::vector<std::string>& words);
// Fills the colours from the colour or the monochrome set.
void setColourScheme();

// ---------------------------------------------------------------------------------------
// Keys handed back to the command loop
// ---------------------------------------------------------------------------------------

// The function keys a panel leaves on and hands back to the command loop, which carries
// them out next without reading the keyboard: F2, F3, F4, F5, F6 and F8.
bool isHandedBackKey(uint8_t scanCode);
// Leaves scanCode in the loop's key variable and sets pendingKey.
void handBackKey(uint8_t scanCode);
// One key; an extended key is taken whole (code is then its scan code). True for a
// plain key.
bool readWholeKey(int& code);

// The pauses between the steps of one animation (the slide of the editing area, the
// sort's exchanges), which give way to the keyboard: once a key is waiting, this step
// and every later one go without their pause (and so without a frame of their own), so
// that the screen keeps up with keys typed ahead. What is drawn is the same either way.
class StepPauses {
 public:
  explicit StepPauses(int milliseconds) : milliseconds_(milliseconds) {}
  // After a step has been drawn.
  void step();

 private:
  int milliseconds_;
  bool givenWay_ = false;  // a key was waiting: no more pauses
};

// ---------------------------------------------------------------------------------------
// Alerts (the quit question, the changed-datafile question, the printer error, a failed
// save)
// ---------------------------------------------------------------------------------------

// A box in the alert colours with its title: shown while it lives, taken off the screen
// (what lay beneath comes back) when it goes. Its text is written into it, then it waits
// for the keys that answer it.
class Alert {
 public:
  struct Look {
    con::Region box;  // the interior, in screen coordinates
    std::string_view title;
    int titlePosition = 0;  // as con::SetWindowTitle places it
    int cursorStart = 0;    // the cursor shape inside
    int cursorEnd = 0;
  };
  explicit Alert(const Look& look);
  ~Alert();
  Alert(const Alert&) = delete;
  Alert& operator=(const Alert&) = delete;

  // One line a row, each from column, the first on row (interior coordinates).
  void writeRows(std::span<const char* const> lines, int column, int row) const;
  // Waits for a plain key among answers and gives it back; every other key (extended
  // keys too) is passed over.
  int awaitKey(std::initializer_list<int> answers) const;
  // Any key, taken whole (code is then its character or scan code); true for a plain key.
  bool awaitAnyKey(int& code) const;

 private:
  con::WindowHandle window_ = con::kNoWindow;
};

// The question of the quit box and of the changed-datafile box, in the question's place:
// the lines from the second row; true for Enter, false for Esc.
bool askEnterOrEsc(std::string_view title, std::span<const char* const> lines);

// ---------------------------------------------------------------------------------------
// The main screen
// ---------------------------------------------------------------------------------------

void drawMainScreen();
void drawEditingArea(int first);
void selectCurrentBlock();
void drawHelpLine();
void showInsertState();
void showLabelsCount();
// Row 1 from column 58: the label count and the version.
void showCountAndVersion();
// The right-hand boxes' read-outs of the current label: its size and its counter.
void refreshLabelInfo();
// functionKey is the scan code of F2, F3, F4, F5, F6 or F8.
void highlightPanel(uint8_t functionKey, bool on);
void clampCursor();

// Rows of a label block, written on that row of the selected block or area window.
// The header row (number, name, date) takes the current colours; a text row sets its own
// (label text, then the ruler's shading and line number); the ruler row is fg on black.
void writeHeaderRow(int label, int row);
// blank: the usable part shows blanks whatever the label holds (as for a slot not in
// use).
void writeTextRow(int label, int line, int row, bool blank = false);
void writeRulerRow(int row, int fg);

// ---------------------------------------------------------------------------------------
// The index list (screen columns 2-11, rows 2-24; column 12 is the divider)
// ---------------------------------------------------------------------------------------

constexpr int kListRows = 23;
constexpr int kMaxIndexTop = 178;  // labels 179..200 and the END row on row 23
constexpr std::string_view kEndRowText = "   END    ";  // the row after label 200

// The number and the first six characters of the name, or dashes for a slot not in
// use: 10 characters.
std::string indexEntryText(int slot);
void drawIndexList(int first);

// ---------------------------------------------------------------------------------------
// Fixed-width numeric fields
// ---------------------------------------------------------------------------------------

// The number-parsing rule of the panel fields: leading blanks, an optional '+' or '-',
// then decimal digits ('$' selects hexadecimal digits), nothing after. False (value 0)
// when the text does not parse, also when the number does not fit in 32 signed bits.
bool parseNumber(std::string_view text, long& value);
// A field's text without its trailing blanks.
std::string_view trimmedField(std::string_view field);

// A field of digits and blanks at a fixed place on the screen, edited in place in the
// current colours. The panels differ in a few rules, given by the style.
class NumericField {
 public:
  enum class Kind {
    // Del removes the character at the cursor and Backspace the one before it; the
    // rest moves left and a blank comes in at the end.
    Shifting,
    // Digits only overwrite; Backspace steps back and Del does nothing.
    Overwriting,
  };
  enum class Fresh {
    Always,      // a digit at the first position always starts the field afresh
    AtFirst,     // while fresh, a digit at the first position starts it afresh
    FromCursor,  // while fresh, a digit blanks the field from the cursor on
    Whole,       // while fresh, a digit blanks the whole field
  };
  struct Style {
    Kind kind = Kind::Shifting;
    Fresh fresh = Fresh::Always;
    // Right stops at a blank (the cursor never goes past the end of the number).
    bool rightStopsAtBlank = true;
    // Del at the last position does nothing.
    bool keepLastOnDel = false;
  };

  NumericField(std::string& text, int column, int row, Style style)
      : text_(&text), column_(column), row_(row), style_(style) {}

  int pos = 1;  // the cursor's character of the field, 1-based

  // Carries out a key meant for the field: a digit, Backspace, Left, Right or Del. fresh
  // is the panel's "the next digit replaces the field" flag. False for any other key.
  bool key(int code, bool extended, bool& fresh);
  // Left and Right as key() does them; false when the cursor could not move.
  bool left();
  bool right();
  void typeDigit(char digit, bool& fresh);
  void placeCursor() const;
  void repaint() const;
  int width() const { return static_cast<int>(text_->size()); }
  const std::string& text() const { return *text_; }
  int column() const { return column_; }
  int row() const { return row_; }

 private:
  void removeAt(int at);
  void blankFrom(int from);

  std::string* text_;
  int column_;
  int row_;
  Style style_;
};

// ---------------------------------------------------------------------------------------
// The printer choice
// ---------------------------------------------------------------------------------------

// The menu text of a printer choice ("parallel port #1" ... "disk file: OUT.TXT"); empty
// for a value outside 1-4.
std::string_view printerChoiceText(int choice);
// Ctrl-P: changes the settings' printer choice. S there opens the stock box of the
// choice typed (or of the current one, when none is typed yet) if it is a port.
void printerChoiceMenu();

// ---------------------------------------------------------------------------------------
// A port's label stock (screen/stock_box.cpp)
// ---------------------------------------------------------------------------------------

// The label-product database, read when it is first needed.
const base::Result<stock::Database>& stockDatabase();
// The stock box of port 1-3: the database's products, filtered by the words typed (brand,
// part, description), with "none" (text lines, or a page per row) first. Enter chooses
// the product under the bar and saves it in printers.toml (a new product starts at its
// first cell); Esc leaves the stock as it was. True when the port's stock changed.
bool stockBox(int port, const base::Result<stock::Database>& database = stockDatabase());

}  // namespace screen
