// Label stock on GLIMMER's command line: the options --stock, --start-at, --offset,
// --outline and --list-stock, the listing of products, and the product a print or a merge
// goes onto (named on the command line, or the stock of the printer port in
// printers.toml).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "glimmer/command_line.h"
#include "printrun/printrun.h"
#include "stock/stock.h"

namespace CLI {
class App;
class Option;
}  // namespace CLI

namespace glimmer {

// The options as CLI11 holds them, until they are checked.
struct StockOptionTexts {
  CLI::Option* product = nullptr;
  CLI::Option* startAt = nullptr;
  CLI::Option* offset = nullptr;
  CLI::Option* outline = nullptr;
  CLI::Option* list = nullptr;
  std::string startAtText, offsetText;
  std::vector<std::string> listWords;
};
void addStockOptions(CLI::App& app, StockOptions& options, StockOptionTexts& texts);
// Checks the numbers and fills options in; false with the usage problem.
bool readStockOptions(const StockOptionTexts& texts, StockOptions& options,
                      std::string& problem);

// --list-stock [WORDS]: one product a line.
ModeResult listStockMode(const CommandLine& line);

// The printer port a print goes to: 1-3, 4 for OUT.TXT, 0 for any other --to.
int destinationPort(const CommandLine& line);

// A run onto label stock, made ready before the destination is opened.
struct StockRun {
  std::optional<stock::Product> product;  // none: text, or one page per row
  printrun::SheetOptions options;
  printrun::SheetFit fit;
  int port = 0;                  // the port whose stock it is: its next cell is saved
  stock::PrinterSetup printers;  // printers.toml, read for a printer port
};
// Reads printers.toml for a printer port (its destinations then reach the ports) and
// chooses the product; checks that the destination takes pages and tells a printer
// command the paper ($GLIMMER_MEDIA). False with the failure in result.
bool chooseStock(const CommandLine& line, StockRun& run, ModeResult& result);
// The fit of the run's labels; false with the failure (the labels too big) in result.
bool fitStock(StockRun& run, const base::Result<printrun::SheetFit>& fit,
              ModeResult& result);
// After a complete run onto the port's stock: the cell where the next run starts, saved
// in printers.toml; and, unless quiet, a line saying what was printed.
void finishStockRun(StockRun& run, const printrun::SheetSink& sink, bool quiet,
                    ModeResult& result);

}  // namespace glimmer
