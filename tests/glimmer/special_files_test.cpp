// GLIMMER through the whole program with files that are not what they seem: a datafile,
// settings file or OUT.TXT that is a FIFO or a device is refused with a message, never
// waited for; a write-protected datafile is not replaced by a save, which says why and
// keeps the edits.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "console/console.h"
#include "glimmer/glimmer.h"
#include "labels/labels.h"
#include "screen/screen.h"
#include "support/child_process.h"
#include "support/glimmer_harness.h"

namespace {

using testsupport::endsInTime;
using testsupport::makeLabel;
using testsupport::trimmed;
namespace fs = std::filesystem;

constexpr uint8_t kEnter = 13, kCtrlQ = 17;

class SpecialFilesTest : public testsupport::GlimmerTest {
 protected:
  // The screen each time the program waits for a key, in order.
  std::vector<std::string> screensAtKeys;
  void recordScreensAtKeys() {
    keys.beforeTakeKey = [this] { screensAtKeys.push_back(keys.toString()); };
  }
  // The screens that showed the Save failed box.
  std::vector<std::string> saveFailedScreens() const {
    std::vector<std::string> found;
    for (const std::string& screen : screensAtKeys)
      if (screen.find(" Save failed ") != std::string::npos) found.push_back(screen);
    return found;
  }
  // Makes name a FIFO (no process has it open), or a link to a device.
  void makeSpecial(const std::string& name, const std::string& kind) {
    if (kind == "fifo") {
      ASSERT_EQ(mkfifo(path(name).c_str(), 0644), 0);
    } else {
      fs::create_symlink(kind, path(name));
    }
  }
  bool stillSpecial(const std::string& name, const std::string& kind) const {
    std::error_code ec;
    if (kind == "fifo") return fs::is_fifo(fs::symlink_status(path(name), ec));
    return fs::is_symlink(path(name)) && fs::read_symlink(path(name), ec) == kind;
  }
};

// ---------------------------------------------------------------------------------------
// The datafile
// ---------------------------------------------------------------------------------------

class SpecialDatafile : public SpecialFilesTest,
                        public ::testing::WithParamInterface<const char*> {};

TEST_P(SpecialDatafile, IsReportedAsUnreadableAndNIsTheEnd) {
  makeSpecial("glimmer.dat", GetParam());
  EXPECT_TRUE(endsInTime([&] {
    std::vector<std::string> question;
    keys.beforeTakeKey = [&] {
      for (int row = 1; row <= 4; ++row) {
        std::string text = keys.rowText(row);
        question.push_back(text.erase(text.find_last_not_of(' ') + 1));
      }
    };
    keys.press('n');
    const auto result = run();
    EXPECT_TRUE(result.ended);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(question,
              (std::vector<std::string>{
                  "Error, the datafile GLIMMER.DAT cannot be read (Not a regular file).",
                  "A new datafile is not saved over it while it is there.",
                  "Do you want to start a new datafile?  (Y/N)", ""}));
  }));
  EXPECT_TRUE(stillSpecial("glimmer.dat", GetParam()));
  EXPECT_FALSE(fileExists("gqt.996") && readFile("gqt.996").size() != 4);
}

// Started afresh with Y, the labels typed are not saved over it.
TEST_P(SpecialDatafile, IsNotSavedOver) {
  makeSpecial("glimmer.dat", GetParam());
  EXPECT_TRUE(endsInTime([&] {
    recordScreensAtKeys();
    keys.press('y');
    keys.type("Zed");
    keys.pressExtended(con::scan::F8);
    keys.press(kEnter);  // the Save failed box
    const auto result = run();
    EXPECT_FALSE(result.ended) << "F8 does not end the program when the save failed";
    const auto alerts = saveFailedScreens();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_NE(alerts[0].find("GLIMMER.DAT could not be written:"), std::string::npos)
        << alerts[0];
    EXPECT_EQ(trimmed(screen::table()[1].labelName), "Zed");
  }));
  EXPECT_TRUE(stillSpecial("glimmer.dat", GetParam()));
}

INSTANTIATE_TEST_SUITE_P(Kinds, SpecialDatafile,
                         ::testing::Values("fifo", "/dev/zero", "/dev/null"),
                         [](const auto& tested) {
                           std::string name = tested.param;
                           return name == "fifo" ? name : name.substr(5);
                         });

// ---------------------------------------------------------------------------------------
// The settings file and OUT.TXT
// ---------------------------------------------------------------------------------------

TEST_F(SpecialFilesTest, SettingsFileThatIsAFifoIsNotWaitedFor) {
  makeSpecial("gqt.996", "fifo");
  testsupport::writeDatafile({makeLabel("Alpha", {"a1"})});
  const std::string labels = readFile("glimmer.dat");
  EXPECT_TRUE(endsInTime([&] {
    keys.press(kCtrlQ);
    keys.press(kEnter);
    const auto result = run();
    EXPECT_TRUE(result.ended);
    EXPECT_EQ(trimmed(screen::table()[1].labelName), "Alpha");
  }));
  EXPECT_TRUE(stillSpecial("gqt.996", "fifo"));
  EXPECT_EQ(readFile("glimmer.dat"), labels);
}

TEST_F(SpecialFilesTest, OutTxtThatIsAFifoIsAPrinterErrorNotAHang) {
  writeFile("gqt.996", std::string("\x04\x00\x00\x03", 4));  // printer choice OUT.TXT
  testsupport::writeDatafile({makeLabel("Alpha", {"a1"})});
  makeSpecial("out.txt", "fifo");
  EXPECT_TRUE(endsInTime([&] {
    recordScreensAtKeys();
    keys.pressExtended(con::scan::F3);
    keys.pressExtended(con::scan::F10);
    keys.pressAfterPolls({kEnter, false}, 1 << 30);  // answers the error box
    EXPECT_FALSE(run().ended);
    bool boxShown = false;
    for (const std::string& screen : screensAtKeys) {
      if (screen.find("Printer Error") != std::string::npos &&
          screen.find("is connected to disk file: OUT.TXT") != std::string::npos)
        boxShown = true;
    }
    EXPECT_TRUE(boxShown);
    EXPECT_EQ(screensAtKeys.back().find("Printer Error"), std::string::npos);
  }));
  EXPECT_TRUE(stillSpecial("out.txt", "fifo"));
}

// A port, or OUT.TXT, that would write onto one of the labels' own files is never
// opened (it would empty the file): F10 gives the printer error, with the reason.
TEST_F(SpecialFilesTest, APrintOntoTheLabelsOwnFilesIsAPrinterErrorAndWritesNothing) {
  testsupport::writeDatafile({makeLabel("Alpha", {"a1"})});
  // An emergency copy that holds nothing else (so it is not offered at the start).
  writeFile("glimmer.sav", readFile("glimmer.dat"));
  const struct Case {
    const char* what;
    std::string lpt2;  // empty: the printer choice OUT.TXT
    const char* file;  // as the reason names it
  } cases[] = {
      {"a port onto the datafile", path("glimmer.dat").string(), "GLIMMER.DAT"},
      {"a PDF port onto the settings file", "pdf:GQT.996", "GQT.996"},
      {"a port onto an emergency copy", "./Glimmer.Sav", "GLIMMER.SAV"},
      {"a port onto a backup still to be made", "glimmer.b07", "GLIMMER.B07"},
      {"OUT.TXT that is a link to the datafile", "", "GLIMMER.DAT"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    writeFile("gqt.996", std::string(c.lpt2.empty() ? "\x04" : "\x02", 1) +
                             std::string("\x00\x00\x03", 3));
    fs::remove("out.txt");
    if (c.lpt2.empty()) {
      unsetenv("GLIMMER_LPT2");
      fs::create_symlink("glimmer.dat", path("out.txt"));
    } else {
      setenv("GLIMMER_LPT2", c.lpt2.c_str(), 1);
    }
    std::vector<std::string> before;
    for (const char* name : {"glimmer.dat", "gqt.996", "glimmer.sav"})
      before.push_back(readFile(name));
    screensAtKeys.clear();
    recordScreensAtKeys();
    keys.pressExtended(con::scan::F3);
    keys.pressExtended(con::scan::F10);
    keys.pressAfterPolls({kEnter, false}, 1 << 30);  // answers the error box
    EXPECT_FALSE(run().ended);
    std::string box;
    for (const std::string& screen : screensAtKeys)
      if (screen.find("Printer Error") != std::string::npos) box = screen;
    EXPECT_NE(box.find(std::string("It is ") + c.file + ", one of the"),
              std::string::npos)
        << box;
    EXPECT_NE(box.find("own files"), std::string::npos) << box;
    std::vector<std::string> after;
    for (const char* name : {"glimmer.dat", "gqt.996", "glimmer.sav"})
      after.push_back(readFile(name));
    EXPECT_EQ(after, before);
    EXPECT_FALSE(fileExists("glimmer.b07"));
  }
  unsetenv("GLIMMER_LPT2");
}

// ---------------------------------------------------------------------------------------
// A write-protected datafile
// ---------------------------------------------------------------------------------------

TEST_F(SpecialFilesTest, WriteProtectedDatafileIsNotReplacedAndTheEditsStay) {
  testsupport::writeDatafile({makeLabel("Alpha", {"a1"}), makeLabel("Beta", {"b1"})});
  const std::string before = readFile("glimmer.dat");
  ASSERT_EQ(chmod(path("glimmer.dat").c_str(), 0444), 0);
  recordScreensAtKeys();
  keys.type("X");
  keys.pressExtended(con::scan::F2);
  keys.press(kEnter);  // the Save failed box
  keys.pressExtended(con::scan::F8);
  keys.press(kEnter);
  EXPECT_FALSE(run().ended) << "F8 does not end the program when the save failed";
  const auto alerts = saveFailedScreens();
  ASSERT_EQ(alerts.size(), 2u) << "one for F2, one for F8";
  for (const std::string& screen : alerts) {
    EXPECT_NE(screen.find("GLIMMER.DAT could not be written:"), std::string::npos);
    EXPECT_NE(screen.find("The file is write-protected"), std::string::npos) << screen;
    EXPECT_NE(screen.find("The old file is kept as it was."), std::string::npos);
  }
  EXPECT_EQ(readFile("glimmer.dat"), before);
  struct stat st;
  ASSERT_EQ(stat(path("glimmer.dat").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0444u);
  EXPECT_EQ(trimmed(screen::table()[1].labelName), "Xlpha");
  EXPECT_EQ(trimmed(screen::table()[2].labelName), "Beta");

  // Once the protection is lifted the same edits are saved.
  ASSERT_EQ(chmod(path("glimmer.dat").c_str(), 0644), 0);
  EXPECT_TRUE(glimmer::saveLabels(false).empty());
  EXPECT_EQ(trimmed(testsupport::readDatafile()[0].labelName), "Xlpha");
}

// ---------------------------------------------------------------------------------------
// Temporaries of killed saves
// ---------------------------------------------------------------------------------------

// A save killed between writing its temporary and renaming it leaves the temporary; the
// next start takes it away (its process is gone), and leaves a running one's alone.
TEST_F(SpecialFilesTest, StartRemovesTemporariesOfKilledSaves) {
  testsupport::writeDatafile({makeLabel("Alpha", {"a1"})});
  pid_t gone = fork();
  if (gone == 0) _exit(0);
  ASSERT_GT(gone, 0);
  waitpid(gone, nullptr, 0);
  const std::string stale = ".glimmer.dat.new" + std::to_string(gone) + "-1";
  const std::string running = ".gqt.996.new" + std::to_string(getpid()) + "-1";
  writeFile(stale, std::string(303, 'x'));
  writeFile(running, "abcd");
  keys.press(kCtrlQ);
  keys.press(kEnter);
  EXPECT_TRUE(run().ended);
  EXPECT_FALSE(fileExists(stale));
  EXPECT_TRUE(fileExists(running));
  EXPECT_EQ(trimmed(screen::table()[1].labelName), "Alpha");
}

}  // namespace
