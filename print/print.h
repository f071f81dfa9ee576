// Printing from the main screen: the print panel (F3) and its F10 print run with the
// progress box, the printer-error box, the counter panel (F5) and the label size panel
// (F4). The run itself is the print-run engine's (printrun/printrun.h).
#pragma once

#include <cstdint>

#include "printrun/printrun.h"

namespace print {

// ---------------------------------------------------------------------------------------
// The print panel and F10
// ---------------------------------------------------------------------------------------

// The F3 panel. Reads and writes the loop's key; hands F2, F3, F4, F5, F6 and F8 back to
// the command loop.
void printPanel();
// Fills the state's print request from the print fields; true when the quantity text is
// a valid number.
bool validatePrintFields();
// Opens the stream on the current printer choice; any other choice is taken as 1 (and
// becomes 1).
void openPrintStream(printrun::PrintStream& stream);
// The F10 run: the labels the print request selects, to the current printer choice,
// with the progress box; stops on Esc or a printer error (then abortPrint is set).
void printSelectedLabels();

// The progress box of a run and its looks at the keyboard: Esc stops the run, any other
// key is dropped. A printer error shows the printer-error box.
class ProgressBox : public printrun::RunObserver {
 public:
  ProgressBox();
  ~ProgressBox() override;
  void started(int32_t total) override;
  bool look(int32_t remaining, long long linesOut, int& lookEvery) override;
  void printerError(int32_t remaining) override;
  void finishing() override;

 private:
  void showRemaining(int32_t remaining);

  uint64_t startMs_;
  int box_ = 0;              // the window, while shown
  char shownCount_[16]{};  // the remaining count as last shown
  int shownLength_ = 0;
};

// Explains a printer error and waits for a key (Ctrl-P there opens the printer menu).
void printerErrorBox();

// ---------------------------------------------------------------------------------------
// The counter and label size panels
// ---------------------------------------------------------------------------------------

// F5: edits the current label's counter Start and Interval; whatever key ends the panel,
// what was typed is stored. Hands F2, F3, F4, F6 and F8 back to the command loop.
void counterPanel();
void loadCounterFields();   // the panel's texts from the current label
void storeCounterFields();  // the current label's counter from the panel's texts

// F4: one of four stock sizes or a custom size for the current label. Hands F2-F6 and F8
// back (and F2, F4, F6 from the custom-size box).
void sizePanel();
// Redraws the six text rows of the current label's block for its size; the block window
// must be selected.
void redrawCurrentLines();

}  // namespace print
