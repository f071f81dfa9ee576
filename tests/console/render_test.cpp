#include "console/render.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using con::Cell;
using con::CursorShape;
using con::FrameRenderer;
using con::kColumns;
using con::kRows;
using con::makeAttr;
using con::Screen;

// ---------------------------------------------------------------------------------------
// A small terminal: the sequences the renderer may send, with autowrap off. Anything
// else (above all a raw control byte) is an error.
// ---------------------------------------------------------------------------------------

struct TermCell {
  std::string glyph = " ";
  int fg = -1, bg = -1;  // ANSI numbers as last set; -1 the terminal's default
  bool blink = false;
};

struct Terminal {
  TermCell cells[kRows][kColumns];
  int column = 1, row = 1;
  int fg = -1, bg = -1;
  bool bold = false, blink = false;
  bool cursorVisible = true;
  std::string cursorShape;
  std::string error;

  void sgr(const std::string& params) {
    size_t start = 0;
    while (start <= params.size()) {
      size_t end = params.find(';', start);
      if (end == std::string::npos) end = params.size();
      int n = end > start ? std::stoi(params.substr(start, end - start)) : 0;
      if (n == 0) {
        fg = bg = -1;
        bold = blink = false;
      } else if (n == 1)
        bold = true;
      else if (n == 22)
        bold = false;
      else if (n == 5)
        blink = true;
      else if (n == 25)
        blink = false;
      else if (n >= 30 && n <= 37)
        fg = n - 30;
      else if (n >= 90 && n <= 97)
        fg = n - 90 + 8;
      else if (n >= 40 && n <= 47)
        bg = n - 40;
      else
        error += "SGR " + std::to_string(n) + "; ";
      start = end + 1;
    }
  }

  void feed(const std::string& bytes) {
    size_t i = 0;
    while (i < bytes.size()) {
      unsigned char c = static_cast<unsigned char>(bytes[i]);
      if (c == 0x1B) {
        if (i + 1 >= bytes.size() || bytes[i + 1] != '[') {
          error += "ESC without [; ";
          return;
        }
        size_t j = i + 2;
        while (j < bytes.size() && (bytes[j] < 0x40 || bytes[j] > 0x7E)) ++j;
        if (j >= bytes.size()) {
          error += "unfinished CSI; ";
          return;
        }
        csi(bytes.substr(i + 2, j - i - 2), bytes[j]);
        i = j + 1;
      } else if (c == '\r') {
        column = 1;
        ++i;
      } else if (c == '\n') {
        if (row == kRows) error += "LF on the last row scrolls; ";
        ++row;
        ++i;
      } else if (c < 0x20 || c == 0x7F) {
        error += "raw control byte " + std::to_string(c) + "; ";
        ++i;
      } else {
        size_t len = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        TermCell& cell = cells[row - 1][column - 1];
        cell.glyph = bytes.substr(i, len);
        cell.fg = fg < 0 ? -1 : (bold && fg < 8 ? fg + 8 : fg);
        cell.bg = bg;
        cell.blink = blink;
        if (column < kColumns) ++column;  // autowrap off
        i += len;
      }
    }
  }

  void csi(const std::string& params, char final) {
    auto num = [](const std::string& s, int dflt) {
      return s.empty() ? dflt : std::stoi(s);
    };
    if (final == 'm') return sgr(params);
    if (final == 'H') {
      size_t semi = params.find(';');
      row = num(params.substr(0, semi), 1);
      column = semi == std::string::npos ? 1 : num(params.substr(semi + 1), 1);
    } else if (final == 'C') {
      column = std::min(kColumns, column + num(params, 1));
    } else if (final == 'D') {
      column = std::max(1, column - num(params, 1));
    } else if (final == 'J' && params == "2") {
      for (auto& r : cells)
        for (auto& cell : r) cell = TermCell{" ", fg, bg, blink};
    } else if (final == 'h' && params == "?25") {
      cursorVisible = true;
    } else if (final == 'l' && params == "?25") {
      cursorVisible = false;
    } else if (final == 'q' || final == 'c') {
      cursorShape = params + final;
    } else {
      error += "CSI " + params + final + "; ";
    }
  }
};

