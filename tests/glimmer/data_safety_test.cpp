// What keeps the user's labels: one program at a time on a folder, a question before a
// datafile changed by another program is replaced, the emergency copies when the program
// is ended from outside and their offer at the next start (and the command-line modes
// telling of them), a datafile that fails to read part-way or is far too large, and a
// settings file that is not the program's own.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "console/console.h"
#include "dos/dos.h"
#include "glimmer/command_line.h"
#include "glimmer/glimmer.h"
#include "labels/labels.h"
#include "screen/screen.h"
#include "support/glimmer_harness.h"

namespace {

using testsupport::datafileBytes;
using testsupport::makeLabel;
using testsupport::readDatafile;
using testsupport::trimmed;
using testsupport::writeDatafile;

class DataSafetyTest : public testsupport::GlimmerTest {
 protected:
  // Runs `then` just before the program takes the key with this many keys still
  // queued behind it, and keeps the screen it was waiting on.
  void beforeKey(size_t keysLeft, const std::function<void()>& then) {
    keys.beforeTakeKey = [this, keysLeft, then] {
      if (keys.keysLeft() == keysLeft && !done_) {
        done_ = true;
        seen = keys.toString();
        if (then) then();
      }
    };
  }
  // The screens the program waited for a key on, in order.
  std::vector<std::string> screens;
  void keepScreens() {
    keys.beforeTakeKey = [this] { screens.push_back(keys.toString()); };
  }
  std::string seen;

