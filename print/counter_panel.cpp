// The counter panel (F5): the Start and Interval of the current label's numbering
// counter, which replaces runs of '#' when the label is printed.
#include <string>

#include "console/console.h"
#include "editor/editor.h"
#include "labels/labels.h"
#include "print/print.h"

namespace print {
namespace {

// One edit field of the panel: its text and where it stands on the screen.
struct CounterField {
  std::string text;
  int column;  // screen column of character 1
  int row;
  int width() const { return static_cast<int>(text.size()); }
};

CounterField startField{std::string(9, ' '), 68, 23};
CounterField intervalField{std::string(3, ' '), 72, 24};

labels::LabelRecord& currentRecord() { return labels::table[editor::edit.currentLabel]; }

// The decimal text of a value, cut to width characters and filled with blanks.
std::string fieldText(long value, size_t width) {
  std::string s = std::to_string(value);
  s.resize(width, ' ');
  return s;
}

std::string trimmed(const std::string& s) {
  size_t end = s.find_last_not_of(' ');
  return end == std::string::npos ? std::string() : s.substr(0, end + 1);
}

void repaint(const CounterField& f) {
  con::gotoXY(f.column, f.row);
  con::write(f.text);
}

// Removes the character at pos (1-based); the rest moves left, a blank fills the end.
void removeAt(CounterField& f, int pos) {
  f.text.erase(static_cast<size_t>(pos - 1), 1);
  f.text += ' ';
  repaint(f);
}

void typeDigit(CounterField& f, int& pos, char digit) {
  if (pos == 1) {  // a digit on the first character starts the number afresh
    f.text.assign(f.text.size(), ' ');
    repaint(f);
  }
  f.text[static_cast<size_t>(pos - 1)] = digit;
  con::gotoXY(f.column + pos - 1, f.row);
  con::write(std::string(1, digit));
  if (pos < f.width()) ++pos;
}

}  // namespace

void loadCounterFields() {
  const labels::LabelRecord& r = currentRecord();
  if (r.counterOn) {
    startField.text = fieldText(r.counterStart, 9);
    intervalField.text = fieldText(r.counterInterval, 3);
  } else {
    startField.text.assign(9, ' ');
    intervalField.text.assign(3, ' ');
  }
}

void storeCounterFields() {
  labels::LabelRecord& r = currentRecord();
  std::string start = trimmed(startField.text);
  std::string interval = trimmed(intervalField.text);
  long startValue = 0, intervalValue = 0;
  bool startParsed = parseNumber(start, startValue);
  bool intervalParsed = parseNumber(interval, intervalValue);
  r.counterStart = startParsed ? static_cast<int32_t>(startValue) : 0;
  // Three characters hold -99..999 in decimal; a hexadecimal step wraps to 16 bits.
  r.counterInterval =
      intervalParsed ? static_cast<int16_t>(static_cast<uint16_t>(intervalValue & 0xFFFF))
                     : 0;
  r.counterOn =
      (!start.empty() && !interval.empty() && startParsed && intervalParsed) ? 1 : 0;
}

void counterPanel() {
  con::selectWholeScreen();
  con::SetCursorType(2);
  editor::setColourPair(editor::colours.inputField);
  loadCounterFields();
  CounterField* field = &startField;
  int pos = 1;
  for (;;) {
    con::gotoXY(field->column + pos - 1, field->row);
    int ch = con::readKey();
    if (ch != 0) {
      editor::edit.key = static_cast<uint8_t>(ch);
      if (ch == con::key::Esc) break;
      if (ch == con::key::Enter) {
        if (field == &intervalField) break;
        field = &intervalField;
        pos = 1;
      } else if (ch == con::key::Backspace) {
        if (pos > 1) removeAt(*field, --pos);
      } else if (ch >= '0' && ch <= '9') {
        typeDigit(*field, pos, static_cast<char>(ch));
      }
      continue;
    }
    uint8_t key = static_cast<uint8_t>(con::readKey());
    editor::edit.key = key;
    if (key != con::scan::F5 && editor::isHandedBackKey(key)) {  // F5 does nothing here
      editor::handBackKey(key);
      break;
    }
    switch (key) {
      case con::scan::Left:
        if (pos > 1) --pos;
        break;
      case con::scan::Right:
        if (pos < field->width() && field->text[static_cast<size_t>(pos - 1)] != ' ')
          ++pos;
        break;
      case con::scan::Del:
        removeAt(*field, pos);
        break;
      case con::scan::Down:
        if (field == &startField) {
          field = &intervalField;
          pos = 1;
        }
        break;
      case con::scan::Up:
        if (field == &intervalField) {
          field = &startField;
          pos = 1;
        }
        break;
      default:
        break;
    }
  }
  storeCounterFields();
}

}  // namespace print
