// The index list beside the editing area: one row per slot, its number and the first six
// characters of its name, or dashes for a slot not in use.
#include <string>

#include "console/console.h"
#include "labels/labels.h"
#include "screen/screen.h"

namespace screen {

std::string indexEntryText(int slot) {
  std::string number = std::to_string(slot);
  std::string entry =
      std::string(number.size() < 3 ? 3 - number.size() : 0, ' ') + number;
  entry += ' ';
  if (table().inUse(slot))
    entry += table()[slot].labelName.str();
  else
    entry += "------";
  entry.resize(10, ' ');
  return entry;
}

void drawIndexList(int first) {
  con::showCursor(false);
  selectIndexArea();
  // Light grey on black on every display (not one of the roles whose background depends
  // on the display kind).
  con::setForeground(colours().indexText.fg);
  con::setBackground(colours().indexText.bg);
  for (int row = 1; row <= kListRows; ++row) {
    const int n = first + row - 1;
    con::gotoXY(1, row);
    if (n >= 1 && n <= labels::kSlots) {
      con::writeGlyphs(indexEntryText(n));
    } else if (n > labels::kSlots && row == kListRows) {
      con::writeGlyphs(kEndRowText);
    }
  }
  con::showCursor(true);
}

}  // namespace screen
