// The fixed-width numeric fields of the panels: the number-parsing rule, and editing a
// field of digits and blanks in place.
#include <algorithm>
#include <climits>
#include <string>

#include "console/console.h"
#include "screen/screen.h"

namespace screen {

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

std::string_view trimmedField(std::string_view field) {
  while (!field.empty() && field.back() == ' ') field.remove_suffix(1);
  return field;
}

// ---------------------------------------------------------------------------------------
// Editing a field
// ---------------------------------------------------------------------------------------

void NumericField::repaint() const {
  con::gotoXY(column_, row_);
  con::writeGlyphs(*text_);
}

void NumericField::placeCursor() const { con::gotoXY(column_ + pos - 1, row_); }

// Removes the character at `at`; the rest moves left and a blank fills the end.
void NumericField::removeAt(int at) {
  text_->erase(static_cast<size_t>(at - 1), 1);
  text_->push_back(' ');
  repaint();
}

// Blanks the field from character `from` to its end, in the text and on the screen.
void NumericField::blankFrom(int from) {
  std::fill(text_->begin() + (from - 1), text_->end(), ' ');
  repaint();
}

bool NumericField::left() {
  if (pos <= 1) return false;
  --pos;
  return true;
}

bool NumericField::right() {
  if (pos >= width()) return false;
  if (!style_.rightStopsAtBlank || (*text_)[static_cast<size_t>(pos - 1)] != ' ') ++pos;
  return true;
}

void NumericField::typeDigit(char digit, bool& fresh) {
  switch (style_.fresh) {
    case Fresh::Always:
      if (pos == 1) blankFrom(1);
      break;
    case Fresh::AtFirst:
      if (fresh && pos == 1) blankFrom(1);
      break;
    case Fresh::FromCursor:
      if (fresh) blankFrom(pos);
      break;
    case Fresh::Whole:
      if (fresh) blankFrom(1);
      break;
  }
  (*text_)[static_cast<size_t>(pos - 1)] = digit;
  con::gotoXY(column_ + pos - 1, row_);
  con::writeChar(static_cast<uint8_t>(digit));
  if (pos < width()) ++pos;
  fresh = false;
}

bool NumericField::key(int code, bool extended, bool& fresh) {
  if (extended) {
    switch (code) {
      case con::scan::Left:
        left();
        return true;
      case con::scan::Right:
        right();
        return true;
      case con::scan::Del:
        if (style_.kind == Kind::Shifting && !(style_.keepLastOnDel && pos == width()))
          removeAt(pos);
        return true;
      default:
        return false;
    }
  }
  if (code == con::key::Backspace) {
    if (pos > 1) {
      --pos;
      if (style_.kind == Kind::Shifting) removeAt(pos);
    }
    return true;
  }
  if (code >= '0' && code <= '9') {
    typeDigit(static_cast<char>(code), fresh);
    return true;
  }
  return false;
}

}  // namespace screen
