// Sort (F6): the labels in use are moved together into slots 1..n and ordered by name
// with a partition sort whose exchanges are shown in the index list, while the F6 box
// counts down.
#include <algorithm>
#include <string>

#include "console/console.h"
#include "editor/editor.h"
#include "index/index.h"
#include "labels/labels.h"

namespace indexlist {

namespace {

using SortKey = std::string;

// The name with a-z turned into A-Z; every other byte, international letters included,
// stays as it is.
SortKey sortKey(int slot) {
  SortKey key = labels::table[slot].labelName.str();
  for (char& ch : key) {
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - ('a' - 'A'));
  }
  return key;
}

// Byte codes compare unsigned; a key that is a prefix of the other ranks first.
bool ranksBefore(const SortKey& a, const SortKey& b) {
  return std::lexicographical_compare(
      a.begin(), a.end(), b.begin(), b.end(),
      [](char x, char y) { return static_cast<uint8_t>(x) < static_cast<uint8_t>(y); });
}

int progressCounter = 0;  // counts down in the F6 box while the sort runs

void showProgress() {
  con::selectWholeScreen();
  editor::setColourOnBlack(editor::colours.labelText);
  con::gotoXY(68, 3);
  con::writeRight(progressCounter, 3);
}

// An exchanged slot within the first 23 is shown on its list row, with a short pause so
// that the exchanges can be followed.
void showExchangedSlot(int slot) {
  if (slot > kListRows) return;
  editor::selectIndexArea();
  editor::setColourOnBlack(editor::colours.indexText.fg);
  con::gotoXY(1, slot);
  std::string row = std::to_string(slot);
  row.insert(0, row.size() < 3 ? 3 - row.size() : 0, ' ');
  row += ' ';
  row += labels::table[slot].labelName.str();
  con::writeGlyphs(row.substr(0, 10));
  con::pause(25);
}

void exchange(int a, int b) {
  labels::LabelRecord held = labels::table[a];
  labels::table[a] = labels::table[b];
  labels::table[b] = held;
}

// The partition sort. The loop runs while i < j, so a slot where i and j meet after an
// exchange stays inside both halves sorted next; equal keys end where the exchanges leave
// them.
void exchangeSort(int lo, int hi) {
  int i = lo;
  int j = hi;
  const SortKey pivot = sortKey((lo + hi) / 2);
  while (i < j) {
    while (ranksBefore(sortKey(i), pivot)) ++i;
    while (ranksBefore(pivot, sortKey(j))) --j;
    if (i <= j) {
      exchange(i, j);
      showExchangedSlot(i);
      showExchangedSlot(j);
      ++i;
      --j;
      if (progressCounter > 1) {
        showProgress();
        --progressCounter;
      }
    }
  }
  if (lo < j) exchangeSort(lo, j);
  if (i < hi) exchangeSort(i, hi);
}

}  // namespace

void resetSlot(int slot) {
  auto& record = labels::table[slot];
  const int32_t counterStart = record.counterStart;
  const int16_t counterInterval = record.counterInterval;
  const bool wasInUse = labels::table.inUse(slot);
  labels::initSlot(slot);
  labels::table.setInUse(slot, wasInUse);
  record.counterStart = counterStart;
  record.counterInterval = counterInterval;
}

void compactLabels() {
  auto& table = labels::table;
  int d = 1;
  for (int s = 1; s <= labels::kSlots; ++s) {
    if (!table.inUse(s)) continue;
    table.setInUse(s, false);
    if (s != d) {
      table[d] = table[s];
      resetSlot(s);
    }
    table.setInUse(d, true);
    table.labelsInUse = static_cast<int16_t>(d);
    ++d;
  }
}

void sortLabels(int first, int last) {
  con::selectWholeScreen();
  editor::setColourOnBlack(editor::colours.labelText);
  con::gotoXY(67, 3);
  con::write("     ");

  progressCounter = labels::table.labelsInUse;
  if (first >= 1 && last <= labels::kSlots && first < last) exchangeSort(first, last);

  // Whatever is left of the countdown runs out at once.
  con::selectWholeScreen();
  editor::setColourOnBlack(editor::colours.labelText);
  while (progressCounter > 1) {
    con::gotoXY(68, 3);
    con::writeNumber(progressCounter);
    --progressCounter;
  }

  con::selectWholeScreen();
  editor::setColourOnBlack(editor::colours.panelHeading);
  con::gotoXY(67, 3);
  con::write("Sort");
}

}  // namespace indexlist
