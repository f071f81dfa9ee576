// GQT.996 and the date stamp.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "labels/labels.h"
#include "support/fixture.h"

namespace {

class SettingsTest : public testsupport::HeadlessTest {
 protected:
  // Every entry of the working directory with what it holds (a link: where it leads).
  std::map<std::string, std::string> listingWithContents() const {
    std::map<std::string, std::string> seen;
    for (const auto& entry : std::filesystem::directory_iterator(dir_)) {
      const std::string name = entry.path().filename().string();
      if (entry.is_symlink())
        seen[name] = "-> " + std::filesystem::read_symlink(entry.path()).string();
      else if (entry.is_directory())
        seen[name] = "<dir>";
      else
        seen[name] = readFile(name);
    }
    return seen;
  }
};

TEST_F(SettingsTest, ReadsFourToSevenBytesAndReplacesAnyOtherSize) {
  struct Case {
    int size;  // -1: no file
    bool read;
  };
  const Case cases[] = {{-1, false}, {0, false}, {3, false}, {4, true},
                        {5, true},   {7, true},  {8, false}, {12, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    std::filesystem::remove(path("gqt.996"));
    if (c.size >= 0)
      writeFile("gqt.996",
                std::string("\x03\x01\x01\x07\x09\x09\x09\x09\x09\x09\x09\x09", 12)
                    .substr(0, static_cast<size_t>(c.size)));
    const labels::ProgramSettings s = labels::loadSettings();
    if (c.read) {
      EXPECT_EQ(s.printerChoice, 3);
      EXPECT_EQ(s.displayWordGiven, 1);
      EXPECT_EQ(s.monoColours, 1);
      EXPECT_EQ(s.videoMode, 7);
      EXPECT_EQ(readFile("gqt.996").size(), static_cast<size_t>(c.size))
          << "left as it was";
    } else {
      EXPECT_EQ(s.printerChoice, 1);
      EXPECT_EQ(s.displayWordGiven, 0);
      EXPECT_EQ(s.monoColours, 0);
      EXPECT_EQ(s.videoMode, 3);
      EXPECT_EQ(readFile("gqt.996"), std::string("\x01\x00\x00\x03", 4));
    }
  }
}

// A GQT.996 that is not a settings file the program made is never replaced, neither at
// start-up nor by a save: it is left as it is, the defaults are used, and the user is
// told why.
TEST_F(SettingsTest, AFileThatIsNotOursIsLeftAsItIs) {
  const std::string document(2000, 'd');
  struct Case {
    const char* what;
    void (*make)(const std::string& document);
    const char* why;
  };
  const Case cases[] = {
      {"a link to a document",
       [](const std::string& d) {
         std::ofstream("document.txt", std::ios::binary) << d;
         std::filesystem::create_symlink("document.txt", "gqt.996");
       },
       "GQT.996 is a link to a file that is not a settings file"},
      {"a link to a file of three bytes",
       [](const std::string& d) {
         std::ofstream("document.txt", std::ios::binary) << d.substr(0, 3);
         std::filesystem::create_symlink("document.txt", "gqt.996");
       },
       "GQT.996 is a link to a file that is not a settings file"},
      {"a link that leads nowhere",
       [](const std::string&) {
         std::filesystem::create_symlink("nowhere.txt", "gqt.996");
       },
       "GQT.996 is a link to a file that is not a settings file"},
      {"a file larger than a settings file can be",
       [](const std::string& d) { std::ofstream("GQT.996", std::ios::binary) << d; },
       "GQT.996 is larger than a settings file can be"},
      {"a directory",
       [](const std::string&) { std::filesystem::create_directory("gqt.996"); },
       ""},  // refused as not a file by the DOS layer, without a word
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const auto& entry : std::filesystem::directory_iterator(dir_))
      std::filesystem::remove_all(entry.path());
    c.make(document);
    const auto before = listingWithContents();
    std::string why;
    const labels::ProgramSettings s = labels::loadSettings(&why);
    EXPECT_EQ(why, c.why);
    EXPECT_EQ(s.printerChoice, 1);
    EXPECT_EQ(s.videoMode, 3);
    EXPECT_EQ(listingWithContents(), before) << "left as it was";
    EXPECT_TRUE(labels::saveSettings({4, 0, 0, 3}).ok()) << "no failure to report";
    EXPECT_EQ(listingWithContents(), before) << "not replaced by a save either";
  }
}

TEST_F(SettingsTest, OursIsASettingsFileAFileNoLongerThanASectorOrALinkToARecord) {
  // Up to 512 bytes a file may be a damaged settings file: replaced by the defaults.
  for (size_t size : {8u, 100u, 512u}) {
    SCOPED_TRACE(size);
    writeFile("gqt.996", std::string(size, '\x03'));
    std::string why;
    EXPECT_EQ(labels::loadSettings(&why).printerChoice, 1);
    EXPECT_EQ(why, "");
    EXPECT_EQ(readFile("gqt.996"), std::string("\x01\x00\x00\x03", 4));
  }
  writeFile("gqt.996", std::string(513, '\x03'));
  EXPECT_FALSE(labels::settingsFileIsOurs());
  EXPECT_EQ(readFile("gqt.996").size(), 513u);

  // A link to a settings record is the user's way of sharing one: read through it and
  // saved through it.
  std::filesystem::remove(path("gqt.996"));
  std::filesystem::create_directory(path("shared"));
  writeFile("shared/gqt.996", std::string("\x02\x00\x00\x03", 4));
  std::filesystem::create_symlink("shared/gqt.996", path("gqt.996"));
  std::string why;
  EXPECT_EQ(labels::loadSettings(&why).printerChoice, 2);
  EXPECT_EQ(why, "");
  EXPECT_TRUE(labels::saveSettings({3, 0, 0, 3}).ok());
  EXPECT_TRUE(std::filesystem::is_symlink(path("gqt.996")));
  EXPECT_EQ(readFile("shared/gqt.996"), std::string("\x03\x00\x00\x03", 4));
}

TEST_F(SettingsTest, FindsTheSettingsFileInAnyLetterCase) {
  writeFile("GQT.996", std::string("\x02\x00\x00\x03", 4));
  EXPECT_EQ(labels::loadSettings().printerChoice, 2);
  EXPECT_FALSE(fileExists("gqt.996"));
}

TEST_F(SettingsTest, AFailingDiskAtStartUpStillGivesTheDefaults) {
  dos::testing::failWrites("gqt.996", 0);
  const labels::ProgramSettings s = labels::loadSettings();
  EXPECT_EQ(s.printerChoice, 1);
  EXPECT_EQ(s.videoMode, 3);
}

TEST_F(SettingsTest, TodayStampIsMonthDayYearPaddedWithBlanks) {
  struct Case {
    dos::Date date;
    const char* stamp;
  };
  const Case cases[] = {
      {{2000, 1, 1}, " 1/ 1/ 0"},
      {{1989, 3, 5}, " 3/ 5/89"},
      {{1989, 7, 3}, " 7/ 3/89"},
      {{1989, 12, 25}, "12/25/89"},
      {{2026, 12, 23}, "12/23/26"},
      {{1999, 10, 31}, "10/31/99"},
      {{2009, 9, 30}, " 9/30/ 9"},
      // Beyond 2099 the year still takes two places.
      {{2100, 1, 1}, " 1/ 1/ 0"},
      {{2123, 6, 7}, " 6/ 7/23"},
  };
  for (const Case& c : cases) {
    dos::testing::setToday(c.date);
    EXPECT_EQ(labels::makeTodayStamp().str(), c.stamp) << c.date.year;
  }
}

}  // namespace