 private:
  bool done_ = false;
};

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// ---------------------------------------------------------------------------------------
// One program at a time
// ---------------------------------------------------------------------------------------

TEST_F(DataSafetyTest, ASecondGlimmerOnTheFolderIsToldWhoHoldsItAndChangesNothing) {
  writeDatafile({makeLabel("one")});
  const std::string datafile = readFile("glimmer.dat");
  writeFile("gqt.996", "\x02");  // of the wrong size: a start of its own would replace it
  dos::DirectoryLock first;
  ASSERT_EQ(labels::lockDatafile(first), dos::DirectoryLock::Outcome::Taken);

  keepScreens();
  keys.press('x');
  const auto result = run();
  EXPECT_TRUE(result.ended);
  EXPECT_EQ(result.exitCode, 0);
  ASSERT_EQ(screens.size(), 1u);
  const std::string holder = std::to_string(getpid());
  EXPECT_TRUE(contains(screens[0],
                       "GLIMMER.DAT in this folder is in use by another "
                       "Glimmerquist (process " +
                           holder + ")."))
      << screens[0];
  EXPECT_TRUE(contains(screens[0], "this one ends without")) << screens[0];
  EXPECT_TRUE(contains(screens[0], "Press any key to end.")) << screens[0];
  EXPECT_EQ(readFile("glimmer.dat"), datafile);
  EXPECT_EQ(readFile("gqt.996"), "\x02");
  EXPECT_EQ(keys.rowText(1).substr(0, 12), "Glimmerquist") << "no farewell";

  // Once the first lets go, the next start works as usual, and holds the lock while
  // it runs.
  first.release();
  screens.clear();
  keys.beforeTakeKey = [&] {
    dos::DirectoryLock probe;
    screens.push_back(labels::lockDatafile(probe) ==
                              dos::DirectoryLock::Outcome::HeldElsewhere
                          ? "held"
                          : "free");
  };
  keys.pressExtended(con::scan::F8);
  ASSERT_TRUE(run().ended);
  EXPECT_EQ(screens, std::vector<std::string>{"held"});
  EXPECT_EQ(readFile("gqt.996"), std::string("\x01\x00\x00\x03", 4));
  dos::DirectoryLock after;
  EXPECT_EQ(labels::lockDatafile(after), dos::DirectoryLock::Outcome::Taken)
      << "given back at the end";
}

// ---------------------------------------------------------------------------------------
// A datafile changed by another program
// ---------------------------------------------------------------------------------------

TEST_F(DataSafetyTest, ASaveAsksBeforeReplacingADatafileAnotherProgramChanged) {
  writeDatafile({makeLabel("one")});
  const std::string theirs =
      datafileBytes({makeLabel("theirs"), makeLabel("also theirs")});
  // Typed, then the other program writes; F2 asks, Esc keeps theirs; F8 asks, Esc stays;
  // F2 again asks, Enter replaces it; F8 then asks nothing.
  keys.type("Mine ");
  keys.pressExtended(con::scan::F2);
  keys.press(27);
  keys.pressExtended(con::scan::F8);
  keys.press(27);
  keys.pressExtended(con::scan::F2);
  keys.press(13);
  keys.pressExtended(con::scan::F8);
  std::vector<std::string> boxes;
  std::vector<std::string> onDisk;
  size_t typedSoFar = 0;
  keys.beforeTakeKey = [&] {
    if (++typedSoFar == 6) writeFile("glimmer.dat", theirs);  // just before the first F2
    boxes.push_back(keys.text(19, 9, 43) + "\n" + keys.text(19, 11, 43) + "\n" +
                    keys.text(19, 14, 43));
    onDisk.push_back(readFile("glimmer.dat"));
  };
  ASSERT_TRUE(run().ended);
  // The waits: 5 typed keys, F2, its Esc, F8, its Esc, F2, its Enter, F8.
  ASSERT_EQ(boxes.size(), 12u);
  for (size_t wait : {6u, 8u, 10u}) {
    SCOPED_TRACE(wait);
    EXPECT_TRUE(contains(boxes[wait], " GLIMMER.DAT has changed ")) << boxes[wait];
    EXPECT_TRUE(contains(boxes[wait], "  Another program changed GLIMMER.DAT"))
        << boxes[wait];
    EXPECT_TRUE(contains(boxes[wait], "  <Esc> to return to Glimmerquist."))
        << boxes[wait];
    EXPECT_EQ(onDisk[wait], theirs) << "not replaced before the answer";
  }
  EXPECT_FALSE(contains(boxes[7], "GLIMMER.DAT has changed")) << "Esc: the box is gone";
  EXPECT_FALSE(contains(boxes[11], "GLIMMER.DAT has changed")) << "saved: nothing asked";
  EXPECT_EQ(onDisk[9], theirs) << "F8 and Esc: not saved, not ended";
  const auto saved = readDatafile();
  ASSERT_EQ(saved.size(), 1u);
  EXPECT_EQ(trimmed(saved[0].labelName), "Mine");
}

// The question is the quit box's kind of window: the alert colours, frame style 0, the
// title centred on the top edge, the lines from the second row.
TEST_F(DataSafetyTest, TheChangedDatafileQuestionLooksLikeTheQuitBox) {
  writeDatafile({makeLabel("one")});
  bool changed = false;
  std::string question;
  int fg = -1, bg = -1;
  keys.beforeTakeKey = [&] {
    if (!changed) {  // loaded; another program writes before F2 is taken
      writeFile("glimmer.dat", datafileBytes({makeLabel("changed")}));
      changed = true;
      return;
    }
    for (int row = 9; row <= 16; ++row) question += keys.text(19, row, 43) + "\n";
    fg = keys.fgAt(22, 12);
    bg = keys.bgAt(22, 12);
  };
  keys.pressExtended(con::scan::F2);
  ASSERT_FALSE(run().ended);
  EXPECT_EQ(question,
            "┌──────── GLIMMER.DAT has changed ────────┐\n"
            "│                                         │\n"
            "│  Another program changed GLIMMER.DAT    │\n"
            "│  since it was loaded.  Press <Enter>    │\n"
            "│  to replace it with these labels or     │\n"
            "│  <Esc> to return to Glimmerquist.       │\n"
            "│                                         │\n"
            "└─────────────────────────────────────────┘\n");
  EXPECT_EQ(fg, screen::colours().alert.fg);
  EXPECT_EQ(bg, screen::colours().alert.bg);
}

// ---------------------------------------------------------------------------------------
// The emergency copy
// ---------------------------------------------------------------------------------------

TEST_F(DataSafetyTest, AnEndingFromOutsideWritesTheEmergencyCopyOfUnsavedLabels) {
  writeDatafile({makeLabel("one"), makeLabel("two")});
  const std::string datafile = readFile("glimmer.dat");

  // Nothing typed: nothing unsaved, no copy.
  keys.hangUp();
  EXPECT_FALSE(run().ended);
  EXPECT_FALSE(fileExists("glimmer.sav"));

  // Typed, then the terminal goes: the copy holds the labels as they were.
  keys.type("New ");
  keys.hangUp();
  EXPECT_FALSE(run().ended);
  const auto copy = readDatafile("glimmer.sav");
  ASSERT_EQ(copy.size(), 2u);
  EXPECT_EQ(trimmed(copy[0].labelName), "New");
  EXPECT_EQ(trimmed(copy[1].labelName), "two");
  EXPECT_EQ(readFile("glimmer.dat"), datafile) << "never written over the datafile";
  std::filesystem::remove(path("glimmer.sav"));

  // Typed and saved with F2: nothing unsaved any more.
  keys.type("Saved");
  keys.pressExtended(con::scan::F2);
  keys.hangUp();
  EXPECT_FALSE(run().ended);
  EXPECT_FALSE(fileExists("glimmer.sav"));

  // After Ctrl-Q Enter the user chose not to save: an ending then writes nothing.
  keys.type("Dropped");
  keys.press(17);
  keys.press(13);
  ASSERT_TRUE(run().ended);
  EXPECT_FALSE(fileExists("glimmer.sav"));
}

struct OfferCase {
  const char* what;
  uint8_t answer;
  bool loadsCopy;
  bool copyStays;
};

class EmergencyCopyOfferTest : public DataSafetyTest,
                               public ::testing::WithParamInterface<OfferCase> {};

TEST_P(EmergencyCopyOfferTest, IsOfferedAtTheNextStart) {
  const OfferCase& c = GetParam();
  writeDatafile({makeLabel("saved one")});
  const std::string datafile = readFile("glimmer.dat");
  writeDatafile({makeLabel("unsaved one"), makeLabel("unsaved two")}, "glimmer.sav");
  const std::string copy = readFile("glimmer.sav");
  const auto now = std::filesystem::last_write_time(path("glimmer.sav"));
  std::filesystem::last_write_time(path("glimmer.dat"), now - std::chrono::hours(2));

  keys.press('x');  // no answer
  keys.pressExtended(con::scan::F1);
  keys.press(c.answer);
  keepScreens();
  ASSERT_FALSE(run().ended);
  ASSERT_GE(screens.size(), 4u);
  EXPECT_EQ(screens[0], screens[2]) << "other keys are no answer";
  const std::string question = screens[0];
  EXPECT_EQ(
      question.substr(0, size_t{81} * 11),
      "GLIMMER.SAV holds labels that were not saved when Glimmerquist was              \n"
      "ended from outside (a signal or a closed terminal): 2 labels.                   \n"
      "GLIMMER.SAV is newer than GLIMMER.DAT (1 label).                                \n"
      "                                                                                \n"
      "  L  Load the labels of GLIMMER.SAV (GLIMMER.DAT is replaced only               \n"
      "     when you save them, and GLIMMER.SAV is removed then)                       \n"
      "  K  Keep GLIMMER.DAT and load it; GLIMMER.SAV stays for later                  \n"
      "  R  Remove GLIMMER.SAV and load GLIMMER.DAT                                    \n"
      "                                                                                \n"
      "Which one?  (L/K/R)                                                             \n"
      "                                                                                "
      "\n");
  EXPECT_EQ(keys.fgAt(1, 1), 7) << "light grey, as the missing-datafile question";

  EXPECT_EQ(screen::table().labelsInUse, c.loadsCopy ? 2 : 1);
  EXPECT_EQ(trimmed(screen::table()[1].labelName),
            c.loadsCopy ? "unsaved one" : "saved one");
  EXPECT_EQ(readFile("glimmer.dat"), datafile) << "the datafile is untouched at start";
  EXPECT_EQ(fileExists("glimmer.sav"), c.copyStays);
  if (c.copyStays) {
    EXPECT_EQ(readFile("glimmer.sav"), copy);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Answers, EmergencyCopyOfferTest,
    ::testing::Values(OfferCase{"L", 'L', true, true}, OfferCase{"l", 'l', true, true},
                      OfferCase{"K", 'K', false, true}, OfferCase{"Esc", 27, false, true},
                      OfferCase{"R", 'r', false, false}),
    [](const ::testing::TestParamInfo<OfferCase>& tested) {
      return std::string(tested.param.what == std::string("l") ? "lower_l"
                                                               : tested.param.what);
    });

TEST_F(DataSafetyTest, ALoadedCopyIsSavedOverTheDatafileOnlyByTheUsersSave) {
  writeDatafile({makeLabel("saved one")});
  writeDatafile({makeLabel("unsaved one"), makeLabel("unsaved two")}, "glimmer.sav");
  const auto now = std::filesystem::last_write_time(path("glimmer.sav"));
  std::filesystem::last_write_time(path("glimmer.dat"), now - std::chrono::hours(2));
  const std::string datafile = readFile("glimmer.dat");

  // Loaded, then ended from outside without a key typed: the copy is written again
  // (still unsaved), the datafile left.
  keys.press('L');
  keys.hangUp();
  EXPECT_FALSE(run().ended);
  EXPECT_EQ(readFile("glimmer.dat"), datafile);
  EXPECT_EQ(readDatafile("glimmer.sav").size(), 2u);

  // Loaded and saved with F8: the datafile holds the copy's labels, the copy is gone,
  // and the next start offers nothing.
  keys.press('L');
  keys.pressExtended(con::scan::F8);
  ASSERT_TRUE(run().ended);
  const auto saved = readDatafile();
  ASSERT_EQ(saved.size(), 2u);
  EXPECT_EQ(trimmed(saved[1].labelName), "unsaved two");
  EXPECT_FALSE(fileExists("glimmer.sav"));
  keepScreens();
  EXPECT_FALSE(run().ended);
  ASSERT_EQ(screens.size(), 1u);
  EXPECT_TRUE(contains(screens[0], "2 Labels")) << "the main screen at once";
}

// A copy kept with K and a save of the datafile after it: the copy still holds labels
// that are nowhere else, so it is offered again, older though it is. A copy that holds
// just what the datafile holds is not offered, however old.
TEST_F(DataSafetyTest, ACopyOlderThanTheDatafileIsOfferedWhileItHoldsOtherLabels) {
  writeDatafile({makeLabel("older copy")}, "glimmer.sav");
  writeDatafile({makeLabel("saved")});
  const auto now = std::filesystem::last_write_time(path("glimmer.dat"));
  std::filesystem::last_write_time(path("glimmer.sav"), now - std::chrono::hours(2));
  keepScreens();
  keys.press('k');
  EXPECT_FALSE(run().ended);
  ASSERT_EQ(screens.size(), 2u);
  EXPECT_TRUE(contains(
      screens[0], "GLIMMER.DAT (1 label) is newer, but does not hold the same labels."))
      << screens[0];
  EXPECT_TRUE(contains(screens[1], "1 Label ")) << screens[1];
  EXPECT_EQ(trimmed(screen::table()[1].labelName), "saved");

  writeDatafile({makeLabel("older copy")});
  screens.clear();
  EXPECT_FALSE(run().ended);
  ASSERT_EQ(screens.size(), 1u);
  EXPECT_TRUE(contains(screens[0], "1 Label ")) << screens[0];
  EXPECT_TRUE(fileExists("glimmer.sav")) << "left for the user";
}

TEST_F(DataSafetyTest, ACopyWithoutADatafileIsOfferedAndLoaded) {
  writeDatafile({makeLabel("only copy")}, "glimmer.sav");
  keepScreens();
  keys.press('l');
  EXPECT_FALSE(run().ended);
  ASSERT_EQ(screens.size(), 2u);
  EXPECT_TRUE(contains(screens[0], "There is no GLIMMER.DAT.")) << screens[0];
  EXPECT_EQ(trimmed(screen::table()[1].labelName), "only copy");
  EXPECT_FALSE(fileExists("glimmer.dat")) << "nothing written until a save";
}

// A hang-up, K at the next start, more typing, a second hang-up: the second copy stands
// beside the first; K and a save of the datafile leave both offered at the next start.
TEST_F(DataSafetyTest, ASecondEndingKeepsTheFirstCopyAndBothAreOfferedAfterASave) {
  writeDatafile({makeLabel("saved")});
  keys.type("First ");
  keys.hangUp();
  EXPECT_FALSE(run().ended);
  const std::string first = readFile("glimmer.sav");
  ASSERT_EQ(readDatafile("glimmer.sav").size(), 1u);

  keys.press('K');
  keys.type("Second ");
  keys.hangUp();
  EXPECT_FALSE(run().ended);
  EXPECT_EQ(readFile("glimmer.sav"), first) << "the first copy is not written over";
  const auto second = readDatafile("glimmer.s01");
  ASSERT_EQ(second.size(), 1u);
  EXPECT_EQ(trimmed(second[0].labelName), "Second");

  // Both kept, then the datafile saved: neither copy's labels are in it.
  keys.press('K');
  keys.press('K');
  keys.type("Third ");
  keys.pressExtended(con::scan::F8);
  ASSERT_TRUE(run().ended);
  EXPECT_EQ(trimmed(readDatafile()[0].labelName), "Third");

  keepScreens();
  EXPECT_FALSE(run().ended);
  ASSERT_EQ(screens.size(), 1u);
  EXPECT_TRUE(contains(screens[0], "GLIMMER.S01 holds labels that were not saved"))
      << "the newest first: " << screens[0];
  EXPECT_TRUE(contains(screens[0], "Copy 1 of 2, the newest first.")) << screens[0];
  EXPECT_EQ(readFile("glimmer.sav"), first);
}

// Two copies (GLIMMER.S01 the newer) and the answers to the questions about them.
struct TwoCopiesCase {
  const char* what;
  std::string keys;
  const char* asked;   // the copies asked about, in order
  const char* loaded;  // the first label of the table afterwards
  bool savStays, s01Stays;
};

class TwoCopiesTest : public DataSafetyTest,
                      public ::testing::WithParamInterface<TwoCopiesCase> {};

TEST_P(TwoCopiesTest, AreOfferedNewestFirstUntilOneIsLoaded) {
  const TwoCopiesCase& c = GetParam();
  using std::chrono::hours;
  writeDatafile({makeLabel("saved")});
  writeDatafile({makeLabel("older copy")}, "glimmer.sav");
  writeDatafile({makeLabel("newer copy")}, "glimmer.s01");
  const auto now = std::filesystem::file_time_type::clock::now();
  std::filesystem::last_write_time(path("glimmer.dat"), now - hours(3));
  std::filesystem::last_write_time(path("glimmer.sav"), now - hours(2));
  std::filesystem::last_write_time(path("glimmer.s01"), now - hours(1));
  for (char k : c.keys) keys.press(static_cast<uint8_t>(k));
  keepScreens();
  EXPECT_FALSE(run().ended);
  std::string asked;
  for (const std::string& screen : screens) {
    if (contains(screen, "Which one?  (L/K/R)"))
      asked += screen.substr(0, 11) + (contains(screen, "Copy 2 of 2") ? "(2) " : "(1) ");
  }
  EXPECT_EQ(asked, c.asked);
  EXPECT_EQ(trimmed(screen::table()[1].labelName), c.loaded);
  EXPECT_EQ(fileExists("glimmer.sav"), c.savStays);
  EXPECT_EQ(fileExists("glimmer.s01"), c.s01Stays);
  if (!screens.empty() && contains(screens[0], "Which one?")) {
    EXPECT_TRUE(
        contains(screens[0], "  K  Keep GLIMMER.S01 for later and see the next copy"))
        << screens[0];
  }
}

INSTANTIATE_TEST_SUITE_P(
    Answers, TwoCopiesTest,
    ::testing::Values(
        TwoCopiesCase{"KeepBoth", "KK", "GLIMMER.S01(1) GLIMMER.SAV(2) ", "saved", true,
                      true},
        TwoCopiesCase{"LoadTheNewer", "L", "GLIMMER.S01(1) ", "newer copy", true, true},
        TwoCopiesCase{"KeepThenLoadTheOlder", "kl", "GLIMMER.S01(1) GLIMMER.SAV(2) ",
                      "older copy", true, true},
        TwoCopiesCase{"RemoveThenKeep", "RK", "GLIMMER.S01(1) GLIMMER.SAV(2) ", "saved",
                      true, false},
        TwoCopiesCase{"RemoveBoth", "rr", "GLIMMER.S01(1) GLIMMER.SAV(2) ", "saved",
                      false, false},
        TwoCopiesCase{"EscKeepsAll", "\x1b", "GLIMMER.S01(1) ", "saved", true, true}),
    [](const ::testing::TestParamInfo<TwoCopiesCase>& param) {
      return std::string(param.param.what);
    });

// ---------------------------------------------------------------------------------------
// A datafile that fails to read part-way
// ---------------------------------------------------------------------------------------

TEST_F(DataSafetyTest, AReadErrorInTheDatafileIsToldAndTheFileNeverSavedOver) {
  std::vector<labels::LabelRecord> records;
  for (int k = 1; k <= 8; ++k) records.push_back(makeLabel("label " + std::to_string(k)));
  writeDatafile(records);
  const std::string original = readFile("glimmer.dat");
  dos::testing::failReads("glimmer.dat", 303 * 3 + 10);
  keepScreens();
  keys.press('y');
  keys.type("typed");
  keys.pressExtended(con::scan::F8);  // refused: the box, then any key
  keys.press(' ');
  EXPECT_FALSE(run().ended);
  ASSERT_GE(screens.size(), 1u);
  EXPECT_EQ(
      screens[0].substr(0, size_t{81} * 3),
      "Error, the datafile GLIMMER.DAT cannot be read (Input/output error).            \n"
      "A new datafile is not saved over it while it is there.                          \n"
      "Do you want to start a new datafile?  (Y/N)                                     "
      "\n");
  EXPECT_FALSE(screen::edit().quitRequested) << "F8 did not end the program";
  EXPECT_EQ(readFile("glimmer.dat"), original);
  EXPECT_FALSE(fileExists("glimmer.sav"));
}

// ---------------------------------------------------------------------------------------
// A settings file that is not ours
// ---------------------------------------------------------------------------------------

TEST_F(DataSafetyTest, ASettingsFileThatIsNotOursIsToldOnTheTitleAndLeftAlone) {
  const std::string document = "A letter that happens to be linked as gqt.996.\n";
  writeFile("letter.txt", document);
  std::filesystem::create_symlink("letter.txt", path("gqt.996"));
  writeDatafile({makeLabel("one")});
  keepScreens();
  keys.press(' ');  // the notice
  keys.press(16);   // Ctrl-P: the printer menu
  keys.press('4');  // OUT.TXT
  keys.press(13);
  keys.pressExtended(con::scan::F8);  // a save
  ASSERT_TRUE(run().ended);
  ASSERT_GE(screens.size(), 1u);
  EXPECT_EQ(
      screens[0].substr(0, size_t{81} * 10),
      "Glimmerquist     ver. 1.5.3                                                     \n"
      "Labels for continuous label stock, typed, kept and printed.                     \n"
      "Made by the Glimmerquist team.  All rights reserved.                            \n"
      "Your labels are kept in GLIMMER.DAT in this folder.                             \n"
      "                                                                                \n"
      "GQT.996 is a link to a file that is not a settings file.                        \n"
      "It is left as it is: the printer choice is parallel port #1 for this            \n"
      "run and is not saved.                                                           \n"
      "                                                                                \n"
      "Press any key to go on.                                                         "
      "\n");
  EXPECT_EQ(readFile("letter.txt"), document);
  EXPECT_TRUE(std::filesystem::is_symlink(path("gqt.996")));
  EXPECT_EQ(readDatafile().size(), 1u) << "the labels are saved as ever";
}

// ---------------------------------------------------------------------------------------
// The command-line modes
// ---------------------------------------------------------------------------------------

glimmer::ModeResult runModes(const std::vector<std::string>& args) {
  glimmer::CommandLine line;
  return glimmer::runCommandLine(args, line);
}

// Every mode says on standard error when emergency copies wait in the folder, also when
// it fails; an import leaves them waiting (their labels are still nowhere else).
TEST_F(DataSafetyTest, TheCommandLineModesSayWhenEmergencyCopiesWait) {
  const std::string one =
      "glimmer: the emergency copy GLIMMER.SAV holds labels that are not in GLIMMER.DAT; "
      "start glimmer here to load or remove it\n";
  const std::string two =
      "glimmer: 2 emergency copies (GLIMMER.S01, GLIMMER.SAV) hold labels that are not "
      "in GLIMMER.DAT; start glimmer here to load or remove them\n";
  writeFile("in.csv", "name\nImported\n");
  struct Case {
    const char* what;
    std::vector<std::string> copies;  // their labels, glimmer.sav first; "saved": the
                                      // datafile's own
    bool datafile;
    std::vector<std::string> args;
    int status;
    std::string err;
  } cases[] = {
      {"no copy", {}, true, {"--export", "-"}, 0, ""},
      {"one copy", {"unsaved"}, true, {"--export", "-"}, 0, one},
      {"two copies",
       {"older", "newer"},
       true,
       {"--print", "1", "--to", "out.txt"},
       0,
       two},
      {"a copy of just the datafile", {"saved"}, true, {"--export", "-"}, 0, ""},
      {"no datafile",
       {"unsaved"},
       false,
       {"--export", "-"},
       1,
       "glimmer: there is no GLIMMER.DAT in this directory\n" + one},
      {"an import", {"unsaved"}, true, {"--import", "in.csv"}, 0, one},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const char* name : {"glimmer.dat", "glimmer.sav", "glimmer.s01"})
      std::filesystem::remove(path(name));
    if (c.datafile) writeDatafile({makeLabel("saved")});
    const auto now = std::filesystem::file_time_type::clock::now();
    for (size_t i = 0; i < c.copies.size(); ++i) {
      const std::string name = labels::emergencyCopyName(static_cast<int>(i));
      writeDatafile({makeLabel(c.copies[i])}, name);
      std::filesystem::last_write_time(path(name), now - std::chrono::hours(5 - i));
    }
    testing::internal::CaptureStdout();
    const glimmer::ModeResult result = runModes(c.args);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.err, c.err);
  }
  EXPECT_TRUE(labels::findEmergencyCopy().offered) << "still offered after the import";
  EXPECT_EQ(readDatafile().size(), 2u);
}

