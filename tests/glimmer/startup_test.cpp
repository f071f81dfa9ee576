// Start-up: the settings file, the display word, the title and loading screens, the
// missing-datafile question, and the farewell.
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

using testsupport::makeLabel;

class StartupTest : public testsupport::GlimmerTest {};

TEST_F(StartupTest, ReachesTheCommandLoopWithTheLabelsOfTheDatafile) {
  auto run = runWith({makeLabel("Alpha", {"first line"}), makeLabel("Beta")});
  EXPECT_FALSE(run.ended);
  EXPECT_EQ(screen::table().labelsInUse, 2);
  EXPECT_EQ(keys.text(58, 1, 10), "  2 Labels");
  EXPECT_EQ(keys.text(13, 2, 42), "  1 Alpha                        1/ 2/26  ");
}

TEST_F(StartupTest, TitleAndLoadingScreens) {
  std::vector<std::string> frames;  // rows 1 and 7 at each frame
  int titleColour = -1;
  std::vector<int> loadingColours;  // of "Loading Labels " and the dots, at each frame
  keys.onPresent = [&](const con::Screen&) {
    if (frames.empty()) titleColour = keys.fgAt(1, 1) * 10 + keys.bgAt(1, 1);
    frames.push_back(keys.rowText(1) + "|" + keys.rowText(7));
    for (int column = 1; column <= 17; ++column)
      loadingColours.push_back(keys.fgAt(column, 7) * 10 + keys.bgAt(column, 7));
  };
  ASSERT_FALSE(runWith({makeLabel("a"), makeLabel("b")}).ended);
  ASSERT_GE(frames.size(), 2u);
  const std::string title = "Glimmerquist     ver. 1.5.3";
  EXPECT_EQ(frames[0], title + std::string(80 - title.size(), ' ') + "|Loading Labels " +
                           std::string(65, ' '));
  EXPECT_EQ(frames[1].substr(81, 17), "Loading Labels ..");
  EXPECT_EQ(titleColour, 140);
  for (size_t i = 17; i < 34; ++i)  // the second frame: message and both dots
    EXPECT_EQ(loadingColours[i], 140) << "yellow on black, column " << i - 16;
  EXPECT_EQ(keys.totalPaused(), 1000u) << "the two pauses of loading, nothing else";
}

TEST_F(StartupTest, MissingDatafileAnsweredNoEndsAtOnceWritingNothing) {
  for (uint8_t answer : {uint8_t{'n'}, uint8_t{27}}) {
    keys.press('q');
    keys.press(answer);
    const auto result = run();
    EXPECT_TRUE(result.ended);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_FALSE(fileExists("glimmer.dat"));
    EXPECT_EQ(keys.rowText(1).substr(0, 43),
              "Error, the datafile GLIMMER.DAT is missing.")
        << "no farewell";
    EXPECT_EQ(keys.keysLeft(), 0u);
  }
}

TEST_F(StartupTest, MissingDatafileAnsweredYesStartsEmptyAndF8WritesAnEmptyFile) {
  keys.press('Y');
  keys.pressExtended(con::scan::F8);
  std::string count;
  keys.beforeTakeKey = [&] { count = keys.text(58, 1, 10); };
  const auto result = run();
  EXPECT_TRUE(result.ended);
  EXPECT_EQ(count, "  0 Labels");
  EXPECT_TRUE(fileExists("glimmer.dat"));
  EXPECT_EQ(readFile("glimmer.dat"), "");
  EXPECT_EQ(readFile("gqt.996"), std::string("\x01\x00\x00\x03", 4));

  // The empty file is a datafile: the next start asks nothing.
  EXPECT_FALSE(run().ended);
  EXPECT_EQ(keys.text(58, 1, 10), "  0 Labels");
}

TEST_F(StartupTest, MoreThan200LabelsAreReportedBeforeTheMainScreen) {
  std::vector<labels::LabelRecord> records;
  for (int i = 1; i <= 230; ++i) records.push_back(makeLabel("n" + std::to_string(i)));
  keys.press(' ');
  keys.pressExtended(con::scan::F8);
  std::vector<std::string> screens;
  keys.beforeTakeKey = [&] { screens.push_back(keys.toString()); };
  ASSERT_TRUE(runWith(records).ended);
  ASSERT_EQ(screens.size(), 2u);
  EXPECT_NE(
      screens[0].find("GLIMMER.DAT holds 230 labels; only the first 200 were loaded."),
      std::string::npos);
  EXPECT_NE(screens[1].find("200 Labels"), std::string::npos);
  EXPECT_EQ(testsupport::readDatafile().size(), 200u);
  EXPECT_EQ(testsupport::readDatafile("glimmer.bak").size(), 230u);
}

TEST_F(StartupTest, EachRunStartsAfresh) {
  keys.pressExtended(con::scan::Ins);
  keys.press(17);
  keys.press(13);
  ASSERT_TRUE(runWith({makeLabel("one"), makeLabel("two"), makeLabel("three")}).ended);
  EXPECT_TRUE(screen::edit().insertMode);

  writeFile("glimmer.dat", "");
  ASSERT_FALSE(run({"MONO"}).ended);
  EXPECT_EQ(screen::table().labelsInUse, 0);
  EXPECT_FALSE(screen::table().inUse(1));
  EXPECT_FALSE(screen::edit().insertMode);
  EXPECT_FALSE(screen::edit().quitRequested);
  EXPECT_EQ(screen::state().colours.functionKey, 14);
  EXPECT_EQ(keys.text(2, 2, 10), "  1 ------");
}

}  // namespace
