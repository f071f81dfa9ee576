// Where things stand on GLIMMER's 80 x 25 screen: the areas, the right-hand boxes and
// their fields, and the pop-up windows. Rectangles are in screen coordinates; a window's
// rectangle is its interior (its frame is the ring around it).
#pragma once

#include "console/console.h"

namespace screen::layout {

using Rect = con::Region;

// A fixed-width field: its first character's screen position and its width.
struct Field {
  int column, row, width;
};

// ---- the left-hand frame ----
constexpr Rect kLeftFrame{1, 1, 56, 25};
constexpr Rect kEditingArea{13, 2, 55, 24};  // three label blocks and two ruler rows
constexpr Rect kIndexArea{2, 2, 12, 24};     // the index list and its divider column
constexpr Rect kIndexList{2, 2, 11, 24};     // the list rows alone (they scroll)
constexpr int kDividerColumn = 12;
constexpr int kBlockRows = 8;  // a label block (header and six lines) and its ruler row
// The window of label block 0, 1 or 2.
constexpr Rect blockWindow(int slot) {
  return {kEditingArea.left, kEditingArea.top + kBlockRows * slot, kEditingArea.right,
          kEditingArea.top + kBlockRows * slot + 6};
}
constexpr int kHelpRow = 25;
constexpr int kHelpColumn = 13;  // the key-help line and the prompts on row 25
constexpr int kHelpWidth = 42;

// ---- row 1 ----
constexpr int kInsertColumn = 50;  // "Insert" over the frame
constexpr int kCountColumn = 58;   // the label count
constexpr int kVersionColumn = 75;

// ---- the right-hand boxes (frame rectangles) ----
constexpr Rect kSaveBox{58, 2, 64, 4};       // F2
constexpr Rect kSortBox{66, 2, 72, 4};       // F6
constexpr Rect kQuitBox{74, 2, 80, 4};       // F8
constexpr Rect kPrintBox{58, 5, 80, 11};     // F3
constexpr Rect kSizeBox{58, 12, 80, 19};     // F4
constexpr Rect kCounterBox{58, 20, 80, 25};  // F5: its last cell is the screen's last
constexpr int kSavingColumn = 74;            // "Saving " over the Quit box during F8
constexpr int kSortCountColumn = 68;         // the sort's countdown in the Sort box

// ---- the print box's fields ----
constexpr Field kFirstField{68, 7, 3};
constexpr Field kLastField{76, 7, 3};
constexpr Field kQuantityField{69, 8, 4};
constexpr Field kAcrossField{74, 9, 2};
constexpr Field kMarginField{72, 10, 2};

// ---- the size box ----
constexpr int kSizeMarkColumn = 62;  // the mark of the chosen entry
constexpr int kFirstSizeRow = 14;    // entries 1..5 on rows 14..18
constexpr int kSizeEntries = 5;
constexpr int kSizeLabelColumn = 76;  // "Size of Label# n", row 13

// ---- the counter box ----
constexpr Field kCounterStartField{68, 23, 9};
constexpr Field kCounterIntervalField{72, 24, 3};
constexpr int kCounterLabelColumn = 67;  // "Label# n  Counter", row 21

// ---- pop-up windows (interiors) ----
constexpr Rect kProgressBox{26, 12, 53, 14};
constexpr Rect kQuitQuestion{20, 10, 60, 15};
constexpr Rect kPrinterMenu{20, 5, 60, 20};
constexpr Rect kPrinterErrorBox{19, 4, 56, 23};
constexpr Rect kCustomSizeBox{23, 10, 56, 20};
constexpr Rect kOverwriteQuestion{16, 21, 49, 23};
constexpr Rect kStockBox{5, 3, 76, 22};  // Ctrl-P, S: a port's label stock
constexpr Rect kSheetMap{3, 3, 55, 23};  // F10 onto sheets: the starting cell
// The save-failure box grows with the failures shown.
constexpr int kSaveFailedLeft = 14, kSaveFailedRight = 66, kSaveFailedTop = 8;

// ---- the copy prompt on row 25 ----
constexpr int kFirstTargetColumn = 45;  // the target's three positions: 45-47
constexpr int kLastTargetColumn = 47;

}  // namespace screen::layout
