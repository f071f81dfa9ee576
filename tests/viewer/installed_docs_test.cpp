// PAGEVUE as an installed program: the documents of the current directory first, else
// those of the installation beside the program, both from the same folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "dos/dos.h"
#include "install_paths.h"
#include "viewer_fixture.h"

namespace {

namespace fs = std::filesystem;
using viewertest::dosText;

// inst/bin stands for the program's folder; the documents lie where the build's install
// layout puts them.
class InstalledDocsTest : public viewertest::ViewerTest {
 protected:
  void SetUp() override {
    ViewerTest::SetUp();
    fs::create_directories(programDir());
    dos::testing::setProgramDirectory(programDir().string());
  }
  void TearDown() override {
    dos::testing::setProgramDirectory("");
    ViewerTest::TearDown();
  }

  fs::path programDir() const { return path("inst") / "bin"; }
  fs::path docsDir() const {
    return (programDir() / glimmerquist::kInstalledDocsDir).lexically_normal();
  }
  void install(const std::string& name, const std::vector<std::string>& lines) {
    fs::create_directories(docsDir());
    std::ofstream(docsDir() / name, std::ios::binary) << dosText(lines);
  }
  std::vector<std::string> loaded() const {
    std::vector<std::string> lines;
    for (int n = 1; n <= state().lineCount; ++n)
      lines.push_back(state().documentLines[static_cast<size_t>(n)]);
    return lines;
  }
};

TEST_F(InstalledDocsTest, AnInstalledPagevueReadsTheInstalledDocumentsFromAnyFolder) {
  install("pagevue.doc", {"Installed manual"});
  install("buysheet.doc", {"~Installed order form"});
  EXPECT_FALSE(run());
  EXPECT_FALSE(state().manualMissing);
  EXPECT_EQ(loaded(),
            (std::vector<std::string>{"  Installed manual", "  ~Installed order form"}));
  EXPECT_EQ(areaRow(1), padded("  Installed manual"));
}

TEST_F(InstalledDocsTest, TheDocumentsOfTheCurrentFolderComeFirst) {
  install("pagevue.doc", {"Installed manual"});
  install("buysheet.doc", {"~Installed order form"});
  struct Case {
    const char* what;
    bool orderFormHere;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"both here", true, {"  Manual here", "  ~Order form here"}},
      // The order form goes with the manual: the installed one is not joined to it.
      {"the manual alone here", false, {"  Manual here"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(path("buysheet.doc"));
    writeManual({"Manual here"});
    if (c.orderFormHere) writeOrderForm({"~Order form here"});
    EXPECT_FALSE(run());
    EXPECT_EQ(loaded(), c.expected);
  }
}

TEST_F(InstalledDocsTest, AnOrderFormHereIsNotJoinedToTheInstalledManual) {
  install("pagevue.doc", {"Installed manual"});
  writeOrderForm({"~Order form here"});
  EXPECT_FALSE(run());
  EXPECT_EQ(loaded(), (std::vector<std::string>{"  Installed manual"}))
      << "the installation has no order form, and this folder's is not its own";
}

TEST_F(InstalledDocsTest, WithoutAManualAnywhereTheMissingManualMessageStays) {
  install("buysheet.doc", {"~Installed order form"});
  fs::create_directories(docsDir() / "pagevue.doc");  // a folder is no manual
  ASSERT_TRUE(run());
  EXPECT_TRUE(state().manualMissing);
  EXPECT_EQ(keys.rowText(1), padded("ERROR:   Cannot find pagevue.doc file.", 80));
}

}  // namespace
