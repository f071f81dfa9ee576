// The alert widget: the keys that answer it, what it shows while it waits, and the screen
// beneath coming back when it goes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/console.h"
#include "screen/layout.h"
#include "screen/screen.h"
#include "support/glimmer_harness.h"

namespace {

class AlertTest : public testsupport::GlimmerStateTest {
 protected:
  void SetUp() override {
    GlimmerStateTest::SetUp();
    screen::drawMainScreen();
  }
};

const char* const kQuestion[] = {"  First line", "  second line"};

struct Press {
  bool extended;
  uint8_t code;
};

TEST_F(AlertTest, OnlyAPlainEnterOrEscAnswersTheQuestion) {
  const struct {
    const char* what;
    std::vector<Press> keys;
    bool answer;
  } cases[] = {
      {"Enter", {{false, 13}}, true},
      {"Esc", {{false, 27}}, false},
      {"other keys first", {{false, 'y'}, {false, ' '}, {false, 27}}, false},
      // An extended key whose scan code is Enter's or Esc's character is no answer.
      {"extended 13 and 27", {{true, 13}, {true, 27}, {true, 0x1C}, {false, 13}}, true},
  };
  for (const auto& c : cases) {
    for (const Press& p : c.keys)
      p.extended ? keys.pressExtended(p.code) : keys.press(p.code);
    keys.press('z');  // after the answer: left for whoever reads next
    EXPECT_EQ(screen::askEnterOrEsc(" Question ", kQuestion), c.answer) << c.what;
    EXPECT_EQ(keys.keysLeft(), 1u) << c.what;
    EXPECT_EQ(con::readKey(), 'z');
  }
}

TEST_F(AlertTest, ShowsTitleAndTextInTheAlertColoursAndRestoresTheScreen) {
  const std::string before = keys.toString();
  const screen::layout::Rect& r = screen::layout::kQuitQuestion;
  std::vector<std::string> shown;
  int textColours = 0, frameColours = 0;
  keys.beforeTakeKey = [&] {
    for (int row = r.top - 1; row <= r.bottom + 1; ++row)
      shown.push_back(keys.text(r.left - 1, row, r.right - r.left + 3));
    textColours =
        keys.fgAt(r.left + 3, r.top + 1) * 10 + keys.bgAt(r.left + 3, r.top + 1);
    frameColours = keys.fgAt(r.left - 1, r.top) * 10 + keys.bgAt(r.left - 1, r.top);
  };
  keys.press(27);
  EXPECT_FALSE(screen::askEnterOrEsc(" Question ", kQuestion));
  const std::vector<std::string> expected = {
      "┌─────────────── Question ────────────────┐",
      "│                                         │",
      "│  First line                             │",
      "│  second line                            │",
      "│                                         │",
      "│                                         │",
      "│                                         │",
      "└─────────────────────────────────────────┘",
  };
  EXPECT_EQ(shown, expected);
  EXPECT_EQ(textColours, screen::colours().alert.fg * 10 + screen::colours().alert.bg);
  EXPECT_EQ(frameColours,
            screen::colours().alertFrame.fg * 10 + screen::colours().alertFrame.bg);
  EXPECT_EQ(keys.toString(), before) << "what lay beneath comes back";
}

TEST_F(AlertTest, AnyKeyIsTakenWholeAndTellsPlainFromExtended) {
  keys.pressExtended(con::scan::F2);
  keys.press(con::key::CtrlP);
  const std::string before = keys.toString();
  {
    const screen::Alert alert({{30, 8, 50, 12}, " Any key ", 3});
    int code = 0;
    EXPECT_FALSE(alert.awaitAnyKey(code));
    EXPECT_EQ(code, con::scan::F2);
    EXPECT_TRUE(alert.awaitAnyKey(code));
    EXPECT_EQ(code, con::key::CtrlP);
    EXPECT_NE(keys.toString(), before);
    EXPECT_EQ(keys.text(29, 13, 23), "└────── Any key ──────┘") << "title at the bottom";
  }
  EXPECT_EQ(keys.toString(), before);
}

}  // namespace
