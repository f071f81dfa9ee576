// Placeholder bodies until the index panel, copy and sort land: the keys do nothing.
#include "index/index.h"

namespace indexlist {
void browseIndex() {}
void copyLabel() {}
bool confirmOverwrite(int) { return false; }
void compactLabels() {}
void resetSlot(int) {}
void sortLabels(int, int) {}
}  // namespace indexlist
