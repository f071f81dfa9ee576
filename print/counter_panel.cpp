// The counter panel (F5): the Start and Interval of the current label's numbering
// counter, which replaces runs of '#' when the label is printed.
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

// Characters are removed and the rest moves left; a digit at the first position starts
// the number afresh.
constexpr NumericField::Style kCounterStyle{NumericField::Kind::Shifting,
                                            NumericField::Fresh::Always, true, false};

labels::LabelRecord& currentRecord() {
  return screen::table()[screen::edit().currentLabel];
}

// The decimal text of a value, cut to width characters and filled with blanks.
std::string fieldText(long value, size_t width) {
  std::string s = std::to_string(value);
  s.resize(width, ' ');
  return s;
}

}  // namespace

void loadCounterFields() {
  const labels::LabelRecord& r = currentRecord();
  screen::GlimmerState& s = screen::state();
  const size_t startWidth = layout::kCounterStartField.width;
  const size_t intervalWidth = layout::kCounterIntervalField.width;
  if (r.counterOn) {
    s.counterStartText = fieldText(r.counterStart, startWidth);
    s.counterIntervalText = fieldText(r.counterInterval, intervalWidth);
  } else {
    s.counterStartText.assign(startWidth, ' ');
    s.counterIntervalText.assign(intervalWidth, ' ');
  }
}

void storeCounterFields() {
  labels::LabelRecord& r = currentRecord();
  const std::string_view start = screen::trimmedField(screen::state().counterStartText);
  const std::string_view interval =
      screen::trimmedField(screen::state().counterIntervalText);
  long startValue = 0, intervalValue = 0;
  bool startParsed = screen::parseNumber(start, startValue);
  bool intervalParsed = screen::parseNumber(interval, intervalValue);
  r.counterStart = startParsed ? static_cast<int32_t>(startValue) : 0;
  // Three characters hold -99..999 in decimal; a hexadecimal step wraps to 16 bits.
  r.counterInterval =
      intervalParsed ? static_cast<int16_t>(static_cast<uint16_t>(intervalValue & 0xFFFF))
                     : int16_t{0};
  r.counterOn =
      (!start.empty() && !interval.empty() && startParsed && intervalParsed) ? 1 : 0;
}

void counterPanel() {
  const con::BottomRowInView escLineShown;  // " Esc to Exit " is on row 25
  con::selectWholeScreen();
  con::SetCursorType(con::CursorType::Block);
  screen::setColourPair(screen::colours().inputField);
  loadCounterFields();
  screen::GlimmerState& s = screen::state();
  NumericField startField(s.counterStartText, layout::kCounterStartField.column,
                          layout::kCounterStartField.row, kCounterStyle);
  NumericField intervalField(s.counterIntervalText, layout::kCounterIntervalField.column,
                             layout::kCounterIntervalField.row, kCounterStyle);
  NumericField* field = &startField;
  bool fresh = false;  // not used by these fields: a first-position digit always starts
  for (;;) {
    field->placeCursor();
    int code = 0;
    const bool plain = screen::readWholeKey(code);
    screen::edit().key = static_cast<uint8_t>(code);
    if (plain) {
      if (code == con::key::Esc) break;
      if (code == con::key::Enter) {
        if (field == &intervalField) break;
        field = &intervalField;
        field->pos = 1;
      } else {
        field->key(code, false, fresh);
      }
      continue;
    }
    const auto key = static_cast<uint8_t>(code);
    if (key != con::scan::F5 && screen::isHandedBackKey(key)) {  // F5 does nothing here
      screen::handBackKey(key);
      break;
    }
    if (key == con::scan::Down && field == &startField) {
      field = &intervalField;
      field->pos = 1;
    } else if (key == con::scan::Up && field == &intervalField) {
      field = &startField;
      field->pos = 1;
    } else {
      field->key(code, true, fresh);
    }
  }
  storeCounterFields();
}

}  // namespace print
