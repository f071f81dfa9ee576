// Every copy install makes is durable before it takes its name: its data synced under
// the temporary name, then the rename, then the destination folder synced. A copy whose
// data cannot be synced is a failed copy: nothing of it is left at the destination.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "install/install.h"
#include "install_fixture.h"
#include "support/dos_faults.h"

namespace installtest {
namespace {

constexpr uint8_t kEnter = 13;

TEST_F(InstallTest, EveryCopyIsSyncedBeforeAndAfterItsRename) {
  dos::testing::recordSyncs();
  keys.press(kEnter);
  keys.type("y");
  keys.press(' ');
  ASSERT_TRUE(run());
  const fs::path label = home / "LABEL";
  for (const Shipped& file : kitFiles()) {
    SCOPED_TRACE(file.name);
    EXPECT_EQ(readAt(label / file.name), file.bytes);
    EXPECT_EQ(dos::testing::durabilityFault(dos::testing::recordedSyncs(), label.string(),
                                            file.name),
              "");
  }
}

// The program's copy stops the install with the reason; the datafile's goes on without
// its installed line (a partial starting datafile would pass for the user's labels).
TEST_F(InstallTest, ACopyWhoseDataCannotBeSyncedLeavesNothingAndSaysWhy) {
  struct Case {
    const char* name;  // the file whose copy cannot be made durable
    bool ends;         // the install stops there
  };
  const std::vector<Case> cases = {{"glimmer", true}, {"glimmer.dat", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(home / "LABEL");
    fs::current_path(kit);
    dos::testing::failDataSyncs("label/." + std::string(c.name) + ".new");
    keys.press(kEnter);
    EXPECT_EQ(run(), c.ends);
    const std::string why =
        "Writing " + std::string(c.name) + " to C:\\LABEL failed: Input/output error.";
    EXPECT_EQ(install::copyProblem(), why);
    EXPECT_EQ(screenText().find(why) != std::string::npos, c.ends);
    EXPECT_FALSE(screenText().find("Glimmerquist program installed.") !=
                 std::string::npos);
    for (const std::string& entry : entries(home / "LABEL")) {
      EXPECT_NE(entry, c.name);
      EXPECT_EQ(entry.find(".new"), std::string::npos) << entry;
    }
    dos::testing::clearFaults();
  }
}

}  // namespace
}  // namespace installtest
