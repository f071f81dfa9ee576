// The console: an 80 x 25 text screen of code page 437 cells, the text console that
// writes on it (output windows, colours, text flow, line insert and delete, keyboard,
// pauses) and the window kit (framed pop-up windows that give back what lay beneath).
//
// Program code draws only on this model. A backend (console/backend.h) shows the model
// on a real terminal or keeps it for tests, and delivers keys and time. The console
// knows nothing of labels or documents.
//
// Positions are 1-based (column, row). While an output window is selected, positions
// are relative to its top-left cell.
//
// Names: the window kit keeps its historic PascalCase names on purpose (ResetWindows,
// CreateWindow, SetWindowTitle, ShowWindow, RemoveTopWindow, DestroyWindow,
// SetCursorType, ClearScreen, DetectDisplay), the names the programs have always called
// it by; everything else here is camelCase.
#pragma once

#include <poll.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace con {

constexpr int kColumns = 80;
constexpr int kRows = 25;

// Scan codes of the extended keys the programs use.
namespace scan {
constexpr uint8_t F1 = 0x3B, F2 = 0x3C, F3 = 0x3D, F4 = 0x3E, F5 = 0x3F, F6 = 0x40,
                  F7 = 0x41, F8 = 0x42, F9 = 0x43, F10 = 0x44, F11 = 0x85, F12 = 0x86;
constexpr uint8_t Home = 0x47, Up = 0x48, PgUp = 0x49, Left = 0x4B, Right = 0x4D,
                  End = 0x4F, Down = 0x50, PgDn = 0x51, Ins = 0x52, Del = 0x53;
constexpr uint8_t AltE = 0x12, AltX = 0x2D, AltC = 0x2E;
constexpr uint8_t ShiftTab = 0x0F;  // the PC's back-tab
constexpr uint8_t CtrlAt = 0x03;    // Ctrl-@ / Ctrl-Space: 00h 03h on the PC
}  // namespace scan

// Plain keys the programs test for.
namespace key {
constexpr uint8_t Backspace = 8, Tab = 9, Enter = 13, CtrlP = 16, CtrlQ = 17, Esc = 27;
}  // namespace key

// ---------------------------------------------------------------------------------------
// The screen model
// ---------------------------------------------------------------------------------------

// Attribute byte as on the PC: bits 0-3 foreground, bits 4-6 background, bit 7 blink.
struct Cell {
  uint8_t ch = ' ';
  uint8_t attr = 0x07;
  bool operator==(const Cell&) const = default;
};

inline uint8_t makeAttr(int fg, int bg, bool blink = false) {
  return static_cast<uint8_t>((fg & 0x0F) | ((bg & 0x07) << 4) | (blink ? 0x80 : 0));
}
inline int attrForeground(uint8_t attr) { return attr & 0x0F; }
inline int attrBackground(uint8_t attr) { return (attr >> 4) & 0x07; }
inline bool attrBlink(uint8_t attr) { return (attr & 0x80) != 0; }

enum class CursorShape { Underline, Block };

struct Screen {
  Cell cells[kRows][kColumns];  // [row-1][column-1]
  int cursorColumn = 1;         // absolute screen position of the hardware cursor
  int cursorRow = 1;
  bool cursorVisible = true;
  CursorShape cursorShape = CursorShape::Underline;
  // A panel whose help or Esc line stands on the bottom row is open: a terminal of 24
  // rows shows rows 2-25 wherever the cursor is (keepBottomRowInView).
  bool bottomRowInView = false;

  Cell& at(int column, int row) { return cells[row - 1][column - 1]; }
  const Cell& at(int column, int row) const { return cells[row - 1][column - 1]; }
};

// The one screen of the running program.
Screen& screen();

// ---------------------------------------------------------------------------------------
// The text console
// ---------------------------------------------------------------------------------------

// Resets the whole console: text mode (2, 3 or 7; all are 80 x 25), the screen cleared to
// light grey on black, the whole screen as the output window, cursor at (1,1), normal
// underline cursor shown, the window kit forgotten.
void setTextMode(int mode);
int textMode();

// Output window in absolute screen coordinates (clamped to the screen); the cursor goes
// to its (1,1).
void selectWindow(int left, int top, int right, int bottom);
void selectWholeScreen();
struct Region {
  int left, top, right, bottom;
};
Region currentWindow();

