// GLIMMER.DAT as the program loads and saves it: the loading dots, ragged and damaged
// files, more records than slots, the missing-datafile question, and saving (gaps
// closed, names padded, "Saving " for F8, failures that keep the old file).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "console/console.h"
#include "dos/dos.h"
#include "glimmer/glimmer.h"
#include "labels/hand_made_record.h"
#include "labels/labels.h"
#include "screen/screen.h"
#include "support/glimmer_harness.h"

namespace {

using labeltest::handMadeLabel;
using labeltest::handMadeRecord;
using testsupport::datafileBytes;
using testsupport::makeLabel;
using testsupport::readDatafile;
using testsupport::trimmed;
using testsupport::writeDatafile;

labels::LabelTable& table = screen::state().table;

class DatafileTest : public testsupport::HeadlessTest {
 protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    screen::resetState();
  }

  // loadLabels with the screen of its second pause kept (the dots, before the clear).
  bool load() {
    keys.onPresent = [this](const con::Screen&) { loadingRow_ = keys.rowText(7); };
    const bool ok = glimmer::loadLabels();
    keys.onPresent = nullptr;
    return ok;
  }
  std::string loadingRow_;

  static void useSlot(int slot, std::string_view name) {
    table[slot].labelName.assign(name);
    table.setInUse(slot, true);
    ++table.labelsInUse;
  }
};

TEST_F(DatafileTest, LoadsEveryRecordWithADotAndFreshSlotsAfterThem) {
  writeDatafile({makeLabel("one", {"a"}), makeLabel("two"), makeLabel("three")});
  ASSERT_TRUE(load());
  EXPECT_EQ(loadingRow_.substr(0, 18), "Loading Labels ...");
  EXPECT_EQ(loadingRow_.substr(18, 5), "     ");
  EXPECT_EQ(table.labelsInUse, 3);
  EXPECT_EQ(trimmed(table[2].labelName), "two");
  EXPECT_EQ(trimmed(table[1].line(1)), "a");
  EXPECT_FALSE(table.inUse(4));
  EXPECT_EQ(table[4].dateStamp.str(), "12/23/26");
  EXPECT_EQ(table[200].width, 35);
  EXPECT_EQ(keys.rowText(7), std::string(80, ' '))
      << "the screen is cleared after loading";
  EXPECT_EQ(keys.totalPaused(), 1000u);
}

TEST_F(DatafileTest, AnEmptyFileIsNotMissing) {
  writeFile("glimmer.dat", "");
  ASSERT_TRUE(load());
  EXPECT_EQ(loadingRow_.substr(0, 16), "Loading Labels  ");
  EXPECT_EQ(table.labelsInUse, 0);
  EXPECT_EQ(keys.keysLeft(), 0u);
}

TEST_F(DatafileTest, FindsTheDatafileInAnyLetterCase) {
  std::string bytes = datafileBytes({makeLabel("upper")});
  writeFile("GLIMMER.DAT", bytes);
  ASSERT_TRUE(load());
  EXPECT_EQ(table.labelsInUse, 1);
}

TEST_F(DatafileTest, ARaggedFileLoadsItsWholeRecordsAndLosesTheRestAtTheNextSave) {
  writeFile("glimmer.dat",
            datafileBytes({makeLabel("one"), makeLabel("two")}) + std::string(100, 'x'));
  const std::string original = readFile("glimmer.dat");
  keys.press(' ');  // the ragged end is told of, and waits for a key
  ASSERT_TRUE(load());
  EXPECT_EQ(table.labelsInUse, 2);
  EXPECT_TRUE(glimmer::saveLabels(false).empty());
  EXPECT_EQ(readFile("glimmer.dat").size(), 606u);
  EXPECT_EQ(readFile("glimmer.bak"), original) << "the whole file, ragged end and all";
}

TEST_F(DatafileTest, BlankRecordsLoadIntoTheirSlotsButAreNotInUse) {
  auto blank = makeLabel("");
  blank.width = 20;
  writeDatafile({makeLabel("one"), blank, makeLabel("three")});
  ASSERT_TRUE(load());
  EXPECT_EQ(table.labelsInUse, 2);
  EXPECT_FALSE(table.inUse(2));
  EXPECT_EQ(table[2].width, 20);
  EXPECT_TRUE(table.inUse(3));
}

TEST_F(DatafileTest, LabelsInSlots3And7And150ReloadAs1And2And3) {
  writeFile("glimmer.dat", "");
  ASSERT_TRUE(load());
  useSlot(3, "three");
  useSlot(7, "seven");
  useSlot(150, "one hundred fifty");
  table[150].counterStart = 99;
  EXPECT_TRUE(glimmer::saveLabels(false).empty());
  EXPECT_EQ(readFile("glimmer.dat").size(), 3u * 303u);

  screen::resetState();
  ASSERT_TRUE(load());
  EXPECT_EQ(table.labelsInUse, 3);
  EXPECT_EQ(trimmed(table[1].labelName), "three");
  EXPECT_EQ(trimmed(table[2].labelName), "seven");
  EXPECT_EQ(trimmed(table[3].labelName), "one hundred fifty");
  EXPECT_EQ(table[3].counterStart, 99);
  EXPECT_FALSE(table.inUse(4));
}

