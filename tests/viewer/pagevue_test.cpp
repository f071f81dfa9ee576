// PAGEVUE on the headless console: loading, the screen, scrolling, paging, the end and
// the missing manual.
#include <gtest/gtest.h>

#include <ostream>

#include "viewer/viewer.h"
#include "viewer_fixture.h"

namespace {

using con::scan::Down;
using con::scan::PgDn;
using con::scan::PgUp;
using con::scan::Up;
using viewertest::numberedLines;
using viewertest::ViewerTest;

// ---------------------------------------------------------------------------------------
// Loading
// ---------------------------------------------------------------------------------------

TEST_F(ViewerTest, StoresEachLineWithTwoBlanksInFrontAndJoinsTheOrderForm) {
  writeFile("pagevue.doc", "First\r\n\r\nTab\there\x01\r\nLast\r\n");
  writeOrderForm({"~ORDER FORM", "Name:"});
  EXPECT_FALSE(run());
  const viewer::ViewerState& s = state();
  ASSERT_EQ(s.lineCount, 6);
  EXPECT_EQ(s.documentLines[1], "  First");
  EXPECT_EQ(s.documentLines[2], "  ");
  EXPECT_EQ(s.documentLines[3], "  Tab\there\x01");  // stored as they are
  EXPECT_EQ(s.documentLines[4], "  Last");
  EXPECT_EQ(s.documentLines[5], "  ~ORDER FORM");  // the order form follows directly
  EXPECT_EQ(s.documentLines[6], "  Name:");
  EXPECT_EQ(s.documentLines[7], "");
}

TEST_F(ViewerTest, CtrlZEndsTheText) {
  writeFile("pagevue.doc", "One\r\nTwo\x1A\r\nThree\r\n");
  EXPECT_FALSE(run());
  ASSERT_EQ(state().lineCount, 2);
  EXPECT_EQ(state().documentLines[2], "  Two");
}

TEST_F(ViewerTest, LongLinesKeepTheirFirst77Characters) {
  std::string ninety;
  for (int i = 0; i < 90; ++i) ninety += static_cast<char>('A' + i % 26);
  writeManual({ninety, "next"});
  EXPECT_FALSE(run());
  ASSERT_EQ(state().lineCount, 2);
  EXPECT_EQ(state().documentLines[1], "  " + ninety.substr(0, 77));
  EXPECT_EQ(state().documentLines[2], "  next");  // the rest of the long line is skipped
}

TEST_F(ViewerTest, ReadsNoMoreThan800LinesFromBothFiles) {
  writeManual(numberedLines(790, "M"));
  writeOrderForm(numberedLines(20, "~O"));
  EXPECT_FALSE(run());
  EXPECT_EQ(state().lineCount, 800);
  EXPECT_EQ(state().documentLines[790], "  M790");
  EXPECT_EQ(state().documentLines[800], "  ~O10");
}

TEST_F(ViewerTest, AManualOfMoreThan800LinesLeavesNoRoomForTheOrderForm) {
  writeManual(numberedLines(805));
  writeOrderForm({"~ORDER"});
  EXPECT_FALSE(run());
  EXPECT_EQ(state().lineCount, 800);
  EXPECT_EQ(state().documentLines[800], "  Line 800");
}

TEST_F(ViewerTest, FindsTheManualInAnyLetterCase) {
  writeFile("PAGEVUE.DOC", "Upper\r\n");
  EXPECT_FALSE(run());
  EXPECT_EQ(state().lineCount, 1);
  EXPECT_FALSE(state().manualMissing);
}

// ---------------------------------------------------------------------------------------
// The screen
// ---------------------------------------------------------------------------------------

std::string repeated(const std::string& glyph, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += glyph;
  return out;
}

const char kKeyLine[] =
    "Keys: PgUp, PgDn,  F1∙Print Screen  F5∙Order Form   F10∙Print All   Esc to Quit ";

struct DisplayCase {
  int startMode;  // the text mode found at start
  int frameColour;
  int keyLineColour;
};
void PrintTo(const DisplayCase& c, std::ostream* os) { *os << "mode " << c.startMode; }

class ViewerScreenTest : public ViewerTest,
                         public ::testing::WithParamInterface<DisplayCase> {};

TEST_P(ViewerScreenTest, DrawsFrameKeyLineAndTextInTheColoursOfTheDisplayKind) {
  const DisplayCase& c = GetParam();
  con::setTextMode(c.startMode);
  writeManual(numberedLines(30));
  EXPECT_FALSE(run());
  EXPECT_EQ(con::textMode(), 3);  // the colour text mode whatever the display

  EXPECT_EQ(keys.rowText(1), kKeyLine);
  EXPECT_EQ(keys.rowText(2), "┌" + repeated("─", 78) + "┐");
  for (int row = 3; row <= 24; ++row) {
    EXPECT_EQ(keys.charAt(1, row), 179) << row;
    EXPECT_EQ(keys.charAt(80, row), 179) << row;
    EXPECT_EQ(keys.fgAt(1, row), c.frameColour) << row;
    EXPECT_EQ(keys.fgAt(80, row), c.frameColour) << row;
  }
  EXPECT_EQ(keys.charAt(1, 25), 192);
  EXPECT_EQ(keys.charAt(40, 25), 196);
  EXPECT_EQ(keys.charAt(80, 25), 217);  // written without scrolling the screen
  for (int column : {1, 2, 40, 79, 80}) {
    EXPECT_EQ(keys.fgAt(column, 2), c.frameColour);
    EXPECT_EQ(keys.bgAt(column, 2), 0);
    EXPECT_EQ(keys.fgAt(column, 25), c.frameColour);
    EXPECT_EQ(keys.bgAt(column, 25), 0);
  }
  for (int column = 1; column <= 79; ++column) {
    EXPECT_EQ(keys.fgAt(column, 1), c.keyLineColour) << column;
    EXPECT_EQ(keys.bgAt(column, 1), 0) << column;
  }
  EXPECT_EQ(keys.charAt(22, 1), 249);

  for (int r = 1; r <= 22; ++r)
    EXPECT_EQ(areaRow(r), padded("  Line " + std::to_string(r)));
  EXPECT_EQ(keys.fgAt(4, 3), 14);
  EXPECT_EQ(keys.bgAt(4, 3), 0);
  EXPECT_EQ(keys.fgAt(60, 24), 14);  // cleared cells too are yellow on black
  EXPECT_FALSE(keys.cursorVisible());
}

INSTANTIATE_TEST_SUITE_P(DisplayKinds, ViewerScreenTest,
                         ::testing::Values(DisplayCase{3, 5,
                                                       15},  // colour: magenta, white
                                           DisplayCase{7, 7, 14}  // monochrome
                                           ));

TEST_F(ViewerTest, ShowsEveryByteOfALineAsItsGlyph) {
  writeFile("pagevue.doc", std::string("a\tb\x01") + "\r\nc\r\nsecond\r\n");
  EXPECT_FALSE(run());
  EXPECT_EQ(keys.text(2, 3, 6), "  a○b☺");
  EXPECT_EQ(areaRow(2), padded("  c"));
}

TEST_F(ViewerTest, LinesFillingOrPassingTheAreaAreCutAtItsLastColumn) {
  std::string s76(76, 'x'), s77(77, 'y');
  writeManual({s76, s77, "third"});
  EXPECT_FALSE(run());
  EXPECT_EQ(state().documentLines[2], "  " + s77);  // stored whole: 79 characters
  EXPECT_EQ(areaRow(1), "  " + s76);
  EXPECT_EQ(areaRow(2), "  " + s77.substr(0, 76));
  EXPECT_EQ(areaRow(3), padded("  third"));  // nothing flowed into the next row
  EXPECT_EQ(keys.charAt(80, 4), 179);        // nor over the frame
  EXPECT_EQ(keys.rowText(1), kKeyLine);      // and the area did not scroll
}

// ---------------------------------------------------------------------------------------
// Scrolling and paging
// ---------------------------------------------------------------------------------------

TEST_F(ViewerTest, DownAndUpMoveTheAreaByOneRowWithTheOtherRowsIntact) {
  writeManual(numberedLines(30));
  keys.pressExtended(Down);
  EXPECT_FALSE(run());
  EXPECT_EQ(state().topLine, 2);
  for (int r = 1; r <= 22; ++r)
    EXPECT_EQ(areaRow(r), padded("  Line " + std::to_string(r + 1))) << r;
  EXPECT_EQ(keys.charAt(1, 24), 179);  // the frame does not move with the rows
  EXPECT_EQ(keys.charAt(80, 3), 179);

  keys.pressExtended(Down);
  keys.pressExtended(Up);
  EXPECT_FALSE(run());  // a fresh run: Down then Up is back at the start
  EXPECT_EQ(state().topLine, 1);
  for (int r = 1; r <= 22; ++r)
    EXPECT_EQ(areaRow(r), padded("  Line " + std::to_string(r))) << r;
  EXPECT_EQ(keys.fgAt(5, 3), 14);
}

TEST_F(ViewerTest, DownAndUpWriteOnlyTheRowThatComesIntoView) {
  writeManual(numberedLines(30));
  keys.pressExtended(Down);
  keys.pressExtended(Up);
  int waits = 0;
  keys.beforeTakeKey = [&] {
    ++waits;
    if (waits == 1) {
      // A mark over the text of row 5: a key that redrew the row would wipe it.
      con::gotoXY(3, 5);
      con::writeGlyphs("X");
    }
    if (waits == 2) {
      EXPECT_EQ(areaRow(4), padded("  Xine 5")) << "Down moved the row up";
      EXPECT_EQ(areaRow(22), padded("  Line 23"));
    }
  };
  EXPECT_FALSE(run());
  EXPECT_EQ(waits, 3);
  EXPECT_EQ(areaRow(5), padded("  Xine 5"));  // Up moved it back down
  EXPECT_EQ(areaRow(1), padded("  Line 1"));
  EXPECT_EQ(areaRow(22), padded("  Line 22"));
}

TEST_F(ViewerTest, ScrollingStopsWithTheLastLineInTheBottomRowAndAtTheTop) {
  writeManual(numberedLines(24));
  for (int i = 0; i < 4; ++i) keys.pressExtended(Down);
  EXPECT_FALSE(run());
  EXPECT_EQ(state().topLine, 3);
  EXPECT_EQ(areaRow(22), padded("  Line 24"));
  EXPECT_EQ(areaRow(1), padded("  Line 3"));

  keys.pressExtended(Up);
  keys.pressExtended(Up);
  EXPECT_FALSE(run());
  EXPECT_EQ(state().topLine, 1);
  EXPECT_EQ(areaRow(1), padded("  Line 1"));
  EXPECT_EQ(areaRow(22), padded("  Line 22"));
}

struct PagingCase {
  int lines;
  std::vector<uint8_t> keys;
  int topLine;
};
void PrintTo(const PagingCase& c, std::ostream* os) {
  *os << c.lines << " lines, " << c.keys.size() << " keys";
}

class ViewerPagingTest : public ViewerTest,
                         public ::testing::WithParamInterface<PagingCase> {};

TEST_P(ViewerPagingTest, KeysLeaveTheAreaShowingLinesFromTopLine) {
  const PagingCase& c = GetParam();
  writeManual(numberedLines(c.lines));
  for (uint8_t key : c.keys) keys.pressExtended(key);
  EXPECT_FALSE(run());
  EXPECT_EQ(state().topLine, c.topLine);
  for (int r = 1; r <= 22; ++r) {
    int n = c.topLine + r - 1;
    std::string expected = n <= c.lines ? "  Line " + std::to_string(n) : "";
    EXPECT_EQ(areaRow(r), padded(expected)) << "row " << r;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ViewerPagingTest,
    ::testing::Values(PagingCase{0, {Down, Up, PgDn, PgUp}, 1},  // empty manual
                      PagingCase{10, {Down}, 1}, PagingCase{10, {PgDn}, 1},
                      PagingCase{22, {Down}, 1}, PagingCase{22, {PgDn}, 1},
                      PagingCase{23, {PgDn}, 2},
                      PagingCase{100, {PgDn}, 22},  // pages overlap by one line
                      PagingCase{100, {PgDn, PgDn}, 43},
                      PagingCase{100, {PgDn, PgDn, PgDn, PgDn}, 79},  // the last page
                      PagingCase{100, {PgDn, PgDn, PgDn, PgDn, PgDn, Down}, 79},
                      PagingCase{100, {PgDn, PgDn, PgUp}, 22},
                      PagingCase{100, {Down, Down, PgUp}, 1},
                      PagingCase{100, {PgDn, Up}, 21}));

TEST_F(ViewerTest, PageKeysRedrawTheAreaEvenWhenTopLineStays) {
  writeManual(numberedLines(10));
  keys.pressExtended(PgDn);
  keys.pressExtended(PgUp);
  int waits = 0;
  keys.beforeTakeKey = [&] {
    // Before each page key, spoil the area's first row: the key must draw it again.
    ++waits;
    if (waits == 2) {
      EXPECT_EQ(areaRow(1), padded("  Line 1")) << "PgDn drew the page";
    }
    if (waits <= 2) {
      con::gotoXY(1, 1);
      con::writeGlyphs("scribble");
    }
  };
  EXPECT_FALSE(run());
  EXPECT_EQ(waits, 3);
  EXPECT_EQ(state().topLine, 1);
  EXPECT_EQ(areaRow(1), padded("  Line 1"));
}

TEST_F(ViewerTest, PlainCharactersWithTheCodesOfTheKeysDoNothing) {
  writeManual(numberedLines(60));
  keys.type("PHQI;?D");  // 80 Down, 72 Up, 81 PgDn, 73 PgUp, 59 F1, 63 F5, 68 F10
  EXPECT_FALSE(run());
  EXPECT_EQ(state().topLine, 1);
  EXPECT_EQ(areaRow(1), padded("  Line 1"));
  EXPECT_EQ(printerOutput(), "");
}

TEST_F(ViewerTest, AnExtendedKeyWithTheCodeOfEscDoesNotEndTheViewer) {
  writeManual(numberedLines(30));
  keys.pressExtended(27);
  keys.pressExtended(Down);
  EXPECT_FALSE(run());  // still waiting for a key
  EXPECT_EQ(state().topLine, 2);
}

// ---------------------------------------------------------------------------------------
// The end
// ---------------------------------------------------------------------------------------

TEST_F(ViewerTest, EscWipesTheScreenAndShowsTheNormalCursor) {
  writeManual(numberedLines(30));
  keys.pressExtended(PgDn);
  keys.press(27);
  ASSERT_TRUE(run());
  EXPECT_EQ(exitCode, 0);
  for (int row = 1; row <= 25; ++row) {
    EXPECT_EQ(keys.rowText(row), std::string(80, ' ')) << row;
    EXPECT_EQ(keys.fgAt(1, row), 14);
    EXPECT_EQ(keys.fgAt(80, row), 14);
    EXPECT_EQ(keys.bgAt(80, row), 0);
  }
  EXPECT_TRUE(keys.cursorVisible());
  EXPECT_EQ(keys.cursorShape(), con::CursorShape::Underline);
  EXPECT_EQ(con::textMode(), 3);
}

TEST_F(ViewerTest, TheWipeEmptiesTheScreenFromLeftToRight) {
  writeManual(numberedLines(30));
  keys.press(27);
  std::vector<int> blankColumns;  // columns wholly blank, at each frame during the wipe
  bool wiping = false;
  keys.onPresent = [&](const con::Screen& screen) {
    if (screen.cursorVisible) return;
    int blank = 0;
    while (blank < 80) {
      bool empty = true;
      for (int row = 1; row <= 25; ++row)
        empty = empty && screen.at(blank + 1, row).ch == ' ';
      if (!empty) break;
      ++blank;
    }
    if (blank > 0) wiping = true;
    if (wiping) blankColumns.push_back(blank);
  };
  ASSERT_TRUE(run());
  ASSERT_GE(blankColumns.size(), 2u);
  for (size_t i = 1; i < blankColumns.size(); ++i)
    EXPECT_GE(blankColumns[i], blankColumns[i - 1]);
  EXPECT_LT(blankColumns.front(), 80);
}

TEST_F(ViewerTest, RunsAgainInTheSameProcessFromAFreshState) {
  writeManual(numberedLines(50));
  keys.pressExtended(PgDn);
  keys.press(27);
  ASSERT_TRUE(run());
  writeManual(numberedLines(5, "Other "));
  EXPECT_FALSE(run());
  EXPECT_EQ(state().lineCount, 5);
  EXPECT_EQ(state().topLine, 1);
  EXPECT_EQ(state().documentLines[6], "");
  EXPECT_EQ(areaRow(1), padded("  Other 1"));
}

TEST_F(ViewerTest, AMissingManualStopsWithTheMessageAndNoFrame) {
  writeOrderForm({"~ORDER"});
  ASSERT_TRUE(run());
  EXPECT_EQ(exitCode, 0);
  EXPECT_TRUE(state().manualMissing);
  EXPECT_EQ(keys.rowText(1), padded("ERROR:   Cannot find pagevue.doc file.", 80));
  EXPECT_EQ(keys.rowText(2), std::string(80, ' '));
  EXPECT_EQ(keys.rowText(3), padded("Does your DOS prompt reflect the drive and ", 80));
  EXPECT_EQ(keys.rowText(4),
            padded("subdirectory which contains the pagevue.doc file ?", 80));
  for (int row = 5; row <= 25; ++row) EXPECT_EQ(keys.rowText(row), std::string(80, ' '));
  EXPECT_TRUE(keys.cursorVisible());
  EXPECT_EQ(keys.cursorShape(), con::CursorShape::Underline);
  EXPECT_EQ(keys.keysLeft(), 0u);
}

}  // namespace
