// The printer choice menu (Ctrl-P).
#include <gtest/gtest.h>

#include "console/headless.h"
#include "print/print_fixture.h"

namespace {

using namespace printtest;

class PrinterMenuTest : public PrintTest {
 protected:
  // Something on the screen beneath the menu, to see that it comes back.
  void paintBackground() {
    con::selectWholeScreen();
    con::setForeground(14);
    con::setBackground(0);
    for (int row = 1; row <= 25; ++row) {
      con::gotoXY(1, row);
      con::writeGlyphs(std::string(79, static_cast<char>('a' + row % 26)));
    }
  }
};

struct MenuCase {
  std::string typed;
  std::vector<uint8_t> extendedFirst;  // extended keys pressed before the typed ones
  int before;
  int after;
};

TEST_F(PrinterMenuTest, KeysChooseOnlyOnEnterWithADigitFromOneToFour) {
  const MenuCase cases[] = {
      {"32\r", {}, 1, 2},     {"3\x1b", {}, 1, 1},   {"\r", {}, 4, 4},
      {"4\r", {}, 1, 4},      {"1\r", {}, 3, 1},     {"05x\r", {}, 2, 2},
      {"\x1b", {}, 2, 2},     {"3\r", {0x50}, 1, 3},  // Down is ignored
      {"\r", {13, 27}, 1, 1},  // extended keys with the codes of Enter and Esc
  };
  for (const MenuCase& c : cases) {
    screen::state().settings.printerChoice = static_cast<uint8_t>(c.before);
    for (uint8_t scanCode : c.extendedFirst) keys.pressExtended(scanCode);
    keys.type(c.typed);
    screen::printerChoiceMenu();
    EXPECT_EQ(screen::state().settings.printerChoice, c.after) << "typed " << c.typed;
    EXPECT_EQ(keys.keysLeft(), 0u);
  }
}

TEST_F(PrinterMenuTest, ExtendedKeysWithDigitCodesAreNotDigits) {
  screen::state().settings.printerChoice = 1;
  keys.pressExtended('3');
  keys.press(kEnter);
  screen::printerChoiceMenu();
  EXPECT_EQ(screen::state().settings.printerChoice, 1);
}

TEST_F(PrinterMenuTest, ShowsTheChoicesAndTheCurrentSelection) {
  screen::state().settings.printerChoice = 4;
  std::vector<std::string> interior;  // columns 20-60 of rows 5-20
  std::string title;
  int cursorColumn = 0, cursorRow = 0, fg = -1, bg = -1, frameFg = -1, frameBg = -1;
  bool visible = false;
  con::CursorShape shape = con::CursorShape::Underline;
  keys.beforeTakeKey = [&] {
    for (int row = 5; row <= 20; ++row) interior.push_back(keys.text(20, row, 41));
    title = keys.text(19, 21, 43);
    cursorColumn = keys.cursorColumn();
    cursorRow = keys.cursorRow();
    visible = keys.cursorVisible();
    shape = keys.cursorShape();
    fg = keys.fgAt(30, 6);
    bg = keys.bgAt(30, 6);
    frameFg = keys.fgAt(19, 10);
    frameBg = keys.bgAt(19, 10);
  };
  for (const char* name : {"GLIMMER_LPT1", "GLIMMER_LPT2", "GLIMMER_LPT3"})
    unsetenv(name);
  con::SetCursorType(con::CursorType::Hide);
  keys.press(kEsc);
  screen::printerChoiceMenu();

  // Below the prompt: where each choice goes (the disk file's path keeps its end).
  std::string outPath = dos::currentDirectory() + "/out.txt";
  if (outPath.size() > 36) outPath = ".." + outPath.substr(outPath.size() - 34);
  const std::string expected[16] = {
      "",
      "         Printer Choice Menu",
      "",
      "",
      " Current selection : disk file: OUT.TXT",
      "",
      "         1 = parallel port #1",
      "         2 = parallel port #2",
      "         3 = parallel port #3",
      "         4 = OUT.TXT",
      "",
      " Enter new choice: ",
      "  1: |lp -s -o raw",
      "  2: /dev/usb/lp0",
      "  3: /dev/lp0",
      "  4: " + outPath,
  };
  ASSERT_EQ(interior.size(), 16u);
  for (size_t i = 0; i < 16; ++i)
    EXPECT_EQ(interior[i],
              expected[i] + blanks(41 - static_cast<int>(expected[i].size())))
        << "interior row " << i + 1;
  EXPECT_NE(title.find("\u2500 Esc to exit without changing \u2500"), std::string::npos);
  EXPECT_EQ(cursorColumn, 39);
  EXPECT_EQ(cursorRow, 16);
  EXPECT_TRUE(visible);
  EXPECT_EQ(shape, con::CursorShape::Block);
  EXPECT_EQ(fg, 1);
  EXPECT_EQ(bg, 3);
  EXPECT_EQ(frameFg, 1);
  EXPECT_EQ(frameBg, 3);
}

TEST_F(PrinterMenuTest, ChoiceOutsideTheMenuShowsNoCurrentSelection) {
  screen::state().settings.printerChoice = 9;
  std::string line;
  keys.beforeTakeKey = [&] { line = keys.text(20, 9, 41); };
  keys.press(kEsc);
  screen::printerChoiceMenu();
  EXPECT_EQ(line, " Current selection : " + blanks(20));
  EXPECT_EQ(screen::state().settings.printerChoice, 9);
}

TEST_F(PrinterMenuTest, ShowsWhereEachChoiceGoesCutToFit) {
  setenv("GLIMMER_LPT1", "pdf|lp -d LabelWriter-450-Turbo -o media=w167h288 -o fit", 1);
  setenv("GLIMMER_LPT2", "|cat > /tmp/labels.txt", 1);
  setenv("GLIMMER_LPT3", "pdf:preview.pdf", 1);
  std::vector<std::string> rows;
  keys.beforeTakeKey = [&] {
    for (int row = 17; row <= 20; ++row) rows.push_back(keys.text(20, row, 41));
  };
  keys.press(kEsc);
  screen::printerChoiceMenu();
  for (const char* name : {"GLIMMER_LPT1", "GLIMMER_LPT2", "GLIMMER_LPT3"})
    unsetenv(name);
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0], "  1: pdf|lp -d LabelWriter-450-Turbo -o m");
  EXPECT_EQ(rows[1], "  2: |cat > /tmp/labels.txt" + blanks(14));
  EXPECT_EQ(rows[2], "  3: pdf:preview.pdf" + blanks(21));
  EXPECT_EQ(rows[3].substr(0, 5), "  4: ");
  EXPECT_NE(rows[3].find("/out.txt"), std::string::npos) << rows[3];
}

TEST_F(PrinterMenuTest, LatestDigitStandsInTheAnswerCell) {
  std::vector<uint8_t> shown;
  keys.beforeTakeKey = [&] { shown.push_back(keys.charAt(39, 16)); };
  keys.type("31\r");
  screen::printerChoiceMenu();
  EXPECT_EQ(shown, (std::vector<uint8_t>{' ', '3', '1'}));
}

TEST_F(PrinterMenuTest, LeavesTheScreenAsItFoundIt) {
  paintBackground();
  con::Screen before = con::screen();
  keys.type("2\r");
  screen::printerChoiceMenu();
  for (int row = 1; row <= 25; ++row)
    for (int column = 1; column <= 80; ++column)
      ASSERT_EQ(con::screen().at(column, row), before.at(column, row))
          << "column " << column << " row " << row;
}

}  // namespace
