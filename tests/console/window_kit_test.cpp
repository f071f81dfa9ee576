// The window kit: frames, titles, saving and restoring what lay beneath, the current
// output region through nested windows.
#include <gtest/gtest.h>

#include "console/console.h"
#include "console/headless.h"

namespace {

class WindowKitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    con::useBackend(&keys);
    con::setTextMode(3);
    // A background of coloured text to be covered and given back.
    con::selectWholeScreen();
    for (int r = 1; r <= 25; ++r) {
      con::gotoXY(1, r);
      con::setForeground(r % 16);
      con::setBackground(r % 8);
      std::string line;
      for (int c = 0; c < 80; ++c) line += static_cast<char>('a' + (r + c) % 26);
      con::write(line);
    }
    con::setForeground(7);
    con::setBackground(0);
    con::gotoXY(3, 4);
    before = con::screen();
  }
  void TearDown() override { con::useBackend(nullptr); }

  void expectScreenIs(const con::Screen& expected) {
    for (int r = 1; r <= 25; ++r)
      for (int c = 1; c <= 80; ++c)
        ASSERT_EQ(con::screen().at(c, r), expected.at(c, r)) << "cell " << c << "," << r;
  }

  con::HeadlessBackend keys;
  con::Screen before;
};

TEST_F(WindowKitTest, CreateDrawsNothingShowDrawsFrameAndClearsTheInterior) {
  con::WindowHandle w = con::CreateWindow(20, 10, 60, 15, 0, 0, 7, 4, 0, 15, 4);
  expectScreenIs(before);
  con::ShowWindow(w);
  EXPECT_EQ(
      keys.text(19, 9, 43), "┌" + [] {
        std::string s;
        for (int i = 0; i < 41; ++i) s += "─";
        return s;
      }() + "┐");
  EXPECT_EQ(keys.text(19, 12, 1), "│");
  EXPECT_EQ(keys.text(61, 12, 1), "│");
  EXPECT_EQ(keys.text(19, 16, 1), "└");
  EXPECT_EQ(keys.text(61, 16, 1), "┘");
  EXPECT_EQ(keys.fgAt(19, 9), 15);
  EXPECT_EQ(keys.bgAt(19, 9), 4);
  for (int r = 10; r <= 15; ++r) EXPECT_EQ(keys.text(20, r, 41), std::string(41, ' '));
  EXPECT_EQ(keys.fgAt(20, 10), 7);
  EXPECT_EQ(keys.bgAt(20, 10), 4);
  // The interior is the output region, cursor at its (1,1).
  EXPECT_EQ(keys.cursorColumn(), 20);
  EXPECT_EQ(keys.cursorRow(), 10);
  con::write("Hi");
  EXPECT_EQ(keys.text(20, 10, 2), "Hi");
  EXPECT_EQ(keys.charAt(18, 9), before.at(18, 9).ch);  // outside the frame untouched
  con::DestroyWindow(w);
  EXPECT_EQ(w, con::kNoWindow);
  expectScreenIs(before);
}

TEST_F(WindowKitTest, FrameStyleTenHasDoubleTopAndBottomWithSingleSides) {
  con::WindowHandle w = con::CreateWindow(16, 21, 49, 23, 0, 0, 7, 4, 10, 7, 4);
  con::ShowWindow(w);
  EXPECT_EQ(keys.text(15, 20, 3), "╒══");
  EXPECT_EQ(keys.text(49, 20, 2), "═╕");
  EXPECT_EQ(keys.text(15, 22, 1), "│");
  EXPECT_EQ(keys.text(15, 24, 2), "╘═");
  EXPECT_EQ(keys.text(50, 24, 1), "╛");
  con::DestroyWindow(w);
}

