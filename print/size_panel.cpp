// The label size panel (F4): one of four stock sizes or a custom size for the current
// label, and the custom-size box.
#include <algorithm>
#include <cstdio>
#include <string>

#include "console/console.h"
#include "editor/editor.h"
#include "labels/labels.h"
#include "print/print.h"

namespace print {
namespace {

constexpr int kMarkColumn = 62;
constexpr int kFirstEntryRow = 14;
constexpr int kEntries = 5;
constexpr int kCustomEntry = 5;

struct Preset {
  uint16_t width, linesOfText, topToTop;
};
// Printer columns at 10 per inch and printer lines at 6 per inch for the four stocks:
// 2½ x 15/16, 3½ x 15/16, 3½ x 1 7/16 and 3½ x 1 15/16 inch.
constexpr Preset kPresets[4] = {{25, 5, 6}, {35, 5, 6}, {35, 6, 9}, {35, 6, 12}};

labels::LabelRecord& currentRecord() { return labels::table[editor::edit.currentLabel]; }

// ---------------------------------------------------------------------------------------
// The custom-size box
// ---------------------------------------------------------------------------------------

// Field rows inside the box; each field starts at interior column 19.
constexpr int kLinesRow = 4, kWidthRow = 5, kTopRow = 6;
constexpr int kFieldColumn = 19;

struct CustomFields {
  std::string lines;  // 1 character
  std::string width;  // 2 characters
  std::string top;    // 2 characters
  std::string& of(int row) {
    return row == kLinesRow ? lines : row == kWidthRow ? width : top;
  }
};

std::string rightAligned2(int value) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%2d", std::clamp(value, 0, 99));
  return buf;
}

void writeAt(int column, int row, std::string_view text) {
  con::gotoXY(column, row);
  con::write(text);
}

void writeFieldPrompt(int row) {
  static const char* const kPrompts[3][2] = {
      {"Type number of lines of text per ", "label.   (Maximum of 6)          "},
      {"Type width of label in characters", "i.e. 1 inch equals 10 characters "},
      {"Type number of lines from label  ", "top to label top. i.e. 1 inch = 6"},
  };
  const auto& p = kPrompts[row - kLinesRow];
  writeAt(1, 1, p[0]);
  writeAt(1, 2, p[1]);
}

// Reads a field as a decimal number after dropping a blank second character.
int fieldValue(std::string text) {
  if (text.size() == 2 && text[1] == ' ') text.resize(1);
  long value = 0;
  size_t i = text.find_first_not_of(' ');
  if (i == std::string::npos) return 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
    value = value * 10 + (text[i] - '0');
  return static_cast<int>(value);
}

void storeCustomSize(const CustomFields& f) {
  labels::LabelRecord& r = currentRecord();
  r.linesOfText = static_cast<uint16_t>(std::clamp(fieldValue(f.lines), 1, 6));
  r.width = static_cast<uint16_t>(std::min(fieldValue(f.width), 40));
  r.topToTop = static_cast<uint16_t>(fieldValue(f.top));
}

// A digit into the two-character field of this row at position pos (1 or 2).
void typeTwoDigitField(std::string& field, int row, int& pos, char digit) {
  if (freshField) {
    field = "  ";
    writeAt(kFieldColumn, row, "  ");
  }
  field[static_cast<size_t>(pos - 1)] = digit;
  writeAt(kFieldColumn + pos - 1, row, std::string(1, digit));
  freshField = false;
  if (pos == 1) pos = 2;
}

// Returns the scan code of F2, F4 or F6 when one of them closed the box, else 0.
uint8_t customSizeBox() {
  const editor::ColourScheme& c = editor::colours;
  con::WindowHandle box =
      con::CreateWindow(23, 10, 56, 20, 0, 0, c.dialog.fg, c.dialog.bg, 0,
                        c.dialogFrame.fg, c.dialogFrame.bg);
  con::SetWindowTitle(box, " Esc to Exit ", c.dialogFrame.fg, c.dialogFrame.bg, 3);
  con::ShowWindow(box);

  const labels::LabelRecord& r = currentRecord();
  CustomFields f;
  f.lines = std::string(1, static_cast<char>('0' + std::clamp<int>(r.linesOfText, 0, 9)));
  f.width = rightAligned2(r.width);
  f.top = rightAligned2(r.topToTop);

  writeAt(3, kLinesRow, "Lines of Text =    Lines");
  writeAt(kFieldColumn, kLinesRow, f.lines);
  writeAt(9, kWidthRow, "  Width =    Characters");
  writeAt(kFieldColumn, kWidthRow, f.width);
  writeAt(6, kTopRow, "Top to Top =    Lines");
  writeAt(kFieldColumn, kTopRow, f.top);
  writeAt(1, 9, "This assumes you are set up to   ");
  writeAt(1, 10, "print at 10 characters per inch  ");
  writeAt(1, 11, "and 6 lines per inch.            ");

  int row = kLinesRow;
  int pos = 1;
  freshField = true;
  uint8_t closedBy = 0;
  for (;;) {
    con::SetCursorType(6);
    writeFieldPrompt(row);
    con::SetCursorType(7);
    con::SetCursorType(2);
    con::gotoXY(18 + pos, row);
    int ch = con::readKey();
    if (ch == 0) {
      uint8_t key = static_cast<uint8_t>(con::readKey());
      if (key == con::scan::F2 || key == con::scan::F4 || key == con::scan::F6) {
        closedBy = key;
        break;
      }
      if (key == con::scan::Up && row > kLinesRow) {
        --row;
        pos = 1;
        freshField = true;
      } else if (key == con::scan::Down && row < kTopRow) {
        ++row;
        pos = 1;
        freshField = true;
      } else if (key == con::scan::Left) {
        pos = 1;
      } else if (key == con::scan::Right && row != kLinesRow) {
        pos = 2;
      }
      continue;
    }
    if (ch == con::key::Esc) break;
    if (ch == con::key::Backspace) {
      pos = 1;
    } else if (ch == con::key::Enter) {
      pos = 1;
      freshField = true;
      if (row == kTopRow) break;
      ++row;
    } else if (ch >= '0' && ch <= '9') {
      char digit = static_cast<char>(ch);
      if (row == kLinesRow) {
        if (digit >= '1' && digit <= '6') {
          f.lines = std::string(1, digit);
          writeAt(kFieldColumn, row, f.lines);
        }
      } else if (row == kWidthRow && digit == '0' && pos == 1) {
        // A width never starts with 0.
      } else {
        typeTwoDigitField(f.of(row), row, pos, digit);
      }
    }
  }

  con::RemoveTopWindow();
  con::DestroyWindow(box);
  storeCustomSize(f);
  return closedBy;
}

// ---------------------------------------------------------------------------------------
// The panel
// ---------------------------------------------------------------------------------------

// Returns the key the custom-size box handed back (F2, F4 or F6), else 0.
uint8_t applySizeChoice(int entry) {
  con::selectWholeScreen();
  editor::setColourPair(editor::colours.inputField);
  for (int row = kFirstEntryRow; row < kFirstEntryRow + kEntries; ++row) {
    con::gotoXY(kMarkColumn, row);
    con::write("  ");
  }
  con::gotoXY(kMarkColumn, kFirstEntryRow + entry - 1);
  con::write("\x11\xD9");

  labels::LabelRecord& r = currentRecord();
  r.sizeFlags.fill(0);
  r.sizeFlags[static_cast<size_t>(entry - 1)] = 1;
  if (entry < kCustomEntry) {
    const Preset& p = kPresets[entry - 1];
    r.width = p.width;
    r.linesOfText = p.linesOfText;
    r.topToTop = p.topToTop;
  }
  if (r.customSize()) return customSizeBox();
  return 0;
}

}  // namespace