// Run on a labels folder named by --dir or GLIMMER_LABELS, the line names that folder:
// starting glimmer in the current one would not find the copies.
TEST_F(DataSafetyTest, TheWaitingCopiesOfANamedLabelsFolderAreToldWithTheFolder) {
  for (const char* folder : {"shop", "my shop's"}) {
    std::filesystem::create_directory(path(folder));
    writeDatafile({makeLabel("saved")}, std::string(folder) + "/glimmer.dat");
    writeDatafile({makeLabel("unsaved")}, std::string(folder) + "/glimmer.sav");
  }
  struct Case {
    const char* what;
    const char* environment;  // GLIMMER_LABELS, or nullptr
    std::vector<std::string> args;
    const char* start;  // how the line says to start the full screen there
  } cases[] = {
      {"--dir", nullptr, {"--dir", "shop", "--export", "-"}, "glimmer --dir shop"},
      {"-C",
       nullptr,
       {"-C", "shop", "--print", "1", "--to", "out.txt"},
       "glimmer --dir shop"},
      {"GLIMMER_LABELS", "shop", {"--export", "-"}, "glimmer --dir shop"},
      {"a name the shell splits",
       nullptr,
       {"--dir", "my shop's", "--export", "-"},
       "glimmer --dir 'my shop'\\''s'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::current_path(dir_);
    if (c.environment != nullptr)
      setenv("GLIMMER_LABELS", c.environment, 1);
    else
      unsetenv("GLIMMER_LABELS");
    testing::internal::CaptureStdout();
    const glimmer::ModeResult result = runModes(c.args);
    testing::internal::GetCapturedStdout();
    unsetenv("GLIMMER_LABELS");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err,
              "glimmer: the emergency copy GLIMMER.SAV holds labels that are not in "
              "GLIMMER.DAT; start " +
                  std::string(c.start) + " to load or remove it\n");
  }
  std::filesystem::current_path(dir_);
}