TEST_F(WindowKitTest, FrameStylesJoinCornersToTheSidesThatMeet) {
  struct Case {
    int style;
    const char* tl;
    const char* tr;
    const char* bl;
    const char* br;
    const char* left;
    const char* top;
  };
  const Case cases[] = {
      {1, "╓", "┐", "╙", "┘", "║", "─"},  {2, "╒", "╕", "└", "┘", "│", "═"},
      {4, "┌", "╖", "└", "╜", "│", "─"},  {8, "┌", "┐", "╘", "╛", "│", "─"},
      {15, "╔", "╗", "╚", "╝", "║", "═"}, {0xB1, "▒", "▒", "▒", "▒", "▒", "▒"},
  };
  for (const Case& c : cases) {
    con::WindowHandle w = con::CreateWindow(10, 10, 20, 12, 6, 7, 7, 0, c.style, 7, 0);
    con::ShowWindow(w);
    EXPECT_EQ(keys.text(9, 9, 1), c.tl) << "style " << c.style;
    EXPECT_EQ(keys.text(21, 9, 1), c.tr) << "style " << c.style;
    EXPECT_EQ(keys.text(9, 13, 1), c.bl) << "style " << c.style;
    EXPECT_EQ(keys.text(21, 13, 1), c.br) << "style " << c.style;
    EXPECT_EQ(keys.text(9, 11, 1), c.left) << "style " << c.style;
    EXPECT_EQ(keys.text(15, 9, 1), c.top) << "style " << c.style;
    con::DestroyWindow(w);
  }
  expectScreenIs(before);
}

TEST_F(WindowKitTest, TitlesStandAtEachPositionCutToTheWidth) {
  struct Case {
    int position;
    int column;
    int row;
  };
  // Interior 21..30 (10 wide), rows 5..7; the title " ab " is 4 wide.
  const Case cases[] = {{0, 24, 4}, {1, 27, 4}, {2, 21, 4},
                        {3, 24, 8}, {4, 27, 8}, {5, 21, 8}};
  for (const Case& c : cases) {
    con::WindowHandle w = con::CreateWindow(21, 5, 30, 7, 0, 0, 7, 0, 0, 7, 0);
    con::SetWindowTitle(w, " ab ", 14, 1, c.position);
    con::ShowWindow(w);
    EXPECT_EQ(keys.text(c.column, c.row, 4), " ab ") << "position " << c.position;
    EXPECT_EQ(keys.fgAt(c.column + 1, c.row), 14);
    EXPECT_EQ(keys.bgAt(c.column + 1, c.row), 1);
    con::DestroyWindow(w);
  }
  // A title wider than the interior fills it at every position and leaves the corners.
  for (int position = 0; position <= 5; ++position) {
    con::WindowHandle w = con::CreateWindow(21, 5, 30, 7, 0, 0, 7, 0, 0, 7, 0);
    con::SetWindowTitle(w, " a much longer title ", 14, 1, position);
    con::ShowWindow(w);
    const bool top = position <= 2;
    EXPECT_EQ(keys.text(20, top ? 4 : 8, 12), top ? "┌ a much lo┐" : "└ a much lo┘")
        << "position " << position;
    EXPECT_EQ(keys.text(20, top ? 8 : 4, 12), top ? "└──────────┘" : "┌──────────┐")
        << "position " << position;
    EXPECT_EQ(keys.fgAt(30, top ? 4 : 8), 14) << "position " << position;
    EXPECT_EQ(keys.fgAt(31, top ? 4 : 8), 7) << "position " << position;
    con::DestroyWindow(w);
  }
  expectScreenIs(before);
}

TEST_F(WindowKitTest, NestedWindowsRestoreInRemovalOrderWithTheirOutputState) {
  con::selectWindow(2, 2, 11, 24);
  con::setForeground(3);
  con::gotoXY(4, 5);
  con::Screen base = con::screen();

  con::WindowHandle a = con::CreateWindow(10, 5, 40, 15, 0, 7, 1, 3, 0, 1, 3);
  con::ShowWindow(a);
  con::write("in A");
  con::Screen withA = con::screen();

  con::WindowHandle b = con::CreateWindow(30, 10, 60, 20, 6, 7, 7, 4, 0, 7, 4);
  con::ShowWindow(b);
  con::write("in B");
  EXPECT_EQ(keys.text(30, 10, 4), "in B");
  EXPECT_EQ(keys.cursorShape(), con::CursorShape::Underline);

  con::RemoveTopWindow();  // B leaves; A is current again, as it was
  expectScreenIs(withA);
  EXPECT_EQ(con::currentWindow().left, 10);
  EXPECT_EQ(con::whereX(), 5);
  EXPECT_EQ(keys.cursorShape(), con::CursorShape::Block);
  con::write("!");
  EXPECT_EQ(keys.text(10, 5, 5), "in A!");
  EXPECT_EQ(keys.fgAt(14, 5), 1);

  con::RemoveTopWindow();  // A leaves; the state before the first window returns
  con::Region r = con::currentWindow();
  EXPECT_EQ(r.left, 2);
  EXPECT_EQ(r.right, 11);
  EXPECT_EQ(con::whereX(), 4);
  EXPECT_EQ(con::whereY(), 5);
  EXPECT_EQ(con::foreground(), 3);
  expectScreenIs(base);
  con::DestroyWindow(a);
  con::DestroyWindow(b);  // already off the screen: nothing changes
  expectScreenIs(base);
  con::RemoveTopWindow();  // no window: nothing happens
  expectScreenIs(base);
}

