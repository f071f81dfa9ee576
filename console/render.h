// The frame renderer of the terminal backend: from the frame last sent and a new frame,
// the bytes that bring the terminal up to date. Pure (no descriptor, no clock), so what
// a frame costs on the wire can be tested and measured.
//
// It remembers where the terminal's cursor stands, which colours are in force and what
// each terminal row shows, so a changed cell costs a cursor move, at most one colour
// change and its glyph. When a band of whole rows moved up or down (a scrolled text
// area or list), the terminal is asked to scroll it (a scroll region with SU/SD, IND or
// RI, or DL and IL, whichever is shortest) and only the rows that came in are drawn.
//
// Cells go out as the glyphs of their code page 437 bytes in the terminal's character
// set (console/charset.h), so no control byte from the screen model ever reaches the
// terminal. Colours are always sent explicitly; the terminal's default colours are
// never used for a cell. A terminal without colours (or with NO_COLOR set) gets bold for
// bright text and reverse video for a coloured background.
//
// The renderer shows a view of the screen: all 25 rows, or 24 rows from a given one on a
// terminal of 24 rows. The terminal is expected to have autowrap off: writing the last
// column leaves the cursor there.
#pragma once

#include <string>

#include "console/charset.h"
#include "console/console.h"
#include "console/termcaps.h"

namespace con {

// Which rows of the screen the terminal shows, from its top row down.
struct Viewport {
  int firstRow = 1;         // the screen row on the terminal's top row
  int rows = kRows;         // how many rows are shown (24 or 25)
  int terminalRows = 0;     // the terminal's height; 0 when unknown (then at least rows)
  int terminalColumns = 0;  // its width; 0 when unknown (then at least 80)
};

// The screen row that a terminal of 24 rows shows on its top row: 2 while a panel keeps
// the bottom row in view or the visible cursor stands there, 1 while the visible cursor
// is on rows 1-24; a hidden cursor leaves the view where it was (previousFirstRow).
int shortViewFirstRow(const Screen& screen, int previousFirstRow);

class FrameRenderer {
 public:
  // linuxConsole: the Linux virtual console, whose bright colours are "bold" and whose
  // cursor shape has its own sequence. Other terminals get xterm's sequences. Glyphs go
  // out in UTF-8.
  explicit FrameRenderer(bool linuxConsole = false);
  // A terminal of these abilities in this character set.
  FrameRenderer(const TerminalCaps& caps, const GlyphTable& glyphs);

  // The bytes that change the terminal from the last frame to `next` (the whole frame
  // after invalidate()). Nothing at all when nothing changed.
  std::string render(const Screen& next);
  std::string render(const Screen& next, const Viewport& view);

  // The terminal's contents and modes are unknown (first frame, resize, continued
  // after a stop): the next render repaints everything.
  void invalidate();

  // A one-line notice on a cleared terminal that is smaller than the screen; the next
  // frame is a full repaint.
  std::string tooSmallNotice(int columns, int rows);

  const TerminalCaps& caps() const { return caps_; }

 private:
  // What the terminal shows and which modes are in force: everything a frame changes,
  // so that a way of drawing can be tried on a copy and measured.
  struct Wire {
    Cell cells[kRows][kColumns];  // the terminal's rows, from its top row
    bool rowKnown[kRows] = {};    // false: the row's contents are unknown
    int rows = 0;                 // how many rows the picture has; 0 before the first
    int column = 0;               // the terminal's cursor; 0 when unknown
    int row = 0;
    bool attrKnown = false;
    uint8_t attr = 0;
    int lineDrawing = -1;  // the line-drawing set: -1 unknown, 0 off, 1 on
  };
  using Picture = Cell[kRows][kColumns];

  void moveTo(std::string& out, Wire& w, int column, int row, const Picture& next) const;
  void setAttr(std::string& out, Wire& w, uint8_t attr) const;
  void putCell(std::string& out, Wire& w, const Cell& cell, int column) const;
  void drawChanges(std::string& out, Wire& w, const Picture& next,
                   bool erase = true) const;
  // Scrolls terminal rows top..bottom by `by` rows (positive: the contents move up).
  // method 0: a scroll region; 1: DL and IL. False when the terminal cannot.
  bool scroll(std::string& out, Wire& w, int top, int bottom, int by, int method,
              int terminalRows) const;
  std::string scrolledFrame(const Picture& next, int terminalRows);
  void cursorMode(std::string& out, const Screen& next, const Viewport& view);
  bool erasable(const Cell& cell) const;

  TerminalCaps caps_;
  GlyphTable glyphs_;
  Wire wire_;
  int terminalColumns_ = 0;  // of the frame being made
  bool visibleKnown_ = false;
  bool visible_ = false;
  bool shapeKnown_ = false;
  CursorShape shape_ = CursorShape::Underline;
};

// The SGR parameters of a DOS attribute in full (e.g. "0;5;97;44"): every part given,
// nothing left to the terminal's defaults.
std::string sgrParameters(uint8_t attr, bool linuxConsole);
// The same for a terminal of this many colours (0, 8, 16 or more).
std::string sgrParametersFor(uint8_t attr, int colours);

// The ANSI colour number (0-7) of a DOS colour (0-7): blue and red, cyan and brown swap.
int ansiColour(int dosColour);

}  // namespace con
