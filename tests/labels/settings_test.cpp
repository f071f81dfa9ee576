// GQT.996 and the date stamp.
#include <gtest/gtest.h>

#include "labels/labels.h"
#include "support/fixture.h"

namespace {

class SettingsTest : public testsupport::HeadlessTest {};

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
                    .substr(0, c.size));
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
