// Bytes the terminal renderer sends for typical changes of the screen, and the time it
// takes to work out a full repaint. The updates that scroll (PAGEVUE's Down and Up, the
// index panel's one-row scroll) and a few others are also drawn by ncurses, in this
// process, into a file for the same terminal type: its bytes are printed beside ours.
#include <sys/stat.h>

#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "console/render.h"
#include "console/termcaps.h"

#define NCURSES_WIDECHAR 1
#include <curses.h>

namespace {

using con::Cell;
using con::makeAttr;
using con::Screen;

Screen plainScreen() {
  Screen s;
  s.cursorVisible = false;
  return s;
}

// Boxes in double and single lines over stripes of every colour: the worst kind of
// screen the programs draw.
Screen boxesAndColours() {
  Screen s = plainScreen();
  for (int row = 1; row <= con::kRows; ++row)
    for (int column = 1; column <= con::kColumns; ++column)
      s.at(column, row) = Cell{static_cast<uint8_t>('a' + (column + row) % 26),
                               makeAttr(column % 16, row % 8)};
  for (int box = 0; box < 6; ++box) {
    int left = 1 + box * 13, top = 1 + box * 3, right = left + 12, bottom = top + 7;
    uint8_t attr = makeAttr(15 - box, box + 1, box == 5);
    for (int c = left; c <= right; ++c) {
      s.at(c, top) = Cell{0xCD, attr};
      s.at(c, bottom) = Cell{0xC4, attr};
    }
    for (int r = top + 1; r < bottom; ++r) {
      s.at(left, r) = Cell{0xB3, attr};
      s.at(right, r) = Cell{0xBA, attr};
      for (int c = left + 1; c < right; ++c) s.at(c, r) = Cell{0xB0, makeAttr(7, box)};
    }
  }
  return s;
}

void report(const char* what, size_t bytes) {
  std::printf("%-58s %6zu bytes\n", what, bytes);
}

// ---------------------------------------------------------------------------------------
// The screens of the scrolling updates
// ---------------------------------------------------------------------------------------

void text(Screen& s, int column, int row, std::string_view t, uint8_t attr) {
  for (char c : t)
    if (column <= con::kColumns)
      s.at(column++, row) = Cell{static_cast<uint8_t>(c), attr};
}

// The manual's lines as PAGEVUE stores them (code page 437, two blanks in front).
std::vector<std::string> manualLines() {
  std::vector<std::string> lines;
  std::ifstream in(GLIMMER_MANUAL_SOURCE);
  std::string line;
  while (std::getline(in, line)) lines.push_back("  " + con::utf8ToCp437(line));
  while (lines.size() < 60) lines.push_back("  A line of the manual, as long as most.");
  return lines;
}

// PAGEVUE's screen with document line `top` (1-based) in the top row of the text area.
Screen pagevueScreen(const std::vector<std::string>& lines, int top) {
  Screen s = plainScreen();
  text(s, 1, 1,
       "Keys: PgUp, PgDn,  F1\xF9Print Screen  F5\xF9Order Form   F10\xF9Print All   Esc "
       "to "
       "Quit",
       makeAttr(15, 0));
  uint8_t frame = makeAttr(5, 0);
  s.at(1, 2) = Cell{0xDA, frame};
  s.at(80, 2) = Cell{0xBF, frame};
  s.at(1, 25) = Cell{0xC0, frame};
  s.at(80, 25) = Cell{0xD9, frame};
  for (int c = 2; c < 80; ++c) s.at(c, 2) = s.at(c, 25) = Cell{0xC4, frame};
  for (int r = 3; r <= 24; ++r) {
    s.at(1, r) = s.at(80, r) = Cell{0xB3, frame};
    for (int c = 2; c < 80; ++c) s.at(c, r) = Cell{' ', makeAttr(14, 0)};
    size_t n = static_cast<size_t>(top + r - 3);
    if (n >= 1 && n <= lines.size())
      text(s, 2, r, lines[n - 1].substr(0, 78), makeAttr(14, 0));
  }
  return s;
}

// GLIMMER's main screen with the index list from label first+1 and the browsing bar on
// its last three rows: what one Down at the bottom of the list changes.
Screen indexScreen(int first) {
  Screen s = plainScreen();
  uint8_t grey = makeAttr(7, 0);
  for (int c = 1; c <= 80; ++c) s.at(c, 1) = s.at(c, 25) = Cell{0xCD, grey};
  text(s, 13, 25, " Keys: \x18 \x19 \x1A PgUp PgDn Home End,  \x11\xD9 to display   ",
       makeAttr(14, 1));
  for (int r = 2; r <= 24; ++r) {
    s.at(1, r) = s.at(12, r) = s.at(56, r) = s.at(80, r) = Cell{0xB3, grey};
    int n = first + r - 1;
    char entry[32];
    std::snprintf(entry, sizeof entry, "%3d %s", n, n % 3 == 0 ? "Baker " : "------");
    bool bar = r >= 22;
    text(s, 2, r, entry, bar ? makeAttr(14, 4) : grey);
    // The editing area and the panels on the right stay as they are.
    text(s, 13, r, r % 8 == 2 ? "  1 Alpha Supplies               12/24/26" : "",
         makeAttr(14, 0));
    text(s, 57, r, r % 4 == 0 ? " F3 Print   Label # 1  " : " \xB3 Quantity 1        ",
         makeAttr(7, 0));
  }
  return s;
}

// ---------------------------------------------------------------------------------------
// The ncurses anchor: the same frames through ncurses into a file
// ---------------------------------------------------------------------------------------

class NcursesAnchor {
 public:
  explicit NcursesAnchor(const char* term) {
    setenv("LINES", "25", 1);
    setenv("COLUMNS", "80", 1);
    out_ = std::tmpfile();
    screen_ = newterm(term, out_, stdin);
    if (screen_ == nullptr) return;
    start_color();
    for (int fg = 0; fg < 16; ++fg)
      for (int bg = 0; bg < 8; ++bg)
        init_pair(static_cast<short>(1 + fg * 8 + bg),
                  static_cast<short>(con::ansiColour(fg & 7) + (fg & 8)),
                  static_cast<short>(con::ansiColour(bg)));
    idlok(stdscr, TRUE);  // insert/delete line and scroll regions allowed
    idcok(stdscr, TRUE);
  }
  ~NcursesAnchor() {
    if (screen_ != nullptr) {
      endwin();
      delscreen(screen_);
    }
    if (out_ != nullptr) std::fclose(out_);
  }
  bool ok() const { return screen_ != nullptr; }

