/*
 * Checks the dialogue that copies the current label to another slot, by queuing keys on a headless
 * console and reading back the screen and the label table. Keys must be queued before copyLabel is
 * called, since one call reads them all the way through; KeysExhausted then means the dialogue was
 * still open. The tests follow a copy from the prompt and the typed target, through the question
 * before an overwrite, to the stored record, the count of labels in use and the redrawn editing
 * area.
 */
#include <gtest/gtest.h>

#include <vector>

#include "console/headless.h"
#include "index/index.h"
#include "index_fixture.h"
#include "screen/screen.h"

namespace indextest {
namespace {

using con::DosKey;

// The flag separates keys that share a code: plain(13) is Enter, while ext(13) is an extended key
// that must not act as Enter.
DosKey plain(char c) { return DosKey{static_cast<uint8_t>(c), false}; }
DosKey ext(uint8_t scanCode) { return DosKey{scanCode, true}; }
const DosKey kEnter = plain(13);
const DosKey kEsc = plain(27);

// Makes label 2 the current label and gives its fields distinct values, so that a field missed by
// the copy stands out. A hook looks for the question before a key is taken, because the pop-up is
// gone again once copyLabel returns.
class CopyLabelTest : public IndexTest {
 protected:
  void SetUp() override {
    IndexTest::SetUp();
    useLabel(2, "Source");
    auto& source = screen::table()[2];
    source.line(3).assign("third line");
    source.width = 24;
    source.linesOfText = 3;
    source.topToTop = 9;
    source.counterOn = 1;
    source.counterStart = 500;
    source.counterInterval = -5;
    source.sizeFlags = {0, 0, 0, 0, 1};
    source.dateStamp.assign(" 1/ 2/89");
    screen::edit().currentLabel = 2;
    screen::edit().cursorSlot = 1;
    keys.beforeTakeKey = [this] {
      if (questionShown()) sawQuestion_ = true;
    };
  }

  void script(const std::vector<DosKey>& sequence) {
    for (const DosKey& k : sequence) {
      if (k.extended) {
        keys.pressExtended(k.code);
      } else {
        keys.press(k.code);
      }
    }
  }

  // Runs copyLabel; false when it was still waiting for a key at the end of the script.
  bool copy() {
    try {
      indexlist::copyLabel();
      return true;
    } catch (const con::KeysExhausted&) {
      // The exception ends the call at the point where it waited, so the screen still shows that
      // moment and can be inspected.
      return false;
    }
  }

  // The copy is the source record with today's date.
  void expectCopyOfSourceIn(int slot) const {
    // The source is read after the copy, so comparing the two records alone would miss a copy that
    // changed both. The literals from SetUp close that gap for the numbers.
    labels::LabelRecord want = screen::table()[2];
    want.dateStamp = screen::table().todayStamp;
    const labels::LabelRecord& got = screen::table()[slot];
    EXPECT_EQ(got.labelName.str(), want.labelName.str());
    for (int k = 1; k <= labels::kLines; ++k)
      EXPECT_EQ(got.line(k).str(), want.line(k).str());
    EXPECT_EQ(got.dateStamp.str(), "12/23/26");
    EXPECT_EQ(got.width, 24);
    EXPECT_EQ(got.linesOfText, 3);
    EXPECT_EQ(got.topToTop, 9);
    EXPECT_EQ(got.counterOn, 1);
    EXPECT_EQ(got.counterStart, 500);
    EXPECT_EQ(got.counterInterval, -5);
    EXPECT_EQ(got.sizeFlags, want.sizeFlags);
  }

  bool questionShown() const {
    std::string want = " Label #" + std::to_string(target_) + " will be overwritten.";
    return keys.text(16, 21, static_cast<int>(want.size())) == want;
  }

