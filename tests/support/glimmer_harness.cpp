#include "support/glimmer_harness.h"

#include <fstream>
#include <sstream>

#include "console/headless.h"
#include "glimmer/glimmer.h"
#include "screen/screen.h"

namespace testsupport {

labels::LabelRecord makeLabel(std::string_view name,
                              std::initializer_list<std::string_view> lines) {
  labels::LabelRecord r;
  r.labelName.assign(name);
  r.dateStamp.assign(" 1/ 2/26");
  int k = 1;
  for (std::string_view line : lines) {
    if (k > labels::kLines) break;
    r.line(k++).assign(line);
  }
  return r;
}

std::string datafileBytes(const std::vector<labels::LabelRecord>& records) {
  std::string bytes;
  for (const auto& r : records) {
    const auto b = labels::encodeRecord(r);
    bytes.append(reinterpret_cast<const char*>(b.data()), b.size());
  }
  return bytes;
}

void writeDatafile(const std::vector<labels::LabelRecord>& records,
                   const std::string& fileName) {
  std::ofstream out(fileName, std::ios::binary | std::ios::trunc);
  out << datafileBytes(records);
}

std::vector<labels::LabelRecord> readDatafile(const std::string& fileName) {
  std::ifstream in(fileName, std::ios::binary);
  std::ostringstream all;
  all << in.rdbuf();
  const std::string bytes = all.str();
  std::vector<labels::LabelRecord> records;
  for (size_t at = 0; at + labels::kRecordSize <= bytes.size(); at += labels::kRecordSize)
    records.push_back(
        labels::decodeRecord(reinterpret_cast<const uint8_t*>(bytes.data() + at)));
  return records;
}

void startFreshState() {
  screen::resetState();
  screen::table().todayStamp = labels::makeTodayStamp();
  screen::table().startEmpty();
  screen::state().displayKind = 2;
  screen::setColourScheme();
}

GlimmerRun runGlimmer(const std::vector<std::string>& words) {
  GlimmerRun result;
  try {
    result.exitCode = glimmer::glimmerMain(words);
    result.ended = true;
  } catch (const con::KeysExhausted&) {
    result.ended = false;
  }
  return result;
}

}  // namespace testsupport
