// Printing from the main screen: the print panel (F3) and its F10 print run with the
// progress box (onto label stock, after the sheet map that sets the starting cell), the
// printer-error box, the counter panel (F5) and the label size panel (F4). The run
// itself is the print-run engine's (printrun/printrun.h).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/result.h"
#include "dos/dos.h"
#include "printrun/printrun.h"
#include "stock/stock.h"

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
// with the progress box; stops on Esc or a printer error (then abortPrint is set). Onto
// the port's label stock when printers.toml gives it one (printOntoStock); with
// chooseStartCell, the sheet map comes first. False when the map was left with Esc and
// nothing was printed.
bool printSelectedLabels(bool chooseStartCell = false);

// ---------------------------------------------------------------------------------------
// Label stock (print/stock_print.cpp)
// ---------------------------------------------------------------------------------------

// The label-product database, read when it is first needed.
const base::Result<stock::Database>& stockDatabase();

// The label stock of the current printer choice, and how a run goes onto it.
struct ChosenStock {
  const stock::Product* product = nullptr;  // none: text lines, or a page per row
  printrun::SheetOptions options;           // the port's offset and next starting cell
  int port = 0;                             // 1-3: the port whose stock it is
};
// What the printer set-up gives the current choice (OUT.TXT and a port without stock:
// no product). Failure: printers.toml could not be read, its product is unknown or not
// printable, or the port's destination does not take pages.
base::Result<ChosenStock> chosenStock();
// F10 onto a product, from the options' starting cell, with the progress box; labels too
// big for the product are refused in the printer-error box. After a complete run the
// cell where the next run starts is saved in printers.toml.
void printOntoStock(const ChosenStock& chosen);
// The sheet map before a run of this many labels onto the chosen product: one sheet's
// cells, those before the starting cell shaded as used and those the run fills marked,
// with the sheets it takes and the cell the next run starts at. The arrow keys move the
// starting cell (Home and End to the first and last). Enter: true, the options' starting
// cell moved there; Esc: false, nothing changed. A product of one cell (a roll) has no
// map: true at once.
bool sheetMap(ChosenStock& chosen, long long labels);

// The progress box of a run and its looks at the keyboard: Esc stops the run, any other
// key is dropped. A printer error shows the printer-error box with what the sink says
// of it. While the printer keeps the run waiting (it takes nothing, or its command is
// still finishing), the keyboard is watched too: Esc gives up, any other key is dropped,
// and after half a second the box says that the printer is being waited for.
class ProgressBox : public printrun::RunObserver, public dos::PortWaiter {
 public:
  ProgressBox();
  ~ProgressBox() override;
  // The sink whose failures the printer-error box explains (not owned).
  void watch(const printrun::RowSink* sink) { sink_ = sink; }

  void started(int32_t total) override;
  bool look(int32_t remaining, long long linesOut, int& lookEvery) override;
  void printerError(int32_t remaining) override;
  void finishing() override;

  bool wait(pollfd* fds, int count, int timeoutMs, bool continuing) override;
  void waitEnded() override;

 private:
  void showRemaining(int32_t remaining);
  void showWaiting(bool shown);

  uint64_t startMs_;
  const printrun::RowSink* sink_ = nullptr;
  int box_ = 0;            // the window, while shown
  char shownCount_[16]{};  // the remaining count as last shown
  int shownLength_ = 0;
  uint64_t waitStartMs_ = 0;  // when the current wait for the printer began
  bool waitingShown_ = false;
  int waitBox_ = 0;  // the notice window of a wait after the progress box is gone
};

// Explains a printer error and waits for a key (Ctrl-P there opens the printer menu). The
// destination as mapped stands on the empty row under the heading and the reason on the
// empty last row, when they are known.
void printerErrorBox(std::string_view destination = {}, std::string_view reason = {});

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