void gotoXY(int column, int row);  // relative to the output window; ignored outside it
int whereX();                      // cursor column relative to the output window
int whereY();

void setForeground(int colour);  // 0-15, plus 128 for blinking
void setBackground(int colour);  // 0-7
int foreground();                // as set, blink included
int background();

// Text flow as on the DOS console. A character is written at the cursor, which moves
// right; past the window's right edge the next character starts the next row; CR goes to
// column 1, LF down one row; below the last row the window scrolls up by one row.
// Writing the last cell of a row (even of the whole screen) never scrolls by itself.
//
// write() takes CR (13) and LF (10) as line controls and every other byte as a glyph;
// writeGlyphs() shows every byte as its glyph (label and document text).
void write(std::string_view text);
void writeGlyphs(std::string_view text);
void writeChar(uint8_t ch);                  // one glyph
void writeLine(std::string_view text = {});  // text, then CR LF
void writeRight(long value, int width);      // decimal, right-aligned, blanks on the left
void writeNumber(long value);                // decimal, no padding

void clearWindow();  // the output window in the current colours; cursor to (1,1)
void insertLine();   // at the cursor row: rows below move down, the last is lost
void deleteLine();   // at the cursor row: rows below move up, a blank row at the bottom
void clearToEndOfLine();

// The hardware cursor follows the console cursor while it is visible.
void showCursor(bool visible);
void setCursorShape(CursorShape shape);

// A terminal of 24 rows shows 24 of the screen's 25, following the cursor. While a panel
// keeps its help line or its Esc line on row 25, that row is kept in view instead, for
// as long as the object lives.
class BottomRowInView {
 public:
  BottomRowInView();
  ~BottomRowInView();
  BottomRowInView(const BottomRowInView&) = delete;
  BottomRowInView& operator=(const BottomRowInView&) = delete;

 private:
  bool before_;
};

// Keyboard. readKey() blocks; an extended key arrives as a 0 byte, and its scan code is
// returned by the next call. keyPressed() does not wait. Both bring the terminal up to
// date first (keyPressed() only every few tens of milliseconds).
int readKey();
bool keyPressed();

// Waits up to timeoutMs until a key is waiting or one of these descriptors is ready
// (revents filled in as by poll()); the screen is brought up to date first (at most
// every few tens of milliseconds, as keyPressed() does). True when a
// key is waiting (it is not taken). For output that must not freeze the keyboard: a
// printer that takes nothing.
bool waitForKeyOr(pollfd* fds, int count, int timeoutMs);

// Pauses (the screen is brought up to date first) and the clock they run on.
void pause(int milliseconds);
uint64_t milliseconds();

// Sends the screen to the backend now.
void flush();

// Ctrl-Break checking: the terminal backend has it off always; kept for the call sites.
void setBreakChecking(bool on);

// The program's last words when it is ended from outside (SIGHUP, SIGINT, SIGQUIT,
// SIGTERM, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGPWR, SIGXCPU, or a
// terminal that has gone away; not a crash). While a hook is set, the terminal backend
// does not end the program inside the signal handler: it notes the signal and, at the
// program's next wait for a key or pause, runs the hook (outside the handler, so it may
// write files), then gives the terminal back and ends the program as the signal would
// have. The same signals repeated within two seconds belong to that ending; one that
// comes later ends the program at once (it is stuck). An empty hook clears it.
void setEndingHook(std::function<void()> hook);

// ---------------------------------------------------------------------------------------
// The window kit
// ---------------------------------------------------------------------------------------

using WindowHandle = int;  // 0 is no window
constexpr WindowHandle kNoWindow = 0;

// All window records are forgotten; the whole screen is the output region again.
void ResetWindows();

// Interior rectangle in screen coordinates (clamped to the screen). A window whose
// interior touches a screen edge gets no frame. Frame styles 0-15: bit 0 left, bit 1
// top, bit 2 right, bit 3 bottom double; 16 and above: the whole frame in that character.
WindowHandle CreateWindow(int left, int top, int right, int bottom, int cursorStart,
                          int cursorEnd, int textFg, int textBg, int frameStyle,
                          int frameFg, int frameBg);

