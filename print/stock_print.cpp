// F10 onto label stock: the product the printer set-up gives the current printer
// choice, the run onto its sheets with the progress box, and the next starting cell
// saved after it.
#include <string>

#include "console/console.h"
#include "print/print.h"
#include "printrun/printrun.h"
#include "screen/screen.h"

namespace print {

namespace {

// A reason as the printer-error box has room for it: the set-up file by its name alone.
std::string shortened(std::string reason) {
  const std::string& path = screen::state().printers.path();
  const size_t slash = path.find_last_of('/');
  if (!path.empty() && slash != std::string::npos) {
    for (size_t at; (at = reason.find(path)) != std::string::npos;)
      reason.replace(at, path.size(), path.substr(slash + 1));
  }
  return reason;
}

}  // namespace

const base::Result<stock::Database>& stockDatabase() { return screen::stockDatabase(); }

base::Result<ChosenStock> chosenStock() {
  screen::GlimmerState& s = screen::state();
  const int port = s.settings.printerChoice;
  ChosenStock chosen;
  if (port < 1 || port > 3) return chosen;
  if (!s.printersProblem.empty()) return base::fail(shortened(s.printersProblem));
  const stock::PortSetup& setup = s.printers.port(port);
  if (!stock::namesStock(setup.stock)) return chosen;
  const base::Result<stock::Database>& db = stockDatabase();
  if (!db) return base::fail(db.reason());
  const base::Result<const stock::Product*> product = db->printableProduct(setup.stock);
  if (!product) return base::fail(product.reason());
  if (!dos::parseDestination(dos::printerDestination(port)).pdf)
    return base::fail((*product)->name() +
                      " is printed as pages: the destination must be pdf:FILE, "
                      "pdf|command or png:FILE");
  chosen.product = *product;
  chosen.port = port;
  chosen.options.startCell =
      setup.nextCell <= chosen.product->cellCount() ? setup.nextCell : 1;
  chosen.options.offsetXmm = setup.offsetX;
  chosen.options.offsetYmm = setup.offsetY;
  return chosen;
}

void printOntoStock(const ChosenStock& chosen) {
  screen::GlimmerState& s = screen::state();
  const labels::LabelTable& table = screen::table();
  const printrun::PrintRequest& request = s.printRequest;
  const stock::Product& product = *chosen.product;
  const base::Result<printrun::SheetFit> fit =
      printrun::fitRequest(product, table, request);
  if (!fit) {
    s.abortPrint = true;
    printerErrorBox(product.name(), fit.reason());
    return;
  }
  // A printer command may pass the paper on: lp -o media=$GLIMMER_MEDIA.
  dos::setCommandVariable("GLIMMER_MEDIA", printrun::mediaName(product));
  printrun::RunResult result;
  stock::RunCells cells;
  {
    ProgressBox progress;
    printrun::PrintStream stream;
    stream.setWaiter(&progress);
    openPrintStream(stream);
    s.abortPrint = false;
    printrun::SheetSink sheets(stream, product, *fit, chosen.options);
    progress.watch(&sheets);
    printrun::TableSource source(table, request);
    result = printrun::printLabels(source, printrun::sheetLayout(), sheets, progress);
    cells = sheets.cells();
  }
  s.abortPrint = result.stopped;
  if (result.stopped || product.roll() || chosen.port == 0) return;
  s.printers.port(chosen.port).nextCell = cells.nextStartCell();
  if (base::Status saved = s.printers.save(); !saved)
    printerErrorBox("printers.toml", shortened(saved.reason()));
}

}  // namespace print
