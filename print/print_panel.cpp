// The print panel (F3): five small numeric fields in the right-hand column of the main
// screen, edited in place, and F10 to print.
#include <algorithm>
#include <climits>
#include <string>

#include "console/console.h"
#include "print/print.h"
#include "screen/layout.h"
#include "screen/screen.h"

namespace print {

using screen::NumericField;
using screen::state;

// ---------------------------------------------------------------------------------------
// Reading the fields
// ---------------------------------------------------------------------------------------

namespace {

long numberOr0(const std::string& field) {
  long value;
  return screen::parseNumber(screen::trimmedField(field), value) ? value : 0;
}

int16_t to16(long value) {
  return static_cast<int16_t>(std::clamp<long>(value, INT16_MIN, INT16_MAX));
}

}  // namespace

bool validatePrintFields() {
  const screen::PrintFields& fields = state().printFields;
  printrun::PrintRequest& r = state().printRequest;
  r.labelsAcross = to16(numberOr0(fields.acrossText));
  r.leftMargin = to16(numberOr0(fields.marginText));
  long first = numberOr0(fields.firstText);
  long last =
      screen::trimmedField(fields.lastText).empty() ? first : numberOr0(fields.lastText);
  r.firstLabel = static_cast<int16_t>(std::clamp<long>(first, 1, labels::kSlots));
  r.lastLabel = to16(std::min<long>(last, labels::kSlots));
  long quantity;
  bool valid = screen::parseNumber(screen::trimmedField(fields.quantityText), quantity);
  r.quantity = valid ? to16(quantity) : int16_t{0};
  return valid;
}

// ---------------------------------------------------------------------------------------
// The panel
// ---------------------------------------------------------------------------------------

namespace {

namespace layout = screen::layout;

// The panel's rows, top to bottom: the range (first and last), quantity, across and
// margin.
enum Row { kRange, kQuantity, kAcross, kMargin };

// The range and quantity: characters are removed and the rest moves left; a digit at
// the first position starts the quantity afresh always, a range field only while fresh.
constexpr NumericField::Style kRangeStyle{NumericField::Kind::Shifting,
                                          NumericField::Fresh::AtFirst, true, true};
constexpr NumericField::Style kQuantityStyle{NumericField::Kind::Shifting,
                                             NumericField::Fresh::Always, true, false};
// Across and margin: digits overwrite; while fresh, a digit blanks from the cursor on.
constexpr NumericField::Style kTwoDigitStyle{
    NumericField::Kind::Overwriting, NumericField::Fresh::FromCursor, true, false};

NumericField makeField(std::string& text, const layout::Field& at,
                       const NumericField::Style& style) {
  return NumericField(text, at.column, at.row, style);
}

// The fields and where the cursor is during one visit.
struct Panel {
  screen::PrintFields& f = state().printFields;
  NumericField first = makeField(f.firstText, layout::kFirstField, kRangeStyle);
  NumericField last = makeField(f.lastText, layout::kLastField, kRangeStyle);
  NumericField quantity =
      makeField(f.quantityText, layout::kQuantityField, kQuantityStyle);
  NumericField across = makeField(f.acrossText, layout::kAcrossField, kTwoDigitStyle);
  NumericField margin = makeField(f.marginText, layout::kMarginField, kTwoDigitStyle);
  int row = kRange;
  bool inLast = false;  // on the range row: in the last field rather than the first

  NumericField& current() {
    switch (row) {
      case kRange:
        return inLast ? last : first;
      case kQuantity:
        return quantity;
      case kAcross:
        return across;
      default:
        return margin;
    }
  }

  void enterRow(int newRow) {
    row = newRow;
    inLast = false;
    current().pos = 1;
    state().freshField = true;
  }

  // The last field: from the first when it is blank (or always, on Enter).
  void enterLast(bool copyFirst) {
    if (copyFirst) f.lastText = f.firstText;
    last.repaint();
    inLast = true;
    last.pos = 1;
    state().freshField = true;
  }

  void rangeKey(int code, bool extended) {
    if (extended && code == con::scan::Left) {
      if (!current().left() && inLast) {
        inLast = false;
        first.pos = 1;
        state().freshField = true;
      }
      return;
    }
    if (extended && code == con::scan::Right) {
      if (!current().right() && !inLast)
        enterLast(screen::trimmedField(f.lastText).empty());
      return;
    }
    if (!extended && code == con::key::Enter) {
      if (!inLast) {
        enterLast(true);
      } else {
        enterRow(kQuantity);
      }
      return;
    }
    current().key(code, extended, state().freshField);
  }

  void key(int code, bool extended) {
    if (row == kRange) {
      rangeKey(code, extended);
      return;
    }
    if (!extended && code == con::key::Enter) {
      if (row == kQuantity) {
        enterRow(kAcross);
      } else if (row == kAcross) {
        enterRow(kMargin);
      }
      return;
    }
    current().key(code, extended, state().freshField);
  }
};

bool endsPanel(int code, bool extended) {
  if (!extended) return code == con::key::Esc;
  return code == con::scan::F10 || screen::isHandedBackKey(static_cast<uint8_t>(code));
}

void selectPanelOutput() {
  con::selectWholeScreen();
  screen::setColourPair(screen::colours().inputField);
}

}  // namespace

void printPanel() {
  con::SetCursorType(con::CursorType::Block);
  selectPanelOutput();
  Panel panel;
  state().freshField = true;

  int code = 0;
  bool extended = false;
  for (;;) {
    panel.current().placeCursor();
    extended = !screen::readWholeKey(code);
    screen::edit().key = static_cast<uint8_t>(code);

    if (endsPanel(code, extended)) {
      // The sheet map left with Esc: back to the panel, nothing printed.
      if (extended && code == con::scan::F10 && validatePrintFields() &&
          !printSelectedLabels(true)) {
        selectPanelOutput();
        continue;
      }
      break;
    }
    if (!extended && code == con::key::CtrlP) {
      screen::printerChoiceMenu();
      selectPanelOutput();
      continue;
    }
    if (extended && code == con::scan::Up && panel.row > kRange) {
      panel.enterRow(panel.row - 1);
      continue;
    }
    if (extended && code == con::scan::Down && panel.row < kMargin) {
      panel.enterRow(panel.row + 1);
      continue;
    }
    panel.key(code, extended);
  }

  if (extended && screen::isHandedBackKey(static_cast<uint8_t>(code)))
    screen::handBackKey(static_cast<uint8_t>(code));

  // The plain bottom border takes away the " Esc to Exit " caption.
  con::selectWholeScreen();
  screen::setColourOnBlack(7);
  con::gotoXY(layout::kPrintBox.left + 1, layout::kPrintBox.bottom);
  con::writeGlyphs(std::string(21, static_cast<char>(0xCD)));
}

}  // namespace print