// Position: 0 top centre, 1 top right, 2 top left, 3 bottom centre, 4 bottom right,
// 5 bottom left. Cut to the interior width.
void SetWindowTitle(WindowHandle window, std::string_view title, int fg, int bg,
                    int position);

// Saves what lies beneath (the first time), draws frame and title, clears the interior,
// makes it the output region with the window's colours and cursor shape, cursor (1,1).
void ShowWindow(WindowHandle window);

// The top window leaves the screen; what lay beneath comes back; the next lower shown
// window, or the whole screen with the state in force before the first window, is
// current.
void RemoveTopWindow();

// Takes the window off the screen if still shown, frees its record, clears the handle.
void DestroyWindow(WindowHandle& window);

// The cursor types of the window kit, by their DOS numbers.
enum class CursorType {
  Normal = 0,  // the underline cursor
  Block = 2,
  Hide = 6,
  Show = 7,  // shown again, in the shape it had
};
void SetCursorType(CursorType type);

// The whole screen blank in that colour; the cursor does not move.
void ClearScreen(int fg, int bg);

// True when the user asked for no colours (the NO_COLOR convention: the variable is set
// and not empty). A program then uses its monochrome colours, and the terminal backend
// sends no colour at all (bold and reverse video only).
bool colourRefused();

struct DisplayInfo {
  int videoMode = 3;
  int columns = 80;
  int rows = 25;
  int activePage = 0;
  int writePage = 0;
};
// Fills the info from the current text mode; returns 1 for monochrome (mode 7 or 15),
// 2 for any other mode.
int DetectDisplay(DisplayInfo& info);

// ---------------------------------------------------------------------------------------
// Code page 437
// ---------------------------------------------------------------------------------------

// The Unicode code point of the glyph of a byte (00h-1Fh and 7Fh included: ☺ ☻ ♥ … ⌂).
char32_t cp437ToUnicode(uint8_t byte);
// The glyph as UTF-8.
std::string cp437ToUtf8(uint8_t byte);
std::string cp437ToUtf8(std::string_view bytes);
// The byte whose glyph is this code point; -1 when code page 437 has none. Control
// glyphs map back too (☺ is 01h); U+0020-U+007E are themselves.
int unicodeToCp437(char32_t codePoint);
// A UTF-8 text to code page 437; characters the code page lacks become '?', so does
// each malformed sequence.
std::string utf8ToCp437(std::string_view utf8);

// ---------------------------------------------------------------------------------------
// A message fitted into rows
// ---------------------------------------------------------------------------------------

// lead and a reason for the user (code page 437 text) broken at blanks into at most
// `rows` rows of `width` cells, in as few rows as will do: the whole text, or, when that
// is what makes it take fewer rows, without the printing program's own "NAME: Error - "
// at the start of the reason (lp says "lp: Error - The printer or class does not
// exist."). Each row starts with `indent` blanks where the text fits so. A text longer
// than all the rows fills them, its last ending in "...".
std::vector<std::string> fitReason(std::string_view lead, std::string_view reason,
                                   int width, int rows, int indent = 0);

// ---------------------------------------------------------------------------------------
// UTF-8
// ---------------------------------------------------------------------------------------

// Decodes UTF-8 a byte at a time (keys arrive so). Overlong forms, surrogates and code
// points past U+10FFFF are malformed.
class Utf8Decoder {
 public:
  enum class Status {
    Partial,    // more bytes of the character are needed
    Complete,   // codePoint() is the character
    Malformed,  // not UTF-8; when retry() the byte did not belong to the broken
                // character and starts afresh (add it again)
  };
  Status add(uint8_t byte);
  char32_t codePoint() const { return codePoint_; }
  bool retry() const { return retry_; }
  bool midCharacter() const { return left_ > 0; }
  void reset() { left_ = 0; }

 private:
  char32_t codePoint_ = 0;
  char32_t minimum_ = 0;  // the smallest code point of this length (overlong check)
  int left_ = 0;          // continuation bytes still expected
  bool retry_ = false;
};

// The character that starts at text[pos], pos moved past it; false (pos moved past
// the malformed bytes) when it is not UTF-8.
bool nextCodePoint(std::string_view text, size_t& pos, char32_t& codePoint);

}  // namespace con
