// The display word and the display found: text mode, colour set, the settings fields,
// and the switch back to mode 3 at the end.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/console.h"
#include "editor/editor.h"
#include "glimmer/glimmer.h"
#include "labels/labels.h"
#include "screen/screen.h"
#include "support/glimmer_harness.h"

namespace {

class DisplayTest : public testsupport::GlimmerTest {};

TEST(DisplayWord, UpperCaseRuleOfCodePage437) {
  // Letters with an upper-case form in the code page keep their accent; the others
  // lose it. Everything else stays as it is.
  const struct {
    const char* word;
    const char* upper;
  } cases[] = {
      {"mono", "MONO"},       {"vga", "VGA"},         {"üéâäàåç", "ÜÉAÄAÅÇ"},
      {"êëèïîì", "EEEIII"},   {"æôöòûùÿ", "ÆOÖOUUY"}, {"áíóúñªº", "AIOUÑAO"},
      {"ÄÅÉÆÖÜÑ", "ÄÅÉÆÖÜÑ"}, {"AZ09-_/", "AZ09-_/"}, {"Ç¿ßÿ", "Ç¿ßY"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(con::cp437ToUtf8(screen::upperCaseDisplayWord(con::utf8ToCp437(c.word))),
              c.upper)
        << c.word;
  }
}

struct WordCase {
  std::vector<std::string> words;
  int mode;
  int monoColours;
  int displayWordGiven;
};

TEST_F(DisplayTest, TheDisplayWordChoosesModeAndColours) {
  const WordCase cases[] = {
      {{}, 3, 0, 0},          {{"MONO"}, 7, 1, 1},        {{"mono"}, 7, 1, 1},
      {{"MoNo"}, 7, 1, 1},    {{"CGA"}, 2, 1, 1},         {{"vga"}, 2, 1, 1},
      {{"vg\x85"}, 2, 1, 1},                               // à upper-cases to A
      {{"COLOR"}, 3, 0, 0},   {{"MONOCHROME"}, 3, 0, 0},   // cut to MONOCHROM
      {{"m\x94no"}, 3, 0, 0},                              // ö keeps its accent: MÖNO
      {{""}, 3, 0, 0},        {{"MONO", "CGA"}, 3, 0, 0},  // two words: as if none, the
                                                           // display is found
  };
  for (const WordCase& c : cases) {
    std::string name;
    for (const auto& w : c.words) name += "[" + w + "]";
    SCOPED_TRACE(name);
    con::setTextMode(3);
    writeFile("glimmer.dat", "");
    ASSERT_FALSE(run(c.words).ended);
    EXPECT_EQ(con::textMode(), c.mode);
    EXPECT_EQ(screen::state().settings.videoMode, c.mode);
    EXPECT_EQ(screen::state().settings.monoColours, c.monoColours);
    EXPECT_EQ(screen::state().settings.displayWordGiven, c.displayWordGiven);
    EXPECT_EQ(screen::state().colours.functionKey, c.monoColours ? 14 : 15);
    EXPECT_EQ(screen::state().colours.nameField.bg, c.monoColours ? 7 : 3);
    EXPECT_EQ(screen::state().colours.alertFrame.bg, c.monoColours ? 0 : 4);
    EXPECT_EQ(screen::state().colours.dialogFrame.fg, c.monoColours ? 14 : 1);
  }
}

TEST_F(DisplayTest, TwoWordsKeepWhatTheSettingsFileSaysOfTheLastWord) {
  writeFile("gqt.996", std::string("\x03\x01\x01\x07", 4));
  writeFile("glimmer.dat", "");
  ASSERT_FALSE(run({"one", "two"}).ended);
  EXPECT_EQ(screen::state().settings.displayWordGiven, 1);
  EXPECT_EQ(screen::state().settings.printerChoice, 3);
  EXPECT_EQ(screen::state().settings.videoMode, 3) << "recomputed from the display";
  EXPECT_EQ(screen::state().settings.monoColours, 0);
}

TEST_F(DisplayTest, AnOddModeFoundBecomesMode3) {
  con::setTextMode(1);
  writeFile("glimmer.dat", "");
  ASSERT_FALSE(run().ended);
  EXPECT_EQ(con::textMode(), 3);
  EXPECT_EQ(screen::state().settings.monoColours, 0);
}

TEST_F(DisplayTest, BlackAndWhiteModesOnAColourDisplaySwitchBackToMode3AtTheEnd) {
  struct Case {
    int modeFound;
    std::vector<std::string> words;
    int modeAtEnd;
  };
  const Case cases[] = {
      {3, {"CGA"}, 3},
      {3, {"MONO"}, 3},
      {2, {}, 3},
      {7, {}, 7},  // a monochrome display found stays as it is
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.modeFound);
    con::setTextMode(c.modeFound);
    writeFile("glimmer.dat", "");
    keys.pressExtended(con::scan::F8);
    ASSERT_TRUE(run(c.words).ended);
    EXPECT_EQ(con::textMode(), c.modeAtEnd);
  }
}

TEST_F(DisplayTest, TheSettingsFileRecordsTheDisplayChosen) {
  writeFile("glimmer.dat", "");
  keys.pressExtended(con::scan::F2);
  ASSERT_FALSE(run({"cga"}).ended);
  EXPECT_EQ(readFile("gqt.996"), std::string("\x01\x01\x01\x02", 4));
}

}  // namespace
