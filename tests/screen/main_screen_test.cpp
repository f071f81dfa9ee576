// The main screen as the program draws it at start-up: every row's text, the colours of
// each element in both colour sets, and the drawing operations the command loop and the
// panels call (editing area, label information, highlighted boxes, cursor clamp).
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "console/console.h"
#include "editor/editor.h"
#include "glimmer/glimmer.h"
#include "index/index.h"
#include "labels/labels.h"
#include "screen/screen.h"
#include "support/glimmer_harness.h"

namespace {

using testsupport::makeLabel;

class MainScreenTest : public testsupport::GlimmerTest {
 protected:
  // Starts the program on an empty datafile and stops at the first key.
  void startEmpty(const std::vector<std::string>& words = {}) {
    writeFile("glimmer.dat", "");
    ASSERT_FALSE(run(words).ended);
  }
};

// Label blocks of slots not in use: header, six shaded text rows, and the rulers between.
std::string blockRow(int areaRow) {
  const int k = (areaRow - 1) / 8, r = (areaRow - 1) % 8;
  if (r == 7) return "----+----+----+----+----+----+----+----+  ";
  if (r == 0)
    return "  " + std::to_string(k + 1) + " Name                        12/23/26  ";
  if (r == 6) return "░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░ 6";
  return std::string(35, ' ') + "░░░░░ " + std::to_string(r);
}

TEST_F(MainScreenTest, EveryRowOfTheStartingScreen) {
  startEmpty();
  const char* const right[25] = {
      "  0 Labels       1.5.3 ",  "F2════╕ F6════╕ F8════╕",  "│Save │ │Sort │ │Quit │",
      "╘═════╛ ╘═════╛ ╘═════╛",  "F3════════════════════╕",  "│       Print         │",
      "│ Label # 1  thru 1   │",  "│ Quantity 1          │",  "│ Labels Across 1     │",
      "│ Left Margin 0       │",  "╘═════════════════════╛",  "F4════════════════════╕",
      "│  Size of Label#   1 │",  "│     2½ X 15/16\"     │", "│   ◄┘3½ X 15/16\"     │",
      "│     3½ X 1 7/16\"    │", "│     3½ X 1 15/16\"   │", "│     Custom Size     │",
      "╘═════════════════════╛",  "F5════════════════════╕",  "│ Label#   1 Counter  │",
      "│ replaces ## symbols │",  "│  Start=             │",  "│  Interval=          │",
      "╘═════════════════════╛",
  };
  for (int row = 1; row <= 25; ++row) {
    std::string left;
    if (row == 1) {
      left = "╒═ Index ══╤═════════════════ Labels ══════════════════╕";
    } else if (row == 25) {
      left = "╘══════════╧  Alt-E Erase   Alt-X Copy   Alt-C Center  ╛";
    } else {
      std::string n = std::to_string(row - 1);
      left = "│" + std::string(3 - n.size(), ' ') + n + " ------│" + blockRow(row - 1) +
             " │";
    }
    EXPECT_EQ(keys.rowText(row), left + " " + right[row - 1]) << "row " << row;
  }
}

TEST_F(MainScreenTest, TheCursorWaitsOnTheFirstNameColumnOfLabel1) {
  startEmpty();
  EXPECT_EQ(keys.cursorColumn(), 17);
  EXPECT_EQ(keys.cursorRow(), 2);
  EXPECT_TRUE(keys.cursorVisible());
  EXPECT_EQ(keys.cursorShape(), con::CursorShape::Block);
}

// Colours of the screen's elements: foreground and background in the colour set and in
// the monochrome set (both on a colour display, as the terminal is).
struct ElementColours {
  const char* element;
  int column, row;
  int colourFg, colourBg, monoFg, monoBg;
};

const ElementColours kElements[] = {
    {"left frame corner", 1, 1, 7, 0, 7, 0},
    {"Index caption", 4, 1, 7, 0, 7, 0},
    {"divider", 12, 10, 7, 0, 7, 0},
    {"insert indicator off", 50, 1, 7, 0, 7, 0},
    {"label count", 60, 1, 7, 0, 7, 0},
    {"version", 75, 1, 7, 0, 7, 0},
    {"F2 caption", 58, 2, 15, 0, 14, 0},
    {"F8 caption", 75, 2, 15, 0, 14, 0},
    {"Save box frame", 64, 3, 7, 0, 7, 0},
    {"Save text", 59, 3, 7, 0, 7, 0},
    {"F3 caption", 58, 5, 15, 0, 14, 0},
    {"Print heading", 66, 6, 7, 0, 7, 0},
    {"Print frame", 80, 8, 7, 0, 7, 0},
    {"first label field", 68, 7, 14, 1, 0, 7},
    {"last label field", 78, 7, 14, 1, 0, 7},
    {"quantity field", 72, 8, 14, 1, 0, 7},
    {"across field", 75, 9, 14, 1, 0, 7},
    {"margin field", 73, 10, 14, 1, 0, 7},
    {"Quantity caption", 60, 8, 7, 0, 7, 0},
    {"Size box frame", 80, 15, 7, 0, 7, 0},
    {"size mark", 62, 15, 14, 1, 0, 7},
    {"empty size mark", 63, 18, 14, 1, 0, 7},
    {"size caption", 65, 17, 7, 0, 7, 0},
    {"label number in the Size box", 78, 13, 14, 0, 14, 0},
    {"label number in the Counter box", 69, 21, 14, 0, 14, 0},
    {"counter start field", 76, 23, 14, 1, 0, 7},
    {"counter interval field", 74, 24, 14, 1, 0, 7},
    {"Counter box corner", 80, 25, 7, 0, 7, 0},
    {"index entry", 3, 2, 7, 0, 7, 0},
    {"header row", 13, 2, 1, 3, 0, 7},
    {"header date", 52, 18, 1, 3, 0, 7},
    {"usable text", 13, 3, 14, 0, 14, 0},
    {"shading", 48, 3, 3, 0, 7, 0},
    {"line number", 54, 8, 3, 0, 7, 0},
    {"shaded sixth line", 13, 8, 3, 0, 7, 0},
    {"ruler row", 13, 9, 7, 0, 7, 0},
    {"help line border", 5, 25, 7, 0, 7, 0},
    {"help line", 13, 25, 14, 1, 0, 7},
    {"help line end", 55, 25, 14, 1, 0, 7},
};

TEST_F(MainScreenTest, ColourSetColours) {
  startEmpty();
  for (const auto& e : kElements) {
    EXPECT_EQ(keys.fgAt(e.column, e.row), e.colourFg) << e.element;
    EXPECT_EQ(keys.bgAt(e.column, e.row), e.colourBg) << e.element;
  }
}

TEST_F(MainScreenTest, MonochromeSetColours) {
  startEmpty({"MONO"});
  for (const auto& e : kElements) {
    EXPECT_EQ(keys.fgAt(e.column, e.row), e.monoFg) << e.element;
    EXPECT_EQ(keys.bgAt(e.column, e.row), e.monoBg) << e.element;
  }
}

TEST_F(MainScreenTest, AMonochromeDisplayGivesGreyBackgroundsToTheColourHelper) {
  con::setTextMode(7);  // what the display is found in
  startEmpty();
  EXPECT_EQ(screen::state().displayKind, 1);
  EXPECT_EQ(keys.fgAt(13, 25), 0);
  EXPECT_EQ(keys.bgAt(13, 25), 7);
  EXPECT_EQ(keys.fgAt(13, 2), 0);
  EXPECT_EQ(keys.bgAt(13, 2), 7);
}

TEST_F(MainScreenTest, TheCountSaysLabelForExactlyOne) {
  struct Case {
    int labels;
    const char* shown;
  };
  const Case cases[] = {
      {0, "  0 Labels"}, {1, "  1 Label "}, {2, "  2 Labels"}, {200, "200 Labels"}};
  for (const Case& c : cases) {
    std::vector<labels::LabelRecord> records;
    records.reserve(static_cast<size_t>(c.labels));
    for (int i = 0; i < c.labels; ++i)
      records.push_back(makeLabel("n" + std::to_string(i)));
    ASSERT_FALSE(runWith(records).ended);
    EXPECT_EQ(keys.text(58, 1, 10), c.shown);
    EXPECT_EQ(keys.text(68, 1, 13), "       1.5.3 ");
  }
}

TEST_F(MainScreenTest, ShowLabelsCountOverwritesTheOldCount) {
  startEmpty();
  screen::table().labelsInUse = 1;
  screen::showLabelsCount();
  EXPECT_EQ(keys.text(58, 1, 10), "  1 Label ");
  screen::table().labelsInUse = 12;
  screen::showLabelsCount();
  EXPECT_EQ(keys.text(58, 1, 10), " 12 Labels");
}

TEST_F(MainScreenTest, LabelBlocksShowNameDateTextAndShadingBySize) {
  auto a =
      makeLabel("A name of exactly twenty-nine", {"0123456789ABCDEFGHIJ", "second line"});
  a.width = 10;
  a.linesOfText = 2;
  auto b = makeLabel("", {"only text"});
  ASSERT_FALSE(runWith({a, b}).ended);
  EXPECT_EQ(keys.text(13, 2, 43), "  1 A name of exactly twenty-nin 1/ 2/26   ");
  EXPECT_EQ(keys.text(13, 3, 42),
            "0123456789" + std::string() + "░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░ 1");
  EXPECT_EQ(keys.text(13, 4, 42), "second lin░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░ 2");
  EXPECT_EQ(keys.text(13, 5, 42), "░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░ 3");
  EXPECT_EQ(keys.fgAt(13, 5), 3);
  EXPECT_EQ(keys.text(13, 10, 42), "  2 Name                         1/ 2/26  ");
  EXPECT_EQ(keys.text(13, 11, 14), "only text     ");
}

TEST_F(MainScreenTest, ASlotNotInUseIsDrawnBlankWhateverItsRecordHolds) {
  startEmpty();
  screen::table()[5].line(1).assign("stale text");
  screen::drawEditingArea(4);
  EXPECT_EQ(screen::edit().firstShown, 4);
  EXPECT_EQ(keys.text(13, 2, 4), "  4 ");
  EXPECT_EQ(keys.text(13, 11, 10), std::string(10, ' '));
  screen::table().setInUse(5, true);
  screen::drawEditingArea(4);
  EXPECT_EQ(keys.text(13, 11, 10), "stale text");
  screen::drawEditingArea(199);  // three blocks must fit in 200 slots
  EXPECT_EQ(screen::edit().firstShown, 198);
  EXPECT_EQ(keys.text(13, 18, 4), "200 ");
}

TEST_F(MainScreenTest, LabelInformationFollowsTheCurrentLabel) {
  auto a = makeLabel("a");
  a.sizeFlags = {0, 0, 0, 1, 0};
  a.counterOn = 1;
  a.counterStart = -12;
  a.counterInterval = 5;
  auto b = makeLabel("b");
  b.counterStart = 77;  // counter off: not shown
  auto c = makeLabel("c");
  ASSERT_FALSE(runWith({a, b, c}).ended);
  // Loading gives every label one size entry; flags damaged in memory still show by
  // the drawing's own rule.
  screen::table()[2].sizeFlags = {1, 0, 0, 0, 1};  // the last set entry shows
  screen::table()[3].sizeFlags = {0, 0, 0, 0, 0};

  EXPECT_EQ(keys.text(62, 17, 2), "◄┘");
  EXPECT_EQ(keys.text(62, 15, 2), "  ");
  EXPECT_EQ(keys.text(68, 23, 9), "-12      ");
  EXPECT_EQ(keys.text(72, 24, 3), "5  ");

  screen::edit().currentLabel = 2;
  screen::refreshLabelInfo();
  EXPECT_EQ(keys.text(62, 18, 2), "◄┘");
  EXPECT_EQ(keys.text(62, 14, 2), "  ");
  EXPECT_EQ(keys.text(62, 17, 2), "  ");
  EXPECT_EQ(keys.text(68, 23, 9), std::string(9, ' '));
  EXPECT_EQ(keys.text(76, 13, 3), "  2");
  EXPECT_EQ(keys.text(67, 21, 3), "  2");

  screen::edit().currentLabel = 3;
  screen::refreshLabelInfo();
  for (int row = 14; row <= 18; ++row) EXPECT_EQ(keys.text(62, row, 2), "  ") << row;

  screen::edit().currentLabel = 150;
  screen::refreshLabelInfo();
  EXPECT_EQ(keys.text(61, 13, 18), "Size of Label# 150");
}

TEST_F(MainScreenTest, HighlightedBoxes) {
  // Each box lit: its rows (columns left..right), its frame and captions in yellow on
  // black, the F-key caption left white, and nothing else on the screen touched.
  struct Case {
    uint8_t key;
    int left, top;
    std::vector<std::string> rows;
  };
  const Case cases[] = {
      {con::scan::F2, 58, 2, {"F2════╕", "│Save │", "╘═════╛"}},
      {con::scan::F6, 66, 2, {"F6════╕", "│Sort │", "╘═════╛"}},
      {con::scan::F8, 74, 2, {"F8════╕", "│Quit │", "╘═════╛"}},
      {con::scan::F3,
       58,
       5,
       {"F3══ F10 to Print ════╕", "│       Print         │", "│ Label # 1  thru 1   │",
        "│ Quantity 1          │", "│ Labels Across 1     │", "│ Left Margin 0       │",
        "╘════ Esc to Exit ════╛"}},
      {con::scan::F4,
       58,
       12,
       {"F4══ ◄┘ to Select ════╕", "│  Size of Label#   1 │", "│     2½ X 15/16\"     │",
        "│   ◄┘3½ X 15/16\"     │", "│     3½ X 1 7/16\"    │",
        "│     3½ X 1 15/16\"   │", "│     Custom Size     │",
        "╘════ Esc to Exit ════╛"}},
      {con::scan::F5,
       58,
       20,
       {"F5════════════════════╕", "│ Label#   1 Counter  │", "│ replaces ## symbols │",
        "│  Start=             │", "│  Interval=          │", "╘════ Esc to Exit ════╛"}},
  };
  startEmpty();
  const std::string before = keys.toString();
  const con::Screen beforeCells = keys.screen();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rows[0]);
    const int width = static_cast<int>(con::utf8ToCp437(c.rows[0]).size());
    const int right = c.left + width - 1;
    const int bottom = c.top + static_cast<int>(c.rows.size()) - 1;
    screen::highlightPanel(c.key, true);
    for (int row = 1; row <= 25; ++row) {
      for (int column = 1; column <= 80; ++column) {
        const bool inBox =
            column >= c.left && column <= right && row >= c.top && row <= bottom;
        const bool onFrame = inBox && (row == c.top || row == bottom ||
                                       column == c.left || column == right);
        const bool keyCaption = row == c.top && column < c.left + 2;
        const bool lastCell = column == 80 && row == 25;
        if (!onFrame || keyCaption || lastCell) {
          ASSERT_EQ(keys.screen().at(column, row), beforeCells.at(column, row))
              << "not written: (" << column << "," << row << ")";
        } else {
          ASSERT_EQ(keys.fgAt(column, row), 14) << "(" << column << "," << row << ")";
          ASSERT_EQ(keys.bgAt(column, row), 0) << "(" << column << "," << row << ")";
        }
      }
    }
    for (size_t i = 0; i < c.rows.size(); ++i)
      EXPECT_EQ(keys.text(c.left, c.top + static_cast<int>(i), width), c.rows[i]);
    screen::highlightPanel(c.key, false);
    EXPECT_EQ(keys.toString(), before) << "off gives the normal box back";
    EXPECT_EQ(keys.fgAt(c.left + 2, c.top), 7);
  }
}

