// Printing: the print panel (F3) and its fields, the print run, the print stream with its
// printer-error box and the printer choice menu (Ctrl-P), the counter panel (F5) and the
// label size panel (F4).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace print {

// ---------------------------------------------------------------------------------------
// The print panel
// ---------------------------------------------------------------------------------------

// The print panel's field texts; they live for the whole run of the program. Each holds
// digits and blanks only and always keeps its full width.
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

// The number-parsing rule of the panel fields: leading blanks, an optional '+' or '-',
// then decimal digits ('$' selects hexadecimal digits), nothing after. False (value 0)
// when the text does not parse, also when the number does not fit in 32 signed bits.
bool parseNumber(std::string_view text, long& value);

// The numbers handed to the print run, recomputed from PrintFields on every F10.
struct PrintRequest {
  int16_t firstLabel = 1;
  int16_t lastLabel = 1;
  int16_t quantity = 1;
  int16_t labelsAcross = 1;
  int16_t leftMargin = 0;
};
extern PrintRequest printRequest;

// The F3 panel. Reads and writes editor::edit.key; sets editor::edit.pendingKey when it
// ends on F2, F3, F4, F5, F6 or F8.
void printPanel();
// Fills printRequest from printFields; true when the quantity text is a valid number.
bool validatePrintFields();

// ---------------------------------------------------------------------------------------
// The print run
// ---------------------------------------------------------------------------------------

constexpr int kRowWidth = 132;  // columns of a printed row of labels

// Marks the labels in use within printRequest's range.
void markSelectedLabels();
bool isSelected(int slot);  // slot 1..200, as marked for the run
// Prints the selected labels as printRequest asks, with the progress box; stops on Esc
// or a printer error.
void printLabels();
// Set by Esc or a printer error during the last run; cleared when the next run starts.
extern bool abortPrint;

// Puts value in place of every run of '#' within the first width characters of a label
// line (length characters, at most 40 looked at), each right-aligned in its run; the
// line keeps its length.
void fillCounter(uint8_t* line, int length, int width, int32_t value);

// ---------------------------------------------------------------------------------------
// The print stream, printer errors and the printer choice
// ---------------------------------------------------------------------------------------

// The destination of the current printer choice: 1-3 the printer ports, 4 OUT.TXT. Any
// other choice is taken as 1 (and becomes 1).
void openPrintStream();
// Text and line ends (CR LF). While an error code is kept, these do nothing.
void writeText(std::string_view text);
void writeLineEnd();
void writeLine(std::string_view text);  // text, then a line end
// The kept error code (0 when none); reading clears it.
int readStreamError();
// Writes out what is buffered and closes. False when that failed or a printer command
// ended with a non-zero status.
bool closePrintStream();

// The menu text of a printer choice ("parallel port #1" ... "disk file: OUT.TXT"); empty
// for a value outside 1-4.
std::string_view printerChoiceText(int choice);

void printerChoiceMenu();  // Ctrl-P: changes labels::settings.printerChoice
void printerErrorBox();    // explains a printer error and waits for a key

// ---------------------------------------------------------------------------------------
// The counter and label size panels
// ---------------------------------------------------------------------------------------

// F5: edits the current label's counter Start and Interval; whatever key ends the panel,
// what was typed is stored. Hands F2, F3, F4, F6 and F8 back through editor::edit.
void counterPanel();
void loadCounterFields();   // the panel's texts from the current label
void storeCounterFields();  // the current label's counter from the panel's texts

// F4: one of four stock sizes or a custom size for the current label. Hands F2-F6 and F8
// back (and F2, F4, F6 from the custom-size box) through editor::edit.
void sizePanel();
// Redraws the six text rows of the current label's block for its size; the block window
// must be selected.
void redrawCurrentLines();

}  // namespace print