// What the terminal should show for a screen cell, in ANSI colour numbers.
void expectShows(const Terminal& t, const Screen& s, const std::string& context) {
  ASSERT_EQ(t.error, "") << context;
  for (int row = 1; row <= kRows; ++row) {
    for (int column = 1; column <= kColumns; ++column) {
      const Cell& c = s.at(column, row);
      const TermCell& tc = t.cells[row - 1][column - 1];
      int fg = con::attrForeground(c.attr);
      int ansiFg = con::ansiColour(fg & 7) + (fg & 8);
      ASSERT_EQ(tc.glyph, con::cp437ToUtf8(c.ch))
          << context << " at " << column << "," << row;
      ASSERT_EQ(tc.fg, ansiFg) << context << " at " << column << "," << row;
      ASSERT_EQ(tc.bg, con::ansiColour(con::attrBackground(c.attr)))
          << context << " at " << column << "," << row;
      ASSERT_EQ(tc.blink, con::attrBlink(c.attr))
          << context << " at " << column << "," << row;
    }
  }
  if (s.cursorVisible) {
    EXPECT_EQ(t.column, s.cursorColumn) << context;
    EXPECT_EQ(t.row, s.cursorRow) << context;
  }
  EXPECT_EQ(t.cursorVisible, s.cursorVisible) << context;
}

Screen blankScreen() {
  Screen s;
  s.cursorVisible = false;
  return s;
}

void put(Screen& s, int column, int row, std::string_view text, uint8_t attr) {
  for (char c : text) s.at(column++, row) = Cell{static_cast<uint8_t>(c), attr};
}

// A busy screen: framed boxes, all colours, blinking text, glyphs of every byte.
Screen busyScreen() {
  Screen s = blankScreen();
  for (int row = 1; row <= kRows; ++row)
    for (int column = 1; column <= kColumns; ++column)
      s.at(column, row) =
          Cell{static_cast<uint8_t>((row * 80 + column) & 0xFF),
               makeAttr((column / 5) & 15, (row / 3) & 7, (row + column) % 17 == 0)};
  for (int box = 0; box < 4; ++box) {
    int left = 2 + box * 19, top = 3 + box * 4, right = left + 16, bottom = top + 8;
    uint8_t attr = makeAttr(14 - box, box + 1);
    for (int c = left; c <= right; ++c) {
      s.at(c, top) = Cell{0xCD, attr};
      s.at(c, bottom) = Cell{0xCD, attr};
    }
    for (int r = top; r <= bottom; ++r) {
      s.at(left, r) = Cell{0xB3, attr};
      s.at(right, r) = Cell{0xB3, attr};
    }
    s.at(left, top) = Cell{0xD5, attr};
    s.at(right, top) = Cell{0xB8, attr};
    s.at(left, bottom) = Cell{0xD4, attr};
    s.at(right, bottom) = Cell{0xBE, attr};
  }
  return s;
}

// ---------------------------------------------------------------------------------------
// The diff
// ---------------------------------------------------------------------------------------

TEST(FrameRenderer, FirstFrameSetsEveryCellWithExplicitColours) {
  FrameRenderer r;
  Screen s = blankScreen();
  std::string out = r.render(s);
  EXPECT_NE(out.find("\x1b[0;37;40m"), std::string::npos)
      << "light grey on black, spelled out";
  Terminal t;
  t.feed(out);
  expectShows(t, s, "first frame");
}

TEST(FrameRenderer, UnchangedFrameSendsNothing) {
  for (bool cursorVisible : {false, true}) {
    FrameRenderer r;
    Screen s = busyScreen();
    s.cursorVisible = cursorVisible;
    s.cursorColumn = 33;
    s.cursorRow = 7;
    r.render(s);
    EXPECT_EQ(r.render(s), "") << "cursor visible: " << cursorVisible;
    EXPECT_EQ(r.render(s), "") << "cursor visible: " << cursorVisible;
  }
}

TEST(FrameRenderer, OneChangedCellSendsOnlyThatCell) {
  struct {
    const char* what;
    int column, row;
    uint8_t attr;
    std::string expected;
  } cases[] = {
      {"same colours", 40, 12, 0x07, "\x1b[12;40HX"},
      {"new foreground only", 40, 12, makeAttr(12, 0), "\x1b[12;40H\x1b[91mX"},
      {"new background only", 1, 1, makeAttr(7, 1), "\x1b[H\x1b[44mX"},
      {"everything new", 80, 24, makeAttr(15, 7, true), "\x1b[24;80H\x1b[5;97;47mX"},
  };
  for (const auto& c : cases) {
    FrameRenderer r;
    Screen s = blankScreen();
    r.render(s);
    s.at(c.column, c.row) = Cell{'X', c.attr};
    std::string out = r.render(s);
    EXPECT_EQ(out, c.expected) << c.what;
    EXPECT_LT(out.size(), 25u) << c.what;
  }
}

