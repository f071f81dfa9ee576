// The label size panel (F4): one of four stock sizes or a custom size for the current
// label, and the custom-size box.
#include <algorithm>
#include <cstdio>
#include <string>

#include "console/console.h"
#include "labels/labels.h"
#include "print/print.h"
#include "screen/layout.h"
#include "screen/screen.h"

namespace print {
namespace {

using screen::NumericField;
namespace layout = screen::layout;

constexpr int kMarkColumn = layout::kSizeMarkColumn;
constexpr int kFirstEntryRow = layout::kFirstSizeRow;
constexpr int kEntries = layout::kSizeEntries;
constexpr int kCustomEntry = 5;

labels::LabelRecord& currentRecord() {
  return screen::table()[screen::edit().currentLabel];
}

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

// Width and top to top: digits overwrite, and while fresh a digit blanks the field.
constexpr NumericField::Style kCustomStyle{NumericField::Kind::Overwriting,
                                           NumericField::Fresh::Whole, false, false};

// The box in the dialog colours, "Esc to Exit" at its foot.
con::WindowHandle openCustomSizeWindow() {
  const screen::ColourScheme& c = screen::colours();
  const layout::Rect& r = layout::kCustomSizeBox;
  con::WindowHandle box =
      con::CreateWindow(r.left, r.top, r.right, r.bottom, 0, 0, c.dialog.fg, c.dialog.bg,
                        0, c.dialogFrame.fg, c.dialogFrame.bg);
  con::SetWindowTitle(box, " Esc to Exit ", c.dialogFrame.fg, c.dialogFrame.bg, 3);
  con::ShowWindow(box);
  return box;
}

CustomFields fieldsOf(const labels::LabelRecord& r) {
  CustomFields f;
  f.lines = std::string(1, static_cast<char>('0' + std::clamp<int>(r.linesOfText, 0, 9)));
  f.width = rightAligned2(r.width);
  f.top = rightAligned2(r.topToTop);
  return f;
}

// The captions with the fields' values, and the note under them.
void drawCustomSizeBox(const CustomFields& f) {
  writeAt(3, kLinesRow, "Lines of Text =    Lines");
  writeAt(kFieldColumn, kLinesRow, f.lines);
  writeAt(9, kWidthRow, "  Width =    Characters");
  writeAt(kFieldColumn, kWidthRow, f.width);
  writeAt(6, kTopRow, "Top to Top =    Lines");
  writeAt(kFieldColumn, kTopRow, f.top);
  writeAt(1, 9, "This assumes you are set up to   ");
  writeAt(1, 10, "print at 10 characters per inch  ");
  writeAt(1, 11, "and 6 lines per inch.            ");
}

// Editing the three fields, one row at a time, until a key closes the box.
class CustomSizeEditing {
 public:
  explicit CustomSizeEditing(CustomFields& f)
      : f_(f),
        widthField_(f.width, kFieldColumn, kWidthRow, kCustomStyle),
        topField_(f.top, kFieldColumn, kTopRow, kCustomStyle) {
    fresh_ = true;
  }
  CustomSizeEditing(const CustomSizeEditing&) = delete;
  CustomSizeEditing& operator=(const CustomSizeEditing&) = delete;

  // Shows the row, takes one key and carries it out. True when the key closed the box;
  // closedBy is then the scan code of F2, F4 or F6 if one of them did, else 0.
  bool step(uint8_t& closedBy) {
    showRow();
    int code = 0;
    if (!screen::readWholeKey(code))
      return extendedKey(static_cast<uint8_t>(code), closedBy);
    return plainKey(code);
  }

 private:
  // The lines field is one character: its cursor never moves.
  NumericField* field() {
    return row_ == kWidthRow ? &widthField_ : row_ == kTopRow ? &topField_ : nullptr;
  }

  void enterRow(int row) {
    row_ = row;
    if (NumericField* f = field()) f->pos = 1;
    fresh_ = true;
  }

