// The names of the label store's own files: what an output must never be written onto.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "labels/labels.h"

namespace {

bool listed(const std::vector<std::string>& names, const std::string& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

TEST(StoreFiles, EveryFileTheStoreKeepsIsListedAndNothingElse) {
  const std::vector<std::string> names = labels::storeFileNames();
  struct Case {
    const char* name;
    bool listed;
  } cases[] = {
      {"glimmer.dat", true},  {"gqt.996", true},       {"glimmer.sav", true},
      {"glimmer.s01", true},  {"glimmer.s42", true},   {"glimmer.s99", true},
      {"glimmer.bak", true},  {"glimmer.b01", true},   {"glimmer.b99", true},
      {"glimmer.s00", false}, {"glimmer.s100", false}, {"glimmer.csv", false},
      {"out.txt", false},     {"GLIMMER.DAT", false},  // listed in lower case only
  };
  for (const Case& c : cases) EXPECT_EQ(listed(names, c.name), c.listed) << c.name;
  EXPECT_EQ(names.size(), 2u + labels::kEmergencyCopies + labels::kBackups);
}

TEST(StoreFiles, NumberedNamesFollowTheFirst) {
  struct Case {
    int n;
    const char* copy;
    const char* backup;
  } cases[] = {{0, "glimmer.sav", "glimmer.bak"},
               {1, "glimmer.s01", "glimmer.b01"},
               {10, "glimmer.s10", "glimmer.b10"},
               {99, "glimmer.s99", "glimmer.b99"}};
  for (const Case& c : cases) {
    EXPECT_EQ(labels::emergencyCopyName(c.n), c.copy) << c.n;
    EXPECT_EQ(labels::backupName(c.n), c.backup) << c.n;
  }
  EXPECT_EQ(labels::shownName("glimmer.s07"), "GLIMMER.S07");
}

}  // namespace