TEST_F(WindowKitTest, DestroyingALowerWindowKeepsTheUpperOneAndItsReturn) {
  con::selectWindow(2, 2, 11, 24);
  con::setForeground(3);
  con::gotoXY(4, 5);
  con::Screen base = con::screen();

  con::WindowHandle a = con::CreateWindow(10, 5, 40, 15, 0, 7, 1, 3, 0, 1, 3);
  con::ShowWindow(a);
  con::write("in A");
  con::WindowHandle b = con::CreateWindow(30, 10, 60, 20, 6, 7, 7, 4, 0, 7, 4);
  con::ShowWindow(b);
  con::write("in B");
  con::Screen withB = con::screen();

  con::DestroyWindow(a);  // A goes from under B: B stays whole and current
  for (int r = 1; r <= 25; ++r)
    for (int c = 1; c <= 80; ++c) {
      bool inB = c >= 29 && c <= 61 && r >= 9 && r <= 21;
      ASSERT_EQ(con::screen().at(c, r), inB ? withB.at(c, r) : base.at(c, r))
          << "cell " << c << "," << r;
    }
  EXPECT_EQ(con::currentWindow().left, 30);
  EXPECT_EQ(con::whereX(), 5);

  con::RemoveTopWindow();  // B leaves: what lay beneath both, and the state before A
  expectScreenIs(base);
  EXPECT_EQ(con::currentWindow().left, 2);
  EXPECT_EQ(con::whereX(), 4);
  EXPECT_EQ(con::whereY(), 5);
  EXPECT_EQ(con::foreground(), 3);
  con::DestroyWindow(b);
}

TEST_F(WindowKitTest, ShowingALowerWindowAgainBringsItToTheTop) {
  con::Screen base = con::screen();
  con::WindowHandle a = con::CreateWindow(10, 5, 40, 15, 0, 7, 1, 3, 0, 1, 3);
  con::ShowWindow(a);
  con::WindowHandle b = con::CreateWindow(30, 10, 60, 20, 6, 7, 7, 4, 0, 7, 4);
  con::ShowWindow(b);
  con::write("in B");
  con::Screen withB = con::screen();

  con::ShowWindow(a);  // over B now, whole
  EXPECT_EQ(keys.text(41, 16, 1), "┘");
  EXPECT_EQ(keys.bgAt(40, 15), 3);
  EXPECT_EQ(con::currentWindow().left, 10);

  con::RemoveTopWindow();  // A leaves: B as it was, over what lay beneath both
  for (int r = 1; r <= 25; ++r)
    for (int c = 1; c <= 80; ++c) {
      bool inB = c >= 29 && c <= 61 && r >= 9 && r <= 21;
      ASSERT_EQ(con::screen().at(c, r), inB ? withB.at(c, r) : base.at(c, r))
          << "cell " << c << "," << r;
    }
  EXPECT_EQ(con::currentWindow().left, 30);
  EXPECT_EQ(con::whereX(), 5);

  con::RemoveTopWindow();  // B leaves: the screen and the state before the first window
  expectScreenIs(base);
  EXPECT_EQ(con::currentWindow().left, 1);
  EXPECT_EQ(con::whereX(), 3);
  EXPECT_EQ(con::whereY(), 4);
  con::DestroyWindow(a);
  con::DestroyWindow(b);
  expectScreenIs(base);
}

