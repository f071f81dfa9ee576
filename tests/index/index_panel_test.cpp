/*
 * Drives the index list panel with queued keys and checks the list, its highlight bar and the
 * editing state left behind. The position is held in two numbers: indexTop, how many labels are
 * scrolled off above, and barRow, the middle row of a three-row bar, so the middle label is
 * indexTop + barRow. On opening, the bar's row is worked out from the editing cursor, which is why
 * tests set the cursor to place the bar. Scroll position, cursor and keys must be ready before
 * browse(), which draws the list and runs the panel until it is left or the keys run out.
 */
#include <gtest/gtest.h>

#include <vector>

#include "console/headless.h"
#include "index/index.h"
#include "index_fixture.h"
#include "screen/screen.h"

namespace indextest {
namespace {

using con::scan::Down;
using con::scan::End;
using con::scan::PgDn;
using con::scan::PgUp;
using con::scan::Up;

class IndexPanelTest : public IndexTest {
 protected:
  void SetUp() override {
    IndexTest::SetUp();
    drawDivider();
  }

  // The divider of the main screen, so that scrolling can be seen to leave it alone.
  static void drawDivider() {
    con::selectWholeScreen();
    con::setForeground(7);
    con::setBackground(0);
    for (int row = 2; row <= 24; ++row) {
      con::gotoXY(12, row);
      con::writeChar(0xB3);
    }
  }

  // Opens the panel with the list as the program would show it, and runs the key script;
  // when the script ends with the panel still open, the screen is left as the panel shows
  // it while waiting for the next key.
  void browse() {
    // drawIndexList takes the number of the first label to show, which is one more than indexTop.
    screen::drawIndexList(screen::state().indexTop + 1);
    try {
      indexlist::browseIndex();
      left_ = true;
    } catch (const con::KeysExhausted&) {
      left_ = false;
    }
  }

  void pressTimes(uint8_t scanCode, int times) {
    for (int i = 0; i < times; ++i) keys.pressExtended(scanCode);
  }

  // Every list row shows the entry (or END row) of indexTop + row.
  void expectListMatchesIndexTop() const {
    // When indexTop is 178, row 23 stands for number 201, one past the last slot, and has to show
    // END.
    for (int r = 1; r <= screen::kListRows; ++r) {
      int n = screen::state().indexTop + r;
      std::string want = n <= labels::kSlots ? screen::indexEntryText(n) : "   END    ";
      EXPECT_EQ(listRow(r), want) << "list row " << r;
    }
  }

  // A middle row of -5 means rows -6 to -4, which the list does not have, so that call checks that
  // no row is in the bar.
  void expectBarOnRows(int middle) const {
    for (int r = 1; r <= screen::kListRows; ++r) {
      bool inBar = r >= middle - 1 && r <= middle + 1;
      EXPECT_EQ(listRowInBar(r), inBar) << "list row " << r;
    }
  }

  void expectDividerIntact() const {
    for (int row = 2; row <= 24; ++row) EXPECT_EQ(keys.charAt(12, row), 0xB3) << row;
  }

