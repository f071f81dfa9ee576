// Whole-program runs of GLIMMER for tests: datafiles written from label records, the
// program run in-process on the headless console until its key script runs out or it
// ends, and the files it left read back.
//
//   class MyTest : public testsupport::GlimmerTest {};
//   TEST_F(MyTest, SavesTypedName) {
//     writeDatafile({makeLabel("Alpha", {"line one"})});
//     keys.type("B");
//     keys.pressExtended(con::scan::F8);
//     EXPECT_TRUE(run().ended);
//     EXPECT_EQ(trimmed(readDatafile()[0].labelName), "Blpha");
//   }
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "labels/labels.h"
#include "support/fixture.h"

namespace testsupport {

// A label record with this name and these text lines (blank-padded); every other field
// has the fresh-slot values (width 35, 5 lines, top-to-top 6, the second size entry) and
// the date ' 1/ 2/26'.
labels::LabelRecord makeLabel(std::string_view name,
                              std::initializer_list<std::string_view> lines = {});

// The record bytes, one record after the other, as GLIMMER.DAT holds them.
std::string datafileBytes(const std::vector<labels::LabelRecord>& records);
// Writes the records as a datafile in the current directory.
void writeDatafile(const std::vector<labels::LabelRecord>& records,
                   const std::string& fileName = "glimmer.dat");
// The whole records of a datafile in the current directory (none when it is missing).
std::vector<labels::LabelRecord> readDatafile(
    const std::string& fileName = "glimmer.dat");

// A text without its trailing blanks.
template <int N>
std::string trimmed(const labels::Text<N>& text) {
  std::string s = text.str();
  s.erase(s.find_last_not_of(' ') + 1);
  return s;
}

struct GlimmerRun {
  bool ended = false;  // false: stopped while waiting for a key with the script empty
  int exitCode = -1;   // glimmerMain's result when it ended
};

// Runs glimmerMain with these command-line words (code page 437) on the current console
// backend until the program ends or waits for a key that the script does not have. The
// program's state (screen::table(), screen::edit(), ...) and the screen stay as the run
// left them, for the test to read.
GlimmerRun runGlimmer(const std::vector<std::string>& words = {});

// GLIMMER's state as a run would have it once the main screen is up on a colour
// display: everything afresh (screen::resetState), today's stamp made, every slot fresh
// and none in use, the colour set of a colour display.
void startFreshState();

// HeadlessTest with GLIMMER's state started afresh by startFreshState.
class GlimmerStateTest : public HeadlessTest {
 protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    startFreshState();
  }
};

// HeadlessTest (temporary working directory, the key script `keys`, date 2026-12-23)
// with the helpers above at hand.
class GlimmerTest : public HeadlessTest {
 protected:
  GlimmerRun run(const std::vector<std::string>& words = {}) { return runGlimmer(words); }
  // Writes the datafile and runs the program with the keys queued so far.
  GlimmerRun runWith(const std::vector<labels::LabelRecord>& records,
                     const std::vector<std::string>& words = {}) {
    writeDatafile(records);
    return runGlimmer(words);
  }
};

}  // namespace testsupport
