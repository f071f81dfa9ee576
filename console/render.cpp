#include "console/render.h"

#include <algorithm>
#include <cstring>

namespace con {

namespace {

void appendNumber(std::string& out, int n) { out += std::to_string(n); }

int digits(int n) { return n >= 10 ? 2 : 1; }

// How a terminal of this many colours shows the bright foregrounds and the backgrounds.
bool brightIsBold(int colours) { return colours < 16; }
bool hasColours(int colours) { return colours >= 8; }

// SGR foreground of a DOS colour 0-15. Terminals of 16 colours or more have the bright
// forms 90-97; the others show bright as bold, which the caller adds.
int foregroundCode(int fg, int colours) {
  int base = ansiColour(fg & 7);
  return (fg >= 8 && !brightIsBold(colours)) ? 90 + base : 30 + base;
}

int backgroundCode(int bg) { return 40 + ansiColour(bg & 7); }

// Without colours a coloured background is shown as reverse video, as a monochrome
// display shows its highlighted fields.
bool reversed(uint8_t attr, int colours) {
  return !hasColours(colours) && attrBackground(attr) != 0;
}

void appendCsi(std::string& out, int count, char final) {
  out += "\x1b[";
  if (count != 1) appendNumber(out, count);
  out += final;
}

}  // namespace

int ansiColour(int dosColour) {
  // DOS bit 0 is blue and bit 2 red; ANSI has them the other way round.
  static constexpr int kAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  return kAnsi[dosColour & 7];
}

std::string sgrParametersFor(uint8_t attr, int colours) {
  std::string p = "0";
  int fg = attrForeground(attr);
  if (brightIsBold(colours) && fg >= 8) p += ";1";
  if (reversed(attr, colours)) p += ";7";
  if (attrBlink(attr)) p += ";5";
  if (hasColours(colours)) {
    p += ';';
    appendNumber(p, foregroundCode(fg, colours));
    p += ';';
    appendNumber(p, backgroundCode(attrBackground(attr)));
  }
  return p;
}

int shortViewFirstRow(const Screen& screen, int previousFirstRow) {
  if (screen.bottomRowInView) return 2;
  if (!screen.cursorVisible) return previousFirstRow;
  return screen.cursorRow >= kRows ? 2 : 1;
}

std::string sgrParameters(uint8_t attr, bool linuxConsole) {
  return sgrParametersFor(attr, linuxConsole ? 8 : 16);
}

FrameRenderer::FrameRenderer(bool linuxConsole)
    : FrameRenderer(linuxConsole ? TerminalCaps::linuxConsole() : TerminalCaps::xterm(),
                    makeGlyphTable("UTF-8", TerminalCaps::xterm())) {}

FrameRenderer::FrameRenderer(const TerminalCaps& caps, const GlyphTable& glyphs)
    : caps_(caps), glyphs_(glyphs) {}

void FrameRenderer::invalidate() {
  wire_ = Wire{};
  visibleKnown_ = shapeKnown_ = false;
}

// ---------------------------------------------------------------------------------------
// Cursor, colours and glyphs
// ---------------------------------------------------------------------------------------

// Moves the terminal's cursor by the shortest means: nothing, CR, CR LF, a step right
// (or rewriting the few cells in between when that is shorter), or an absolute move.
void FrameRenderer::moveTo(std::string& out, Wire& w, int column, int row,
                           const Picture& next) const {
  if (w.row == row && w.column == column) return;
  if (w.row == row && w.column != 0) {
    if (column == 1) {
      out += '\r';
      w.column = 1;
      return;
    }
    if (column > w.column) {
      int gap = column - w.column;
      int stepCost = gap == 1 ? 3 : 3 + digits(gap);
      // Rewriting unchanged cells in the colours and set already in force moves the
      // cursor too.
      std::string fill;
      bool fillable = w.attrKnown && w.rowKnown[row - 1];
      for (int c = w.column; fillable && c < column; ++c) {
        const Cell& cell = next[row - 1][c - 1];
        if (cell.attr != w.attr || !(cell == w.cells[row - 1][c - 1]) ||
            (glyphs_.anyLineDrawing &&
             (glyphs_.lineDrawing[cell.ch] ? 1 : 0) != w.lineDrawing &&
             !(glyphs_.text[cell.ch] == " " && !glyphs_.lineDrawing[cell.ch] &&
               w.lineDrawing >= 0)))
          fillable = false;
        fill += glyphs_.text[cell.ch];
        if (static_cast<int>(fill.size()) > stepCost) fillable = false;
      }
      if (fillable) {
        out += fill;
      } else {
        out += "\x1b[";
        if (gap > 1) appendNumber(out, gap);
        out += 'C';
      }
      w.column = column;
      return;
    }
  }
  if (w.row != 0 && w.row + 1 == row && column == 1 && row <= w.rows) {
    // Safe from scrolling: the terminal has at least the picture's rows, and no scroll
    // region is left set between frames.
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
  w.column = column;
  w.row = row;
}

// Sends only the parts of the attribute that changed; everything when the terminal's
// colours are unknown.
void FrameRenderer::setAttr(std::string& out, Wire& w, uint8_t attr) const {
  if (w.attrKnown && attr == w.attr) return;
  const int colours = caps_.colours;
  out += "\x1b[";
  if (!w.attrKnown) {
    out += sgrParametersFor(attr, colours);
  } else {
    std::string p;
    auto part = [&p](int code) {
      if (!p.empty()) p += ';';
      p += std::to_string(code);
    };
    int fg = attrForeground(attr), oldFg = attrForeground(w.attr);
    if (brightIsBold(colours) && (fg >= 8) != (oldFg >= 8)) part(fg >= 8 ? 1 : 22);
    if (reversed(attr, colours) != reversed(w.attr, colours))
      part(reversed(attr, colours) ? 7 : 27);
    if (attrBlink(attr) != attrBlink(w.attr)) part(attrBlink(attr) ? 5 : 25);
    if (hasColours(colours)) {
      if (foregroundCode(fg, colours) != foregroundCode(oldFg, colours))
        part(foregroundCode(fg, colours));
      if (attrBackground(attr) != attrBackground(w.attr))
        part(backgroundCode(attrBackground(attr)));
    }
    if (p.empty()) {  // a difference the terminal cannot show: nothing to send
      out.resize(out.size() - 2);
      w.attr = attr;
      return;
    }
    out += p;
  }
  out += 'm';
  w.attr = attr;
  w.attrKnown = true;
}

void FrameRenderer::putCell(std::string& out, Wire& w, const Cell& cell,
                            int column) const {
  setAttr(out, w, cell.attr);
  // The set is switched only where glyphs use it (never in UTF-8). A blank is a blank
  // in either set.
  int wanted = glyphs_.lineDrawing[cell.ch] ? 1 : 0;
  bool either = !wanted && glyphs_.text[cell.ch] == " " && w.lineDrawing >= 0;
  if (glyphs_.anyLineDrawing && w.lineDrawing != wanted && !either) {
    out += wanted ? caps_.lineDrawingOn : caps_.lineDrawingOff;
    w.lineDrawing = wanted;
  }
  out += glyphs_.text[cell.ch];
  // With autowrap off the cursor stays on the last column.
  w.column = std::min(column + 1, kColumns);
}

// A blank the terminal can make by erasing: with colours only where erased cells take
// the background in force (bce); without colours wherever it is not reverse video.
bool FrameRenderer::erasable(const Cell& cell) const {
  if (cell.ch != ' ' && cell.ch != 0) return false;
  if (!caps_.eraseCharacters && !caps_.clearToEndOfLine) return false;
  return hasColours(caps_.colours) ? caps_.backColourErase
                                   : !reversed(cell.attr, caps_.colours);
}

// Every cell of the picture that the terminal does not show already. A run of blanks
// is erased (ECH, or EL up to the right edge) when that is shorter than writing it,
// except in a full repaint, which writes every cell.
void FrameRenderer::drawChanges(std::string& out, Wire& w, const Picture& next,
                                bool erase) const {
  for (int row = 1; row <= w.rows; ++row) {
    bool known = w.rowKnown[row - 1];
    const Cell* line = next[row - 1];
    Cell* shown = w.cells[row - 1];
    for (int column = 1; column <= kColumns; ++column) {
      const Cell& cell = line[column - 1];
      if (known && cell == shown[column - 1]) continue;
      if (erase && erasable(cell)) {
        int end = column, changed = 0;
        while (end <= kColumns && (line[end - 1].ch == ' ' || line[end - 1].ch == 0) &&
               line[end - 1].attr == cell.attr) {
          if (!known || !(line[end - 1] == shown[end - 1])) ++changed;
          ++end;
        }
        bool laterChange = false;
        for (int c = end; c <= kColumns && !laterChange; ++c)
          laterChange = !known || !(line[c - 1] == shown[c - 1]);
        int n = end - column;
        bool toEdge =
            end > kColumns && caps_.clearToEndOfLine && terminalColumns_ == kColumns;
        int cost = toEdge                  ? 3
                   : caps_.eraseCharacters ? 3 + (n > 1 ? digits(n) : 0)
                                           : 1000;
        if (laterChange) cost += 3 + digits(n);  // the step over the erased cells
        if (cost < changed) {
          moveTo(out, w, column, row, next);
          setAttr(out, w, cell.attr);
          if (toEdge)
            out += "\x1b[K";
          else
            appendCsi(out, n, 'X');
          for (int c = column; c < end; ++c) shown[c - 1] = line[c - 1];
          column = end - 1;  // the cursor stays where the erasing began
          continue;
        }
      }
      moveTo(out, w, column, row, next);
      putCell(out, w, cell, column);
      shown[column - 1] = cell;
    }
    w.rowKnown[row - 1] = true;
  }
}

// ---------------------------------------------------------------------------------------
// Scrolling
// ---------------------------------------------------------------------------------------

bool FrameRenderer::scroll(std::string& out, Wire& w, int top, int bottom, int by,
                           int method, int terminalRows) const {
  const int n = w.rows;
  const int k = by > 0 ? by : -by;
  if (k < 1 || top < 1 || bottom > n || bottom - top + 1 <= k) return false;
  // The cursor may stand on any row of the picture while the terminal moves rows; its
  // column and the cells it passes are not used.
  static const Picture kNoFill{};
  if (method == 0) {
    bool wholeScreen = top == 1 && bottom == n && terminalRows == n;
    if (!wholeScreen && !caps_.scrollRegion) return false;
    if (by < 0 && !caps_.scrollCounts && !caps_.reverseIndex) return false;
    if (!wholeScreen) {
      out += "\x1b[";
      appendNumber(out, top);
      out += ';';
      appendNumber(out, bottom);
      out += 'r';
      w.column = w.row = 1;  // DECSTBM homes the cursor
    }
    if (caps_.scrollCounts) {
      appendCsi(out, k, by > 0 ? 'S' : 'T');
    } else {
      int row = by > 0 ? bottom : top;
      Wire probe = w;
      probe.attrKnown = false;  // no fill: only real moves
      std::string move;
      moveTo(move, probe, 1, row, kNoFill);
      out += move;
      w.column = probe.column;
      w.row = probe.row;
      for (int i = 0; i < k; ++i) out += by > 0 ? "\n" : "\x1bM";
    }
    if (!wholeScreen) {
      out += "\x1b[r";
      w.column = w.row = 1;
    }
  } else {
    if (!caps_.insertDeleteLines) return false;
    auto lines = [&](int row, char final) {
      Wire probe = w;
      probe.attrKnown = false;
      std::string move;
      moveTo(move, probe, 1, row, kNoFill);
      out += move;
      appendCsi(out, k, final);
      w.row = row;
      w.column = 0;  // terminals differ on where IL and DL leave the column
    };
    // Rows below the band (ours, or a taller terminal's blank rows) must end up where
    // they were: each delete is matched by an insert unless the band reaches the
    // terminal's last row.
    bool reachesEnd = bottom == n && (by > 0 || terminalRows == n);
    if (by > 0) {
      lines(top, 'M');
      if (!reachesEnd) lines(bottom - k + 1, 'L');
    } else {
      if (!reachesEnd) lines(bottom - k + 1, 'M');
      lines(top, 'L');
    }
  }
  // The picture moves with the terminal; the rows that came in are unknown.
  if (by > 0) {
    for (int r = top; r <= bottom - k; ++r) {
      std::memcpy(w.cells[r - 1], w.cells[r - 1 + k], sizeof w.cells[0]);
      w.rowKnown[r - 1] = w.rowKnown[r - 1 + k];
    }
    for (int r = bottom - k + 1; r <= bottom; ++r) w.rowKnown[r - 1] = false;
  } else {
    for (int r = bottom; r >= top + k; --r) {
      std::memcpy(w.cells[r - 1], w.cells[r - 1 - k], sizeof w.cells[0]);
      w.rowKnown[r - 1] = w.rowKnown[r - 1 - k];
    }
    for (int r = top; r < top + k; ++r) w.rowKnown[r - 1] = false;
  }
  return true;
}

// The shortest way to the next picture: the plain diff, or a scroll of the band of rows
// that moved followed by the diff. Bands are found as in a text editor's redisplay: for
// each distance, the run of rows that a move would bring into place, less the rows it
// would disturb.
std::string FrameRenderer::scrolledFrame(const Picture& next, int terminalRows) {
  const int n = wire_.rows;
  Wire plain = wire_;
  std::string out;
  drawChanges(out, plain, next);
  // No scroll and redraw of a row costs less than this: small changes are only drawn.
  if (out.size() < 24) {
    wire_ = plain;
    return out;
  }

  bool same[kRows][kRows];  // [new row][old row]: the terminal already shows that row
  for (int r = 0; r < n; ++r)
    for (int s = 0; s < n; ++s)
      same[r][s] =
          wire_.rowKnown[s] && std::memcmp(next[r], wire_.cells[s], sizeof next[0]) == 0;

  struct Candidate {
    int top, bottom, by, gain;
  };
  Candidate best[4] = {};
  auto consider = [&best](Candidate c) {
    for (Candidate& b : best) {
      if (c.gain > b.gain) std::swap(b, c);
    }
  };
  for (int k = 1; k < n; ++k) {
    for (int dir : {1, -1}) {
      // Rows r (0-based) that would show old row r + dir * k.
      int first = dir > 0 ? 0 : k, last = dir > 0 ? n - 1 - k : n - 1;
      int sum = 0, start = first;
      for (int r = first; r <= last; ++r) {
        int s = r + dir * k;
        int g = same[r][s] ? (same[r][r] ? 0 : 1) : (same[r][r] ? -1 : 0);
        if (sum <= 0) {
          sum = 0;
          start = r;
        }
        sum += g;
        if (sum >= 2) {
          int top = dir > 0 ? start + 1 : start + 1 - k;
          int bottom = dir > 0 ? r + 1 + k : r + 1;
          consider({top, bottom, dir * k, sum});
        }
      }
    }
  }

  Wire chosen = plain;
  for (const Candidate& c : best) {
    if (c.gain < 2) continue;
    for (int method = 0; method < 2; ++method) {
      Wire w = wire_;
      std::string tried;
      if (!scroll(tried, w, c.top, c.bottom, c.by, method, terminalRows)) continue;
      drawChanges(tried, w, next);
      if (tried.size() < out.size()) {
        out = std::move(tried);
        chosen = w;
      }
    }
  }
  wire_ = chosen;
  return out;
}

void FrameRenderer::cursorMode(std::string& out, const Screen& next,
                               const Viewport& view) {
  if (!shapeKnown_ || shape_ != next.cursorShape) {
    bool block = next.cursorShape == CursorShape::Block;
    if (caps_.cursorShapes == CursorShapes::Linux)
      out += block ? "\x1b[?6c" : "\x1b[?2c";
    else if (caps_.cursorShapes == CursorShapes::Decscusr)
      out += block ? "\x1b[1 q" : "\x1b[3 q";  // blinking, as the PC's cursor
    shape_ = next.cursorShape;
    shapeKnown_ = true;
  }
  if (next.cursorVisible) {
    int column = std::clamp(next.cursorColumn, 1, kColumns);
    int row = std::clamp(next.cursorRow - view.firstRow + 1, 1, view.rows);
    moveTo(out, wire_, column, row, wire_.cells);
  }
  if (caps_.cursorVisibility && (!visibleKnown_ || visible_ != next.cursorVisible)) {
    out += next.cursorVisible ? "\x1b[?25h" : "\x1b[?25l";
    visible_ = next.cursorVisible;
    visibleKnown_ = true;
  }
}

// ---------------------------------------------------------------------------------------
// Frames
// ---------------------------------------------------------------------------------------

std::string FrameRenderer::render(const Screen& next) { return render(next, Viewport{}); }

std::string FrameRenderer::render(const Screen& next, const Viewport& view) {
  Viewport v = view;
  terminalColumns_ = v.terminalColumns;
  v.rows = std::clamp(v.rows, 1, kRows);
  v.firstRow = std::clamp(v.firstRow, 1, kRows - v.rows + 1);
  Picture picture;
  for (int r = 0; r < v.rows; ++r)
    std::memcpy(picture[r], next.cells[v.firstRow - 1 + r], sizeof picture[0]);

  std::string out;
  if (wire_.rows != v.rows) {
    // A larger terminal is cleared around the screen; the cells are all sent below.
    wire_ = Wire{};
    wire_.rows = v.rows;
    out += "\x1b[0m\x1b[H\x1b[2J";
    if (glyphs_.anyLineDrawing) out += caps_.lineDrawingEnable;
    wire_.column = wire_.row = 1;
    drawChanges(out, wire_, picture, false);
  } else {
    out = scrolledFrame(picture, v.terminalRows);
  }
  cursorMode(out, next, v);
  return out;
}

std::string FrameRenderer::tooSmallNotice(int columns, int rows) {
  std::string text = "Please make the terminal at least 80 x 24 (it is " +
                     std::to_string(columns) + " x " + std::to_string(rows) + ").";
  if (columns > 0 && static_cast<int>(text.size()) > columns)
    text.resize(static_cast<std::size_t>(columns));
  invalidate();
  // Light grey on black, spelled out like every cell's colours.
  std::string out = "\x1b[" + sgrParametersFor(makeAttr(7, 0), caps_.colours) + "m";
  if (glyphs_.anyLineDrawing) out += caps_.lineDrawingOff;
  if (caps_.cursorVisibility) out += "\x1b[?25l";
  out += "\x1b[H\x1b[2J";
  out += text;
  return out;
}

}  // namespace con