TEST_F(WindowKitTest, DestroyTakesAShownWindowOffFirst) {
  con::WindowHandle a = con::CreateWindow(20, 5, 60, 20, 0, 0, 7, 1, 0, 7, 1);
  con::ShowWindow(a);
  con::DestroyWindow(a);
  expectScreenIs(before);
  con::DestroyWindow(a);  // a cleared handle is harmless
}

TEST_F(WindowKitTest, WindowsAreClampedAndGetNoFrameWhenTouchingAnEdge) {
  con::WindowHandle w = con::CreateWindow(-5, 0, 100, 3, 0, 0, 7, 2, 0, 7, 2);
  con::ShowWindow(w);
  con::Region r = con::currentWindow();
  EXPECT_EQ(r.left, 1);
  EXPECT_EQ(r.top, 1);
  EXPECT_EQ(r.right, 80);
  EXPECT_EQ(r.bottom, 3);
  EXPECT_EQ(keys.charAt(1, 4), before.at(1, 4).ch);  // no frame row below
  EXPECT_EQ(keys.bgAt(1, 1), 2);
  con::DestroyWindow(w);
  expectScreenIs(before);

  con::WindowHandle e = con::CreateWindow(60, 20, 80, 25, 0, 0, 7, 2, 0, 7, 2);
  con::ShowWindow(e);
  EXPECT_EQ(keys.charAt(59, 19), before.at(59, 19).ch);
  con::DestroyWindow(e);
  expectScreenIs(before);
}

TEST_F(WindowKitTest, WritingAndScrollingStayInsideTheWindow) {
  con::WindowHandle w = con::CreateWindow(19, 4, 56, 23, 0, 0, 7, 4, 0, 7, 4);
  con::ShowWindow(w);
  for (int i = 1; i <= 20; ++i) con::writeLine("line " + std::to_string(i));
  // Twenty line ends in twenty rows: the last scrolls the interior up by one.
  EXPECT_EQ(keys.text(19, 4, 6), "line 2");
  EXPECT_EQ(keys.text(19, 22, 7), "line 20");
  EXPECT_EQ(keys.text(19, 23, 38), std::string(38, ' '));
  EXPECT_EQ(keys.text(18, 3, 1), "┌");  // the frame did not move
  EXPECT_EQ(keys.text(18, 24, 1), "└");
  con::DestroyWindow(w);
  expectScreenIs(before);
}

TEST_F(WindowKitTest, CursorTypesAndClearScreen) {
  con::SetCursorType(con::CursorType::Block);
  EXPECT_EQ(keys.cursorShape(), con::CursorShape::Block);
  con::SetCursorType(con::CursorType::Hide);
  EXPECT_FALSE(keys.cursorVisible());
  con::SetCursorType(con::CursorType::Show);
  EXPECT_TRUE(keys.cursorVisible());
  con::SetCursorType(con::CursorType::Normal);
  EXPECT_EQ(keys.cursorShape(), con::CursorShape::Underline);
  con::selectWholeScreen();
  con::gotoXY(7, 8);
  con::ClearScreen(14, 0);
  for (int r = 1; r <= 25; ++r)
    for (int c = 1; c <= 80; ++c) {
      ASSERT_EQ(keys.charAt(c, r), ' ');
      ASSERT_EQ(keys.fgAt(c, r), 14);
    }
  EXPECT_EQ(keys.cursorColumn(), 7);
  EXPECT_EQ(keys.cursorRow(), 8);
}

TEST_F(WindowKitTest, ResetWindowsForgetsEveryWindow) {
  con::WindowHandle w = con::CreateWindow(20, 5, 60, 20, 0, 0, 7, 1, 0, 7, 1);
  con::ShowWindow(w);
  con::ResetWindows();
  EXPECT_EQ(con::currentWindow().left, 1);
  EXPECT_EQ(con::currentWindow().bottom, 25);
  con::RemoveTopWindow();  // nothing left to remove: the window stays drawn
  EXPECT_EQ(keys.text(19, 4, 1), "┌");
}

}  // namespace