TEST_F(DatafileTest, RoundTripKeepsEveryField) {
  auto label = handMadeLabel();
  writeDatafile({label, makeLabel("second", {"x"})});
  ASSERT_TRUE(load());
  EXPECT_TRUE(glimmer::saveLabels(false).empty());
  const auto back = readDatafile();
  ASSERT_EQ(back.size(), 2u);
  EXPECT_EQ(labels::encodeRecord(back[0]), labels::encodeRecord(label));
  EXPECT_EQ(readFile("glimmer.dat").substr(0, 303), handMadeRecord());
}

TEST_F(DatafileTest, SavingPadsTheNameInMemoryAsWell) {
  writeFile("glimmer.dat", "");
  ASSERT_TRUE(load());
  useSlot(1, "short");
  table[1].labelName.length = 5;
  table[1].labelName[9] = 'Q';  // beyond the length: not part of the name
  EXPECT_TRUE(glimmer::saveLabels(false).empty());
  EXPECT_EQ(table[1].labelName.length, 29);
  EXPECT_EQ(table[1].labelName.str(), "short" + std::string(24, ' '));
  EXPECT_EQ(readFile("glimmer.dat").substr(246, 30),
            "\x1D"
            "short" +
                std::string(24, ' '));
}

TEST_F(DatafileTest, SavingWithNoLabelInUseWritesAnEmptyFileThatLoadsAgain) {
  writeDatafile({makeLabel("")});
  ASSERT_TRUE(load());
  EXPECT_TRUE(glimmer::saveLabels(false).empty());
  EXPECT_TRUE(fileExists("glimmer.dat"));
  EXPECT_EQ(readFile("glimmer.dat"), "");
  ASSERT_TRUE(load());
  EXPECT_EQ(keys.keysLeft(), 0u);
}

TEST_F(DatafileTest, SaveForF8ShowsSavingOverTheQuitBox) {
  writeFile("glimmer.dat", "");
  ASSERT_TRUE(load());
  EXPECT_TRUE(glimmer::saveLabels(true).empty());
  EXPECT_EQ(keys.text(74, 3, 7), "Saving ");
  EXPECT_EQ(keys.fgAt(74, 3), 14);
  EXPECT_EQ(keys.bgAt(74, 3), 0);
  EXPECT_TRUE(keys.blinkAt(80, 3));
}

TEST_F(DatafileTest, SaveWritesTheSettingsToo) {
  writeFile("glimmer.dat", "");
  ASSERT_TRUE(load());
  screen::state().settings = {4, 1, 1, 7};
  EXPECT_TRUE(glimmer::saveLabels(false).empty());
  EXPECT_EQ(readFile("gqt.996"), std::string("\x04\x01\x01\x07", 4));
}

TEST_F(DatafileTest, AFailingDiskKeepsTheOldDatafileAndSaysWhichFile) {
  writeDatafile({makeLabel("old one"), makeLabel("old two")});
  const std::string before = readFile("glimmer.dat");
  ASSERT_TRUE(load());
  table[1].labelName.assign("changed");
  dos::testing::failWrites("glimmer.dat", 400);
  const auto failures = glimmer::saveLabels(false);
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_EQ(failures[0].file, "GLIMMER.DAT");
  EXPECT_FALSE(failures[0].reason.empty());
  EXPECT_EQ(readFile("glimmer.dat"), before);
  EXPECT_EQ(readFile("gqt.996").size(), 4u) << "the settings file was written";
}

TEST_F(DatafileTest, AFailingSettingsFileIsReportedAndTheLabelsAreStillSaved) {
  writeDatafile({makeLabel("old")});
  ASSERT_TRUE(load());
  table[1].labelName.assign("new");
  dos::testing::failWrites("gqt.996", 0);
  const auto failures = glimmer::saveLabels(false);
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_EQ(failures[0].file, "GQT.996");
  EXPECT_EQ(trimmed(readDatafile()[0].labelName), "new");
}

std::vector<labels::LabelRecord> numberedLabels(int n) {
  std::vector<labels::LabelRecord> records;
  for (int i = 1; i <= n; ++i) records.push_back(makeLabel("label " + std::to_string(i)));
  return records;
}

