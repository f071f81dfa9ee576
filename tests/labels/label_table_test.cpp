// The label table's slot operations: fresh slots, the blank test, and the rules that
// put a slot in use and take it out again.
#include <gtest/gtest.h>

#include "labels/labels.h"
#include "support/glimmer_harness.h"

namespace {

class LabelTableTest : public testsupport::HeadlessTest {
 protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    table.todayStamp = labels::makeTodayStamp();  // 12/23/26 from the fixture's date
    for (int s = 1; s <= labels::kSlots; ++s) table.initSlot(s);
  }

  labels::LabelTable table;

  // A label in use in the slot, with every field away from the fresh values.
  void fillSlot(int slot) {
    auto& r = table[slot];
    r.line(1).assign("line one");
    r.line(6).assign("line six");
    r.labelName.assign("Name");
    r.dateStamp.assign(" 4/ 5/88");
    r.width = 25;
    r.linesOfText = 6;
    r.topToTop = 12;
    r.counterOn = 1;
    r.counterStart = -70000;
    r.counterInterval = -3;
    r.sizeFlags = {0, 0, 0, 0, 1};
    table.setInUse(slot, true);
    ++table.labelsInUse;
  }
};

TEST_F(LabelTableTest, InitSlotGivesTheFreshValuesAndKeepsTheCounterStart) {
  fillSlot(9);
  table.initSlot(9);
  const auto& r = table[9];
  for (int k = 1; k <= 6; ++k) EXPECT_EQ(r.line(k).str(), std::string(40, ' ')) << k;
  EXPECT_EQ(r.labelName.str(), std::string(29, ' '));
  EXPECT_EQ(r.dateStamp.str(), "12/23/26");
  EXPECT_EQ(r.width, 35);
  EXPECT_EQ(r.linesOfText, 5);
  EXPECT_EQ(r.topToTop, 6);
  EXPECT_EQ(r.counterOn, 0);
  EXPECT_EQ(r.counterStart, -70000);
  EXPECT_EQ(r.counterInterval, 1);
  EXPECT_EQ(r.sizeFlags, (std::array<uint8_t, 5>{0, 1, 0, 0, 0}));
  EXPECT_FALSE(table.inUse(9));
  EXPECT_EQ(table.labelsInUse, 1) << "the caller adjusts the count";
}

TEST_F(LabelTableTest, OnlyTheNameAndTheLinesDecideWhetherALabelIsBlank) {
  struct Case {
    const char* what;
    void (*change)(labels::LabelRecord&);
    bool blank;
  };
  const Case cases[] = {
      {"fresh", [](labels::LabelRecord&) {}, true},
      {"date typed", [](labels::LabelRecord& r) { r.dateStamp.assign("01/01/01"); },
       true},
      {"size and counter",
       [](labels::LabelRecord& r) {
         r.width = 3;
         r.counterOn = 1;
       },
       true},
      {"name", [](labels::LabelRecord& r) { r.labelName[29] = 'x'; }, false},
      {"line 6, last column", [](labels::LabelRecord& r) { r.line(6)[40] = '.'; }, false},
      {"beyond the width",
       [](labels::LabelRecord& r) {
         r.width = 10;
         r.line(1)[30] = 'z';
       },
       false},
      {"empty text", [](labels::LabelRecord& r) { r.line(2).length = 0; }, true},
      // Control characters never come from the keyboard; a record holding them is kept.
      {"control character", [](labels::LabelRecord& r) { r.line(3)[1] = 0x01; }, false},
  };
  for (const Case& c : cases) {
    table.initSlot(4);
    c.change(table[4]);
    EXPECT_EQ(table.isBlankLabel(4), c.blank) << c.what;
  }
}

TEST_F(LabelTableTest, RecountKeepsBlankRecordsInTheirSlotsButNotInUse) {
  table[1].labelName.assign("one");
  table[3].line(2).assign("three");
  table[4].dateStamp.assign(" 1/ 1/80");  // blank apart from its date
  table.recountLabels(4);
  EXPECT_EQ(table.labelsInUse, 2);
  EXPECT_TRUE(table.inUse(1));
  EXPECT_FALSE(table.inUse(2));
  EXPECT_TRUE(table.inUse(3));
  EXPECT_FALSE(table.inUse(4));
  EXPECT_EQ(table[4].dateStamp.str(), " 1/ 1/80");
}

TEST_F(LabelTableTest, ClaimTakesAnyCharacterButABlank) {
  table.claimLabel(5, ' ');
  EXPECT_FALSE(table.inUse(5));
  EXPECT_EQ(table.labelsInUse, 0);
  table.claimLabel(5, '7');
  EXPECT_TRUE(table.inUse(5));
  EXPECT_EQ(table.labelsInUse, 1);
  table.claimLabel(5, 'x');  // already in use: counted once
  EXPECT_EQ(table.labelsInUse, 1);
}

TEST_F(LabelTableTest, ReleaseIfBlankNeedsAllThreeConditions) {
  struct Case {
    bool wasInUse, inUseNow, blank, released;
  };
  const Case cases[] = {
      {true, true, true, true},
      {false, true, true, false},
      {true, false, true, false},
      {true, true, false, false},
  };
  for (const Case& c : cases) {
    table = labels::LabelTable{};
    table.todayStamp = labels::makeTodayStamp();
    table.initSlot(2);
    table[2].dateStamp.assign(" 9/ 9/99");
    if (!c.blank) table[2].labelName.assign("kept");
    table.setInUse(2, c.inUseNow);
    table.labelsInUse = c.inUseNow ? 1 : 0;
    table.releaseIfBlank(c.wasInUse, 2);
    SCOPED_TRACE(testing::Message() << c.wasInUse << c.inUseNow << c.blank);
    EXPECT_EQ(table.inUse(2), c.inUseNow && !c.released);
    EXPECT_EQ(table.labelsInUse, (c.inUseNow && !c.released) ? 1 : 0);
    EXPECT_EQ(table[2].dateStamp.str(), c.released ? "12/23/26" : " 9/ 9/99");
  }
}

TEST_F(LabelTableTest, ClearLabelEmptiesTheContentsAndKeepsTheLayout) {
  fillSlot(3);
  table.clearLabel(3);
  const auto& r = table[3];
  EXPECT_TRUE(table.isBlankLabel(3));
  EXPECT_EQ(r.dateStamp.str(), "12/23/26");
  EXPECT_EQ(r.counterOn, 0);
  EXPECT_EQ(r.width, 25);
  EXPECT_EQ(r.linesOfText, 6);
  EXPECT_EQ(r.topToTop, 12);
  EXPECT_EQ(r.counterStart, -70000);
  EXPECT_EQ(r.counterInterval, -3);
  EXPECT_EQ(r.sizeFlags, (std::array<uint8_t, 5>{0, 0, 0, 0, 1}));
}

TEST_F(LabelTableTest, InheritSizeCopiesOnlyTheSizeFromTheSlotBefore) {
  fillSlot(7);
  table.inheritSize(8);
  const auto& r = table[8];
  EXPECT_EQ(r.width, 25);
  EXPECT_EQ(r.linesOfText, 6);
  EXPECT_EQ(r.topToTop, 12);
  EXPECT_EQ(r.sizeFlags, (std::array<uint8_t, 5>{0, 0, 0, 0, 1}));
  EXPECT_TRUE(table.isBlankLabel(8));
  EXPECT_EQ(r.counterOn, 0);
  EXPECT_EQ(r.counterInterval, 1);
  EXPECT_EQ(r.dateStamp.str(), "12/23/26");
}

}  // namespace