  bool left_ = false;
};

// Cursor slot 1 and row 4 give list row 1 * 8 + 4 = 12, so the bar covers list rows 11 to 13.
// Screen rows are one higher, which makes screen row 12 the top row of the bar.
TEST_F(IndexPanelTest, OpeningWritesItsHelpLineAndPutsTheBarLevelWithTheCursor) {
  screen::edit().cursorSlot = 1;
  screen::edit().cursorRow = 4;  // screen row 13: list row 12
  browse();
  ASSERT_FALSE(left_);
  EXPECT_EQ(keys.text(2, 25, 54),
            " Keys: ↑ ↓ → PgUp PgDn Home End,  ◄┘ to display       ");
  EXPECT_EQ(keys.fgAt(2, 25), 14);
  EXPECT_EQ(keys.bgAt(2, 25), 1);
  EXPECT_EQ(keys.bgAt(55, 25), 1);
  EXPECT_EQ(screen::state().barRow, 12);
  expectBarOnRows(12);
  EXPECT_EQ(keys.fgAt(2, 12), 14);
  EXPECT_EQ(listRow(12), " 12 ------");
  EXPECT_FALSE(keys.cursorVisible());
}

// The start row is cursorSlot * 8 + cursorRow, held within 2 to 22 so that all three bar rows fit
// in the list. Slot 2, row 7 gives 23 and becomes 22; slot 0, row 1 becomes 2.
TEST_F(IndexPanelTest, TheBarStartsWithinRowsTwoToTwentyTwo) {
  struct Case {
    int slot, row, barRow;
  };
  for (Case c :
       {Case{0, 1, 2}, Case{0, 7, 7}, Case{2, 7, 22}, Case{2, 6, 22}, Case{1, 1, 9}}) {
    screen::edit().cursorSlot = c.slot;
    screen::edit().cursorRow = c.row;
    browse();
    EXPECT_EQ(screen::state().barRow, c.barRow) << c.slot << "," << c.row;
  }
}

TEST_F(IndexPanelTest, EntriesShowDashesForFreeSlotsAndBlanksForBlankNames) {
  useLabel(1, "Morgenstern");
  useLabel(3, "");
  browse();  // the bar covers labels 1-3
  EXPECT_EQ(listRow(1), "  1 Morgen");
  EXPECT_EQ(listRow(2), "  2 ------");
  EXPECT_EQ(listRow(3), "  3       ");
  EXPECT_EQ(listRow(4), "  4 ------");
}

struct EndCase {
  std::vector<int> inUse;
  int indexTop, barRow;
};

class IndexEndTest : public IndexPanelTest,
                     public ::testing::WithParamInterface<EndCase> {};

TEST_P(IndexEndTest, EndPutsTheBarOnTheLastLabelInUse) {
  for (int slot : GetParam().inUse) useLabel(slot, "x");
  screen::state().indexTop = 40;  // End works from anywhere in the list
  screen::edit().cursorSlot = 1;
  keys.pressExtended(End);
  browse();
  EXPECT_EQ(screen::state().indexTop, GetParam().indexTop);
  EXPECT_EQ(screen::state().barRow, GetParam().barRow);
  expectBarOnRows(GetParam().barRow);
  expectListMatchesIndexTop();
}

// For labels 23, 150 and 199 the list scrolls until the label is on row 22, as in 150 - 22 = 128.
// Label 200 would need indexTop 178 for that, which brings in the END row; the list stops at 177
// and the bar's lowest row holds the label.
INSTANTIATE_TEST_SUITE_P(
    Cases, IndexEndTest,
    ::testing::Values(EndCase{{}, 0, 2},             // bar on labels 1-3
                      EndCase{{1}, 0, 2},            //
                      EndCase{{2}, 0, 2},            // middle on label 2
                      EndCase{{5, 12}, 0, 12},       //
                      EndCase{{20}, 0, 20},          //
                      EndCase{{3, 21}, 0, 22},       // labels 21-23, middle 22
                      EndCase{{22}, 0, 22},          //
                      EndCase{{23}, 1, 22},          //
                      EndCase{{150}, 128, 22},       //
                      EndCase{{199}, 177, 22},       //
                      EndCase{{4, 200}, 177, 22}));  // labels 178-200, bar 198-200

TEST_F(IndexPanelTest, EndWithLabelTwoHundredShowsTheLastPage) {
  useLabel(200, "Last one");
  keys.pressExtended(End);
  browse();
  EXPECT_EQ(listRow(1), "178 ------");
  EXPECT_EQ(listRow(23), "200 Last o");
  expectBarOnRows(22);
}

struct PageCase {
  uint8_t key;
  int fromTop, fromBarRow, toTop, toBarRow;
};

class IndexPageTest : public IndexPanelTest,
                      public ::testing::WithParamInterface<PageCase> {};

// The starting bar row is turned into a cursor position that leads back to it: row 12 becomes slot
// 11 / 8 = 1 and row 12 - 8 = 4.
TEST_P(IndexPageTest, PagesMoveTwentyTwoRowsAndStopAtTheEnds) {
  const PageCase& c = GetParam();
  screen::state().indexTop = c.fromTop;
  screen::edit().cursorSlot = (c.fromBarRow - 1) / 8;
  screen::edit().cursorRow = c.fromBarRow - screen::edit().cursorSlot * 8;
  keys.pressExtended(c.key);
  browse();
  EXPECT_EQ(screen::state().indexTop, c.toTop);
  EXPECT_EQ(screen::state().barRow, c.toBarRow);
  expectListMatchesIndexTop();
  expectBarOnRows(c.toBarRow);
}

// A page that would pass an end stops there and takes the bar along: 10 - 22 gives top 0 with bar
// row 2, and 170 + 22 gives top 177 with bar row 22. Landing exactly on the end, as 155 + 22 does,
// keeps the bar row. Page down from 178 goes back to 177.
INSTANTIATE_TEST_SUITE_P(
    Cases, IndexPageTest,
    ::testing::Values(PageCase{PgUp, 10, 12, 0, 2}, PageCase{PgUp, 30, 12, 8, 12},
                      PageCase{PgUp, 22, 5, 0, 5}, PageCase{PgDn, 170, 5, 177, 22},
                      PageCase{PgDn, 155, 5, 177, 5}, PageCase{PgDn, 178, 5, 177, 22},
                      PageCase{PgDn, 0, 9, 22, 9}));

// Twenty presses take the bar from row 2 to row 22, the next 178 scroll the list by one label
// each, and the last three change nothing.
TEST_F(IndexPanelTest, DownToTheEndRowAndEnterShowsTheLastThreeLabels) {
  useLabel(199, "Penultimate");
  useLabel(200, "Ultimate");
  pressTimes(Down, 20);
  pressTimes(Down, 178);
  pressTimes(Down, 3);  // no further than the END row
  browse();
  EXPECT_EQ(screen::state().indexTop, 178);
  EXPECT_EQ(screen::state().barRow, 22);
  EXPECT_EQ(listRow(21), "199 Penult");
  EXPECT_EQ(listRow(22), "200 Ultima");
  EXPECT_EQ(listRow(23), "   END    ");
  expectBarOnRows(22);
  expectListMatchesIndexTop();
  expectDividerIntact();
}

// The bar covers 199, 200 and the END row, so the group would start at 178 + 22 - 1 = 199. Three
// blocks from there would run past label 200, hence the start at 198.
TEST_F(IndexPanelTest, EnterOnTheEndRowShowsTheLastThreeLabels) {
  useLabel(200, "Ultimate");
  pressTimes(Down, 20 + 178);
  keys.press(13);
  browse();
  EXPECT_EQ(screen::edit().firstShown, 198);
  EXPECT_EQ(screen::edit().currentLabel, 198);
  EXPECT_EQ(keys.text(13, 2, 3), "198");
  EXPECT_EQ(keys.text(13, 10, 3), "199");
  EXPECT_EQ(keys.text(13, 18, 3), "200");
  expectBarOnRows(22);  // the panel stays open
}

// The cursor gives row 23, held to 22, so the bar starts with the END row inside it. Up leaves the
// bar on rows 20 to 22, and row 23 must lose the bar's colours across its full width.
TEST_F(IndexPanelTest, MovingTheBarOffTheEndRowRedrawsItInTheListColours) {
  screen::state().indexTop = 178;
  screen::edit().cursorSlot = 2;
  screen::edit().cursorRow = 7;
  keys.pressExtended(Up);
  browse();
  EXPECT_EQ(listRow(23), "   END    ");
  EXPECT_EQ(keys.fgAt(2, 24), 7);
  EXPECT_EQ(keys.bgAt(2, 24), 0);
  EXPECT_EQ(keys.bgAt(11, 24), 0);
  expectBarOnRows(21);
}

// The stars are written in the bar's colours, so both text and background tell whether the row was
// redrawn. Number 201 draws END on row 23 but leaves row 5 alone.
TEST_F(IndexPanelTest, ARowIsRedrawnOnlyForASlotOrForTheEndRowOnTheLastRow) {
  struct Case {
    int row, n;
    const char* shown;  // nullptr: the row keeps what it showed
  };
  for (Case c : {Case{5, 5, "  5 ------"}, Case{23, 201, "   END    "},
                 Case{23, 200, "200 ------"}, Case{5, 201, nullptr},
                 Case{22, 205, nullptr}, Case{4, 0, nullptr}, Case{1, -3, nullptr}}) {
    con::selectWholeScreen();
    con::setForeground(14);
    con::setBackground(4);
    con::gotoXY(2, c.row + 1);
    con::write("**********");
    indexlist::drawIndexEntry(c.row, c.n);
    EXPECT_EQ(listRow(c.row), c.shown ? c.shown : "**********") << c.row << "," << c.n;
    EXPECT_EQ(keys.bgAt(2, c.row + 1), c.shown ? 0 : 4) << c.row << "," << c.n;
  }
}

TEST_F(IndexPanelTest, UpAndDownAtTheBarsLimitsScrollTheListOneRowWithoutTheDivider) {
  useLabel(25, "Twenty-five");
  screen::state().indexTop = 30;
  pressTimes(Up, 3);  // the bar is on row 2: the list scrolls down
  browse();
  EXPECT_EQ(screen::state().indexTop, 27);
  EXPECT_EQ(screen::state().barRow, 2);
  expectListMatchesIndexTop();
  expectBarOnRows(2);
  expectDividerIntact();

  // The cursor has not moved, so this second browse() starts the bar on row 2 again. Twenty
  // presses reach row 22 and five scroll, taking indexTop from 27 to 32.
  pressTimes(Down, 20 + 5);  // to row 22, then five rows of scrolling up
  browse();
  EXPECT_EQ(screen::state().indexTop, 32);
  EXPECT_EQ(screen::state().barRow, 22);
  expectListMatchesIndexTop();
  expectBarOnRows(22);
  expectDividerIntact();
}

TEST_F(IndexPanelTest, UpAtTheTopOfTheListDoesNothing) {
  pressTimes(Up, 2);
  browse();
  EXPECT_EQ(screen::state().indexTop, 0);
  EXPECT_EQ(screen::state().barRow, 2);
  expectListMatchesIndexTop();
}

TEST_F(IndexPanelTest, HomeGoesBackToTheTop) {
  screen::state().indexTop = 90;
  screen::edit().cursorSlot = 2;
  keys.pressExtended(con::scan::Home);
  browse();
  EXPECT_EQ(screen::state().indexTop, 0);
  EXPECT_EQ(screen::state().barRow, 2);
  expectListMatchesIndexTop();
}

// Enter shows the group starting at indexTop + barRow - 1: first 0 + 12 - 1 = 11, then, after the
// page down, 22 + 12 - 1 = 33.
TEST_F(IndexPanelTest, EnterKeepsThePanelOpenForAnotherGroup) {
  pressTimes(Down, 10);  // bar on 11-13
  keys.press(13);
  pressTimes(PgDn, 1);  // 33-35
  keys.press(13);
  browse();
  EXPECT_FALSE(left_);
  EXPECT_EQ(screen::edit().firstShown, 33);
  EXPECT_EQ(screen::edit().currentLabel, 33);
  EXPECT_EQ(keys.text(13, 10, 3), " 34");
}

struct LeaveCase {
  int downs;        // from bar row 2
  bool rightArrow;  // else Esc
  int cursorSlot;
};

class IndexLeaveTest : public IndexPanelTest,
                       public ::testing::WithParamInterface<LeaveCase> {};

TEST_P(IndexLeaveTest, LeavingPutsTheCursorOnTheBlockLevelWithTheBar) {
  const LeaveCase& c = GetParam();
  screen::state().indexTop = 40;
  // Starting from column 9 makes the reset to column 1 visible.
  screen::edit().cursorColumn = 9;
  pressTimes(Down, c.downs);
  keys.press(13);  // shows labels indexTop + barRow - 1 ..
  if (c.rightArrow) {
    keys.pressExtended(con::scan::Right);
  } else {
    keys.press(27);
  }
  browse();
  ASSERT_TRUE(left_);
  const auto& edit = screen::edit();
  int shown = 40 + 2 + c.downs - 1;
  EXPECT_EQ(edit.firstShown, shown);
  EXPECT_EQ(edit.cursorSlot, c.cursorSlot);
  EXPECT_EQ(edit.currentLabel, shown + c.cursorSlot);
  EXPECT_EQ(edit.cursorRow, 2);
  EXPECT_EQ(edit.cursorColumn, 1);
  EXPECT_FALSE(edit.pendingKey);
  EXPECT_TRUE(keys.cursorVisible());
  expectBarOnRows(-5);  // the bar is gone
  expectListMatchesIndexTop();
}

// The slot is the bar row divided by 8, rounded down: bar rows 2 and 7 give slot 0, rows 8 and 15
// give slot 1, and rows 16 and 22 give slot 2.
INSTANTIATE_TEST_SUITE_P(Cases, IndexLeaveTest,
                         ::testing::Values(LeaveCase{0, false, 0}, LeaveCase{5, true, 0},
                                           LeaveCase{6, false, 1}, LeaveCase{13, true, 1},
                                           LeaveCase{14, false, 2},
                                           LeaveCase{20, true, 2}));

TEST_F(IndexPanelTest, FunctionKeysLeaveThePanelAndAreHandedBack) {
  for (uint8_t key : {con::scan::F2, con::scan::F3, con::scan::F4, con::scan::F5,
                      con::scan::F6, con::scan::F8}) {
    // Both fields are cleared on each pass; otherwise the previous key would leave pendingKey set
    // and hide a key that was not handed back.
    screen::edit().pendingKey = false;
    screen::edit().key = 0;
    keys.pressExtended(key);
    browse();
    EXPECT_TRUE(left_) << int(key);
    EXPECT_TRUE(screen::edit().pendingKey) << int(key);
    EXPECT_EQ(screen::edit().key, key);
  }
}

// Extended 13 must not act as Enter, so firstShown stays 1, and extended 27 must not close the
// panel. The typed characters B and @ share their codes, 66 and 64, with the PC scan codes of F8
// and F6, so they too test that the extended flag is respected.
TEST_F(IndexPanelTest, OtherKeysAreIgnored) {
  screen::state().indexTop = 50;
  keys.pressExtended(con::scan::Left);
  keys.pressExtended(con::scan::F1);
  keys.pressExtended(con::scan::F7);
  keys.pressExtended(con::scan::F10);
  keys.pressExtended(27);  // an extended key is never Esc
  keys.pressExtended(13);
  keys.type("B@ 6");
  keys.press(8);
  browse();
  EXPECT_FALSE(left_);
  EXPECT_EQ(screen::state().indexTop, 50);
  EXPECT_EQ(screen::state().barRow, 2);
  EXPECT_EQ(screen::edit().firstShown, 1);
  EXPECT_FALSE(screen::edit().pendingKey);
}

}  // namespace
}  // namespace indextest
