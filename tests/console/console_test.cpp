// The text console: output windows, text flow, scrolling, colours, keys and pauses.
#include "console/console.h"

#include <gtest/gtest.h>

#include "console/headless.h"

namespace {

class ConsoleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    con::useBackend(&keys);
    con::setTextMode(3);
  }
  void TearDown() override { con::useBackend(nullptr); }
  con::HeadlessBackend keys;
};

TEST_F(ConsoleTest, PositionsAreRelativeToTheOutputWindow) {
  con::selectWindow(13, 2, 55, 24);
  con::gotoXY(5, 1);
  con::write("Name");
  EXPECT_EQ(keys.text(17, 2, 4), "Name");
  EXPECT_EQ(con::whereX(), 9);
  EXPECT_EQ(con::whereY(), 1);
  EXPECT_EQ(keys.cursorColumn(), 21);
  EXPECT_EQ(keys.cursorRow(), 2);
  // A position outside the window is ignored.
  con::gotoXY(44, 1);
  EXPECT_EQ(con::whereX(), 9);
}

TEST_F(ConsoleTest, TextWrapsPastTheRightEdgeAndScrollsBelowTheLastRow) {
  con::selectWindow(10, 5, 14, 6);  // 5 x 2
  con::write("ABCDE");
  EXPECT_EQ(keys.text(10, 5, 5), "ABCDE");
  EXPECT_EQ(keys.text(10, 6, 5), "     ");  // the last cell alone does not wrap
  con::write("FGHIJ");
  EXPECT_EQ(keys.text(10, 6, 5), "FGHIJ");
  EXPECT_EQ(keys.text(10, 5, 5), "ABCDE");  // writing the window's last cell: no scroll
  con::write("K");
  EXPECT_EQ(keys.text(10, 5, 5), "FGHIJ");
  EXPECT_EQ(keys.text(10, 6, 5), "K    ");
  EXPECT_EQ(keys.charAt(9, 5), ' ');  // outside the window untouched
  EXPECT_EQ(keys.charAt(15, 5), ' ');
}

TEST_F(ConsoleTest, LineEndGoesToTheNextRowOnceEvenAfterAFullRow) {
  con::selectWindow(1, 1, 4, 3);
  con::writeLine("ABCD");
  con::write("E");
  EXPECT_EQ(keys.text(1, 1, 4), "ABCD");
  EXPECT_EQ(keys.text(1, 2, 4), "E   ");
}

TEST_F(ConsoleTest, TheBottomRightCellOfTheScreenIsWrittenWithoutScrolling) {
  con::selectWholeScreen();
  con::gotoXY(1, 1);
  con::write("top");
  con::gotoXY(80, 25);
  con::write("\xBE");
  EXPECT_EQ(keys.text(1, 1, 3), "top");
  EXPECT_EQ(keys.charAt(80, 25), 0xBE);
}

TEST_F(ConsoleTest, ColoursAndBlinkGoIntoTheCells) {
  con::setForeground(14 + 128);
  con::setBackground(1);
  con::write("S");
  EXPECT_EQ(keys.fgAt(1, 1), 14);
  EXPECT_EQ(keys.bgAt(1, 1), 1);
  EXPECT_TRUE(keys.blinkAt(1, 1));
  con::setForeground(7);
  con::write("t");
  EXPECT_FALSE(keys.blinkAt(2, 1));
}

TEST_F(ConsoleTest, NumbersAreRightAligned) {
  con::writeRight(7, 3);
  con::writeRight(-12, 4);
  con::writeNumber(100);
  con::writeRight(12345, 3);  // wider than the field: all digits
  EXPECT_EQ(keys.text(1, 1, 15), "  7 -1210012345");
  // A wide field keeps its number at the right end; a negative width is no field.
  con::gotoXY(1, 2);
  con::writeRight(42, 40);
  con::writeRight(5, -3);
  EXPECT_EQ(keys.text(1, 2, 42), std::string(38, ' ') + "425 ");
}

TEST_F(ConsoleTest, ANewBackendStartsWithoutALeftOverScanCode) {
  keys.pressExtended(con::scan::F2);
  EXPECT_EQ(con::readKey(), 0);  // the scan code is not read
  con::HeadlessBackend next;
  next.press('a');
  con::useBackend(&next);
  EXPECT_EQ(con::readKey(), 'a');
  con::useBackend(&keys);
}

