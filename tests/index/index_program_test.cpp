// The index panel, copy and sort inside the whole program: reached from the command loop
// and handing keys back to it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/headless.h"
#include "editor/editor.h"
#include "glimmer/glimmer.h"
#include "index/index.h"
#include "labels/labels.h"
#include "screen/screen.h"
#include "support/glimmer_harness.h"

namespace {

using con::scan::Down;
using con::scan::F6;
using testsupport::makeLabel;
using testsupport::trimmed;

class IndexProgramTest : public testsupport::GlimmerTest {
 protected:
  void pressTimes(uint8_t scanCode, int times) {
    for (int i = 0; i < times; ++i) keys.pressExtended(scanCode);
  }

  std::vector<std::string> namesInUse() const {
    std::vector<std::string> names;
    for (int s = 1; s <= labels::kSlots; ++s) {
      if (screen::table().inUse(s))
        names.push_back(trimmed(screen::table()[s].labelName));
    }
    return names;
  }

  std::string listRow(int r) const { return keys.text(2, r + 1, 10); }
};

TEST_F(IndexProgramTest, F6InThePanelSortsAtOnce) {
  keys.press(27);
  keys.pressExtended(F6);
  auto run = runWith({makeLabel("pear"), makeLabel("Apple"), makeLabel("mango")});
  ASSERT_FALSE(run.ended);
  EXPECT_EQ(keys.keysLeft(), 0u);
  EXPECT_EQ(namesInUse(), (std::vector<std::string>{"Apple", "mango", "pear"}));
  EXPECT_EQ(listRow(1), "  1 Apple ");
  EXPECT_EQ(listRow(2), "  2 mango ");
  EXPECT_EQ(listRow(3), "  3 pear  ");
  EXPECT_EQ(keys.text(13, 2, 10), "  1 Apple ");
  EXPECT_EQ(keys.text(67, 3, 5), "Sort ");
  EXPECT_EQ(keys.fgAt(72, 3), 7);  // the F6 box is no longer highlighted
  EXPECT_EQ(keys.text(13, 25, 14), "  Alt-E Erase ");
  EXPECT_EQ(keys.charAt(12, 25), 0xCF);  // the panel's help line is gone
}

TEST_F(IndexProgramTest, SortWithTheCursorInTheMiddleBlockMakesLabelTwoCurrent) {
  keys.press(27);
  pressTimes(Down, 10);  // the bar on labels 11-13
  keys.press(13);        // the editing area shows them
  keys.press(27);        // the cursor goes to label 12, in the middle block
  keys.pressExtended(F6);
  std::vector<labels::LabelRecord> records;
  for (char c : std::string("fedcba")) records.push_back(makeLabel(std::string(1, c)));
  auto run = runWith(records);
  ASSERT_FALSE(run.ended);
  const auto& edit = screen::edit();
  EXPECT_EQ(edit.firstShown, 1);
  EXPECT_EQ(edit.cursorSlot, 1);
  EXPECT_EQ(edit.currentLabel, 2);
  EXPECT_EQ(edit.cursorRow, 2);
  EXPECT_EQ(edit.cursorColumn, 1);
  EXPECT_EQ(screen::state().indexTop, 0);
  EXPECT_EQ(trimmed(screen::table()[2].labelName), "b");
  EXPECT_EQ(keys.cursorRow(), 11);
  EXPECT_EQ(keys.cursorColumn(), 13);
}

TEST_F(IndexProgramTest, ASingleLabelInSlot57MovesToSlotOneWithoutACountdown) {
  keys.press(27);
  pressTimes(con::scan::PgDn, 2);  // indexTop 44
  pressTimes(Down, 11);            // the bar on 56-58
  keys.press(13);
  keys.press(27);  // the cursor on label 57, first text line
  keys.type("X");
  keys.pressExtended(F6);
  std::vector<std::string> sortBox;
  keys.onPresent = [&](const con::Screen&) { sortBox.push_back(keys.text(67, 3, 5)); };
  writeFile("glimmer.dat", "");
  auto run = this->run();
  keys.onPresent = nullptr;
  ASSERT_FALSE(run.ended);
  EXPECT_EQ(screen::table().labelsInUse, 1);
  EXPECT_TRUE(screen::table().inUse(1));
  EXPECT_FALSE(screen::table().inUse(57));
  EXPECT_EQ(screen::table()[1].line(1).str().substr(0, 2), "X ");
  EXPECT_EQ(screen::table()[57].line(1).str(), std::string(40, ' '));
  for (const std::string& seen : sortBox) {
    EXPECT_EQ(seen.find_first_of("0123456789"), std::string::npos) << seen;
  }
  EXPECT_EQ(listRow(1), "  1       ");
  EXPECT_EQ(keys.text(58, 1, 10), "  1 Label ");
}

TEST_F(IndexProgramTest, AltXCopiesAndTheLoopRefreshesCountListAndHelpLine) {
  keys.pressExtended(con::scan::AltX);
  keys.type("3");
  keys.press(13);
  auto run = runWith({makeLabel("Alpha", {"first line"}), makeLabel("Beta")});
  ASSERT_FALSE(run.ended);
  EXPECT_EQ(screen::table().labelsInUse, 3);
  EXPECT_EQ(trimmed(screen::table()[3].labelName), "Alpha");
  EXPECT_EQ(trimmed(screen::table()[3].dateStamp), "12/23/26");
  EXPECT_EQ(trimmed(screen::table()[1].dateStamp), " 1/ 2/26");
  EXPECT_EQ(keys.text(58, 1, 10), "  3 Labels");
  EXPECT_EQ(listRow(3), "  3 Alpha ");
  EXPECT_EQ(keys.text(13, 18, 10), "  3 Alpha ");  // the bottom block shows the copy
  EXPECT_EQ(keys.text(13, 25, 14), "  Alt-E Erase ");
  EXPECT_EQ(screen::edit().currentLabel, 1);
}

TEST_F(IndexProgramTest, CtrlPInThePanelOpensThePrinterMenuAndThePanelGoesOn) {
  keys.press(27);
  keys.press(16);
  keys.type("4");
  keys.press(13);
  keys.pressExtended(Down);
  auto run = runWith({makeLabel("Alpha")});
  ASSERT_FALSE(run.ended);
  EXPECT_EQ(screen::state().settings.printerChoice, 4);
  EXPECT_EQ(screen::state().barRow, 3);
  EXPECT_EQ(keys.bgAt(2, 5), 4);  // the bar on labels 2-4
  EXPECT_EQ(keys.bgAt(2, 2), 0);
  EXPECT_NE(keys.text(2, 25, 10).find("Keys:"), std::string::npos);
  // What lay beneath the menu is back.
  EXPECT_EQ(keys.text(13, 10, 8), "  2 Name");
  EXPECT_EQ(keys.text(60, 7, 7), "Label #");
}

TEST_F(IndexProgramTest, LeftAtTheLeftEdgeOfALabelOpensThePanel) {
  keys.type("Z");                       // name column 5 -> 6
  keys.pressExtended(con::scan::Left);  // back to column 5
  keys.pressExtended(con::scan::Left);  // opens the panel
  keys.pressExtended(con::scan::End);
  auto run = runWith({makeLabel("Alpha"), makeLabel("Beta"), makeLabel("Gamma"),
                      makeLabel("Delta"), makeLabel("Epsilon")});
  ASSERT_FALSE(run.ended);
  EXPECT_EQ(screen::state().barRow, 5);  // the bar's middle on the last label in use
  EXPECT_EQ(keys.bgAt(2, 6), 4);
  EXPECT_NE(keys.text(2, 25, 10).find("Keys:"), std::string::npos);
}

}  // namespace
