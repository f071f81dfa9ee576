// The names of the files the label store keeps beside the datafile: the emergency
// copies and the backups are numbered, so that a new one never takes the place of an
// earlier one that still holds something.
#include <string>
#include <vector>

#include "labels/labels.h"

namespace labels {

namespace {

// "glimmer.EXT" for n 0, else the extension's first letter and n in two digits.
std::string numberedName(std::string_view firstExtension, int n) {
  std::string name = "glimmer.";
  if (n == 0) return name + std::string(firstExtension);
  name += firstExtension[0];
  name += static_cast<char>('0' + n / 10);
  name += static_cast<char>('0' + n % 10);
  return name;
}

}  // namespace

std::string emergencyCopyName(int n) { return numberedName("sav", n); }

std::string backupName(int n) { return numberedName("bak", n); }

std::string shownName(std::string_view bareName) {
  std::string shown(bareName);
  for (char& c : shown)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return shown;
}

std::vector<std::string> storeFileNames() {
  std::vector<std::string> names = {"glimmer.dat", "gqt.996"};
  for (int n = 0; n < kEmergencyCopies; ++n) names.push_back(emergencyCopyName(n));
  for (int n = 0; n < kBackups; ++n) names.push_back(backupName(n));
  return names;
}

}  // namespace labels
