// Bytes the terminal renderer sends for typical changes of the screen, and the time it
// takes to work out a full repaint.
#include <chrono>
#include <cstdio>
#include <string>

#include "console/render.h"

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
  return 0;
}