TEST(FrameRenderer, TypingACharacterCostsOnlyTheGlyph) {
  FrameRenderer r;
  Screen s = blankScreen();
  s.cursorVisible = true;
  s.cursorColumn = 10;
  s.cursorRow = 5;
  r.render(s);
  s.at(10, 5) = Cell{'a', 0x07};
  s.cursorColumn = 11;
  EXPECT_EQ(r.render(s), "a");
  s.at(11, 5) = Cell{0x82, 0x07};  // é
  s.cursorColumn = 12;
  EXPECT_EQ(r.render(s), "\xc3\xa9");
}

TEST(FrameRenderer, CursorOnlyChangesSendOnlyCursorSequences) {
  FrameRenderer r;
  Screen s = blankScreen();
  s.cursorVisible = true;
  s.cursorColumn = 10;
  s.cursorRow = 5;
  r.render(s);
  s.cursorColumn = 30;
  s.cursorRow = 9;
  EXPECT_EQ(r.render(s), "\x1b[9;30H");
  s.cursorShape = CursorShape::Block;
  EXPECT_EQ(r.render(s), "\x1b[1 q");
  s.cursorVisible = false;
  EXPECT_EQ(r.render(s), "\x1b[?25l");
  s.cursorColumn = 1;  // a hidden cursor is not moved
  EXPECT_EQ(r.render(s), "");
  s.cursorVisible = true;
  EXPECT_EQ(r.render(s), "\r\x1b[?25h");
}

TEST(FrameRenderer, LinuxConsoleShapesTheCursorItsOwnWay) {
  FrameRenderer r(true);
  Screen s = blankScreen();
  std::string first = r.render(s);
  EXPECT_NE(first.find("\x1b[?2c"), std::string::npos);
  EXPECT_EQ(first.find(" q"), std::string::npos);
  s.cursorShape = CursorShape::Block;
  EXPECT_EQ(r.render(s), "\x1b[?6c");
}

TEST(FrameRenderer, DiffsKeepTheTerminalEqualToTheScreen) {
  // A series of frames with changes of every kind; after each, the terminal must show
  // exactly the screen, and a repeat of the frame must send nothing.
  for (bool linuxConsole : {false, true}) {
    FrameRenderer r(linuxConsole);
    Terminal t;
    Screen s = busyScreen();
    uint32_t seed = 12345;
    auto next = [&seed] {
      return seed = seed * 1103515245 + 12345, (seed >> 16) & 0x7FFF;
    };
    for (int frame = 0; frame < 60; ++frame) {
      int changes = frame % 7 == 0 ? 300 : static_cast<int>(next() % 12);
      for (int i = 0; i < changes; ++i) {
        int column = 1 + static_cast<int>(next() % kColumns);
        int row = 1 + static_cast<int>(next() % kRows);
        // Runs along a row, often up to the last column, in a few colours.
        int length = 1 + static_cast<int>(next() % 6);
        uint8_t attr = makeAttr(static_cast<int>(next() % 16),
                                static_cast<int>(next() % 8), next() % 9 == 0);
        if (next() % 2) attr = s.at(column, row).attr;
        for (int k = 0; k < length && column + k <= kColumns; ++k)
          s.at(column + k, row) = Cell{static_cast<uint8_t>(next() % 256), attr};
      }
      s.cursorVisible = next() % 3 != 0;
      s.cursorColumn = 1 + static_cast<int>(next() % kColumns);
      s.cursorRow = 1 + static_cast<int>(next() % kRows);
      std::string context = std::string(linuxConsole ? "linux" : "xterm") + " frame " +
                            std::to_string(frame);
      t.feed(r.render(s));
      expectShows(t, s, context);
      ASSERT_EQ(r.render(s), "") << context;
    }
  }
}

