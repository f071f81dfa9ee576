// GLIMMER started in a folder without a datafile, as an installed program: the
// missing-datafile question also offers the installation's starting datafile (S), which
// is copied here and loaded; without one the question is the two lines it always was.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "console/console.h"
#include "dos/dos.h"
#include "install_paths.h"
#include "screen/screen.h"
#include "support/glimmer_harness.h"

namespace {

namespace fs = std::filesystem;
using testsupport::datafileBytes;
using testsupport::makeLabel;

const std::string kMissing = "Error, the datafile GLIMMER.DAT is missing.";
const std::string kQuestion = "Do you want to start a new datafile?  (Y/N) ";

std::string padded(const std::string& text) {
  return text + std::string(80 - text.size(), ' ');
}

// A whole screen as HeadlessBackend::toString() gives it: these rows from row 1 on, the
// rest blank.
std::string screenOf(const std::vector<std::string>& rows) {
  std::string out;
  for (size_t row = 1; row <= 25; ++row) {
    if (row > 1) out += '\n';
    out += padded(row <= rows.size() ? rows[row - 1] : "");
  }
  return out;
}

// An installation beside the working folder: inst/bin holds "the program", and the
// starting datafile lies where the build's install layout puts it.
class InstalledStartTest : public testsupport::GlimmerTest {
 protected:
  void TearDown() override {
    dos::testing::setProgramDirectory("");
    GlimmerTest::TearDown();
  }

  fs::path programDir() const { return path("inst") / "bin"; }
  fs::path startingDatafile() const {
    return (programDir() / glimmerquist::kInstalledDataDir / "glimmer.dat")
        .lexically_normal();
  }

  // Installs a starting datafile with these labels and points the program at it.
  void install(const std::vector<labels::LabelRecord>& records) {
    fs::create_directories(programDir());
    fs::create_directories(startingDatafile().parent_path());
    writeBytes(startingDatafile(), datafileBytes(records));
    dos::testing::setProgramDirectory(programDir().string());
  }

  static void writeBytes(const fs::path& file, const std::string& bytes) {
    std::ofstream out(file, std::ios::binary);
    out << bytes;
  }

  // The question's screen, at the first wait for an answer.
  std::string questionScreen;
  int questionColumn = 0, questionRow = 0;
  void watchQuestion() {
    keys.beforeTakeKey = [this] {
      if (!questionScreen.empty()) return;
      questionScreen = keys.toString();
      questionColumn = keys.cursorColumn();
      questionRow = keys.cursorRow();
    };
  }

  const std::vector<labels::LabelRecord> samples = {
      makeLabel("Ada", {"Ada Lindqvist", "Harbour Lane 12"}), makeLabel("Bo"),
      makeLabel("Cy", {"line"})};
};

TEST_F(InstalledStartTest,
       WithoutAnInstalledStartingDatafileTheQuestionIsTheTwoLinesAlone) {
  enum class Beside { Nothing, InstallationWithoutIt, FolderInItsPlace };
  struct Case {
    const char* what;
    Beside beside;
  };
  const Case cases[] = {
      {"the program as built (no installation beside it)", Beside::Nothing},
      {"an installation without the starting datafile", Beside::InstallationWithoutIt},
      {"a folder where the starting datafile should be", Beside::FolderInItsPlace},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.beside != Beside::Nothing) {
      fs::create_directories(programDir());
      if (c.beside == Beside::FolderInItsPlace)
        fs::create_directories(startingDatafile());
      dos::testing::setProgramDirectory(programDir().string());
    }
    questionScreen.clear();
    watchQuestion();
    keys.press('s');  // no answer here
    keys.press('n');
    ASSERT_TRUE(run().ended);
    EXPECT_EQ(questionScreen, screenOf({kMissing, kQuestion}));
    EXPECT_EQ(questionColumn, 1);
    EXPECT_EQ(questionRow, 3);
    EXPECT_FALSE(fileExists("glimmer.dat")) << "S is no answer without an installation";
    dos::testing::setProgramDirectory("");
    fs::remove_all(path("inst"));
  }
}

