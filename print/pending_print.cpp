// Placeholder bodies until printing lands: the keys do nothing.
#include "print/print.h"

namespace print {
PrintFields printFields;
bool freshField = false;
PrintRequest printRequest;
void resetPrintFields() { printFields = PrintFields{}; }
bool parseNumber(std::string_view, long& value) { value = 0; return false; }
void printPanel() {}
bool validatePrintFields() { return false; }
void markSelectedLabels() {}
void printLabels() {}
void printerChoiceMenu() {}
void printerErrorBox() {}
}  // namespace print