  // The bytes ncurses writes to show this frame after the last one.
  size_t show(const Screen& s) {
    for (int row = 1; row <= con::kRows; ++row) {
      cchar_t cells[con::kColumns + 1];
      for (int column = 1; column <= con::kColumns; ++column) {
        const Cell& cell = s.at(column, row);
        wchar_t glyph[2] = {static_cast<wchar_t>(con::cp437ToUnicode(cell.ch)), 0};
        attr_t attrs = con::attrBlink(cell.attr) ? A_BLINK : A_NORMAL;
        short pair = static_cast<short>(1 + con::attrForeground(cell.attr) * 8 +
                                        con::attrBackground(cell.attr));
        setcchar(&cells[column - 1], glyph, attrs, pair, nullptr);
      }
      setcchar(&cells[con::kColumns], L"", A_NORMAL, 0, nullptr);
      mvwadd_wchnstr(stdscr, row - 1, 0, cells, con::kColumns);
    }
    if (s.cursorVisible) {
      curs_set(1);
      leaveok(stdscr, FALSE);
      wmove(stdscr, s.cursorRow - 1, s.cursorColumn - 1);
    } else {
      curs_set(0);
      leaveok(stdscr, TRUE);
    }
    long before = size();
    wrefresh(stdscr);
    return static_cast<size_t>(size() - before);
  }