TEST_F(InstalledStartTest, TheQuestionOffersTheStartingDatafileBelowTheTwoLines) {
  install(samples);
  watchQuestion();
  keys.press(27);
  ASSERT_TRUE(run().ended);
  const std::string shown = startingDatafile().string();
  ASSERT_LE(shown.size(), 72u);
  EXPECT_EQ(questionScreen,
            screenOf({kMissing, kQuestion, "", "  Y  a new, empty datafile",
                      "  S  a copy of the starting datafile, with its sample labels:",
                      "       " + shown, "  N  end the program (Esc too)"}));
  EXPECT_EQ(questionColumn, 1) << "the cursor waits where it always did";
  EXPECT_EQ(questionRow, 3);
  for (int row = 4; row <= 7; ++row) EXPECT_EQ(keys.fgAt(3, row), 7) << "row " << row;
  EXPECT_FALSE(fileExists("glimmer.dat"));
}

TEST_F(InstalledStartTest, SCopiesTheStartingDatafileHereAndLoadsItUnderTheTitle) {
  install(samples);
  keys.press('s');
  std::vector<std::string> rows7;
  keys.onPresent = [&](const con::Screen&) { rows7.push_back(keys.text(1, 7, 18)); };
  const auto result = run();
  EXPECT_FALSE(result.ended) << "on the main screen";
  EXPECT_EQ(readFile("glimmer.dat"), datafileBytes(samples)) << "a copy, byte for byte";
  EXPECT_EQ(screen::table().labelsInUse, 3);
  EXPECT_EQ(keys.text(58, 1, 10), "  3 Labels");
  EXPECT_EQ(keys.text(13, 2, 42), "  1 Ada                          1/ 2/26  ");
  EXPECT_NE(std::find(rows7.begin(), rows7.end(), "Loading Labels ..."), rows7.end())
      << "loaded with the dots under the title, as any datafile";
}

TEST_F(InstalledStartTest, YAndNKeepTheirMeaningWithTheOffer) {
  install(samples);
  keys.press('y');
  keys.pressExtended(con::scan::F8);
  ASSERT_TRUE(run().ended);
  EXPECT_EQ(readFile("glimmer.dat"), "") << "Y starts empty: F8 saved no label";

  fs::remove(path("glimmer.dat"));
  for (uint8_t answer : {uint8_t{'N'}, uint8_t{27}}) {
    keys.press(answer);
    EXPECT_TRUE(run().ended);
    EXPECT_FALSE(fileExists("glimmer.dat"));
  }
}

TEST_F(InstalledStartTest, AnUnreadableDatafileIsNotOfferedToBeReplaced) {
  install(samples);
  fs::create_directory_symlink("glimmer.dat", path("glimmer.dat"));  // a loop: ELOOP
  watchQuestion();
  keys.press('s');  // no answer here
  keys.press('n');
  ASSERT_TRUE(run().ended);
  EXPECT_EQ(questionScreen.find("starting datafile"), std::string::npos)
      << questionScreen;
  EXPECT_TRUE(fs::is_symlink(path("glimmer.dat")));
}

TEST_F(InstalledStartTest, ACopyThatFailsSaysWhyAndTheQuestionStays) {
  install(samples);
  dos::testing::failWrites("glimmer.dat", 0);
  keys.press('s');
  std::string afterS;
  keys.beforeTakeKey = [&] {
    if (keys.keysLeft() == 1) afterS = keys.toString();
  };
  keys.press('y');
  EXPECT_FALSE(run().ended);
  EXPECT_NE(
      afterS.find("The starting datafile could not be copied here (No space left on "
                  "device)."),
      std::string::npos)
      << afterS;
  EXPECT_NE(afterS.find(kQuestion), std::string::npos);
  EXPECT_FALSE(fileExists("glimmer.dat")) << "no part of a copy is left";
  EXPECT_EQ(screen::table().labelsInUse, 0) << "Y after it starts empty";
}

}  // namespace
