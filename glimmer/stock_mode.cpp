// Label stock on the command line: its options, --list-stock, and the product a print or
// a merge goes onto.
#include "glimmer/stock_mode.h"

#include <CLI/CLI.hpp>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "dos/dos.h"
#include "labels/labels.h"

namespace glimmer {

namespace {

constexpr double kLargestOffsetMm = 100;
constexpr const char* kPagesNeeded = "pdf:FILE, pdf|command or png:FILE";

ModeResult failure(const std::string& what) { return {1, {}, "glimmer: " + what + "\n"}; }

// A whole decimal number, blanks around it allowed.
bool wholeNumber(std::string_view text, double& value) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  if (text.empty()) return false;
  const auto [end, error] =
      std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size() && std::isfinite(value);
}

bool isOutTxt(std::string_view name) {
  if (name.size() != 7) return false;
  std::string lower(name);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return lower == "out.txt";
}

// The product database, read once for the run.
const base::Result<stock::Database>& database() {
  static const base::Result<stock::Database> db = stock::Database::load();
  return db;
}

std::string portName(int port) { return "LPT" + std::to_string(port); }

}  // namespace

void addStockOptions(CLI::App& app, StockOptions& options, StockOptionTexts& texts) {
  texts.product = app.add_option("--stock", options.product);
  texts.startAt = app.add_option("--start-at", texts.startAtText);
  texts.offset = app.add_option("--offset", texts.offsetText);
  texts.outline = app.add_flag("--outline", options.outline);
  texts.list = app.add_option("--list-stock", texts.listWords)->expected(0, 1 << 20);
}

bool readStockOptions(const StockOptionTexts& texts, StockOptions& options,
                      std::string& problem) {
  for (const std::string& word : texts.listWords)
    options.words += (options.words.empty() ? "" : " ") + word;
  if (texts.product->count() > 0 && !stock::namesStock(options.product)) {
    problem =
        "--stock: \"" + options.product + "\" is not a product such as \"Avery 5160\"";
    return false;
  }
  if (texts.startAt->count() > 0) {
    double cell = 0;
    if (!wholeNumber(texts.startAtText, cell) || cell != std::floor(cell) || cell < 1 ||
        cell > 1000000) {
      problem = "--start-at: \"" + texts.startAtText + "\" is not a cell number from 1";
      return false;
    }
    options.startAt = static_cast<int>(cell);
  }
  if (texts.offset->count() > 0) {
    const size_t comma = texts.offsetText.find(',');
    double x = 0, y = 0;
    if (comma == std::string::npos ||
        !wholeNumber(std::string_view(texts.offsetText).substr(0, comma), x) ||
        !wholeNumber(std::string_view(texts.offsetText).substr(comma + 1), y) ||
        std::fabs(x) > kLargestOffsetMm || std::fabs(y) > kLargestOffsetMm) {
      problem =
          "--offset: \"" + texts.offsetText +
          "\" is not X,Y in millimetres (right and down, such as 0.5,-1; at most 100)";
      return false;
    }
    options.offsetGiven = true;
    options.offsetX = x;
    options.offsetY = y;
  }
  return true;
}

ModeResult listStockMode(const CommandLine& line) {
  const base::Result<stock::Database>& db = database();
  if (!db) return failure(db.reason());
  ModeResult result;
  for (const std::string& problem : db->problems())
    result.err += "glimmer: " + problem + " (left out)\n";
  const std::vector<const stock::Product*> found = db->filter(line.stock.words);
  if (found.empty()) {
    result.status = 1;
    result.err += "glimmer: no product holds \"" + line.stock.words + "\"\n";
    return result;
  }
  result.out = stock::listing(found);
  return result;
}

int destinationPort(const CommandLine& line) {
  const std::string& to = line.destination;
  if (to.empty()) {
    labels::ProgramSettings settings;
    labels::readSettings(settings);
    const int choice = settings.printerChoice;
    return choice < 1 || choice > 4 ? 1 : choice;  // as F10 takes it
  }
  if (const int port = dos::printerPortOf(to); port != 0) return port;
  return isOutTxt(to) ? 4 : 0;
}

