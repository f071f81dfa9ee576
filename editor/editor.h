// The label text editor: typing and deleting in the current label's name, date and text
// lines, cursor movement inside a label, stepping between labels (with the eight-row
// slide of the editing area), Home and End with their double-press jumps, erasing and
// centring a label. It works on the program's state and draws through the screen layer.
#pragma once

#include <cstdint>

namespace editor {

void editKey(uint8_t code);  // 8 Backspace, 12 delete at the cursor, 32-165 typed
void moveCursor();           // the loop's key: Up, Down, Left, Right or Enter; may become
                             // PgUp/PgDn
void pageLabel(uint8_t scanCode);  // PgUp or PgDn
void homeEnd(uint8_t scanCode);    // Home or End
void eraseLabel();
void centreLabel();
// The current block's text rows blank, with the shading of the label's size.
void paintBlankArea();

}  // namespace editor
