// The renderer on terminals of different abilities (the terminfo entries of
// xterm-256color, screen, linux and vt100, written out here), in character sets other
// than UTF-8, through the 24-row view, and scrolling bands of rows. A small emulator
// plays what the renderer sends, scroll regions and line drawing included, so every
// frame is checked against the screen it was made from.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/charset.h"
#include "console/render.h"
#include "console/termcaps.h"

namespace {

using con::Cell;
using con::CursorShape;
using con::CursorShapes;
using con::FrameRenderer;
using con::kColumns;
using con::kRows;
using con::makeAttr;
using con::Screen;
using con::TerminalCaps;
using con::Viewport;

// ---------------------------------------------------------------------------------------
// The four terminals as their terminfo entries describe them
// ---------------------------------------------------------------------------------------

TerminalCaps xterm256() {
  TerminalCaps c;
  c.name = "xterm-256color";
  c.alternateOn = "\x1b[?1049h\x1b[22;0;0t";
  c.alternateOff = "\x1b[?1049l\x1b[23;0;0t";
  c.colours = 256;
  c.cursorShapes = CursorShapes::Decscusr;
  c.lineDrawingPairs = "``aaffggiijjkkllmmnnooppqqrrssttuuvvwwxxyyzz{{||}}~~";
  c.lineDrawingOn = "\x1b(0";
  c.lineDrawingOff = "\x1b(B";
  c.eraseCharacters = c.clearToEndOfLine = c.backColourErase = true;
  c.xtermModes = true;
  return c;
}

TerminalCaps screenCaps() {
  TerminalCaps c;
  c.name = "screen";
  c.alternateOn = "\x1b[?1049h";
  c.alternateOff = "\x1b[?1049l";
  c.colours = 8;
  c.cursorShapes = CursorShapes::None;
  c.lineDrawingPairs = "++,,--..00``aaffgghhiijjkkllmmnnooppqqrrssttuuvvwwxxyyzz{{||}}~~";
  c.lineDrawingOn = "\x0e";
  c.lineDrawingOff = "\x0f";
  c.lineDrawingEnable = "\x1b(B\x1b)0";
  c.clearToEndOfLine = true;
  c.xtermModes = false;
  return c;
}

TerminalCaps linuxCaps() {
  TerminalCaps c = screenCaps();
  c.name = "linux";
  c.alternateOn = c.alternateOff = "";
  c.cursorShapes = CursorShapes::Linux;
  c.scrollCounts = false;
  c.lineDrawingEnable = "\x1b)0";
  c.eraseCharacters = c.backColourErase = true;
  return c;
}

TerminalCaps vt100() {
  TerminalCaps c;
  c.name = "vt100";
  c.colours = 0;
  c.cursorShapes = CursorShapes::None;
  c.cursorVisibility = false;
  c.scrollCounts = false;
  c.insertDeleteLines = false;
  c.lineDrawingPairs = "``aaffggjjkkllmmnnooppqqrrssttuuvvwwxxyyzz{{||}}~~";
  c.lineDrawingOn = "\x0e";
  c.lineDrawingOff = "\x0f";
  c.lineDrawingEnable = "\x1b(B\x1b)0";
  c.clearToEndOfLine = true;
  c.xtermModes = false;
  return c;
}

const std::vector<TerminalCaps>& fourTerminals() {
  static const std::vector<TerminalCaps> all = {xterm256(), screenCaps(), linuxCaps(),
                                                vt100()};
  return all;
}

// ---------------------------------------------------------------------------------------
// The emulator
// ---------------------------------------------------------------------------------------

// What the DEC special graphics set shows for a key, as the glyphs' own code page 437
// bytes' Unicode would be compared: single lines only.
std::string decGraphic(char key) {
  switch (key) {
    // clang-format off
    case 'q': return "─"; case 'x': return "│"; case 'l': return "┌"; case 'k': return "┐";
    case 'm': return "└"; case 'j': return "┘"; case 't': return "├"; case 'u': return "┤";
    case 'w': return "┬"; case 'v': return "┴"; case 'n': return "┼"; case 'a': return "▒";
    case '0': return "█"; case '`': return "◆"; case 'f': return "°"; case 'g': return "±";
    case 'y': return "≤"; case 'z': return "≥"; case '{': return "π"; case '}': return "£";
    case '~': return "·"; case '-': return "↑"; case '.': return "↓"; case '+': return "→";
    case ',': return "←";
    default: return std::string(1, key);
      // clang-format on
  }
}

struct Shown {
  std::string glyph = " ";
  int fg = -1, bg = -1;  // -1: the terminal's default
  bool bold = false, blink = false, reverse = false;
};

struct Emulator {
  int rows;
  std::vector<std::vector<Shown>> cells;
  int column = 1, row = 1;
  int top = 1, bottom;  // the scroll region
  Shown pen;            // the attributes in force (glyph unused)
  bool g0Graphics = false, g1Graphics = false, shifted = false;
  bool cursorVisible = true;
  std::string shape, error;