void redrawCurrentLines() {
  const labels::LabelRecord& r = currentRecord();
  bool inUse = labels::table.inUse(editor::edit.currentLabel);
  int width = std::min<int>(r.width, labels::kLineWidth);
  for (int k = 1; k <= labels::kLines; ++k) {
    con::gotoXY(1, k + 1);
    if (r.linesOfText < k) {
      editor::setColourOnBlack(editor::colours.ruler);
      con::write(std::string(labels::kLineWidth, '\xB0'));
    } else {
      editor::setColourOnBlack(editor::colours.labelText);
      std::string text = inUse ? r.line(k).str().substr(0, static_cast<size_t>(width))
                               : std::string(static_cast<size_t>(width), ' ');
      con::writeGlyphs(text);
      editor::setColourOnBlack(editor::colours.ruler);
      con::write(std::string(static_cast<size_t>(labels::kLineWidth - width), '\xB0'));
    }
    editor::setColourOnBlack(editor::colours.ruler);
    con::write(" ");
    con::writeNumber(k);
  }
}

void sizePanel() {
  con::SetCursorType(2);
  int entry = 1;
  for (;;) {
    con::selectWholeScreen();
    con::gotoXY(kMarkColumn, kFirstEntryRow + entry - 1);
    int ch = con::readKey();
    if (ch != 0) editor::edit.key = static_cast<uint8_t>(ch);
    if (ch == con::key::Esc) return;
    if (ch == con::key::Enter) {
      uint8_t handedBack = applySizeChoice(entry);
      editor::selectCurrentBlock();
      redrawCurrentLines();
      if (handedBack) editor::handBackKey(handedBack);
      return;
    }
    if (ch != 0) continue;  // plain characters, including those that look like scan codes
    uint8_t key = static_cast<uint8_t>(con::readKey());
    editor::edit.key = key;
    if (editor::isHandedBackKey(key)) {
      editor::handBackKey(key);
      return;
    }
    switch (key) {
      case con::scan::Up:
        entry = entry == 1 ? kEntries : entry - 1;
        break;
      case con::scan::Down:
        entry = entry == kEntries ? 1 : entry + 1;
        break;
      case con::scan::Home:
        entry = 1;
        break;
      case con::scan::End:
        entry = kEntries;
        break;
      case con::scan::Left:
        return;
      default:
        break;
    }
  }
}

}  // namespace print