  // A test that expects the question must set this before copy(), as the hook compares the whole
  // sentence, slot number included.
  int target_ = 0;            // the slot the question is expected to name
  bool sawQuestion_ = false;  // it stood on the screen while a key was awaited
};

// Counting from column 13, seven blanks put "Copy Label #" at 20, the number fills 32 to 34, "to
// Label" starts at 36 and the first target position is 45. The line ends at column 55.
TEST_F(CopyLabelTest, ThePromptStandsOnTheBottomRow) {
  screen::edit().currentLabel = 17;
  EXPECT_FALSE(copy());
  EXPECT_EQ(keys.text(13, 25, 43),
            "       Copy Label # 17 to Label" + std::string(12, ' '));
  EXPECT_EQ(keys.text(20, 25, 12), "Copy Label #");
  EXPECT_EQ(keys.text(36, 25, 8), "to Label");
  EXPECT_EQ(keys.fgAt(13, 25), 14);
  EXPECT_EQ(keys.bgAt(55, 25), 1);
  EXPECT_EQ(keys.cursorColumn(), 45);
  EXPECT_EQ(keys.cursorRow(), 25);
}

TEST_F(CopyLabelTest, TypedDigitsShowInTheTargetPositions) {
  script({plain('1'), plain('2')});
  EXPECT_FALSE(copy());
  EXPECT_EQ(keys.text(45, 25, 3), "12 ");
  EXPECT_EQ(keys.cursorColumn(), 47);
  EXPECT_EQ(keys.bgAt(45, 25), 1);
}

struct TargetCase {
  const char* what;
  std::vector<DosKey> keys;
  int target;  // 0: nothing is copied
};

class CopyTargetTest : public CopyLabelTest,
                       public ::testing::WithParamInterface<TargetCase> {};

// The table is saved first so that slots other than the target, the source included, can be
// compared with it. No target here is in use beforehand, so no question comes up and a copy raises
// the count from 1 to 2.
TEST_P(CopyTargetTest, TheTypedTextChoosesTheTarget) {
  const TargetCase& c = GetParam();
  labels::LabelTable before = screen::table();
  script(c.keys);
  ASSERT_TRUE(copy()) << c.what;
  for (int s = 1; s <= labels::kSlots; ++s) {
    if (s == c.target) continue;
    EXPECT_EQ(screen::table()[s].labelName.str(), before[s].labelName.str())
        << c.what << s;
    EXPECT_EQ(screen::table().inUse(s), before.inUse(s)) << c.what << s;
  }
  if (c.target != 0) {
    expectCopyOfSourceIn(c.target);
    EXPECT_TRUE(screen::table().inUse(c.target)) << c.what;
    EXPECT_EQ(screen::table().labelsInUse, 2) << c.what;
  } else {
    EXPECT_EQ(screen::table().labelsInUse, 1) << c.what;
  }
  EXPECT_EQ(screen::edit().currentLabel, 2);
}

const DosKey kBlank = plain(' ');
const DosKey kLeft = ext(con::scan::Left);
const DosKey kRight = ext(con::scan::Right);

// Typing writes at the cursor's position. In 9, Left, blank, 8 the blank replaces the 9 and the 8
// lands in the second position, giving 8. In 1, 9, Left, 5 the 5 replaces the 9, giving 15. The
// cursor stays on the third position, so 1, 2, 3, 4 gives 124. Slot 200 is accepted and 201 is
// not.
INSTANTIATE_TEST_SUITE_P(
    Cases, CopyTargetTest,
    ::testing::Values(
        TargetCase{"7", {plain('7'), kEnter}, 7},
        TargetCase{"blank blank 7", {kBlank, kBlank, plain('7'), kEnter}, 7},
        TargetCase{"blank 7 blank", {kBlank, plain('7'), kBlank, kEnter}, 7},
        TargetCase{"right right 7", {kRight, kRight, plain('7'), kEnter}, 7},
        TargetCase{"1 blank 5", {plain('1'), kBlank, plain('5'), kEnter}, 0},
        TargetCase{"0", {plain('0'), kEnter}, 0},
        TargetCase{"201", {plain('2'), plain('0'), plain('1'), kEnter}, 0},
        TargetCase{"999", {plain('9'), plain('9'), plain('9'), kEnter}, 0},
        TargetCase{"200", {plain('2'), plain('0'), plain('0'), kEnter}, 200},
        TargetCase{"007", {plain('0'), plain('0'), plain('7'), kEnter}, 7},
        TargetCase{"nothing typed", {kEnter}, 0},
        TargetCase{"blanks only", {kBlank, kBlank, kEnter}, 0},
        TargetCase{
            "a blank erases a digit", {plain('9'), kLeft, kBlank, plain('8'), kEnter}, 8},
        TargetCase{"left edits the middle digit",
                   {plain('1'), plain('9'), kLeft, plain('5'), kEnter},
                   15},
        TargetCase{"a fourth digit replaces the third",
                   {plain('1'), plain('2'), plain('3'), plain('4'), kEnter},
                   124},
        TargetCase{
            "left stops at the first position", {kLeft, kLeft, plain('4'), kEnter}, 4},
        TargetCase{"other keys are ignored",
                   {plain('a'), plain('-'), plain('+'), ext(con::scan::Up), ext('5'),
                    plain('9'), plain(8), kEnter},
                   9},
        TargetCase{"esc copies nothing", {plain('7'), kEsc}, 0}));

// Blanks before the number are accepted, but one between digits gives 0, just as empty text does.
// No slot has the number 0, so it can stand for "no target".
TEST(CopyTargetText, IsReadAsANumberAfterTrailingBlanksGo) {
  struct Case {
    const char* text;
    int value;
  };
  for (Case c : {Case{"7  ", 7}, Case{"  7", 7}, Case{" 7 ", 7}, Case{"123", 123},
                 Case{"1 5", 0}, Case{"   ", 0}, Case{"", 0}, Case{" 05", 5}}) {
    EXPECT_EQ(indexlist::parseTargetText(c.text), c.value) << '"' << c.text << '"';
  }
}

TEST_F(CopyLabelTest, ATargetInUseAsksFirst) {
  useLabel(9, "Old nine");
  target_ = 9;
  script({plain('9'), kEnter});
  EXPECT_FALSE(copy());
  EXPECT_TRUE(questionShown());
  EXPECT_EQ(keys.text(16, 22, 28), "     OK to continue ?  (Y/N)");
  EXPECT_EQ(keys.bgAt(16, 21), 4);
  EXPECT_EQ(keys.fgAt(16, 21), 7);
  EXPECT_EQ(keys.charAt(15, 20), 0xD5);  // double lines on top and bottom, single sides
  EXPECT_EQ(keys.charAt(16, 20), 0xCD);
  EXPECT_EQ(keys.charAt(15, 22), 0xB3);
  EXPECT_NE(keys.text(15, 24, 36).find("═ Esc to Exit ═"), std::string::npos);
  EXPECT_FALSE(keys.cursorVisible());
  EXPECT_EQ(name(9), "Old nine");  // nothing copied yet
}

struct AnswerCase {
  std::vector<DosKey> answer;
  bool yes;
};

class CopyAnswerTest : public CopyLabelTest,
                       public ::testing::WithParamInterface<AnswerCase> {};

// An empty queue shows that the last key gave the answer: had an earlier one been accepted, the
// rest would be left over. The count is 2 after either answer, because slot 9 was in use before
// and stays so.
TEST_P(CopyAnswerTest, TheAnswerDecidesTheOverwrite) {
  useLabel(9, "Old nine");
  target_ = 9;
  std::vector<DosKey> sequence{plain('9'), kEnter};
  for (const DosKey& k : GetParam().answer) sequence.push_back(k);
  script(sequence);
  ASSERT_TRUE(copy());
  EXPECT_TRUE(sawQuestion_);
  EXPECT_EQ(keys.keysLeft(), 0u);
  if (GetParam().yes) {
    expectCopyOfSourceIn(9);
  } else {
    EXPECT_EQ(name(9), "Old nine");
  }
  EXPECT_TRUE(screen::table().inUse(9));
  EXPECT_EQ(screen::table().labelsInUse, 2);
  EXPECT_TRUE(keys.cursorVisible());
  // The pop-up is gone and the editing area was redrawn (it shows label 9's block when
  // labels 8-10 are shown; here labels 1-3 are, so only the frame's cells are checked).
  EXPECT_NE(keys.charAt(15, 20), 0xD5);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CopyAnswerTest,
    ::testing::Values(AnswerCase{{kEnter}, true}, AnswerCase{{plain('y')}, true},
                      AnswerCase{{plain('Y')}, true}, AnswerCase{{plain('n')}, false},
                      AnswerCase{{plain('N')}, false}, AnswerCase{{kEsc}, false},
                      AnswerCase{{plain('x'), plain(' '), ext('Y'), ext(13), plain('y')},
                                 true},
                      AnswerCase{{ext(con::scan::F1), ext(27), plain('n')}, false}));

// countChange is the target's flag after the call minus its flag before. An unused source copied
// over a target in use gives 0 - 1 = -1; a declined copy gives 0.
struct CountCase {
  bool sourceInUse, targetInUse;
  DosKey answer;  // only read when the target is in use
  int countChange;
  bool targetInUseAfter;
  bool copied;
};

class CopyCountTest : public CopyLabelTest,
                      public ::testing::WithParamInterface<CountCase> {};

// Slot 5 is the source here, and its counterStart of 77 marks whether the record reached slot 6.
// If slot 6 is free, no question is asked and the queued answer stays unread.
TEST_P(CopyCountTest, TheCountFollowsTheTargetsFlag) {
  const CountCase& c = GetParam();
  useLabel(5, "Current");
  screen::table()[5].counterStart = 77;
  if (!c.sourceInUse) {
    screen::table().setInUse(5, false);
    // Flag and count change together, as in useLabel. The record keeps its text, so slot 5 has
    // content without being in use.
    --screen::table().labelsInUse;
  }
  if (c.targetInUse) useLabel(6, "Target");
  target_ = 6;
  screen::edit().currentLabel = 5;
  int countBefore = screen::table().labelsInUse;
  script({plain('6'), kEnter, c.answer});
  ASSERT_TRUE(copy());
  EXPECT_EQ(sawQuestion_, c.targetInUse);
  EXPECT_EQ(screen::table().labelsInUse, countBefore + c.countChange);
  EXPECT_EQ(screen::table().inUse(6), c.targetInUseAfter);
  EXPECT_EQ(screen::table().inUse(5), c.sourceInUse);
  EXPECT_EQ(screen::table()[6].counterStart == 77, c.copied);
  EXPECT_EQ(name(5), "Current");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CopyCountTest,
    ::testing::Values(CountCase{true, false, kEsc, +1, true, true},
                      CountCase{false, false, kEsc, 0, false, true},
                      CountCase{true, true, plain('y'), 0, true, true},
                      CountCase{false, true, plain('y'), -1, false, true},
                      CountCase{true, true, plain('n'), 0, true, false},
                      CountCase{false, true, kEsc, 0, true, false}));

// The question is asked even though source and target are the same slot, because that slot is in
// use. Only the date may differ, so the saved record gets today's stamp before the encoded forms
// are compared.
TEST_F(CopyLabelTest, ALabelCopiedOntoItselfOnlyTakesTodaysDate) {
  labels::LabelRecord before = screen::table()[2];
  target_ = 2;
  script({plain('2'), kEnter, plain('y')});
  ASSERT_TRUE(copy());
  EXPECT_TRUE(sawQuestion_);
  before.dateStamp = screen::table().todayStamp;
  EXPECT_EQ(labels::encodeRecord(screen::table()[2]), labels::encodeRecord(before));
  EXPECT_TRUE(screen::table().inUse(2));
  EXPECT_EQ(screen::table().labelsInUse, 1);
}

// The cases share one table and run in order: slot 7 is still free when it is chosen, because Esc
// ended the first case before a copy. A declined overwrite also redraws, since the pop-up has
// covered part of the editing area.
TEST_F(CopyLabelTest, TheEditingAreaIsRedrawnOnlyWhenATargetWasChosen) {
  struct Case {
    const char* what;
    std::vector<DosKey> keys;
    bool redrawn;
  };
  useLabel(9, "Old nine");
  for (const Case& c :
       {Case{"esc", {plain('7'), kEsc}, false}, Case{"nothing typed", {kEnter}, false},
        Case{"1 blank 5", {plain('1'), kBlank, plain('5'), kEnter}, false},
        Case{"0", {plain('0'), kEnter}, false},
        Case{"201", {plain('2'), plain('0'), plain('1'), kEnter}, false},
        Case{"a slot not in use", {plain('7'), kEnter}, true},
        Case{"overwrite declined", {plain('9'), kEnter, plain('n')}, true},
        Case{"overwrite escaped", {plain('9'), kEnter, kEsc}, true}}) {
    con::selectWholeScreen();
    con::gotoXY(13, 2);
    con::write("@@@@");
    script(c.keys);
    ASSERT_TRUE(copy()) << c.what;
    EXPECT_EQ(keys.text(13, 2, 4) != "@@@@", c.redrawn) << c.what;
    EXPECT_EQ(name(9), "Old nine") << c.what;
  }
}

// Blocks are eight rows apart, so with labels 1 to 3 shown, label 3 starts at screen row 2 + 2 * 8
// = 18.
TEST_F(CopyLabelTest, ATargetOnScreenShowsItsNewContentAtOnce) {
  script({plain('3'), kEnter});
  ASSERT_TRUE(copy());
  EXPECT_EQ(keys.text(13, 18, 10), "  3 Source");
  EXPECT_EQ(keys.text(13, 19, 16), "text of Source  ");
}

}  // namespace
}  // namespace indextest
