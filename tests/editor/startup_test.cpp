// Start-up: the settings file, the display word, the title and loading screens, the
// missing-datafile question, and the farewell.
#include <gtest/gtest.h>

#include "console/console.h"
#include "editor/editor.h"
#include "labels/labels.h"
#include "support/glimmer_harness.h"

namespace {

using testsupport::makeLabel;

class StartupTest : public testsupport::GlimmerTest {};

TEST_F(StartupTest, ReachesTheCommandLoopWithTheLabelsOfTheDatafile) {
  auto run = runWith({makeLabel("Alpha", {"first line"}), makeLabel("Beta")});
  EXPECT_FALSE(run.ended);
  EXPECT_EQ(labels::table.labelsInUse, 2);
  EXPECT_EQ(keys.text(58, 1, 10), "  2 Labels");
  EXPECT_EQ(keys.text(13, 2, 42), "  1 Alpha                        1/ 2/26  ");
}

}  // namespace
