// PAGEVUE with documents that are not files to read: a manual that is a FIFO or a device
// is reported as the missing manual at once, never waited for nor read for ever; an
// order form of that kind is left out as a missing one is.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "support/child_process.h"
#include "viewer/viewer.h"
#include "viewer_fixture.h"

namespace {

using testsupport::endsInTime;
using viewertest::numberedLines;
using viewertest::ViewerTest;
namespace fs = std::filesystem;

class SpecialDocument : public ViewerTest,
                        public ::testing::WithParamInterface<const char*> {
 protected:
  void makeSpecial(const std::string& name) {
    if (std::string(GetParam()) == "fifo") {
      ASSERT_EQ(mkfifo(path(name).c_str(), 0644), 0);
    } else {
      fs::create_symlink(GetParam(), path(name));
    }
  }
};

TEST_P(SpecialDocument, AsTheManualIsTheMissingManual) {
  makeSpecial("pagevue.doc");
  writeOrderForm({"~ORDER"});
  EXPECT_TRUE(endsInTime([&] {
    ASSERT_TRUE(run());
    EXPECT_EQ(exitCode, 0);
    EXPECT_TRUE(state().manualMissing);
    EXPECT_EQ(keys.rowText(1), padded("ERROR:   Cannot find pagevue.doc file.", 80));
    EXPECT_EQ(keys.rowText(3), padded("Does your DOS prompt reflect the drive and ", 80));
  }));
  EXPECT_TRUE(fs::is_fifo(path("pagevue.doc")) || fs::is_symlink(path("pagevue.doc")));
}

TEST_P(SpecialDocument, AsTheOrderFormIsLeftOut) {
  writeManual(numberedLines(3));
  makeSpecial("buysheet.doc");
  EXPECT_TRUE(endsInTime([&] {
    keys.press(27);
    ASSERT_TRUE(run());
    EXPECT_EQ(exitCode, 0);
    EXPECT_FALSE(state().manualMissing);
    EXPECT_EQ(state().lineCount, 3);
  }));
}

INSTANTIATE_TEST_SUITE_P(Kinds, SpecialDocument,
                         ::testing::Values("fifo", "/dev/zero", "/dev/null"),
                         [](const auto& tested) {
                           std::string name = tested.param;
                           return name == "fifo" ? name : name.substr(5);
                         });

}  // namespace