  explicit Emulator(int rows_ = kRows)
      : rows(rows_),
        cells(static_cast<size_t>(rows_), std::vector<Shown>(kColumns)),
        bottom(rows_) {}

  // The cell at 1-based (column, row).
  Shown& cell(int c, int r) {
    return cells[static_cast<size_t>(r - 1)][static_cast<size_t>(c - 1)];
  }
  const Shown& cell(int c, int r) const {
    return cells[static_cast<size_t>(r - 1)][static_cast<size_t>(c - 1)];
  }

  Shown blank() const {
    Shown b;
    b.bg = pen.bg;  // back-colour erase
    return b;
  }
  void scrollUp(int t, int b, int n) {
    for (int i = 0; i < n; ++i) {
      cells.erase(cells.begin() + (t - 1));
      cells.insert(cells.begin() + (b - 1), std::vector<Shown>(kColumns, blank()));
    }
  }
  void scrollDown(int t, int b, int n) {
    for (int i = 0; i < n; ++i) {
      cells.erase(cells.begin() + (b - 1));
      cells.insert(cells.begin() + (t - 1), std::vector<Shown>(kColumns, blank()));
    }
  }
  void sgr(const std::string& params) {
    size_t start = 0;
    while (start <= params.size()) {
      size_t end = params.find(';', start);
      if (end == std::string::npos) end = params.size();
      int n = end > start ? std::stoi(params.substr(start, end - start)) : 0;
      if (n == 0)
        pen = Shown{};
      else if (n == 1)
        pen.bold = true;
      else if (n == 22)
        pen.bold = false;
      else if (n == 5)
        pen.blink = true;
      else if (n == 25)
        pen.blink = false;
      else if (n == 7)
        pen.reverse = true;
      else if (n == 27)
        pen.reverse = false;
      else if (n >= 30 && n <= 37)
        pen.fg = n - 30;
      else if (n >= 90 && n <= 97)
        pen.fg = n - 90 + 8;
      else if (n >= 40 && n <= 47)
        pen.bg = n - 40;
      else
        error += "SGR " + std::to_string(n) + "; ";
      start = end + 1;
    }
  }
  void csi(const std::string& p, char f) {
    auto num = [](const std::string& s, int d) { return s.empty() ? d : std::stoi(s); };
    size_t semi = p.find(';');
    if (f == 'm') return sgr(p);
    if (!p.empty() && p[0] == '?') {
      if (p == "?25" && (f == 'h' || f == 'l'))
        cursorVisible = f == 'h';
      else if (f == 'c')
        shape = p + f;
      else
        error += "CSI " + p + f + "; ";
      return;
    }
    switch (f) {
      case 'H':
        row = num(p.substr(0, semi), 1);
        column = semi == std::string::npos ? 1 : num(p.substr(semi + 1), 1);
        if (row > rows) error += "row past the screen; ";
        break;
      case 'C':
        column = std::min(kColumns, column + num(p, 1));
        break;
      case 'J':
        if (p != "2") error += "CSI J " + p + "; ";
        for (auto& r : cells) r.assign(kColumns, blank());
        break;
      case 'K':
        for (int c = column; c <= kColumns; ++c) cell(c, row) = blank();
        break;
      case 'X':
        for (int c = column; c < column + num(p, 1) && c <= kColumns; ++c)
          cell(c, row) = blank();
        break;
      case 'r':
        top = semi == std::string::npos ? 1 : num(p.substr(0, semi), 1);
        bottom = semi == std::string::npos ? rows : num(p.substr(semi + 1), rows);
        row = column = 1;
        break;
      case 'S':
        scrollUp(top, bottom, num(p, 1));
        break;
      case 'T':
        scrollDown(top, bottom, num(p, 1));
        break;
      case 'L':
        if (row >= top && row <= bottom) scrollDown(row, bottom, num(p, 1));
        column = 1;
        break;
      case 'M':
        if (row >= top && row <= bottom) scrollUp(row, bottom, num(p, 1));
        column = 1;
        break;
      case 'q':
        shape = p + f;
        break;
      default:
        error += "CSI " + p + f + "; ";
    }
  }
  void feed(const std::string& bytes) {
    size_t i = 0;
    while (i < bytes.size()) {
      unsigned char c = static_cast<unsigned char>(bytes[i]);
      if (c == 0x1B) {
        char next = i + 1 < bytes.size() ? bytes[i + 1] : '\0';
        if (next == '[') {
          size_t j = i + 2;
          while (j < bytes.size() && (bytes[j] < 0x40 || bytes[j] > 0x7E)) ++j;
          if (j >= bytes.size()) return void(error += "unfinished CSI; ");
          csi(bytes.substr(i + 2, j - i - 2), bytes[j]);
          i = j + 1;
        } else if ((next == '(' || next == ')') && i + 2 < bytes.size()) {
          bool graphics = bytes[i + 2] == '0';
          (next == '(' ? g0Graphics : g1Graphics) = graphics;
          i += 3;
        } else if (next == 'M') {
          if (row == top)
            scrollDown(top, bottom, 1);
          else if (row > 1)
            --row;
          i += 2;
        } else {
          return void(error += "ESC " + std::string(1, next) + "; ");
        }
      } else if (c == 0x0E || c == 0x0F) {
        shifted = c == 0x0E;
        ++i;
      } else if (c == '\r') {
        column = 1;
        ++i;
      } else if (c == '\n') {
        if (row == bottom)
          scrollUp(top, bottom, 1);
        else if (row < rows)
          ++row;
        else
          error += "LF below the screen; ";
        ++i;
      } else if (c < 0x20 || c == 0x7F) {
        error += "control byte " + std::to_string(c) + "; ";
        ++i;
      } else {
        size_t len = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        Shown s = pen;
        bool graphics = shifted ? g1Graphics : g0Graphics;
        s.glyph = graphics ? decGraphic(static_cast<char>(c)) : bytes.substr(i, len);
        cell(column, row) = s;
        if (column < kColumns) ++column;  // autowrap off
        i += len;
      }
    }
  }
};

// What a cell should look like on a terminal of these colours.
void expectCell(const Shown& t, const Cell& c, const std::string& glyph, int colours,
                const std::string& where) {
  int fg = con::attrForeground(c.attr), bg = con::attrBackground(c.attr);
  ASSERT_EQ(t.glyph, glyph) << where;
  bool blank = glyph == " ";
  if (!blank) {
    ASSERT_EQ(t.blink, con::attrBlink(c.attr)) << where;
  }
  if (colours >= 8) {
    ASSERT_EQ(t.bg, con::ansiColour(bg)) << where;
    if (!blank) {
      int shownFg = t.fg + (t.bold && t.fg < 8 ? 8 : 0);
      ASSERT_EQ(shownFg, con::ansiColour(fg & 7) + (fg & 8)) << where;
    }
  } else {
    ASSERT_EQ(t.fg, -1) << where;
    ASSERT_EQ(t.bg, -1) << where;
    if (!blank) {
      ASSERT_EQ(t.reverse, bg != 0) << where;
      ASSERT_EQ(t.bold, fg >= 8) << where;
    }
  }
}

// The emulator shows the rows of the view, glyph by glyph as the table sends them.
void expectShows(const Emulator& e, const Screen& s, const Viewport& v, int colours,
                 const std::string& context, const con::GlyphTable* table = nullptr) {
  ASSERT_EQ(e.error, "") << context;
  for (int r = 1; r <= v.rows; ++r) {
    for (int column = 1; column <= kColumns; ++column) {
      const Cell& c = s.at(column, v.firstRow + r - 1);
      std::string glyph = con::cp437ToUtf8(c.ch);
      if (c.ch == 0) glyph = " ";
      if (table != nullptr)
        glyph = table->lineDrawing[c.ch] ? decGraphic(con::lineDrawingKey(c.ch))
                                         : table->text[c.ch];
      expectCell(e.cell(column, r), c, glyph, colours,
                 context + " at " + std::to_string(column) + "," + std::to_string(r));
    }
  }
  if (s.cursorVisible) {
    EXPECT_EQ(e.column, s.cursorColumn) << context;
    EXPECT_EQ(e.row, s.cursorRow - v.firstRow + 1) << context;
  }
}

// ---------------------------------------------------------------------------------------
// Screens
// ---------------------------------------------------------------------------------------

Screen blankScreen() {
  Screen s;
  s.cursorVisible = false;
  return s;
}

void put(Screen& s, int column, int row, std::string_view text, uint8_t attr) {
  for (char c : text) s.at(column++, row) = Cell{static_cast<uint8_t>(c), attr};
}

// PAGEVUE's screen showing lines from `top` of a made-up document.
Screen viewerScreen(int top) {
  Screen s = blankScreen();
  put(s, 1, 1, "Keys: PgUp, PgDn,  F1\xF9Print Screen  F5\xF9Order Form",
      makeAttr(15, 0));
  uint8_t frame = makeAttr(5, 0);
  for (int c = 1; c <= kColumns; ++c) s.at(c, 2) = s.at(c, 25) = Cell{0xC4, frame};
  s.at(1, 2) = Cell{0xDA, frame};
  s.at(80, 2) = Cell{0xBF, frame};
  s.at(1, 25) = Cell{0xC0, frame};
  s.at(80, 25) = Cell{0xD9, frame};
  for (int r = 3; r <= 24; ++r) {
    s.at(1, r) = s.at(80, r) = Cell{0xB3, frame};
    for (int c = 2; c < 80; ++c) s.at(c, r) = Cell{' ', makeAttr(14, 0)};
    int n = top + r - 3;
    std::string line = "  Line " + std::to_string(n) + " of the manual";
    if (n % 5 == 0) line += ", a longer one with more words in it than the others";
    if (n % 7 != 3) put(s, 2, r, line, makeAttr(14, 0));
  }
  return s;
}

std::string rendered(FrameRenderer& r, Emulator& e, const Screen& s,
                     const Viewport& v = {}) {
  std::string out = r.render(s, v);
  e.feed(out);
  return out;
}

// ---------------------------------------------------------------------------------------
// Terminals of different abilities
// ---------------------------------------------------------------------------------------

TEST(TerminalAbilities, EachTerminalGetsOnlyWhatItHas) {
  struct {
    TerminalCaps caps;
    const char* brightWhiteOnBlue;  // the SGR of a full repaint for attr 1Fh
    const char* blockCursor;        // "" for none
    bool hides;
  } cases[] = {
      {xterm256(), "\x1b[0;97;44m", "\x1b[1 q", true},
      {screenCaps(), "\x1b[0;1;37;44m", "", true},
      {linuxCaps(), "\x1b[0;1;37;44m", "\x1b[?6c", true},
      {vt100(), "\x1b[0;1;7m", "", false},
  };
  for (const auto& c : cases) {
    FrameRenderer r(c.caps, con::makeGlyphTable("UTF-8", c.caps));
    Screen s = blankScreen();
    s.at(1, 1) = Cell{'A', 0x1F};
    s.cursorShape = CursorShape::Block;
    std::string first = r.render(s);
    EXPECT_NE(first.find(c.brightWhiteOnBlue), std::string::npos) << c.caps.name;
    if (*c.blockCursor) {
      EXPECT_NE(first.find(c.blockCursor), std::string::npos) << c.caps.name;
    }
    EXPECT_EQ(first.find(" q") != std::string::npos,
              c.caps.cursorShapes == CursorShapes::Decscusr)
        << c.caps.name;
    EXPECT_EQ(first.find("?6c") != std::string::npos,
              c.caps.cursorShapes == CursorShapes::Linux)
        << c.caps.name;
    EXPECT_EQ(first.find("\x1b[?25l") != std::string::npos, c.hides) << c.caps.name;
    if (c.caps.colours < 16) {
      EXPECT_EQ(first.find(";9"), std::string::npos) << c.caps.name;
    }
  }
}

TEST(TerminalAbilities, FramesOfEveryKindStayTrueOnEachTerminal) {
  for (const TerminalCaps& caps : fourTerminals()) {
    FrameRenderer r(caps, con::makeGlyphTable("UTF-8", caps));
    Emulator e;
    Screen s = viewerScreen(1);
    int scrolls = 0;
    uint32_t seed = 777;
    auto next = [&seed] {
      return seed = seed * 1103515245 + 12345, (seed >> 16) & 0x7FFF;
    };
    for (int frame = 0; frame < 80; ++frame) {
      int kind = static_cast<int>(next() % 4);
      if (kind == 0) {
        s = viewerScreen(1 + static_cast<int>(next() % 40));  // a jump or a one-line move
      } else if (kind == 1) {
        for (int i = 0; i < 20; ++i)
          s.at(1 + static_cast<int>(next() % kColumns),
               1 + static_cast<int>(next() % kRows)) =
              Cell{static_cast<uint8_t>(next() % 256),
                   makeAttr(static_cast<int>(next() % 16), static_cast<int>(next() % 8),
                            next() % 9 == 0)};
      } else if (kind == 2) {
        // A band of rows moves by a few rows, as a scrolled list does.
        int top = 1 + static_cast<int>(next() % 12),
            bottom = top + 5 + static_cast<int>(next() % 8);
        int by = 1 + static_cast<int>(next() % 3);
        Screen moved = s;
        for (int row = top; row <= bottom; ++row) {
          int from = next() % 2 ? row + by : row - by;
          for (int c = 1; c <= kColumns; ++c)
            moved.at(c, row) =
                from >= 1 && from <= kRows ? s.at(c, from) : Cell{' ', 0x07};
        }
        s = moved;
      } else {
        for (int c = 10; c <= 60; ++c)
          s.at(c, 1 + static_cast<int>(next() % kRows)) =
              Cell{' ', makeAttr(7, static_cast<int>(next() % 8))};
      }
      s.cursorVisible = next() % 3 != 0;
      s.cursorColumn = 1 + static_cast<int>(next() % kColumns);
      s.cursorRow = 1 + static_cast<int>(next() % kRows);
      std::string context = caps.name + " frame " + std::to_string(frame);
      std::string out = rendered(r, e, s);
      if (out.find("r\x1b[") != std::string::npos ||
          out.find("\x1b[M") != std::string::npos)
        ++scrolls;
      expectShows(e, s, Viewport{}, caps.colours, context);
      ASSERT_EQ(r.render(s), "") << context;
    }
    EXPECT_GT(scrolls, 5) << caps.name << ": the moves were scrolled";
  }
}

TEST(TerminalAbilities, MachineTerminfoMatchesTheTablesAbove) {
  // Only where this machine has the entries; the tests above do not need them.
  for (const TerminalCaps& want : fourTerminals()) {
    std::string why;
    std::optional<TerminalCaps> got = con::capsFromTerminfo(want.name.c_str(), why);
    if (!got) continue;
    EXPECT_EQ(got->colours >= 16, want.colours >= 16) << want.name;
    EXPECT_EQ(got->colours >= 8, want.colours >= 8) << want.name;
    EXPECT_EQ(got->alternateOn.empty(), want.alternateOn.empty()) << want.name;
    EXPECT_EQ(got->cursorShapes, want.cursorShapes) << want.name;
    EXPECT_EQ(got->cursorVisibility, want.cursorVisibility) << want.name;
    EXPECT_EQ(got->scrollRegion, want.scrollRegion) << want.name;
    EXPECT_EQ(got->scrollCounts, want.scrollCounts) << want.name;
    EXPECT_EQ(got->insertDeleteLines, want.insertDeleteLines) << want.name;
    EXPECT_EQ(got->backColourErase, want.backColourErase) << want.name;
    EXPECT_EQ(got->xtermModes, want.xtermModes) << want.name;
    EXPECT_EQ(got->lineDrawingOn, want.lineDrawingOn) << want.name;
    EXPECT_EQ(got->lineDrawingChar('q'), 'q') << want.name;
  }
}

TEST(TerminalAbilities, DumbAndUnknownTerminalsAreRefused) {
  struct {
    const char* term;
    const char* why;
  } cases[] = {{"dumb", "TERM=dumb cannot"},
               {"no-such-terminal-here", "TERM=no-such-terminal-here is unknown"},
               {"", "TERM is not set"}};
  for (const auto& c : cases) {
    std::string why;
    if (std::string(c.term) == "dumb" && !con::capsFromTerminfo("dumb", why)) continue;
    EXPECT_FALSE(con::capsForTerminal(c.term, why)) << c.term;
    EXPECT_NE(why.find(c.why), std::string::npos) << c.term << ": " << why;
  }
  std::string why;
  std::optional<TerminalCaps> fallback =
      con::capsForTerminal("xterm-not-in-the-database", why);
  ASSERT_TRUE(fallback) << "a known family without an entry gets the built-in set";
  EXPECT_TRUE(fallback->cursorAddressing);
}

// ---------------------------------------------------------------------------------------
// Scrolling
// ---------------------------------------------------------------------------------------

TEST(Scrolling, ViewerLineMovesAreScrolledNotRedrawn) {
  for (const TerminalCaps& caps : fourTerminals()) {
    FrameRenderer r(caps, con::makeGlyphTable("UTF-8", caps));
    Emulator e;
    rendered(r, e, viewerScreen(10));
    for (int top : {11, 12, 11, 10, 9, 10}) {
      std::string context = caps.name + " to line " + std::to_string(top);
      Screen s = viewerScreen(top);
      std::string out = rendered(r, e, s);
      EXPECT_LE(out.size(), 150u) << context;
      expectShows(e, s, Viewport{}, caps.colours, context);
    }
  }
}

TEST(Scrolling, OnlyTheMovedBandScrolls) {
  // Rows 5-15 move up by two; the rest stays. Whatever way is taken, rows outside the
  // band are left alone and the result is exact.
  FrameRenderer r(xterm256(), con::makeGlyphTable("UTF-8", xterm256()));
  Emulator e;
  Screen s = blankScreen();
  for (int row = 1; row <= kRows; ++row)
    put(s, 3, row, "row " + std::to_string(row) + " with some text to be worth moving",
        makeAttr(row % 16, row % 8));
  rendered(r, e, s);
  Screen moved = s;
  for (int row = 5; row <= 13; ++row)
    for (int c = 1; c <= kColumns; ++c) moved.at(c, row) = s.at(c, row + 2);
  put(moved, 1, 14, std::string(80, ' '), 0x07);
  put(moved, 1, 15, std::string(80, ' '), 0x07);
  std::string out = rendered(r, e, moved);
  EXPECT_NE(out.find("\x1b[5;15r"), std::string::npos) << out;
  EXPECT_LT(out.size(), 120u);
  expectShows(e, moved, Viewport{}, 256, "band 5-15 up by 2");
}

TEST(Scrolling, PartOfARowMovingIsNotAScroll) {
  // The index list scrolls in columns 2-11 only: scrolling whole rows would move the
  // rest of the screen, so the changed cells are drawn.
  FrameRenderer r(xterm256(), con::makeGlyphTable("UTF-8", xterm256()));
  Emulator e;
  auto screenFrom = [](int first) {
    Screen s = blankScreen();
    for (int row = 2; row <= 24; ++row) {
      put(s, 2, row, std::to_string(first + row) + " ------", 0x07);
      put(s, 13, row, "the editing area stays where it is: " + std::to_string(row),
          makeAttr(14, 0));
    }
    return s;
  };
  rendered(r, e, screenFrom(10));
  Screen next = screenFrom(11);
  std::string out = rendered(r, e, next);
  EXPECT_EQ(out.find('r'), std::string::npos) << "no scroll region";
  expectShows(e, next, Viewport{}, 256, "index scroll");
}

// ---------------------------------------------------------------------------------------
// The 24-row view
// ---------------------------------------------------------------------------------------

TEST(View, TwentyFourRowsFollowTheCursorToRow25AndBack) {
  for (const TerminalCaps& caps : fourTerminals()) {
    FrameRenderer r(caps, con::makeGlyphTable("UTF-8", caps));
    Emulator e(24);
    Screen s = viewerScreen(1);
    put(s, 13, 25, "Copy Label #  1 to Label   ", makeAttr(0, 7));
    s.cursorVisible = true;
    s.cursorColumn = 20;
    s.cursorRow = 10;
    Viewport top{1, 24, 24, 80};
    std::string first = rendered(r, e, s, top);
    EXPECT_EQ(first.find("Copy Label"), std::string::npos) << caps.name;
    expectShows(e, s, top, caps.colours, caps.name + " rows 1-24");

    s.cursorColumn = 40;
    s.cursorRow = 25;
    Viewport bottom{2, 24, 24, 80};
    std::string shift = rendered(r, e, s, bottom);
    expectShows(e, s, bottom, caps.colours, caps.name + " rows 2-25");
    // A row of frame lines and the prompt, against some 1,500 bytes for 23 rows redrawn.
    EXPECT_LT(shift.size(), 300u) << caps.name << ": a scroll by one row, one new row";

    s.cursorRow = 10;
    rendered(r, e, s, top);
    expectShows(e, s, top, caps.colours, caps.name + " back to rows 1-24");
  }
}

// Which rows 24 terminal rows show: the cursor's, unless a panel keeps row 25 in view.
TEST(View, BottomRowKeptInViewWhereverTheCursorIs) {
  struct Case {
    const char* what;
    bool keptInView;
    bool cursorVisible;
    int cursorRow;
    int previousFirstRow;
    int firstRow;
  } cases[] = {
      {"cursor on row 10", false, true, 10, 2, 1},
      {"cursor on row 24", false, true, 24, 2, 1},
      {"cursor on row 25", false, true, 25, 1, 2},
      {"hidden cursor on row 25, view at the top", false, false, 25, 1, 1},
      {"hidden cursor on row 3, view at the bottom", false, false, 3, 2, 2},
      {"panel open, cursor on row 23", true, true, 23, 1, 2},
      {"panel open, hidden cursor on row 2", true, false, 2, 1, 2},
      {"panel open, cursor on row 1", true, true, 1, 1, 2},
  };
  for (const Case& c : cases) {
    Screen s;
    s.bottomRowInView = c.keptInView;
    s.cursorVisible = c.cursorVisible;
    s.cursorRow = c.cursorRow;
    EXPECT_EQ(con::shortViewFirstRow(s, c.previousFirstRow), c.firstRow) << c.what;
  }
}

TEST(View, BottomRowInViewLastsAsLongAsThePanel) {
  con::screen().bottomRowInView = false;
  {
    con::BottomRowInView panel;
    EXPECT_TRUE(con::screen().bottomRowInView);
    {
      con::BottomRowInView inner;  // a panel opened from another
    }
    EXPECT_TRUE(con::screen().bottomRowInView) << "the outer panel is still open";
  }
  EXPECT_FALSE(con::screen().bottomRowInView);
}

// ---------------------------------------------------------------------------------------
// Character sets other than UTF-8
// ---------------------------------------------------------------------------------------

TEST(CharacterSets, AsciiTerminalGetsLineDrawingAndLookAlikes) {
  for (const TerminalCaps& caps : fourTerminals()) {
    con::GlyphTable table = con::makeGlyphTable("ANSI_X3.4-1968", caps);
    FrameRenderer r(caps, table);
    Emulator e;
    Screen s = viewerScreen(1);
    put(s, 3, 5,
        "Caf\x82 \xA5"
        "and\xA3 \x01\x7F\xB0\xB1\xB2\xDB\xC9\xCD\xBB\xBA\xC8\xBC",
        makeAttr(14, 0));
    std::string out = rendered(r, e, s);
    for (char c : out)
      ASSERT_LT(static_cast<unsigned char>(c), 0x80) << caps.name << ": no byte of UTF-8";
    expectShows(e, s, Viewport{}, caps.colours, caps.name + " ASCII", &table);
    EXPECT_EQ(e.cells[1][0].glyph, "┌") << caps.name;
    EXPECT_EQ(e.cells[4][2].glyph + e.cells[4][3].glyph + e.cells[4][4].glyph +
                  e.cells[4][5].glyph,
              "Cafe")
        << caps.name;
    EXPECT_EQ(e.cells[4][13].glyph, "o") << caps.name << ": ☺ looks like an o";
    // Double lines become single ones; shading the checkerboard.
    EXPECT_EQ(e.cells[4][19].glyph, "┌") << caps.name;
    EXPECT_EQ(e.cells[4][20].glyph, "─") << caps.name;
    EXPECT_EQ(e.cells[4][15].glyph, "▒") << caps.name;
    // Updates next to line drawing switch the set exactly where needed.
    put(s, 17, 5,
        "ab\xC4"
        "c",
        makeAttr(14, 0));
    s.at(1, 9) = Cell{'Q', makeAttr(14, 0)};
    rendered(r, e, s);
    expectShows(e, s, Viewport{}, caps.colours, caps.name + " ASCII update", &table);
    rendered(r, e, viewerScreen(2));
    expectShows(e, viewerScreen(2), Viewport{}, caps.colours, caps.name + " ASCII scroll",
                &table);
  }
}

TEST(CharacterSets, LatinOneSendsItsOwnLettersAndDrawsBoxesWithLineDrawing) {
  TerminalCaps caps = xterm256();
  con::GlyphTable table = con::makeGlyphTable("ISO-8859-1", caps);
  EXPECT_EQ(table.text[0x82], "\xE9") << "é is E9h in Latin-1";
  EXPECT_EQ(table.text[0xA5], "\xD1") << "Ñ";
  EXPECT_EQ(table.text[0xE1], "\xDF") << "ß";
  EXPECT_TRUE(table.lineDrawing[0xC4]);
  EXPECT_EQ(table.text[0xC4], "q");
  EXPECT_FALSE(table.lineDrawing[0xDB]) << "xterm's set has no block";
  EXPECT_EQ(table.text[0xDB], "#");
  for (int b = 0; b < 256; ++b) {
    ASSERT_EQ(table.text[b].size(), 1u) << b;
    unsigned char c = static_cast<unsigned char>(table.text[b][0]);
    EXPECT_TRUE(c >= 0x20 && c != 0x7F && (c < 0x80 || c >= 0xA0))
        << "no control for " << b;
  }
  con::GlyphTable utf8 = con::makeGlyphTable("UTF-8", caps);
  EXPECT_FALSE(utf8.anyLineDrawing);
  EXPECT_EQ(utf8.text[0xC9], "╔");
}

TEST(CharacterSets, LocaleCodesetFollowsTheEnvironment) {
  const char* saved = std::getenv("LC_ALL");
  std::string keep = saved ? saved : "";
  setenv("LC_ALL", "C", 1);
  EXPECT_FALSE(con::isUtf8Codeset(con::localeCodeset()));
  setenv("LC_ALL", "C.UTF-8", 1);
  EXPECT_TRUE(con::isUtf8Codeset(con::localeCodeset()));
  setenv("LC_ALL", "xx_NOWHERE.UTF-8", 1);
  EXPECT_TRUE(con::isUtf8Codeset(con::localeCodeset())) << "a missing UTF-8 locale";
  if (saved)
    setenv("LC_ALL", keep.c_str(), 1);
  else
    unsetenv("LC_ALL");
}

// ---------------------------------------------------------------------------------------
// Without colours
// ---------------------------------------------------------------------------------------

TEST(Monochrome, BrightIsBoldAndColouredBackgroundsAreReversed) {
  struct {
    uint8_t attr;
    const char* full;
  } cases[] = {
      {0x07, "0"}, {0x0E, "0;1"}, {0x70, "0;7"}, {0x1E, "0;1;7"}, {0x8F, "0;1;5"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(con::sgrParametersFor(c.attr, 0), c.full) << int(c.attr);
  FrameRenderer r(vt100(), con::makeGlyphTable("UTF-8", vt100()));
  Screen s = blankScreen();
  r.render(s);
  s.at(5, 5) = Cell{'x', 0x07};
  s.at(6, 5) = Cell{'y', 0x01};  // blue on black: the same on a monochrome terminal
  EXPECT_EQ(r.render(s), "\x1b[5;5Hxy");
}

}  // namespace
