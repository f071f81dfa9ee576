// The label index beside the editing area and its browsing panel, copying a label into
// another slot, and compacting and sorting the table by name.
#pragma once

#include <string>

namespace indexlist {

extern int indexTop;  // the list shows labels indexTop+1 .. indexTop+23; 0..178

std::string indexEntryText(int slot);  // 10 characters
void drawIndexList(int first);
void browseIndex();

void copyLabel();
bool confirmOverwrite(int target);

void compactLabels();
void resetSlot(int slot);
void sortLabels(int first, int last);

}  // namespace indexlist
