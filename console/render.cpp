#include "console/render.h"

#include <algorithm>

namespace con {

namespace {

void appendNumber(std::string& out, int n) { out += std::to_string(n); }

int digits(int n) { return n >= 10 ? 2 : 1; }

// SGR foreground of a DOS colour 0-15. xterm-likes have the bright forms 90-97; the
// Linux console shows bright as bold, which the caller adds.
int foregroundCode(int fg, bool linuxConsole) {
  int base = ansiColour(fg & 7);
  return (fg >= 8 && !linuxConsole) ? 90 + base : 30 + base;
}

int backgroundCode(int bg) { return 40 + ansiColour(bg & 7); }

}  // namespace

int ansiColour(int dosColour) {
  // DOS bit 0 is blue and bit 2 red; ANSI has them the other way round.
  static constexpr int kAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  return kAnsi[dosColour & 7];
}

std::string sgrParameters(uint8_t attr, bool linuxConsole) {
  std::string p = "0";
  int fg = attrForeground(attr);
  if (linuxConsole && fg >= 8) p += ";1";
  if (attrBlink(attr)) p += ";5";
  p += ';';
  appendNumber(p, foregroundCode(fg, linuxConsole));
  p += ';';
  appendNumber(p, backgroundCode(attrBackground(attr)));
  return p;
}

FrameRenderer::FrameRenderer(bool linuxConsole) : linux_(linuxConsole) {
  for (int b = 0; b < 256; ++b) {
    std::string g = cp437ToUtf8(static_cast<uint8_t>(b));
    // Whatever the table holds, no control byte may reach the terminal.
    bool safe = !g.empty();
    for (unsigned char c : g)
      if (c < 0x20 || c == 0x7F) safe = false;
    glyphs_[b] = safe ? g : " ";
  }
}

void FrameRenderer::invalidate() {
  valid_ = false;
  termColumn_ = termRow_ = 0;
  attrKnown_ = visibleKnown_ = shapeKnown_ = false;
}

// ---------------------------------------------------------------------------------------
// Cursor and colours
// ---------------------------------------------------------------------------------------

// Moves the terminal's cursor by the shortest means: nothing, CR, CR LF, a step right
// (or rewriting the few cells in between when that is shorter), or an absolute move.
void FrameRenderer::moveTo(std::string& out, int column, int row, const Screen& next) {
  if (termRow_ == row && termColumn_ == column) return;
  if (termRow_ == row && termColumn_ != 0) {
    if (column == 1) {
      out += '\r';
      termColumn_ = 1;
      return;
    }
    if (column > termColumn_) {
      int gap = column - termColumn_;
      int stepCost = gap == 1 ? 3 : 3 + digits(gap);
      // Rewriting unchanged cells in the colours already in force moves the cursor too.
      std::string fill;
      bool fillable = attrKnown_;
      for (int c = termColumn_; fillable && c < column; ++c) {
        const Cell& cell = next.at(c, row);
        if (cell.attr != attr_) fillable = false;
        fill += glyphs_[cell.ch];
        if (static_cast<int>(fill.size()) > stepCost) fillable = false;
      }
      if (fillable) {
        out += fill;
      } else {
        out += "\x1b[";
        if (gap > 1) appendNumber(out, gap);
        out += 'C';
      }
      termColumn_ = column;
      return;
    }
  }
  if (termRow_ != 0 && termRow_ + 1 == row && column == 1 && row <= kRows) {
    // Safe from scrolling: the terminal has at least kRows rows and row is one of them.
    out += "\r\n";
  } else {
    out += "\x1b[";
    if (row > 1 || column > 1) appendNumber(out, row);
    if (column > 1) {
      out += ';';
      appendNumber(out, column);
    }
    out += 'H';
  }
  termColumn_ = column;
  termRow_ = row;
}

// Sends only the parts of the attribute that changed; everything when the terminal's
// colours are unknown.
void FrameRenderer::setAttr(std::string& out, uint8_t attr) {
  if (attrKnown_ && attr == attr_) return;
  out += "\x1b[";
  if (!attrKnown_) {
    out += sgrParameters(attr, linux_);
  } else {
    std::string p;
    auto part = [&p](int code) {
      if (!p.empty()) p += ';';
      p += std::to_string(code);
    };
    int fg = attrForeground(attr), oldFg = attrForeground(attr_);
    if (linux_ && (fg >= 8) != (oldFg >= 8)) part(fg >= 8 ? 1 : 22);
    if (attrBlink(attr) != attrBlink(attr_)) part(attrBlink(attr) ? 5 : 25);
    if (foregroundCode(fg, linux_) != foregroundCode(oldFg, linux_))
      part(foregroundCode(fg, linux_));
    if (attrBackground(attr) != attrBackground(attr_))
      part(backgroundCode(attrBackground(attr)));
    out += p;
  }
  out += 'm';
  attr_ = attr;
  attrKnown_ = true;
}

void FrameRenderer::putCell(std::string& out, const Cell& cell, int column) {
  setAttr(out, cell.attr);
  out += glyphs_[cell.ch];
  // With autowrap off the cursor stays on the last column.
  termColumn_ = std::min(column + 1, kColumns);
}

void FrameRenderer::cursorMode(std::string& out, const Screen& next) {
  if (!shapeKnown_ || shape_ != next.cursorShape) {
    bool block = next.cursorShape == CursorShape::Block;
    if (linux_)
      out += block ? "\x1b[?6c" : "\x1b[?2c";
    else
      out += block ? "\x1b[1 q" : "\x1b[3 q";  // blinking, as the PC's cursor
    shape_ = next.cursorShape;
    shapeKnown_ = true;
  }
  if (next.cursorVisible) {
    int column = std::clamp(next.cursorColumn, 1, kColumns);
    int row = std::clamp(next.cursorRow, 1, kRows);
    moveTo(out, column, row, next);
  }
  if (!visibleKnown_ || visible_ != next.cursorVisible) {
    out += next.cursorVisible ? "\x1b[?25h" : "\x1b[?25l";
    visible_ = next.cursorVisible;
    visibleKnown_ = true;
  }
}

// ---------------------------------------------------------------------------------------
// Frames
// ---------------------------------------------------------------------------------------

std::string FrameRenderer::render(const Screen& next) {
  std::string out;
  bool full = !valid_;
  if (full) {
    // A larger terminal is cleared around the screen; the cells are all sent below.
    out += "\x1b[0m\x1b[H\x1b[2J";
    termColumn_ = termRow_ = 1;
    attrKnown_ = false;
  }
  for (int row = 1; row <= kRows; ++row) {
    for (int column = 1; column <= kColumns; ++column) {
      const Cell& cell = next.at(column, row);
      if (!full && cell == last_.at(column, row)) continue;
      moveTo(out, column, row, next);
      putCell(out, cell, column);
    }
  }
  cursorMode(out, next);
  last_ = next;
  valid_ = true;
  return out;
}

std::string FrameRenderer::tooSmallNotice(int columns, int rows) {
  std::string text = "Please make the terminal at least 80 x 25 (it is " +
                     std::to_string(columns) + " x " + std::to_string(rows) + ").";
  if (columns > 0 && static_cast<int>(text.size()) > columns) text.resize(columns);
  invalidate();
  // Light grey on black, spelled out like every cell's colours.
  std::string out =
      "\x1b[" + sgrParameters(makeAttr(7, 0), linux_) + "m\x1b[?25l\x1b[H\x1b[2J";
  out += text;
  return out;
}

}  // namespace con