TEST_F(DatafileTest, MoreThan200RecordsLoadTheFirst200AndTellTheUser) {
  writeDatafile(numberedLabels(203));
  keys.press('x');  // the message waits for a key
  std::string message;
  keys.beforeTakeKey = [&] { message = keys.toString(); };
  ASSERT_TRUE(load());
  EXPECT_EQ(table.labelsInUse, 200);
  EXPECT_EQ(trimmed(table[200].labelName), "label 200");
  EXPECT_EQ(screen::state().datafile.recordsNotLoaded, 3);
  EXPECT_NE(message.find("GLIMMER.DAT holds 203 labels; only the first 200 were loaded."),
            std::string::npos)
      << message;
  EXPECT_NE(message.find("GLIMMER.BAK"), std::string::npos);
  EXPECT_EQ(keys.keysLeft(), 0u);
}

TEST_F(DatafileTest, TheFirstSaveAfterAnOversizedLoadKeepsTheOriginalAsBackup) {
  writeDatafile(numberedLabels(205));
  const std::string original = readFile("glimmer.dat");
  keys.press(' ');
  ASSERT_TRUE(load());
  EXPECT_TRUE(glimmer::saveLabels(false).empty());
  EXPECT_EQ(readFile("glimmer.bak"), original);
  EXPECT_EQ(readFile("glimmer.dat").size(), 200u * 303u);

  // Later saves leave the backup alone.
  table[1].labelName.assign("renamed");
  EXPECT_TRUE(glimmer::saveLabels(false).empty());
  EXPECT_EQ(readFile("glimmer.bak"), original);
}

TEST_F(DatafileTest, NoBackupNoReplacement) {
  writeDatafile(numberedLabels(201));
  const std::string original = readFile("glimmer.dat");
  keys.press(' ');
  ASSERT_TRUE(load());
  dos::testing::failWrites("glimmer.bak", 0);
  const auto failures = glimmer::saveLabels(false);
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_EQ(failures[0].file, "GLIMMER.BAK");
  EXPECT_EQ(readFile("glimmer.dat"), original);
  EXPECT_FALSE(fileExists("glimmer.bak"));
}

TEST_F(DatafileTest, ADanglingLinkCountsAsMissingAndTheFirstSaveCreatesItsTarget) {
  std::filesystem::create_symlink("labels/real.dat", path("glimmer.dat"));
  std::filesystem::create_directory(path("labels"));
  keys.press('Y');
  ASSERT_TRUE(load());
  useSlot(1, "new");
  EXPECT_TRUE(glimmer::saveLabels(false).empty());
  EXPECT_EQ(readFile("labels/real.dat").size(), 303u);
}

// A datafile that is there but cannot be opened (here a link that leads to itself) is
// never replaced by the empty table the user was offered.
TEST_F(DatafileTest, AnUnreadableDatafileIsReportedAndNeverReplaced) {
  std::filesystem::create_symlink("glimmer.dat", path("glimmer.dat"));
  std::string question;
  keys.beforeTakeKey = [&] { question = keys.toString(); };
  keys.press('y');
  ASSERT_TRUE(load());
  EXPECT_EQ(
      question.substr(0, 80),
      "Error, the datafile GLIMMER.DAT cannot be read (Too many levels of symbolic li).")
      << question;
  EXPECT_NE(question.find("\nDo you want to start a new datafile?  (Y/N) "),
            std::string::npos);
  useSlot(1, "typed");
  const auto failures = glimmer::saveLabels(false);
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_EQ(failures[0].file, "GLIMMER.DAT");
  EXPECT_TRUE(std::filesystem::is_symlink(path("glimmer.dat")));

  std::filesystem::remove(path("glimmer.dat"));  // gone: nothing left to lose
  EXPECT_TRUE(glimmer::saveLabels(false).empty());
  EXPECT_EQ(readFile("glimmer.dat").size(), 303u);
}

// Far more than the table holds is no datafile: refused before anything of it is read
// (the reads here fail at once, which would be the reason given otherwise), and never
// saved over. At the limit itself it still loads.
TEST_F(DatafileTest, AFileFarLargerThanADatafileIsRefusedUnreadAndNeverReplaced) {
  struct Case {
    long long size;
    bool refused;
  } cases[] = {{labels::kLargestDatafile + 1, true},
               {2LL << 30, true},  // sparse: no disk taken
               {labels::kLargestDatafile, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    screen::resetState();
    std::filesystem::remove(path("glimmer.bak"));
    writeFile("glimmer.dat", "");
    std::filesystem::resize_file(path("glimmer.dat"), static_cast<uintmax_t>(c.size));
    if (c.refused) dos::testing::failReads("glimmer.dat", 0);
    std::string question;
    keys.beforeTakeKey = [&] { question = keys.toString(); };
    keys.press(c.refused ? 'y' : ' ');
    ASSERT_TRUE(load());
    dos::testing::clearFaults();
    if (!c.refused) {
      EXPECT_NE(question.find("GLIMMER.DAT holds 3460 labels"), std::string::npos)
          << question;
      continue;
    }
    EXPECT_EQ(question.substr(0, 80),
              "Error, the datafile GLIMMER.DAT cannot be read (not a datafile: far too "
              "large). ")
        << question;
    useSlot(1, "typed");
    const auto failures = glimmer::saveLabels(false);
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].file, "GLIMMER.DAT");
    EXPECT_EQ(std::filesystem::file_size(path("glimmer.dat")),
              static_cast<uintmax_t>(c.size));
    EXPECT_FALSE(fileExists("glimmer.bak"));
  }
}

