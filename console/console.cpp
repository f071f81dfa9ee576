// The text console and the window kit over the 80 x 25 screen model.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "console/backend.h"
#include "console/headless.h"

namespace con {

// ---------------------------------------------------------------------------------------
// Console state
// ---------------------------------------------------------------------------------------
namespace {

// Everything a window switch saves and restores.
struct OutputState {
  Region window{1, 1, kColumns, kRows};
  int x = 1;  // relative cursor; x = width + 1 means "the next character wraps first"
  int y = 1;
  uint8_t fg = 7;  // 0-15
  uint8_t bg = 0;  // 0-7
  bool blink = false;
  CursorShape shape = CursorShape::Underline;
};

struct Console {
  Screen screen;
  OutputState out;
  int mode = 3;
  int pendingScan = -1;  // the scan code readKey() returns after a 0 byte
  uint64_t lastFlush = 0;
  Backend* backend = nullptr;
};

Console& state() {
  static Console c;
  return c;
}

int width() { return state().out.window.right - state().out.window.left + 1; }
int height() { return state().out.window.bottom - state().out.window.top + 1; }

uint8_t currentAttr() {
  const OutputState& o = state().out;
  return makeAttr(o.fg, o.bg, o.blink);
}

Cell& cellAt(int relX, int relY) {
  const Region& w = state().out.window;
  return state().screen.at(w.left + relX - 1, w.top + relY - 1);
}

void blankRow(int relY) {
  Cell blank{' ', currentAttr()};
  for (int x = 1; x <= width(); ++x) cellAt(x, relY) = blank;
}

// Moves rows [from..to] of the window by delta (+1 down, -1 up); the row left behind is
// blanked in the current colours.
void shiftRows(int from, int to, int delta) {
  if (from > to) return;
  if (delta > 0) {
    for (int y = to; y > from; --y)
      for (int x = 1; x <= width(); ++x) cellAt(x, y) = cellAt(x, y - 1);
    blankRow(from);
  } else {
    for (int y = from; y < to; ++y)
      for (int x = 1; x <= width(); ++x) cellAt(x, y) = cellAt(x, y + 1);
    blankRow(to);
  }
}

void lineFeed() {
  OutputState& o = state().out;
  if (o.y < height()) {
    ++o.y;
  } else {
    shiftRows(1, height(), -1);
  }
}

void putGlyph(uint8_t ch) {
  OutputState& o = state().out;
  if (o.x > width()) {  // a character after the last column starts the next row
    o.x = 1;
    lineFeed();
  }
  cellAt(o.x, o.y) = Cell{ch, currentAttr()};
  ++o.x;
}

void syncCursor() {
  Console& c = state();
  int x = std::min(c.out.x, width());
  c.screen.cursorColumn = c.out.window.left + x - 1;
  c.screen.cursorRow = c.out.window.top + c.out.y - 1;
  c.screen.cursorShape = c.out.shape;
}

Region clampRegion(int left, int top, int right, int bottom) {
  left = std::clamp(left, 1, kColumns);
  right = std::clamp(right, left, kColumns);
  top = std::clamp(top, 1, kRows);
  bottom = std::clamp(bottom, top, kRows);
  return {left, top, right, bottom};
}

}  // namespace

Screen& screen() { return state().screen; }

// ---------------------------------------------------------------------------------------
// Backend
// ---------------------------------------------------------------------------------------

// A new backend is a new keyboard and a new clock: no scan code is left over from the
// old one, and the first poll on the new clock brings the terminal up to date.
void useBackend(Backend* b) {
  Console& c = state();
  c.backend = b;
  c.pendingScan = -1;
  c.lastFlush = 0;
}

Backend& backend() {
  if (state().backend) return *state().backend;
  static HeadlessBackend fallback;
  return fallback;
}

// ---------------------------------------------------------------------------------------
// Text console
// ---------------------------------------------------------------------------------------

void setTextMode(int mode) {
  Console& c = state();
  c.mode = mode;
  c.out = OutputState{};
  for (auto& row : c.screen.cells)
    for (auto& cell : row) cell = Cell{' ', 0x07};
  c.screen.cursorVisible = true;
  ResetWindows();
  syncCursor();
  backend().modeSet(mode);
}

int textMode() { return state().mode; }

void selectWindow(int left, int top, int right, int bottom) {
  state().out.window = clampRegion(left, top, right, bottom);
  state().out.x = 1;
  state().out.y = 1;
  syncCursor();
}

void selectWholeScreen() { selectWindow(1, 1, kColumns, kRows); }

Region currentWindow() { return state().out.window; }

void gotoXY(int column, int row) {
  if (column < 1 || row < 1 || column > width() || row > height()) return;
  state().out.x = column;
  state().out.y = row;
  syncCursor();
}

int whereX() { return std::min(state().out.x, width()); }
int whereY() { return state().out.y; }

void setForeground(int colour) {
  state().out.fg = static_cast<uint8_t>(colour & 0x0F);
  state().out.blink = (colour & 0x80) != 0;
}

void setBackground(int colour) { state().out.bg = static_cast<uint8_t>(colour & 0x07); }

int foreground() { return state().out.fg | (state().out.blink ? 0x80 : 0); }
int background() { return state().out.bg; }

void write(std::string_view text) {
  for (char ch : text) {
    if (ch == '\r') {
      state().out.x = 1;
    } else if (ch == '\n') {
      lineFeed();
    } else {
      putGlyph(static_cast<uint8_t>(ch));
    }
  }
  syncCursor();
}

void writeGlyphs(std::string_view text) {
  for (char ch : text) putGlyph(static_cast<uint8_t>(ch));
  syncCursor();
}

void writeChar(uint8_t ch) {
  putGlyph(ch);
  syncCursor();
}

void writeLine(std::string_view text) {
  write(text);
  write("\r\n");
}

void writeRight(long value, int fieldWidth) {
  // The digits alone, then the blanks the field needs on their left: a field of any
  // width keeps every digit, and a negative width is no field at all.
  char digits[32];
  std::snprintf(digits, sizeof digits, "%ld", value);
  std::string text(digits);
  if (static_cast<int>(text.size()) < fieldWidth)
    text.insert(0, static_cast<size_t>(fieldWidth) - text.size(), ' ');
  write(text);
}

void writeNumber(long value) { writeRight(value, 0); }

void clearWindow() {
  for (int y = 1; y <= height(); ++y) blankRow(y);
  state().out.x = 1;
  state().out.y = 1;
  syncCursor();
}

void insertLine() { shiftRows(state().out.y, height(), +1); }

void deleteLine() { shiftRows(state().out.y, height(), -1); }

void clearToEndOfLine() {
  Cell blank{' ', currentAttr()};
  for (int x = std::min(state().out.x, width() + 1); x <= width(); ++x)
    cellAt(x, state().out.y) = blank;
}

void showCursor(bool visible) { state().screen.cursorVisible = visible; }

BottomRowInView::BottomRowInView() : before_(state().screen.bottomRowInView) {
  state().screen.bottomRowInView = true;
}
BottomRowInView::~BottomRowInView() { state().screen.bottomRowInView = before_; }

void setCursorShape(CursorShape shape) {
  state().out.shape = shape;
  syncCursor();
}

void flush() {
  syncCursor();
  state().lastFlush = backend().now();
  backend().present(state().screen);
}

int readKey() {
  Console& c = state();
  if (c.pendingScan >= 0) {
    int scanCode = c.pendingScan;
    c.pendingScan = -1;
    return scanCode;
  }
  flush();
  DosKey key = backend().takeKey();
  if (key.extended) {
    c.pendingScan = key.code;
    return 0;
  }
  return key.code;
}

bool keyPressed() {
  Console& c = state();
  if (c.pendingScan >= 0) return true;
  // Long work that polls the keyboard still shows its progress at a human rate.
  if (backend().now() - c.lastFlush >= 40) flush();
  return backend().keyWaiting();
}

bool waitForKeyOr(pollfd* fds, int count, int timeoutMs) {
  Console& c = state();
  if (c.pendingScan >= 0) return true;
  // Short waits come by the thousand while a fast printer command keeps its pipe full:
  // the screen goes out at a human rate, as while long work polls the keyboard.
  if (backend().now() - c.lastFlush >= 40) flush();
  return backend().waitForKeyOr(fds, count, std::max(timeoutMs, 0));
}

bool Backend::waitForKeyOr(pollfd* fds, int count, int timeoutMs) {
  const uint64_t until = now() + static_cast<uint64_t>(timeoutMs);
  for (;;) {
    if (keyWaiting()) return true;
    const uint64_t t = now();
    const int slice =
        t >= until ? 0 : static_cast<int>(std::min<uint64_t>(until - t, 10));
    if (poll(fds, static_cast<nfds_t>(count), slice) > 0) return false;
    if (now() >= until) return keyWaiting();
  }
}

void pause(int ms) {
  flush();
  if (ms > 0) backend().sleep(ms);
}

uint64_t milliseconds() { return backend().now(); }

void setBreakChecking(bool) {}

// ---------------------------------------------------------------------------------------
// Window kit
// ---------------------------------------------------------------------------------------
namespace {

struct WindowRecord {
  Region interior{};
  bool framed = false;
  Region outer{};  // interior plus the frame ring, if any
  CursorShape shape = CursorShape::Underline;
  uint8_t textAttr = 0x07;
  int textFg = 7, textBg = 0;
  int frameStyle = 0;
  uint8_t frameAttr = 0x07;
  std::string title;
  uint8_t titleAttr = 0x07;
  int titlePosition = 0;
  bool shown = false;
  std::vector<Cell> beneath;  // the outer rectangle as it was before the window showed
  OutputState before;         // console state to restore when the window leaves
};

struct Kit {
  // handle = index + 1; an empty pointer for a freed slot. The kit owns its records, so
  // a program stopped while a window is up (a test's script running out) leaks nothing.
  std::vector<std::unique_ptr<WindowRecord>> records;
  std::vector<WindowHandle> shown;  // bottom to top
};

Kit& kit() {
  static Kit k;
  return k;
}

WindowRecord* record(WindowHandle h) {
  if (h < 1 || h > static_cast<int>(kit().records.size())) return nullptr;
  return kit().records[static_cast<std::size_t>(h - 1)].get();
}

CursorShape shapeFromScanLines(int start, int end) {
  return end - start >= 2 ? CursorShape::Block : CursorShape::Underline;
}

// Box characters by which sides are double: [topOrBottomDouble][sideDouble].
uint8_t corner(bool horizontalDouble, bool verticalDouble, const uint8_t table[2][2]) {
  return table[horizontalDouble][verticalDouble];
}

void drawFrame(const WindowRecord& w) {
  const Region& o = w.outer;
  Screen& s = state().screen;
  auto put = [&](int x, int y, uint8_t ch) { s.at(x, y) = Cell{ch, w.frameAttr}; };
  uint8_t top, bottom, left, right, tl, tr, bl, br;
  if (w.frameStyle >= 16) {
    top = bottom = left = right = tl = tr = bl = br = static_cast<uint8_t>(w.frameStyle);
  } else {
    bool leftD = w.frameStyle & 1, topD = w.frameStyle & 2, rightD = w.frameStyle & 4,
         bottomD = w.frameStyle & 8;
    static const uint8_t kTopLeft[2][2] = {{0xDA, 0xD6}, {0xD5, 0xC9}};
    static const uint8_t kTopRight[2][2] = {{0xBF, 0xB7}, {0xB8, 0xBB}};
    static const uint8_t kBottomLeft[2][2] = {{0xC0, 0xD3}, {0xD4, 0xC8}};
    static const uint8_t kBottomRight[2][2] = {{0xD9, 0xBD}, {0xBE, 0xBC}};
    top = topD ? 0xCD : 0xC4;
    bottom = bottomD ? 0xCD : 0xC4;
    left = leftD ? 0xBA : 0xB3;
    right = rightD ? 0xBA : 0xB3;
    tl = corner(topD, leftD, kTopLeft);
    tr = corner(topD, rightD, kTopRight);
    bl = corner(bottomD, leftD, kBottomLeft);
    br = corner(bottomD, rightD, kBottomRight);
  }
  for (int x = o.left + 1; x < o.right; ++x) {
    put(x, o.top, top);
    put(x, o.bottom, bottom);
  }
  for (int y = o.top + 1; y < o.bottom; ++y) {
    put(o.left, y, left);
    put(o.right, y, right);
  }
  put(o.left, o.top, tl);
  put(o.right, o.top, tr);
  put(o.left, o.bottom, bl);
  put(o.right, o.bottom, br);
}

void drawTitle(const WindowRecord& w) {
  if (!w.framed || w.title.empty()) return;
  int span = w.interior.right - w.interior.left + 1;
  std::string t = w.title.substr(0, static_cast<size_t>(span));
  int len = static_cast<int>(t.size());
  int row = w.titlePosition <= 2 ? w.outer.top : w.outer.bottom;
  int col;
  switch (w.titlePosition % 3) {
    case 0:
      col = w.interior.left + (span - len) / 2;
      break;
    case 1:
      col = w.interior.right - len + 1;
      break;
    default:
      col = w.interior.left;
      break;
  }
  for (int i = 0; i < len; ++i)
    state().screen.at(col + i, row) =
        Cell{static_cast<uint8_t>(t[static_cast<std::size_t>(i)]), w.titleAttr};
}

void saveBeneath(WindowRecord& w) {
  w.beneath.clear();
  for (int y = w.outer.top; y <= w.outer.bottom; ++y)
    for (int x = w.outer.left; x <= w.outer.right; ++x)
      w.beneath.push_back(state().screen.at(x, y));
}

void restoreBeneath(const WindowRecord& w) {
  size_t i = 0;
  for (int y = w.outer.top; y <= w.outer.bottom; ++y)
    for (int x = w.outer.left; x <= w.outer.right; ++x)
      if (i < w.beneath.size()) state().screen.at(x, y) = w.beneath[i++];
}

bool contains(const Region& r, int x, int y) {
  return x >= r.left && x <= r.right && y >= r.top && y <= r.bottom;
}

// Takes a shown window off the screen. The top window puts back what lay beneath it and
// the console state it found. A window with others above it gives each cell it saved to
// the lowest window above that covers the cell (which saved the window's own picture
// there) or else to the screen, and hands the console state it found to the window just
// above it; the current output region stays the top window's.
void takeOff(WindowHandle h) {
  WindowRecord* w = record(h);
  if (!w || !w->shown) return;
  auto& shown = kit().shown;
  auto at = std::find(shown.begin(), shown.end(), h);
  if (at == shown.end()) return;
  std::vector<WindowRecord*> above;
  for (auto it = at + 1; it != shown.end(); ++it) above.push_back(record(*it));
  shown.erase(at);
  w->shown = false;
  if (above.empty()) {
    restoreBeneath(*w);
    state().out = w->before;
    syncCursor();
    return;
  }
  size_t i = 0;
  for (int y = w->outer.top; y <= w->outer.bottom; ++y) {
    for (int x = w->outer.left; x <= w->outer.right && i < w->beneath.size(); ++x, ++i) {
      Cell* target = &state().screen.at(x, y);
      for (WindowRecord* upper : above) {
        if (!contains(upper->outer, x, y)) continue;
        int width = upper->outer.right - upper->outer.left + 1;
        size_t j =
            static_cast<size_t>(y - upper->outer.top) * static_cast<size_t>(width) +
            static_cast<size_t>(x - upper->outer.left);
        if (j < upper->beneath.size()) target = &upper->beneath[j];
        break;
      }
      *target = w->beneath[i];
    }
  }
  above.front()->before = w->before;
}

}  // namespace

void ResetWindows() {
  kit().records.clear();
  kit().shown.clear();
  OutputState& o = state().out;
  o.window = {1, 1, kColumns, kRows};
  o.x = o.y = 1;
  syncCursor();
}

WindowHandle CreateWindow(int left, int top, int right, int bottom, int cursorStart,
                          int cursorEnd, int textFg, int textBg, int frameStyle,
                          int frameFg, int frameBg) {
  auto owned = std::make_unique<WindowRecord>();
  WindowRecord* w = owned.get();
  w->interior = clampRegion(left, top, right, bottom);
  const Region& in = w->interior;
  w->framed = in.left > 1 && in.top > 1 && in.right < kColumns && in.bottom < kRows;
  w->outer =
      w->framed ? Region{in.left - 1, in.top - 1, in.right + 1, in.bottom + 1} : in;
  w->shape = shapeFromScanLines(cursorStart, cursorEnd);
  w->textFg = textFg;
  w->textBg = textBg;
  w->textAttr = makeAttr(textFg, textBg, (textFg & 0x80) != 0);
  w->frameStyle = frameStyle;
  w->frameAttr = makeAttr(frameFg, frameBg, (frameFg & 0x80) != 0);
  auto& recs = kit().records;
  for (size_t i = 0; i < recs.size(); ++i) {
    if (!recs[i]) {
      recs[i] = std::move(owned);
      return static_cast<WindowHandle>(i + 1);
    }
  }
  recs.push_back(std::move(owned));
  return static_cast<WindowHandle>(recs.size());
}

void SetWindowTitle(WindowHandle h, std::string_view title, int fg, int bg,
                    int position) {
  WindowRecord* w = record(h);
  if (!w) return;
  w->title = std::string(title.substr(0, 80));
  w->titleAttr = makeAttr(fg, bg, (fg & 0x80) != 0);
  w->titlePosition = std::clamp(position, 0, 5);
}

void ShowWindow(WindowHandle h) {
  WindowRecord* w = record(h);
  if (!w) return;
  // A shown window under others leaves its place first, so that it comes to the top
  // over what the others show, and what it saved stays true to the screen.
  if (w->shown && kit().shown.back() != h) takeOff(h);
  if (!w->shown) {
    w->before = state().out;
    saveBeneath(*w);
    w->shown = true;
    kit().shown.push_back(h);
  }
  if (w->framed) drawFrame(*w);
  drawTitle(*w);
  OutputState& o = state().out;
  o.window = w->interior;
  o.fg = static_cast<uint8_t>(w->textFg & 0x0F);
  o.blink = (w->textFg & 0x80) != 0;
  o.bg = static_cast<uint8_t>(w->textBg & 0x07);
  o.shape = w->shape;
  clearWindow();
}

void RemoveTopWindow() {
  if (kit().shown.empty()) return;
  takeOff(kit().shown.back());
}

void DestroyWindow(WindowHandle& h) {
  WindowRecord* w = record(h);
  if (w) {
    takeOff(h);
    kit().records[static_cast<std::size_t>(h - 1)].reset();
  }
  h = kNoWindow;
}

void SetCursorType(CursorType type) {
  switch (type) {
    case CursorType::Normal:
      setCursorShape(CursorShape::Underline);
      break;
    case CursorType::Block:
      setCursorShape(CursorShape::Block);
      break;
    case CursorType::Hide:
      showCursor(false);
      break;
    case CursorType::Show:
      showCursor(true);
      break;
  }
}

void ClearScreen(int fg, int bg) {
  Cell blank{' ', makeAttr(fg, bg, (fg & 0x80) != 0)};
  for (auto& row : state().screen.cells)
    for (auto& cell : row) cell = blank;
}

bool colourRefused() {
  const char* value = std::getenv("NO_COLOR");
  return value != nullptr && *value != '\0';
}

int DetectDisplay(DisplayInfo& info) {
  info.videoMode = state().mode;
  info.columns = kColumns;
  info.rows = kRows;
  info.activePage = 0;
  info.writePage = 0;
  return (info.videoMode == 7 || info.videoMode == 15) ? 1 : 2;
}

}  // namespace con
