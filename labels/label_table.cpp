// The label table: 200 slots, the in-use flags and count, and the slot operations that
// decide when a slot holds a label in use.
#include <algorithm>

#include "labels/labels.h"

namespace labels {

LabelTable table;

template <int N>
void Text<N>::assign(std::string_view s) {
  fillBlank();
  const size_t n = std::min(s.size(), static_cast<size_t>(N));
  std::copy_n(s.begin(), n, chars.begin());
}

// A text that holds nothing but blanks counts as blank. Control characters (below the
// blank) never come from the keyboard; a record that holds them is kept rather than
// silently dropped.
template <int N>
bool Text<N>::isBlank() const {
  const int n = std::min<int>(length, N);
  return std::all_of(chars.begin(), chars.begin() + n,
                     [](uint8_t c) { return c == ' '; });
}

template struct Text<kLineWidth>;
template struct Text<kNameWidth>;
template struct Text<kDateWidth>;

void initSlot(int slot) {
  LabelRecord& r = table[slot];
  for (auto& line : r.textLines) line.fillBlank();
  r.labelName.fillBlank();
  r.dateStamp = todayStamp;
  r.width = 35;
  r.linesOfText = 5;
  r.topToTop = 6;
  r.counterOn = 0;
  // counterStart keeps what the slot held.
  r.counterInterval = 1;
  r.sizeFlags = {0, 1, 0, 0, 0};
  table.setInUse(slot, false);
}

bool isBlankLabel(int slot) {
  const LabelRecord& r = table[slot];
  if (!r.labelName.isBlank()) return false;
  return std::all_of(r.textLines.begin(), r.textLines.end(),
                     [](const LineText& line) { return line.isBlank(); });
}

void recountLabels(int recordsRead) {
  table.labelsInUse = static_cast<int16_t>(recordsRead);
  for (int slot = 1; slot <= recordsRead; ++slot) {
    if (isBlankLabel(slot)) {
      --table.labelsInUse;
    } else {
      table.setInUse(slot, true);
    }
  }
}

void claimLabel(int slot, uint8_t ch) {
  if (table.inUse(slot) || ch == ' ') return;
  table.setInUse(slot, true);
  ++table.labelsInUse;
}

void releaseIfBlank(bool wasInUse, int slotNow) {
  if (!wasInUse || !table.inUse(slotNow) || !isBlankLabel(slotNow)) return;
  table.setInUse(slotNow, false);
  table[slotNow].dateStamp = todayStamp;
  --table.labelsInUse;
}

void clearLabel(int slot) {
  LabelRecord& r = table[slot];
  r.labelName.fillBlank();
  r.dateStamp = todayStamp;
  for (auto& line : r.textLines) line.fillBlank();
  r.counterOn = 0;
}

void inheritSize(int slot) {
  if (slot < 2 || slot > kSlots) return;
  const LabelRecord& from = table[slot - 1];
  LabelRecord& to = table[slot];
  to.width = from.width;
  to.linesOfText = from.linesOfText;
  to.topToTop = from.topToTop;
  to.sizeFlags = from.sizeFlags;
}

}  // namespace labels