 private:
  long size() {
    std::fflush(out_);
    struct stat st {};
    fstat(fileno(out_), &st);
    return static_cast<long>(st.st_size);
  }
  FILE* out_ = nullptr;
  SCREEN* screen_ = nullptr;
};

struct Update {
  std::string what;
  Screen before, after;
};

// Bytes of each update, ours and ncurses', for one terminal type.
void compareWithNcurses(const char* term, const std::vector<Update>& updates) {
  std::string why;
  std::optional<con::TerminalCaps> caps = con::capsFromTerminfo(term, why);
  if (!caps) {
    std::printf("%s: %s, not compared\n", term, why.c_str());
    return;
  }
  std::printf("\nTERM=%s                                          ours  ncurses  ratio\n",
              term);
  for (const Update& u : updates) {
    con::FrameRenderer r(*caps, con::makeGlyphTable("UTF-8", *caps));
    r.render(u.before);
    size_t ours = r.render(u.after).size();
    NcursesAnchor anchor(term);
    if (!anchor.ok()) {
      std::printf("%-46s %6zu  (ncurses cannot start)\n", u.what.c_str(), ours);
      continue;
    }
    anchor.show(u.before);
    size_t theirs = anchor.show(u.after);
    if (std::getenv("RENDER_BENCH_DUMP")) {
      r.invalidate();
      r.render(u.before);
      std::string bytes = r.render(u.after);
      for (char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        std::printf(c < 0x20 ? "\\x%02x" : "%c", c);
      }
      std::printf("\n");
    }
    std::printf("%-46s %6zu  %7zu  %5.2f\n", u.what.c_str(), ours, theirs,
                theirs ? static_cast<double>(ours) / static_cast<double>(theirs) : 0.0);
  }
}

std::vector<Update> scrollingUpdates() {
  std::vector<Update> u;
  std::vector<std::string> lines = manualLines();
  for (int top : {1, 40, 120, 300}) {
    if (top + 22 > static_cast<int>(lines.size())) continue;
    u.push_back({"PAGEVUE Down from line " + std::to_string(top),
                 pagevueScreen(lines, top), pagevueScreen(lines, top + 1)});
    u.push_back({"PAGEVUE Up to line " + std::to_string(top),
                 pagevueScreen(lines, top + 1), pagevueScreen(lines, top)});
  }
  u.push_back(
      {"PAGEVUE PgDn (a new page)", pagevueScreen(lines, 1), pagevueScreen(lines, 22)});
  u.push_back(
      {"index panel, one-row scroll down the list", indexScreen(30), indexScreen(31)});
  u.push_back(
      {"index panel, one-row scroll up the list", indexScreen(31), indexScreen(30)});
  Screen typed = indexScreen(1);
  typed.cursorVisible = true;
  typed.cursorColumn = 20;
  typed.cursorRow = 3;
  Screen afterTyping = typed;
  afterTyping.at(20, 3) = Cell{'W', makeAttr(14, 0)};
  afterTyping.cursorColumn = 21;
  u.push_back({"one typed character, cursor following", typed, afterTyping});
  return u;
}

}  // namespace

int main() {
  {
    con::FrameRenderer r;
    Screen s = plainScreen();
    r.render(s);
    report("unchanged frame", r.render(s).size());
    s.at(40, 12) = Cell{'X', 0x07};
    report("one changed cell, same colours", r.render(s).size());
    s.at(10, 20) = Cell{0xDB, makeAttr(14, 4, true)};
    report("one changed cell, new colours and blink", r.render(s).size());
  }
  {
    con::FrameRenderer r;
    Screen s = plainScreen();
    s.cursorVisible = true;
    s.cursorColumn = 10;
    s.cursorRow = 5;
    r.render(s);
    s.at(10, 5) = Cell{0x82, 0x07};
    s.cursorColumn = 11;
    report("one typed character, cursor following", r.render(s).size());
    s.at(60, 20) = Cell{'Y', makeAttr(15, 1)};
    report("one changed cell far from the visible cursor", r.render(s).size());
  }
  {
    con::FrameRenderer r;
    Screen s = plainScreen();
    r.render(s);
    const char* text = "Ship to: Glimmerquist, 12 Lantern Street";  // 40 characters
    for (int i = 0; i < 40; ++i)
      s.at(21 + i, 10) = Cell{static_cast<uint8_t>(text[i]), makeAttr(14, 1)};
    report("a 40-character text row", r.render(s).size());
  }
  {
    con::FrameRenderer r;
    Screen s = boxesAndColours();
    std::string full = r.render(s);
    report("full repaint, boxes and colours", full.size());
    auto start = std::chrono::steady_clock::now();
    const int rounds = 2000;
    size_t total = 0;
    for (int i = 0; i < rounds; ++i) {
      r.invalidate();
      total += r.render(s).size();
    }
    double us = std::chrono::duration<double, std::micro>(
                    std::chrono::steady_clock::now() - start)
                    .count() /
                rounds;
    std::printf("%-58s %6.1f us (%zu bytes)\n", "time to compute a full repaint", us,
                total / rounds);
    r.render(s);
    start = std::chrono::steady_clock::now();
    for (int i = 0; i < rounds; ++i) total += r.render(s).size();
    us = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() -
                                                   start)
             .count() /
         rounds;
    std::printf("%-58s %6.1f us\n", "time to find an unchanged frame unchanged", us);
  }
  {
    std::vector<std::string> lines = manualLines();
    con::FrameRenderer r;
    Screen a = pagevueScreen(lines, 40), b = pagevueScreen(lines, 41);
    r.render(a);
    const int rounds = 2000;
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < rounds; ++i) r.render(i % 2 ? a : b);
    double us = std::chrono::duration<double, std::micro>(
                    std::chrono::steady_clock::now() - start)
                    .count() /
                rounds;
    std::printf("%-58s %6.1f us\n", "time to find and send a one-line scroll", us);
  }
  std::setlocale(LC_ALL, "C.UTF-8");  // ncurses sends the glyphs in UTF-8, as we do
  std::vector<Update> updates = scrollingUpdates();
  for (const char* term : {"xterm-256color", "tmux-256color", "linux", "vt100"})
    compareWithNcurses(term, updates);
  return 0;
}
