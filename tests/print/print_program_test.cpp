// Printing in the whole program: F3 and F10 from the command loop, Ctrl-P, the printer
// choice saved with the labels, a failing printer, and Esc during a run.
#include <gtest/gtest.h>
#include <stdlib.h>

#include "console/headless.h"
#include "editor/editor.h"
#include "glimmer/glimmer.h"
#include "print/print.h"
#include "screen/screen.h"
#include "support/glimmer_harness.h"

namespace {

using testsupport::makeLabel;

constexpr uint8_t kEsc = 27, kEnter = 13, kCtrlP = 16;

class PrintProgramTest : public testsupport::GlimmerTest {
 protected:
  void SetUp() override {
    GlimmerTest::SetUp();
    choosePrinter(4);
  }
  void TearDown() override {
    unsetenv("GLIMMER_LPT1");
    GlimmerTest::TearDown();
  }
  void choosePrinter(int choice) {
    writeFile("gqt.996", std::string{static_cast<char>(choice), 0, 0, 3});
  }
  // A key that the print run's keyboard polls do not see (they would drop it): it
  // answers the next wait for a key.
  void later(con::DosKey key) { keys.pressAfterPolls(key, 1 << 30); }
  std::vector<labels::LabelRecord> twoLabels() {
    return {makeLabel("Alice", {"Alice Smith", "12 Oak Lane"}),
            makeLabel("Bob", {"Bob Jones", "9 Elm St"})};
  }
};

TEST_F(PrintProgramTest, F3ThenF10PrintsWithTheDefaultsAndTheLoopGoesOn) {
  keys.pressExtended(con::scan::F3);
  keys.pressExtended(con::scan::F10);
  EXPECT_FALSE(runWith(twoLabels()).ended);
  EXPECT_EQ(readFile("out.txt"), "Alice Smith\r\n12 Oak Lane\r\n\r\n\r\n\r\n\r\n");
  EXPECT_EQ(keys.text(62, 5, 14),
            "\u2550\u2550\u2550\u2550\u2550\u2550\u2550\u2550\u2550"
            "\u2550\u2550\u2550\u2550\u2550")
      << "the panel is no longer highlighted";
  EXPECT_EQ(keys.text(63, 11, 13).find("Esc"), std::string::npos);
}

TEST_F(PrintProgramTest, TwoAcrossWithAMarginTypedInThePanel) {
  keys.pressExtended(con::scan::F3);
  keys.type("1");
  keys.press(kEnter);
  keys.type("2");
  keys.press(kEnter);  // to the quantity
  keys.press(kEnter);  // to labels across
  keys.type("2");
  keys.press(kEnter);
  keys.type("2");
  keys.pressExtended(con::scan::F10);
  EXPECT_FALSE(runWith(twoLabels()).ended);
  auto pair = [](const std::string& a, const std::string& b) {
    return "  " + a + std::string(36 - a.size(), ' ') + b;
  };
  // Every text line gets the margin, an empty one too.
  EXPECT_EQ(readFile("out.txt"), pair("Alice Smith", "Bob Jones") + "\r\n" +
                                     pair("12 Oak Lane", "9 Elm St") +
                                     "\r\n  \r\n  \r\n  \r\n\r\n");
}

TEST_F(PrintProgramTest, ThePanelShowsItsValuesAgainOnTheNextVisit) {
  keys.pressExtended(con::scan::F3);
  keys.pressExtended(con::scan::Down);
  keys.type("3");
  keys.pressExtended(con::scan::F10);
  later({con::scan::F3, true});
  EXPECT_FALSE(runWith(twoLabels()).ended);
  EXPECT_EQ(keys.text(69, 8, 4), "3   ");
  EXPECT_EQ(keys.fgAt(69, 8), 14);
  EXPECT_EQ(keys.bgAt(69, 8), 1);
  EXPECT_EQ(keys.cursorColumn(), 68);
  EXPECT_EQ(keys.cursorRow(), 7);
  EXPECT_EQ(keys.text(62, 5, 14), " F10 to Print ");
}

TEST_F(PrintProgramTest, CtrlPChoiceIsUsedAndSavedWithTheLabels) {
  choosePrinter(1);
  keys.press(kCtrlP);
  keys.type("4");
  keys.press(kEnter);
  keys.pressExtended(con::scan::F3);
  keys.pressExtended(con::scan::F10);
  later({con::scan::F8, true});
  EXPECT_TRUE(runWith(twoLabels()).ended);
  EXPECT_EQ(readFile("out.txt").substr(0, 13), "Alice Smith\r\n");
  EXPECT_EQ(readFile("gqt.996")[0], 4);
}

TEST_F(PrintProgramTest, CtrlPChoiceIsLostWhenQuittingWithoutSaving) {
  choosePrinter(1);
  keys.press(kCtrlP);
  keys.type("3");
  keys.press(kEnter);
  keys.press(17);  // Ctrl-Q
  keys.press(kEnter);
  EXPECT_TRUE(runWith(twoLabels()).ended);
  EXPECT_EQ(readFile("gqt.996")[0], 1);
}

TEST_F(PrintProgramTest, FailingPrinterShowsTheErrorBoxAndCtrlPInItChangesTheChoice) {
  choosePrinter(1);
  setenv("GLIMMER_LPT1", "/dev/full", 1);
  keys.pressExtended(con::scan::F3);
  keys.pressExtended(con::scan::F10);
  later({kCtrlP, false});  // in the error box
  keys.type("4");
  keys.press(kEnter);
  keys.pressExtended(con::scan::F3);
  keys.pressExtended(con::scan::F10);
  std::string before, box;
  keys.beforeTakeKey = [&] {
    if (before.empty()) before = keys.toString();
    if (box.empty() && keys.rowText(4).find("Printer Error") != std::string::npos)
      box = keys.toString();
  };
  EXPECT_FALSE(runWith(twoLabels()).ended);
  keys.beforeTakeKey = nullptr;
  ASSERT_FALSE(box.empty());
  EXPECT_NE(box.find("  is connected to parallel port #1."), std::string::npos);
  EXPECT_NE(box.find(" Press any key to continue "), std::string::npos);
  // The second print went to OUT.TXT, the choice made in the box.
  EXPECT_EQ(readFile("out.txt").substr(0, 13), "Alice Smith\r\n");
  EXPECT_EQ(keys.toString(), before) << "every pop-up gave back what lay beneath";
}

TEST_F(PrintProgramTest, EscDuringTheRunEndsTheOutputAfterTheLastLineWritten) {
  keys.pressExtended(con::scan::F3);
  keys.pressExtended(con::scan::Down);
  keys.type("50");
  keys.pressExtended(con::scan::F10);
  keys.pressAfterPolls({kEsc, false}, 8);
  EXPECT_FALSE(runWith(twoLabels()).ended);
  EXPECT_EQ(
      readFile("out.txt"),
      "Alice Smith\r\n12 Oak Lane\r\n\r\n\r\n\r\n\r\nAlice Smith\r\n12 Oak Lane\r\n");
  EXPECT_TRUE(screen::state().abortPrint);
  EXPECT_EQ(keys.rowText(13).find("Labels to print"), std::string::npos);
}

// A printer can keep the first line waiting a long time (busy, warming up, a full pipe):
// the box with the count and "Esc to Quit" is on the terminal before that line goes out,
// not only once the run has been going for a while.
TEST_F(PrintProgramTest, TheProgressBoxIsOnTheScreenBeforeTheFirstLineGoesOut) {
  choosePrinter(1);
  setenv("GLIMMER_LPT1", "lpt1.txt", 1);
  keys.pressExtended(con::scan::F3);
  keys.pressExtended(con::scan::F10);
  bool boxShown = false;
  std::string printedWhenShown = "(never shown)";
  keys.onPresent = [&](const con::Screen&) {
    if (!boxShown && keys.text(26, 13, 19) == " Labels to print 1 ") {
      boxShown = true;
      printedWhenShown = readFile("lpt1.txt");
    }
  };
  EXPECT_FALSE(runWith(twoLabels()).ended);
  keys.onPresent = nullptr;
  EXPECT_TRUE(boxShown);
  EXPECT_EQ(printedWhenShown, "");
  EXPECT_EQ(readFile("lpt1.txt"), "Alice Smith\r\n12 Oak Lane\r\n\r\n\r\n\r\n\r\n");
}

TEST_F(PrintProgramTest, F6InThePrintPanelSortsAtOnce) {
  keys.pressExtended(con::scan::F3);
  keys.pressExtended(con::scan::F6);
  EXPECT_FALSE(runWith({makeLabel("Zulu", {"z"}), makeLabel("Alpha", {"a"})}).ended);
  EXPECT_EQ(testsupport::trimmed(screen::table()[1].labelName), "Alpha");
  EXPECT_EQ(testsupport::trimmed(screen::table()[2].labelName), "Zulu");
}

}  // namespace