  // The row's prompt over the fields, and the block cursor in its field.
  void showRow() {
    con::SetCursorType(con::CursorType::Hide);
    writeFieldPrompt(row_);
    con::SetCursorType(con::CursorType::Show);
    con::SetCursorType(con::CursorType::Block);
    if (NumericField* f = field()) {
      f->placeCursor();
    } else {
      con::gotoXY(kFieldColumn, row_);
    }
  }

  bool extendedKey(uint8_t key, uint8_t& closedBy) {
    if (key == con::scan::F2 || key == con::scan::F4 || key == con::scan::F6) {
      closedBy = key;
      return true;
    }
    NumericField* f = field();
    if (key == con::scan::Up && row_ > kLinesRow) {
      enterRow(row_ - 1);
    } else if (key == con::scan::Down && row_ < kTopRow) {
      enterRow(row_ + 1);
    } else if (f && (key == con::scan::Left || key == con::scan::Right)) {
      f->key(key, true, fresh_);
    }
    return false;
  }

  bool plainKey(int code) {
    if (code == con::key::Esc) return true;
    if (code == con::key::Enter) {
      if (row_ == kTopRow) {
        fresh_ = true;
        return true;
      }
      enterRow(row_ + 1);
    } else if (code >= '0' && code <= '9') {
      typeDigit(static_cast<char>(code));
    } else if (code == con::key::Backspace && field()) {
      field()->key(code, false, fresh_);
    }
    return false;
  }

  void typeDigit(char digit) {
    NumericField* f = field();
    if (!f) {
      if (digit >= '1' && digit <= '6') {
        f_.lines = std::string(1, digit);
        writeAt(kFieldColumn, row_, f_.lines);
      }
    } else if (!(row_ == kWidthRow && digit == '0' && f->pos == 1)) {
      // (a width never starts with 0)
      f->typeDigit(digit, fresh_);
    }
  }

  CustomFields& f_;
  NumericField widthField_;
  NumericField topField_;
  int row_ = kLinesRow;
  bool& fresh_ = screen::state().freshField;
};

// Returns the scan code of F2, F4 or F6 when one of them closed the box, else 0.
uint8_t customSizeBox() {
  con::WindowHandle box = openCustomSizeWindow();
  CustomFields f = fieldsOf(currentRecord());
  drawCustomSizeBox(f);
  uint8_t closedBy = 0;
  {
    CustomSizeEditing editing(f);
    while (!editing.step(closedBy)) {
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
  screen::setColourPair(screen::colours().inputField);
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
    const labels::StockSize& p = labels::kStockSizes[entry - 1];
    r.width = p.width;
    r.linesOfText = p.linesOfText;
    r.topToTop = p.topToTop;
  }
  if (r.customSize()) return customSizeBox();
  return 0;
}

}  // namespace

void redrawCurrentLines() {
  for (int k = 1; k <= labels::kLines; ++k)
    screen::writeTextRow(screen::edit().currentLabel, k, k + 1);
}

void sizePanel() {
  con::SetCursorType(con::CursorType::Block);
  int entry = 1;
  for (;;) {
    con::selectWholeScreen();
    con::gotoXY(kMarkColumn, kFirstEntryRow + entry - 1);
    int ch = con::readKey();
    if (ch != 0) screen::edit().key = static_cast<uint8_t>(ch);
    if (ch == con::key::Esc) return;
    if (ch == con::key::Enter) {
      uint8_t handedBack = applySizeChoice(entry);
      screen::selectCurrentBlock();
      redrawCurrentLines();
      if (handedBack) screen::handBackKey(handedBack);
      return;
    }
    if (ch != 0) continue;  // plain characters, including those that look like scan codes
    uint8_t key = static_cast<uint8_t>(con::readKey());
    screen::edit().key = key;
    if (screen::isHandedBackKey(key)) {
      screen::handBackKey(key);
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