// A datafile far larger than any is refused by every mode before it is read, and an
// import writes nothing; a ragged one is used, and an import keeps it whole first.
TEST_F(DataSafetyTest, TheCommandLineModesRefuseAHugeDatafileAndKeepARaggedOne) {
  writeFile("in.csv", "name\nImported\n");
  const std::string ragged = datafileBytes({makeLabel("one")}) + std::string(10, 'x');
  struct Case {
    const char* what;
    std::string before;  // the datafile; "huge": a sparse file of 2 GB
    std::string backupBefore;
    std::vector<std::string> args;
    int status;
    std::string err;
    const char* keptAs;  // the backup of the old datafile afterwards, or nullptr
  } cases[] = {
      {"huge, export",
       "huge",
       "",
       {"--export", "-"},
       1,
       "glimmer: GLIMMER.DAT cannot be read (not a datafile: far too large)\n",
       nullptr},
      {"huge, import",
       "huge",
       "",
       {"--import", "in.csv"},
       1,
       "glimmer: GLIMMER.DAT cannot be read (not a datafile: far too large)\n",
       nullptr},
      {"huge, print",
       "huge",
       "",
       {"--print", "1", "--to", "out.txt"},
       1,
       "glimmer: GLIMMER.DAT cannot be read (not a datafile: far too large)\n",
       nullptr},
      {"ragged, export",
       ragged,
       "",
       {"--export", "-"},
       0,
       "glimmer: GLIMMER.DAT ends in 10 bytes that are not a whole label; they are not "
       "used\n",
       nullptr},
      {"ragged, import",
       ragged,
       "",
       {"--import", "in.csv"},
       0,
       "glimmer: GLIMMER.DAT ends in 10 bytes that are not a whole label; they are not "
       "used\nglimmer: the whole of the old GLIMMER.DAT is kept as GLIMMER.BAK\n",
       "glimmer.bak"},
      {"ragged, import beside an other backup",
       ragged,
       "another file",
       {"--import", "in.csv"},
       0,
       "glimmer: GLIMMER.DAT ends in 10 bytes that are not a whole label; they are not "
       "used\nglimmer: the whole of the old GLIMMER.DAT is kept as GLIMMER.B01\n",
       "glimmer.b01"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const char* name : {"glimmer.dat", "glimmer.bak", "glimmer.b01", "out.txt"})
      std::filesystem::remove(path(name));
    if (c.before == "huge") {
      writeFile("glimmer.dat", "");
      std::filesystem::resize_file(path("glimmer.dat"), 2ULL << 30);
      dos::testing::failReads("glimmer.dat", 0);  // nothing of it may be read
    } else {
      writeFile("glimmer.dat", c.before);
    }
    if (!c.backupBefore.empty()) writeFile("glimmer.bak", c.backupBefore);
    testing::internal::CaptureStdout();
    const glimmer::ModeResult result = runModes(c.args);
    testing::internal::GetCapturedStdout();
    dos::testing::clearFaults();
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.err, c.err);
    if (c.before == "huge") {
      EXPECT_EQ(std::filesystem::file_size(path("glimmer.dat")), 2ULL << 30);
      EXPECT_FALSE(fileExists("glimmer.bak"));
    }
    if (c.keptAs != nullptr) {
      EXPECT_EQ(readFile(c.keptAs), c.before);
      EXPECT_EQ(readDatafile().size(), 2u) << "the whole label and the imported one";
    }
    if (!c.backupBefore.empty()) {
      EXPECT_EQ(readFile("glimmer.bak"), c.backupBefore);
    }
  }
}

}  // namespace
