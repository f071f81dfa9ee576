// The label index's browsing panel (the list itself is drawn by the screen layer),
// copying a label into another slot, and compacting and sorting the table by name.
#pragma once

#include <string>
#include <string_view>

namespace indexlist {

// ---------------------------------------------------------------------------------------
// The browsing panel (Esc, or Left at the left edge of a label)
// ---------------------------------------------------------------------------------------

// The bar's three rows (labels indexTop+barRow-1 .. indexTop+barRow+1 of the state) in
// the bar colours.
void drawIndexBar();
// One list row in the index-text colours: the entry of label n, or the END row past 200.
void drawIndexEntry(int row, int n);
// The panel's key loop. A function key that ends it (F2-F6, F8) is left in edit.key with
// pendingKey set; on the way out the cursor goes to the first text line of the
// block level with the bar.
void browseIndex();

// ---------------------------------------------------------------------------------------
// Copy label (Alt-X)
// ---------------------------------------------------------------------------------------

// Asks on row 25 for a target slot and copies the current label over it.
void copyLabel();
// The target text as typed (3 characters of digits and blanks): the slot number, or 0
// when it is not a number (empty, or a blank between digits).
int parseTargetText(std::string_view text);
// "Label #t will be overwritten." Yes on Y or Enter, no on N or Esc.
bool confirmOverwrite(int target);

// ---------------------------------------------------------------------------------------
// Sort (F6)
// ---------------------------------------------------------------------------------------

// Moves the labels in use together into slots 1..n in their order; the slots they left
// get blank-label values.
void compactLabels();
// Blank-label values for slot n; the counter start and interval stay as they were.
void resetSlot(int slot);
// Orders slots first..last by name (a-z folded to A-Z), showing the exchanges in the
// index list and a countdown in the F6 box.
void sortLabels(int first, int last);

}  // namespace indexlist
