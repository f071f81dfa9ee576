// The settings file GQT.996 (one 4-byte record) and today's date stamp.
#include <cstdio>
#include <string>

#include "dos/dos.h"
#include "labels/labels.h"

namespace labels {

namespace {
constexpr std::string_view kSettingsFile = "GQT.996";
constexpr int kSettingsSize = 4;
// No settings file, however damaged, is longer than one disk sector.
constexpr long long kLargestSettingsFile = 512;
}  // namespace

DateText makeTodayStamp() {
  const dos::Date d = dos::today();
  int year = d.year < 2000 ? d.year % 1900 : d.year % 2000;
  // The stamp has room for two digits of the year; years outside 1900-2099 keep the last
  // two instead of spilling over the field.
  if (year < 0 || year > 99) year = ((d.year % 100) + 100) % 100;
  char buf[16];
  std::snprintf(buf, sizeof buf, "%2d/%2d/%2d", d.month % 100, d.day % 100, year);
  DateText stamp;
  stamp.assign(buf);
  return stamp;
}

std::string encodeSettings(const ProgramSettings& s) {
  return std::string{static_cast<char>(s.printerChoice),
                     static_cast<char>(s.displayWordGiven),
                     static_cast<char>(s.monoColours), static_cast<char>(s.videoMode)};
}

bool settingsFileIsOurs(std::string* why) {
  const dos::EntryInfo entry = dos::lookAt(kSettingsFile);
  auto notOurs = [why](const char* text) {
    if (why != nullptr) *why = text;
    return false;
  };
  if (!entry.exists) return true;
  if (entry.link) {
    // Followed only to a settings record: the link is the user's way of sharing one.
    if (entry.regular && entry.size >= kSettingsSize && entry.size < 2LL * kSettingsSize)
      return true;
    return notOurs("GQT.996 is a link to a file that is not a settings file");
  }
  if (!entry.regular) return false;  // a FIFO, a device: refused as such, unasked
  if (entry.size > kLargestSettingsFile)
    return notOurs("GQT.996 is larger than a settings file can be");
  return true;
}

bool readSettings(ProgramSettings& settings) {
  settings = ProgramSettings{};
  dos::File f = dos::File::openRead(kSettingsFile);
  if (f.isOpen() && f.wholeRecords(kSettingsSize) == 1) {
    uint8_t bytes[kSettingsSize];
    if (f.readRecord(bytes, kSettingsSize)) {
      settings = {bytes[0], bytes[1], bytes[2], bytes[3]};
      return true;
    }
  }
  return false;
}

ProgramSettings loadSettings(std::string* leftAlone) {
  const ProgramSettings defaults;
  std::string why;
  if (!settingsFileIsOurs(&why)) {
    if (leftAlone != nullptr) *leftAlone = why;
    return defaults;
  }
  ProgramSettings settings;
  if (readSettings(settings)) return settings;
  // Missing, unreadable or of the wrong size: silently replaced by the defaults. A disk
  // that refuses the new file changes nothing here; the next save reports it.
  (void)dos::replaceFile(kSettingsFile, encodeSettings(defaults));
  return defaults;
}

base::Status saveSettings(const ProgramSettings& s) {
  if (!settingsFileIsOurs()) return {};
  return dos::replaceFile(kSettingsFile, encodeSettings(s));
}

}  // namespace labels