TEST_F(ConsoleTest, InsertAndDeleteLineMoveOnlyTheWindowsRows) {
  con::selectWholeScreen();
  for (int r = 1; r <= 5; ++r) {
    con::gotoXY(1, r);
    con::write(std::string(12, static_cast<char>('A' + r - 1)));
  }
  con::selectWindow(2, 1, 11, 4);
  con::gotoXY(1, 2);
  con::insertLine();
  EXPECT_EQ(keys.text(1, 2, 12), "B          B");
  EXPECT_EQ(keys.text(1, 3, 12), "CBBBBBBBBBBC");
  EXPECT_EQ(keys.text(1, 4, 12), "DCCCCCCCCCCD");  // row 4's old text is lost
  EXPECT_EQ(keys.text(1, 5, 12), "EEEEEEEEEEEE");  // below the window: untouched
  con::gotoXY(1, 1);
  con::deleteLine();
  EXPECT_EQ(keys.text(1, 1, 12), "A          A");
  EXPECT_EQ(keys.text(1, 2, 12), "BBBBBBBBBBBB");
  EXPECT_EQ(keys.text(1, 3, 12), "CCCCCCCCCCCC");
  EXPECT_EQ(keys.text(1, 4, 12), "D          D");
}

TEST_F(ConsoleTest, ControlBytesAreGlyphsExceptLineEndsInWrite) {
  con::writeGlyphs(std::string("\x01\r\n\x1a", 4));
  EXPECT_EQ(keys.text(1, 1, 4), "☺♪◙→");
  con::gotoXY(1, 2);
  con::write(std::string("\x07x", 2));
  EXPECT_EQ(keys.text(1, 2, 2), "•x");
}

TEST_F(ConsoleTest, ExtendedKeysArriveAsZeroThenTheScanCode) {
  keys.press('a');
  keys.pressExtended(con::scan::F2);
  EXPECT_EQ(con::readKey(), 'a');
  EXPECT_EQ(con::readKey(), 0);
  EXPECT_TRUE(con::keyPressed());
  EXPECT_EQ(con::readKey(), con::scan::F2);
  EXPECT_FALSE(con::keyPressed());
  EXPECT_THROW(con::readKey(), con::KeysExhausted);
}

TEST_F(ConsoleTest, KeysCanBecomeWaitingOnlyLater) {
  keys.pressAfterPolls({27, false}, 3);
  EXPECT_FALSE(con::keyPressed());
  EXPECT_FALSE(con::keyPressed());
  EXPECT_FALSE(con::keyPressed());
  EXPECT_TRUE(con::keyPressed());
  EXPECT_EQ(con::readKey(), 27);

  keys.pressAt({'x', false}, 1000);
  EXPECT_FALSE(con::keyPressed());
  con::pause(999);
  EXPECT_FALSE(con::keyPressed());
  con::pause(1);
  EXPECT_TRUE(con::keyPressed());
  keys.pressAt({'y', false}, 5000);
  EXPECT_EQ(con::readKey(), 'x');
  EXPECT_EQ(con::readKey(), 'y');  // a wait lets the key's time come
  EXPECT_EQ(keys.virtualNow(), 5000u);
}

TEST_F(ConsoleTest, AFrameIsPresentedBeforeEveryPauseAndKeyWait) {
  std::string seen;
  keys.onPresent = [&](const con::Screen& s) {
    seen += static_cast<char>(s.at(1, 1).ch);
  };
  con::write("A");
  con::pause(10);
  con::gotoXY(1, 1);
  con::write("B");
  keys.press(13);
  con::readKey();
  EXPECT_EQ(seen, "AB");
  EXPECT_EQ(keys.totalPaused(), 10u);
}

TEST_F(ConsoleTest, SetTextModeClearsTheScreenAndResetsTheConsole) {
  con::selectWindow(5, 5, 10, 10);
  con::setForeground(14);
  con::write("X");
  con::SetCursorType(con::CursorType::Hide);
  con::setTextMode(7);
  EXPECT_EQ(con::textMode(), 7);
  EXPECT_EQ(keys.charAt(5, 5), ' ');
  EXPECT_EQ(con::currentWindow().left, 1);
  EXPECT_TRUE(keys.cursorVisible());
  EXPECT_EQ(con::foreground(), 7);
  con::DisplayInfo info;
  EXPECT_EQ(con::DetectDisplay(info), 1);
  EXPECT_EQ(info.videoMode, 7);
  con::setTextMode(3);
  EXPECT_EQ(con::DetectDisplay(info), 2);
}

}  // namespace
