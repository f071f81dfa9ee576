// Sort (F6): the labels in use are moved together into slots 1..n and ordered by name
// with a partition sort whose exchanges are shown in the index list, while the F6 box
// counts down.
#include <algorithm>
#include <string>

#include "console/console.h"
#include "index/index.h"
#include "labels/labels.h"
#include "screen/layout.h"
#include "screen/screen.h"

namespace indexlist {

using screen::indexEntryText;
using screen::kListRows;

namespace {

using SortKey = std::string;

// The name with a-z turned into A-Z; every other byte, international letters included,
// stays as it is.
SortKey sortKey(int slot) {
  SortKey key = screen::table()[slot].labelName.str();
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

// The sort's working state: the countdown in the F6 box while it runs.
struct Sort {
  int progressCounter = 0;

  void showProgress() const {
    con::selectWholeScreen();
    screen::setColourOnBlack(screen::colours().labelText);
    con::gotoXY(screen::layout::kSortCountColumn, 3);
    con::writeRight(progressCounter, 3);
  }

  screen::StepPauses pauses{25};

  // An exchanged slot within the first 23 is shown on its list row, with a short pause
  // so that the exchanges can be followed (none once keys wait). Every slot being
  // sorted is in use.
  void showExchangedSlot(int slot) {
    if (slot > kListRows) return;
    screen::selectIndexArea();
    screen::setColourOnBlack(screen::colours().indexText.fg);
    con::gotoXY(1, slot);
    con::writeGlyphs(indexEntryText(slot));
    pauses.step();
  }

  static void exchange(int a, int b) {
    labels::LabelTable& table = screen::table();
    labels::LabelRecord held = table[a];
    table[a] = table[b];
    table[b] = held;
  }

  // The partition sort. The loop runs while i < j, so a slot where i and j meet after
  // an exchange stays inside both halves sorted next; equal keys end where the
  // exchanges leave them.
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
};

}  // namespace

void resetSlot(int slot) {
  auto& record = screen::table()[slot];
  const int32_t counterStart = record.counterStart;
  const int16_t counterInterval = record.counterInterval;
  const bool wasInUse = screen::table().inUse(slot);
  screen::table().initSlot(slot);
  screen::table().setInUse(slot, wasInUse);
  record.counterStart = counterStart;
  record.counterInterval = counterInterval;
}

void compactLabels() {
  auto& table = screen::table();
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
  screen::setColourOnBlack(screen::colours().labelText);
  con::gotoXY(67, 3);
  con::write("     ");

  Sort sort;
  sort.progressCounter = screen::table().labelsInUse;
  if (first >= 1 && last <= labels::kSlots && first < last)
    sort.exchangeSort(first, last);

  // Whatever is left of the countdown runs out at once.
  con::selectWholeScreen();
  screen::setColourOnBlack(screen::colours().labelText);
  while (sort.progressCounter > 1) {
    con::gotoXY(screen::layout::kSortCountColumn, 3);
    con::writeNumber(sort.progressCounter);
    --sort.progressCounter;
  }

  con::selectWholeScreen();
  screen::setColourOnBlack(screen::colours().panelHeading);
  con::gotoXY(67, 3);
  con::write("Sort");
}

}  // namespace indexlist
