// The print panel (F3): five small numeric fields in the right-hand column of the main
// screen, edited in place, and F10 to print.
#include <algorithm>
#include <climits>
#include <string>

#include "console/console.h"
#include "editor/editor.h"
#include "print/print.h"

namespace print {

PrintFields printFields;
bool freshField = false;
PrintRequest printRequest;

void resetPrintFields() { printFields = PrintFields{}; }

// ---------------------------------------------------------------------------------------
// Reading the fields
// ---------------------------------------------------------------------------------------

bool parseNumber(std::string_view text, long& value) {
  value = 0;
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  int base = 10;
  if (i < text.size() && text[i] == '$') {
    base = 16;
    ++i;
  }
  if (i == text.size()) return false;
  long long magnitude = 0;
  for (; i < text.size(); ++i) {
    char c = text[i];
    int digit;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (base == 16 && c >= 'a' && c <= 'f') {
      digit = c - 'a' + 10;
    } else if (base == 16 && c >= 'A' && c <= 'F') {
      digit = c - 'A' + 10;
    } else {
      return false;
    }
    magnitude = magnitude * base + digit;
    if (magnitude > static_cast<long long>(INT32_MAX) + 1) return false;
  }
  long long result = negative ? -magnitude : magnitude;
  if (result > INT32_MAX || result < INT32_MIN) return false;
  value = static_cast<long>(result);
  return true;
}

namespace {

std::string_view trimmed(const std::string& field) {
  std::string_view s(field);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

long numberOr0(const std::string& field) {
  long value;
  return parseNumber(trimmed(field), value) ? value : 0;
}

int16_t to16(long value) {
  return static_cast<int16_t>(std::clamp<long>(value, INT16_MIN, INT16_MAX));
}

}  // namespace

bool validatePrintFields() {
  PrintRequest& r = printRequest;
  r.labelsAcross = to16(numberOr0(printFields.acrossText));
  r.leftMargin = to16(numberOr0(printFields.marginText));
  long first = numberOr0(printFields.firstText);
  long last =
      trimmed(printFields.lastText).empty() ? first : numberOr0(printFields.lastText);
  r.firstLabel = static_cast<int16_t>(std::clamp<long>(first, 1, 200));
  r.lastLabel = to16(std::min<long>(last, 200));
  long quantity;
  bool valid = parseNumber(trimmed(printFields.quantityText), quantity);
  r.quantity = valid ? to16(quantity) : 0;
  return valid;
}

// ---------------------------------------------------------------------------------------
// The panel
// ---------------------------------------------------------------------------------------

namespace {

constexpr int kRange = 7, kQuantity = 8, kAcross = 9, kMargin = 10;

// Where the cursor is during one visit.
struct PanelCursor {
  int row = kRange;
  bool inLast = false;  // row 7: in lastText rather than firstText
  int pos = 1;          // character of the row's field, 1-based
};

std::string& fieldOf(const PanelCursor& c) {
  switch (c.row) {
    case kRange:
      return c.inLast ? printFields.lastText : printFields.firstText;
    case kQuantity:
      return printFields.quantityText;
    case kAcross:
      return printFields.acrossText;
    default:
      return printFields.marginText;
  }
}

int fieldColumn(const PanelCursor& c) {
  switch (c.row) {
    case kRange:
      return c.inLast ? 76 : 68;
    case kQuantity:
      return 69;
    case kAcross:
      return 74;
    default:
      return 72;
  }
}

void paint(const std::string& field, int column, int row) {
  con::gotoXY(column, row);
  con::writeGlyphs(field);
}

void repaint(const PanelCursor& c) { paint(fieldOf(c), fieldColumn(c), c.row); }

// Blanks the field from character `from` to its end, in the text and on the screen.
void blankFrom(const PanelCursor& c, int from) {
  std::string& field = fieldOf(c);
  std::fill(field.begin() + (from - 1), field.end(), ' ');
  repaint(c);
}

// Removes the character at the cursor; the rest moves left and a blank fills the end.
void removeAtCursor(const PanelCursor& c) {
  std::string& field = fieldOf(c);
  field.erase(static_cast<size_t>(c.pos - 1), 1);
  field.push_back(' ');
  repaint(c);
}

void putDigit(const PanelCursor& c, char digit) {
  fieldOf(c)[c.pos - 1] = digit;
  con::gotoXY(fieldColumn(c) + c.pos - 1, c.row);
  con::writeChar(static_cast<uint8_t>(digit));
}

void enterRow(PanelCursor& c, int row) {
  c.row = row;
  c.inLast = false;
  c.pos = 1;
  freshField = true;
}

bool isBlank(const std::string& field) {
  return std::all_of(field.begin(), field.end(), [](char ch) { return ch == ' '; });
}

void rangeKey(PanelCursor& c, int code, bool extended) {
  std::string& field = fieldOf(c);
  if (extended) {
    switch (code) {
      case con::scan::Left:
        if (c.pos > 1) {
          --c.pos;
        } else if (c.inLast) {
          c.inLast = false;
          freshField = true;
        }
        break;
      case con::scan::Right:
        if (c.pos < 3) {
          if (field[c.pos - 1] != ' ') ++c.pos;
        } else if (!c.inLast) {
          c.inLast = true;
          c.pos = 1;
          freshField = true;
          if (isBlank(printFields.lastText)) printFields.lastText = printFields.firstText;
          paint(printFields.lastText, 76, kRange);
        }
        break;
      case con::scan::Del:
        if (c.pos < 3) removeAtCursor(c);
        break;
      default:
        break;
    }
    return;
  }
  if (code == con::key::Backspace) {
    if (c.pos > 1) {
      --c.pos;
      removeAtCursor(c);
    }
  } else if (code == con::key::Enter) {
    if (!c.inLast) {
      printFields.lastText = printFields.firstText;
      paint(printFields.lastText, 76, kRange);
      c.inLast = true;
      c.pos = 1;
      freshField = true;
    } else {
      enterRow(c, kQuantity);
    }
  } else if (code >= '0' && code <= '9') {
    if (freshField && c.pos == 1) blankFrom(c, 1);
    putDigit(c, static_cast<char>(code));
    if (c.pos < 3) ++c.pos;
    freshField = false;
  }
}

void quantityKey(PanelCursor& c, int code, bool extended) {
  std::string& field = fieldOf(c);
  if (extended) {
    switch (code) {
      case con::scan::Left:
        if (c.pos > 1) --c.pos;
        break;
      case con::scan::Right:
        if (c.pos < 4 && field[c.pos - 1] != ' ') ++c.pos;
        break;
      case con::scan::Del:
        removeAtCursor(c);
        break;
      default:
        break;
    }
    return;
  }
  if (code == con::key::Backspace) {
    if (c.pos > 1) {
      --c.pos;
      removeAtCursor(c);
    }
  } else if (code == con::key::Enter) {
    enterRow(c, kAcross);
  } else if (code >= '0' && code <= '9') {
    // A digit on the first character always starts the quantity afresh.
    if (c.pos == 1) blankFrom(c, 1);
    putDigit(c, static_cast<char>(code));
    if (c.pos < 4) ++c.pos;
    freshField = false;
  }
}

void twoDigitKey(PanelCursor& c, int code, bool extended) {
  std::string& field = fieldOf(c);
  if (extended) {
    if (code == con::scan::Left && c.pos == 2) c.pos = 1;
    if (code == con::scan::Right && c.pos == 1 && field[0] != ' ') c.pos = 2;
    return;
  }
  if (code == con::key::Backspace) {
    if (c.pos == 2) c.pos = 1;  // moves only; nothing is removed
  } else if (code == con::key::Enter) {
    if (c.row == kAcross) enterRow(c, kMargin);
  } else if (code >= '0' && code <= '9') {
    if (freshField) blankFrom(c, c.pos);
    putDigit(c, static_cast<char>(code));
    if (c.pos == 1) c.pos = 2;
    freshField = false;
  }
}

void placeCursor(const PanelCursor& c) {
  int column = 0;
  switch (c.row) {
    case kRange:
      column = 67 + (c.inLast ? 8 + c.pos : c.pos);
      break;
    case kQuantity:
      column = 68 + c.pos;
      break;
    case kAcross:
      column = 73 + c.pos;
      break;
    default:
      column = 71 + c.pos;
      break;
  }
  con::gotoXY(column, c.row);
}

bool endsPanel(int code, bool extended) {
  if (!extended) return code == con::key::Esc;
  switch (code) {
    case con::scan::F2:
    case con::scan::F3:
    case con::scan::F4:
    case con::scan::F5:
    case con::scan::F6:
    case con::scan::F8:
    case con::scan::F10:
      return true;
    default:
      return false;
  }
}

void selectPanelOutput() {
  con::selectWholeScreen();
  editor::setColourPair(editor::colours.inputField);
}

}  // namespace

void printPanel() {
  con::SetCursorType(2);
  selectPanelOutput();
  PanelCursor cursor;
  freshField = true;

  int code = 0;
  bool extended = false;
  for (;;) {
    placeCursor(cursor);
    code = con::readKey();
    extended = code == 0;
    if (extended) code = con::readKey();
    editor::edit.key = static_cast<uint8_t>(code);

    if (endsPanel(code, extended)) break;
    if (!extended && code == con::key::CtrlP) {
      printerChoiceMenu();
      selectPanelOutput();
      continue;
    }
    if (extended && code == con::scan::Up && cursor.row > kRange) {
      enterRow(cursor, cursor.row - 1);
      continue;
    }
    if (extended && code == con::scan::Down && cursor.row < kMargin) {
      enterRow(cursor, cursor.row + 1);
      continue;
    }
    switch (cursor.row) {
      case kRange:
        rangeKey(cursor, code, extended);
        break;
      case kQuantity:
        quantityKey(cursor, code, extended);
        break;
      default:
        twoDigitKey(cursor, code, extended);
        break;
    }
  }

  if (extended && code == con::scan::F10 && validatePrintFields()) {
    markSelectedLabels();
    printLabels();
  }
  if (extended && editor::isHandedBackKey(static_cast<uint8_t>(code))) {
    editor::handBackKey(static_cast<uint8_t>(code));
  }

  // The plain bottom border takes away the " Esc to Exit " caption.
  con::selectWholeScreen();
  editor::setColourOnBlack(7);
  con::gotoXY(59, 11);
  con::writeGlyphs(std::string(21, static_cast<char>(0xCD)));
}

}  // namespace print