// A datafile that is not all whole labels is kept whole before the first save replaces
// it: under GLIMMER.BAK, or the next free name when an earlier backup holds something
// else; the user is told the name when it loads.
TEST_F(DatafileTest, ARaggedDatafileIsKeptWholeUnderABackupNameThatIsFree) {
  const std::string ragged = datafileBytes({makeLabel("one")}) + "\x1a";
  const std::string other = "an earlier backup";
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> before;  // name, bytes
    const char* keptAs;
    const char* told;
  } cases[] = {
      {"no backup yet", {}, "glimmer.bak", "GLIMMER.BAK"},
      {"an earlier, other backup",
       {{"glimmer.bak", other}},
       "glimmer.b01",
       "GLIMMER.B01"},
      {"two of them",
       {{"glimmer.bak", other}, {"glimmer.b01", other}},
       "glimmer.b02",
       "GLIMMER.B02"},
      {"the same file kept before", {{"glimmer.bak", "="}}, "glimmer.bak", "GLIMMER.BAK"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    screen::resetState();
    for (const char* name : {"glimmer.bak", "glimmer.b01", "glimmer.b02"})
      std::filesystem::remove(path(name));
    writeFile("glimmer.dat", ragged);
    for (const auto& [name, bytes] : c.before)
      writeFile(name, bytes == "=" ? ragged : bytes);
    std::string message;
    keys.beforeTakeKey = [&] { message = keys.toString(); };
    keys.press(' ');
    ASSERT_TRUE(load());
    EXPECT_NE(message.find("GLIMMER.DAT ends in 1 byte that is not a whole label; it was "
                           "not loaded."),
              std::string::npos)
        << message;
    EXPECT_NE(message.find(std::string("The first save keeps the whole file as ") +
                           c.told + "."),
              std::string::npos)
        << message;
    EXPECT_TRUE(glimmer::saveLabels(false).empty());
    EXPECT_EQ(readFile(c.keptAs), ragged);
    for (const auto& [name, bytes] : c.before)
      if (bytes != "=") {
        EXPECT_EQ(readFile(name), other) << name << " untouched";
      }
    EXPECT_EQ(readFile("glimmer.dat").size(), 303u) << "whole labels only";
  }
}

// ---------------------------------------------------------------------------------------
// The missing-datafile question
// ---------------------------------------------------------------------------------------

TEST_F(DatafileTest, MissingDatafileAsksAndYStartsAnEmptyTable) {
  std::string question;
  int questionColour = -1;
  keys.beforeTakeKey = [&] {
    question = keys.rowText(1) + "\n" + keys.rowText(2);
    questionColour = keys.fgAt(1, 1);
  };
  keys.press('y');
  ASSERT_TRUE(load());
  EXPECT_EQ(question,
            "Error, the datafile GLIMMER.DAT is missing." + std::string(37, ' ') + "\n" +
                "Do you want to start a new datafile?  (Y/N) " + std::string(36, ' '));
  EXPECT_EQ(questionColour, 7);
  EXPECT_EQ(table.labelsInUse, 0);
  EXPECT_EQ(table[1].dateStamp.str(), "12/23/26");
  EXPECT_FALSE(fileExists("glimmer.dat")) << "nothing is written until a save";
  EXPECT_EQ(keys.fgAt(40, 12), 14) << "cleared to yellow on black";
}

TEST_F(DatafileTest, MissingDatafileAnswers) {
  struct Case {
    std::vector<con::DosKey> keys;
    bool goesOn;
  };
  const Case cases[] = {
      {{{'Y', false}}, true},
      {{{'n', false}}, false},
      {{{'N', false}}, false},
      {{{27, false}}, false},
      // Other keys are ignored, an extended key whose scan code reads as 'Y' or 'N' too.
      {{{'x', false}, {13, false}, {'Y', true}, {'N', true}, {'y', false}}, true},
      {{{' ', false}, {27, true}, {'n', false}}, false},
  };
  for (const Case& c : cases) {
    for (const con::DosKey& k : c.keys) {
      if (k.extended)
        keys.pressExtended(k.code);
      else
        keys.press(k.code);
    }
    EXPECT_EQ(load(), c.goesOn);
    EXPECT_EQ(keys.keysLeft(), 0u);
  }
}

}  // namespace
