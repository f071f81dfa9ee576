// Printing: the print panel (F3) and its fields, the print run, the print stream with its
// printer-error box and the printer choice menu (Ctrl-P), the counter panel (F5) and the
// label size panel (F4).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace print {

// The print panel's field texts; they live for the whole run of the program.
struct PrintFields {
  std::string firstText = "1  ";
  std::string lastText = "1  ";
  std::string quantityText = "1   ";
  std::string acrossText = "1 ";
  std::string marginText = "0 ";
};
extern PrintFields printFields;
void resetPrintFields();  // the defaults at the start of the command loop

// Shared by the print panel and the custom-size box: the next digit replaces the field.
extern bool freshField;

// The number-parsing rule of the panel fields: leading blanks, an optional sign, decimal
// digits ('$' selects hexadecimal), nothing after. False when the text does not parse.
bool parseNumber(std::string_view text, long& value);

struct PrintRequest {
  int16_t firstLabel = 1;
  int16_t lastLabel = 1;
  int16_t quantity = 1;
  int16_t labelsAcross = 1;
  int16_t leftMargin = 0;
};
extern PrintRequest printRequest;

void printPanel();
bool validatePrintFields();
void markSelectedLabels();
void printLabels();

void printerChoiceMenu();
void printerErrorBox();

void counterPanel();
void sizePanel();

}  // namespace print