TEST_F(MainScreenTest, InsertIndicator) {
  startEmpty();
  screen::edit().insertMode = true;
  screen::showInsertState();
  EXPECT_EQ(keys.text(50, 1, 6), "Insert");
  EXPECT_EQ(keys.fgAt(50, 1), 0);
  EXPECT_EQ(keys.bgAt(50, 1), 7);
  screen::state().displayKind = 1;
  screen::showInsertState();
  EXPECT_EQ(keys.fgAt(55, 1), 14);
  EXPECT_EQ(keys.bgAt(55, 1), 0);
  screen::edit().insertMode = false;
  screen::showInsertState();
  EXPECT_EQ(keys.text(50, 1, 6), "══════");
  EXPECT_EQ(keys.fgAt(50, 1), 7);
}

TEST_F(MainScreenTest, ClampCursorKeepsTheCursorInsideTheLabelsSize) {
  struct Case {
    int width, lines, row, column;
    int wantRow, wantColumn;
  };
  const Case cases[] = {
      {35, 5, 1, 40, 1, 40},  // the header row is not bound by the width
      {35, 5, 3, 40, 3, 35}, {35, 5, 7, 2, 6, 2}, {10, 1, 7, 30, 2, 10},
      {40, 6, 7, 40, 7, 40}, {0, 3, 2, 5, 2, 1},  // width 0 still leaves column 1
  };
  startEmpty();
  for (const Case& c : cases) {
    screen::table()[1].width = static_cast<uint16_t>(c.width);
    screen::table()[1].linesOfText = static_cast<uint16_t>(c.lines);
    screen::edit().currentLabel = 1;
    screen::edit().cursorRow = c.row;
    screen::edit().cursorColumn = c.column;
    screen::clampCursor();
    EXPECT_EQ(screen::edit().cursorRow, c.wantRow) << c.width << "," << c.lines;
    EXPECT_EQ(screen::edit().cursorColumn, c.wantColumn) << c.width << "," << c.lines;
  }
}

TEST_F(MainScreenTest, IndexListEntries) {
  auto blankName = makeLabel("", {"text only"});
  ASSERT_FALSE(runWith({makeLabel("Abcdefghij"), blankName}).ended);
  EXPECT_EQ(screen::indexEntryText(1), "  1 Abcdef");
  EXPECT_EQ(screen::indexEntryText(2), "  2       ");
  EXPECT_EQ(screen::indexEntryText(3), "  3 ------");
  EXPECT_EQ(screen::indexEntryText(200), "200 ------");
  screen::drawIndexList(179);
  EXPECT_EQ(keys.text(2, 2, 10), "179 ------");
  EXPECT_EQ(keys.text(2, 23, 10), "200 ------");
  EXPECT_EQ(keys.text(2, 24, 10), "   END    ");
  EXPECT_EQ(keys.text(12, 24, 1), "│") << "the divider stays";
}

}  // namespace