bool chooseStock(const CommandLine& line, StockRun& run, ModeResult& result) {
  const StockOptions& asked = line.stock;
  const int port = destinationPort(line);
  if (port >= 1 && port <= 3) {
    if (base::Status read = run.printers.load(); !read) {
      result = failure(read.reason());
      return false;
    }
    stock::useDestinations(run.printers);
  }
  std::string name = asked.product;
  const stock::PortSetup* portSetup =
      port >= 1 && port <= 3 ? &run.printers.port(port) : nullptr;
  if (name.empty() && portSetup != nullptr && stock::namesStock(portSetup->stock)) {
    name = portSetup->stock;
    run.port = port;
  }
  if (name.empty()) {
    if (asked.startAt > 0 || asked.offsetGiven || asked.outline) {
      result = {2,
                {},
                "glimmer: --start-at, --offset and --outline go with a label product: "
                "--stock, or the stock of the printer port in printers.toml"
                " (glimmer --help tells more)\n"};
      return false;
    }
    return true;
  }
  const std::string from = run.port > 0 ? " (the stock of " + portName(port) + " in " +
                                              run.printers.path() + ")"
                                        : "";
  const base::Result<stock::Database>& db = database();
  if (!db) {
    result = failure(db.reason());
    return false;
  }
  const base::Result<const stock::Product*> product = db->printableProduct(name);
  if (!product) {
    result = failure(product.reason() + from);
    return false;
  }
  const stock::Product& p = **product;

  // Pages, not text lines, go onto a product.
  const std::string destination = port >= 1 && port <= 3 ? dos::printerDestination(port)
                                  : port == 4            ? std::string("OUT.TXT")
                                                         : line.destination;
  if (port == 4 || !dos::parseDestination(destination).pdf) {
    result = failure(p.name() + " is printed as pages: the destination must be " +
                     kPagesNeeded + ", not " + destination +
                     (port >= 1 && port <= 3 ? " (" + portName(port) + ")" : ""));
    return false;
  }

  run.product = p;
  const int cells = p.cellCount();
  if (asked.startAt > cells) {
    result = {2,
              {},
              "glimmer: --start-at " + std::to_string(asked.startAt) + ": " + p.name() +
                  " has " + std::to_string(cells) + (cells == 1 ? " cell" : " cells") +
                  " a sheet\n"};
    return false;
  }
  if (asked.startAt > 0) {
    run.options.startCell = asked.startAt;
  } else if (run.port > 0 && portSetup->nextCell <= cells) {
    run.options.startCell = portSetup->nextCell;
  }
  if (asked.offsetGiven) {
    run.options.offsetXmm = asked.offsetX;
    run.options.offsetYmm = asked.offsetY;
  } else if (portSetup != nullptr) {
    run.options.offsetXmm = portSetup->offsetX;
    run.options.offsetYmm = portSetup->offsetY;
  }
  run.options.outline = asked.outline;
  // A printer command may pass the paper on: lp -o media=$GLIMMER_MEDIA.
  dos::setCommandVariable("GLIMMER_MEDIA", printrun::mediaName(p));
  return true;
}

bool fitStock(StockRun& run, const base::Result<printrun::SheetFit>& fit,
              ModeResult& result) {
  if (!fit) {
    result = failure(fit.reason() + "; nothing was printed");
    return false;
  }
  run.fit = *fit;
  return true;
}

void finishStockRun(StockRun& run, const printrun::SheetSink& sink, bool quiet,
                    ModeResult& result) {
  const stock::RunCells cells = sink.cells();
  const long long labels = sink.labelsPlaced();
  const long long sheets = cells.sheets();
  const bool roll = run.product->roll();
  std::string summary = "glimmer: " + std::to_string(labels) +
                        (labels == 1 ? " label" : " labels") + " onto ";
  if (roll) {
    summary += run.product->name();
  } else {
    summary += std::to_string(sheets) + (sheets == 1 ? " sheet" : " sheets") + " of " +
               run.product->name() + "; the next starts at cell " +
               std::to_string(cells.nextStartCell());
  }
  if (!quiet) result.out += summary + "\n";
  if (run.port == 0 || roll) return;
  run.printers.port(run.port).nextCell = cells.nextStartCell();
  if (base::Status saved = run.printers.save(); !saved) {
    result.status = 1;
    result.err += "glimmer: " + saved.reason() + "\n";
  }
}

}  // namespace glimmer