TEST(FrameRenderer, ControlCodesGoOutAsGlyphs) {
  FrameRenderer r;
  Screen s = blankScreen();
  r.render(s);
  put(s, 1, 3, std::string("\x01\x07\x0a\x0d\x1b\x7f", 6), 0x07);
  s.at(7, 3) = Cell{0x00, 0x07};
  std::string out = r.render(s);
  EXPECT_EQ(
      out,
      "\x1b[3H\xe2\x98\xba\xe2\x80\xa2\xe2\x97\x99\xe2\x99\xaa\xe2\x86\x90\xe2\x8c\x82 ");
  Terminal t;
  t.feed(out);
  EXPECT_EQ(t.error, "");
}

TEST(FrameRenderer, FortyCharacterRowCostsLittleMoreThanItsText) {
  FrameRenderer r;
  Screen s = blankScreen();
  r.render(s);
  put(s, 21, 10, "The quick brown fox jumps over the lazy.", makeAttr(14, 1));
  std::string out = r.render(s);
  EXPECT_EQ(out, "\x1b[10;21H\x1b[93;44mThe quick brown fox jumps over the lazy.");
}

TEST(FrameRenderer, SmallGapsAreRewrittenRatherThanSkipped) {
  FrameRenderer r;
  Screen s = blankScreen();
  r.render(s);
  s.at(10, 2) = Cell{'a', 0x07};
  s.at(12, 2) = Cell{'b', 0x07};
  s.at(20, 2) = Cell{'c', 0x07};
  EXPECT_EQ(r.render(s), "\x1b[2;10Ha b\x1b[7Cc");
}

TEST(FrameRenderer, LastColumnThenNextRow) {
  FrameRenderer r;
  Screen s = blankScreen();
  r.render(s);
  s.at(80, 4) = Cell{'A', 0x07};
  s.at(1, 5) = Cell{'B', 0x07};
  std::string out = r.render(s);
  EXPECT_EQ(out, "\x1b[4;80HA\r\nB");
}

TEST(FrameRenderer, InvalidateRepaintsEverything) {
  FrameRenderer r;
  Screen s = busyScreen();
  r.render(s);
  r.invalidate();
  Terminal t;
  t.feed(r.render(s));
  expectShows(t, s, "after invalidate");
}

TEST(FrameRenderer, TooSmallNoticeFitsAndIsFollowedByARepaint) {
  FrameRenderer r;
  Screen s = busyScreen();
  r.render(s);
  std::string notice = r.tooSmallNotice(30, 10);
  std::string text = notice.substr(notice.rfind("\x1b[2J") + 4);
  EXPECT_EQ(text, "Please make the terminal at le");
  EXPECT_NE(r.tooSmallNotice(79, 25).find("80 x 24 (it is 79 x 25)"), std::string::npos);
  // The notice too is in colours of its own, not the terminal's defaults.
  Terminal small;
  small.feed(notice);
  EXPECT_EQ(small.error, "");
  EXPECT_EQ(small.cells[0][0].glyph, "P");
  EXPECT_EQ(small.cells[0][0].fg, 7);
  EXPECT_EQ(small.cells[0][0].bg, 0);
  Terminal t;
  t.feed(r.render(s));
  expectShows(t, s, "after the notice");
}

// ---------------------------------------------------------------------------------------
// Colours
// ---------------------------------------------------------------------------------------

TEST(Colours, DosColoursBecomeAnsiColours) {
  const int foreground[16] = {30, 34, 32, 36, 31, 35, 33, 37,
                              90, 94, 92, 96, 91, 95, 93, 97};
  const int background[8] = {40, 44, 42, 46, 41, 45, 43, 47};
  for (int fg = 0; fg < 16; ++fg) {
    for (int bg = 0; bg < 8; ++bg) {
      std::string expected =
          "0;" + std::to_string(foreground[fg]) + ";" + std::to_string(background[bg]);
      EXPECT_EQ(con::sgrParameters(makeAttr(fg, bg), false), expected)
          << fg << " on " << bg;
    }
  }
  EXPECT_EQ(con::sgrParameters(makeAttr(15, 4, true), false), "0;5;97;41");
  EXPECT_EQ(con::sgrParameters(makeAttr(12, 1), true), "0;1;31;44")
      << "bright is bold there";
  EXPECT_EQ(con::sgrParameters(makeAttr(6, 3, true), true), "0;5;33;46");
}

}  // namespace
