// The label index beside the editing area and its browsing panel, copying a label into
// another slot, and compacting and sorting the table by name.
#pragma once

#include <string>
#include <string_view>

namespace indexlist {

// ---------------------------------------------------------------------------------------
// The index list (screen columns 2-11, rows 2-24; column 12 is the divider)
// ---------------------------------------------------------------------------------------

constexpr int kListRows = 23;
constexpr int kMaxIndexTop = 178;  // labels 179..200 and the END row on row 23
constexpr std::string_view kEndRowText = "   END    ";  // the row after label 200

extern int indexTop;  // the list shows labels indexTop+1 .. indexTop+23; 0..178

std::string indexEntryText(int slot);  // 10 characters
void drawIndexList(int first);

// ---------------------------------------------------------------------------------------
// The browsing panel (Esc, or Left at the left edge of a label)
// ---------------------------------------------------------------------------------------

// The list row (2..22) of the middle of the three-row highlight bar, during one visit.
extern int barRow;

// The bar's three rows (labels indexTop+barRow-1 .. indexTop+barRow+1) in the bar
// colours.
void drawIndexBar();
// One list row in the index-text colours: the entry of label n, or the END row past 200.
void drawIndexEntry(int row, int n);
// The panel's key loop. A function key that ends it (F2-F6, F8) is left in edit.key with
// edit.pendingKey set; on the way out the cursor goes to the first text line of the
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
