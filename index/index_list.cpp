// The index list beside the editing area: one row per slot, its number and the first six
// characters of its name, or dashes for a slot not in use.
#include <string>

#include "console/console.h"
#include "editor/editor.h"
#include "index/index.h"
#include "labels/labels.h"

namespace indexlist {

int indexTop = 0;

std::string indexEntryText(int slot) {
  std::string number = std::to_string(slot);
  std::string entry =
      std::string(number.size() < 3 ? 3 - number.size() : 0, ' ') + number;
  entry += ' ';
  if (labels::table.inUse(slot))
    entry += labels::table[slot].labelName.str();
  else
    entry += "------";
  entry.resize(10, ' ');
  return entry;
}

void drawIndexList(int first) {
  con::showCursor(false);
  editor::selectIndexArea();
  // Light grey on black on every display (not one of the roles whose background depends
  // on the display kind).
  con::setForeground(editor::colours.indexText.fg);
  con::setBackground(editor::colours.indexText.bg);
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

}  // namespace indexlist
