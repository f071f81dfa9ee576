// The label table: 200 slots, the in-use flags and count, and the slot operations that
// decide when a slot holds a label in use.
#include <algorithm>

#include "labels/labels.h"

namespace labels {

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

int LabelTable::highestInUse() const {
  int n = kSlots;
  while (n > 1 && !inUse(n)) --n;
  return n;
}

void LabelTable::initSlot(int slot) {
  LabelRecord& r = (*this)[slot];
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
  setInUse(slot, false);
}

void LabelTable::startEmpty() {
  for (int slot = 1; slot <= kSlots; ++slot) initSlot(slot);
  labelsInUse = 0;
}

bool LabelTable::isBlankLabel(int slot) const {
  const LabelRecord& r = (*this)[slot];
  if (!r.labelName.isBlank()) return false;
  return std::all_of(r.textLines.begin(), r.textLines.end(),
                     [](const LineText& line) { return line.isBlank(); });
}

void LabelTable::recountLabels(int recordsRead) {
  labelsInUse = static_cast<int16_t>(recordsRead);
  for (int slot = 1; slot <= recordsRead; ++slot) {
    if (isBlankLabel(slot)) {
      --labelsInUse;
    } else {
      setInUse(slot, true);
    }
  }
}

void LabelTable::claimLabel(int slot, uint8_t ch) {
  if (inUse(slot) || ch == ' ') return;
  setInUse(slot, true);
  ++labelsInUse;
}

void LabelTable::releaseIfBlank(bool wasInUse, int slotNow) {
  if (!wasInUse || !inUse(slotNow) || !isBlankLabel(slotNow)) return;
  setInUse(slotNow, false);
  (*this)[slotNow].dateStamp = todayStamp;
  --labelsInUse;
}

void LabelTable::clearLabel(int slot) {
  LabelRecord& r = (*this)[slot];
  r.labelName.fillBlank();
  r.dateStamp = todayStamp;
  for (auto& line : r.textLines) line.fillBlank();
  r.counterOn = 0;
}

void LabelTable::inheritSize(int slot) {
  if (slot < 2 || slot > kSlots) return;
  const LabelRecord& from = (*this)[slot - 1];
  LabelRecord& to = (*this)[slot];
  to.width = from.width;
  to.linesOfText = from.linesOfText;
  to.topToTop = from.topToTop;
  to.sizeFlags = from.sizeFlags;
}

}  // namespace labels
