// The frame renderer of the terminal backend: from the frame last sent and a new frame,
// the bytes that bring the terminal up to date. Pure (no descriptor, no clock), so what
// a frame costs on the wire can be tested and measured.
//
// It remembers where the terminal's cursor stands and which colours are in force, so a
// changed cell costs a cursor move, at most one colour change and its glyph. Cells go
// out as the Unicode glyphs of their code page 437 bytes (control codes included), so
// no control byte from the screen model ever reaches the terminal. Colours are always
// sent explicitly; the terminal's default colours are never used for a cell.
//
// The terminal is expected to have autowrap off: writing column 80 leaves the cursor
// there.
#pragma once

#include <string>

#include "console/console.h"

namespace con {

class FrameRenderer {
 public:
  // linuxConsole: the Linux virtual console, whose bright colours are "bold" and whose
  // cursor shape has its own sequence. Other terminals get xterm's sequences.
  explicit FrameRenderer(bool linuxConsole = false);

  // The bytes that change the terminal from the last frame to `next` (the whole frame
  // after invalidate()). Nothing at all when nothing changed.
  std::string render(const Screen& next);

  // The terminal's contents and modes are unknown (first frame, resize, continued
  // after a stop): the next render repaints everything.
  void invalidate();

  // A one-line notice on a cleared terminal that is smaller than the screen; the next
  // frame is a full repaint.
  std::string tooSmallNotice(int columns, int rows);

 private:
  void moveTo(std::string& out, int column, int row, const Screen& next);
  void setAttr(std::string& out, uint8_t attr);
  void putCell(std::string& out, const Cell& cell, int column);
  void cursorMode(std::string& out, const Screen& next);

  bool linux_;
  std::string glyphs_[256];  // the UTF-8 glyph of each code page 437 byte

  bool valid_ = false;  // last_ is what the terminal shows
  Screen last_;
  int termColumn_ = 0;  // the terminal's cursor; 0 when unknown
  int termRow_ = 0;
  bool attrKnown_ = false;
  uint8_t attr_ = 0;
  bool visibleKnown_ = false;
  bool visible_ = false;
  bool shapeKnown_ = false;
  CursorShape shape_ = CursorShape::Underline;
};

// The SGR parameters of a DOS attribute in full (e.g. "0;5;97;44"): every part given,
// nothing left to the terminal's defaults.
std::string sgrParameters(uint8_t attr, bool linuxConsole);

// The ANSI colour number (0-7) of a DOS colour (0-7): blue and red, cyan and brown swap.
int ansiColour(int dosColour);

}  // namespace con
