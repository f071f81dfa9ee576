// Datafile records of any content: decoding keeps every value within what the editor,
// the screen and the print run rely on, and a decoded record saved and read back is the
// same record (nothing drifts from one save to the next).
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "labels/labels.h"

namespace {

template <int N>
bool withinRoom(const labels::Text<N>& text) {
  return text.length <= N;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  uint8_t bytes[labels::kRecordSize] = {};
  std::memcpy(bytes, data, size < sizeof bytes ? size : sizeof bytes);

  const labels::LabelRecord record = labels::decodeRecord(bytes);
  if (record.width > labels::kLineWidth) std::abort();
  if (record.linesOfText < 1 || record.linesOfText > labels::kLines) std::abort();
  for (const labels::LineText& line : record.textLines) {
    if (!withinRoom(line)) std::abort();
  }
  if (!withinRoom(record.labelName) || !withinRoom(record.dateStamp)) std::abort();

  const auto saved = labels::encodeRecord(record);
  const auto savedAgain = labels::encodeRecord(labels::decodeRecord(saved.data()));
  if (saved != savedAgain) std::abort();
  return 0;
}
