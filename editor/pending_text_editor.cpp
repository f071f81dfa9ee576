// Placeholder bodies until the label text editor lands: the keys do nothing.
#include "editor/editor.h"

namespace editor {
void editKey(uint8_t) {}
void moveCursor() {}
void pageLabel(uint8_t) {}
void homeEnd(uint8_t) {}
void eraseLabel() {}
void centreLabel() {}
void paintBlankArea() {}
}  // namespace editor
