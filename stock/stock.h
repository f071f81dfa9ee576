// Label stock people buy: the label-product database (sheets and rolls, as the
// glabels-data package describes them in its XML templates, plus the user's own in the
// same format), the cells a run of labels fills on a product's sheets, and the printer
// set-up file that gives each of LPT1-LPT3 its destination, stock, offset and next
// starting cell.
//
// Files and directories are reached through the DOS layer; nothing here draws or reads
// the keyboard. Lengths are in points (1/72 inch) unless a name says otherwise.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace stock {

// ---------------------------------------------------------------------------------------
// Lengths
// ---------------------------------------------------------------------------------------

constexpr double kPointsPerMm = 72.0 / 25.4;

// A length as the templates write it: a number and a unit (pt, in, mm, cm or pc; a bare
// number is points), blanks allowed around them. Failure names the text.
base::Result<double> parseLength(std::string_view text);

// ---------------------------------------------------------------------------------------
// The products
// ---------------------------------------------------------------------------------------

enum class Shape { Rectangle, Round, Ellipse, Cd, None };

// One grid of cells on a sheet: nx across, ny down, the first cell's top-left at
// (x0, y0) from the sheet's top-left, dx and dy from one cell's top-left to the next.
struct Layout {
  int nx = 1;
  int ny = 1;
  double x0 = 0, y0 = 0, dx = 0, dy = 0;
};

// A cell of a sheet: where a label lies, from the sheet's top-left corner.
struct Cell {
  double x = 0, y = 0, width = 0, height = 0;
};

// Where a label's text may go inside its cell: the distances from each of its edges.
struct Insets {
  double left = 0, top = 0, right = 0, bottom = 0;
};

struct Product {
  std::string brand;        // "Avery"
  std::string part;         // "5160"
  std::string description;  // "Address Labels"
  std::string equivOf;      // the part this one is the same as ("7160"), else empty
  std::string paperId;      // "US-Letter", "A4", ... or "Other"
  std::string paperName;    // "US Letter", "A4", ... or "Other"
  std::string pwgSize;      // the paper's PWG name ("na_letter"), empty when unknown
  double paperWidth = 0, paperHeight = 0;  // the sheet (for "Other": the template's)
  Shape shape = Shape::None;
  double labelWidth = 0, labelHeight = 0;  // a round or CD label: its diameter twice
  double round = 0;                        // corner radius
  double margin = 0;                       // the markup margin inside every cell
  bool metric = true;                      // the template gives the label in metric units
  std::vector<Layout> layouts;
  // The text's area inside every cell: the markup margin on each side, or the edges of
  // the template's markup rectangles (a roll printer's unprintable edges).
  Insets markup;
  std::string file;   // the template file it came from
  bool own = false;   // one of the user's own products
  std::string fault;  // why it cannot be printed on; empty when it can

  std::string name() const { return brand + " " + part; }  // "Avery 5160"
  bool printable() const { return fault.empty(); }
  // Its cells, row by row from the top (left to right within a row), over all layouts.
  std::vector<Cell> cells() const;
  int cellCount() const;
  // One cell on paper of no standard size: a roll (or a single label fed as a page).
  bool roll() const;
  // What a listing shows: "US Letter" (or "roll"), "3 x 10", "2.625 x 1 in".
  std::string paperText() const;
  std::string gridText() const;
  std::string labelSizeText() const;
};

// Where the database is looked for.
struct SearchPath {
  std::vector<std::string> dataDirectories;  // each holding libglabels-3.0/templates
  std::string ownDirectory;                  // the user's own products (*.xml)
};
// $XDG_DATA_DIRS, then /usr/share and /usr/local/share; the user's products in
// $XDG_CONFIG_HOME/glimmerquist/stock (~/.config when it is not set).
SearchPath defaultSearchPath();

// The glabels templates folder under a data directory.
std::string templatesFolder(const std::string& dataDirectory);

// The package that holds the database, named in the message when it is missing.
inline constexpr char kDatabasePackage[] = "glabels-data";

class Database {
 public:
  // Reads every template file found (the user's own first: a product of the same brand
  // and part there takes the place of the system's). A file that cannot be read or
  // parsed is left out and told in problems(). Failure only when no template file is
  // found at all, with a message naming the package and where it was looked for.
  static base::Result<Database> load(const SearchPath& where = defaultSearchPath());

  // Every product, sorted by brand and part (numbers in a part in numeric order).
  const std::vector<Product>& products() const { return products_; }
  // "Brand Part" in any letter case, blanks as any run of blanks; nullptr when unknown.
  const Product* find(std::string_view brandAndPart) const;
  // The product of that name that can be printed on, or why not: unknown (with the
  // nearest names when some share a word), or a shape that is not rectangular.
  base::Result<const Product*> printableProduct(std::string_view brandAndPart) const;
  // The products whose brand, part or description hold every word (any case), in the
  // order of products(); all of them for no words.
  std::vector<const Product*> filter(std::string_view words) const;
  // Files left out, one line each ("FILE: line 3: ...").
  const std::vector<std::string>& problems() const { return problems_; }

 private:
  std::vector<Product> products_;
  std::vector<std::string> problems_;
};

// One product a line: brand, part, paper, grid, label size, description, in columns.
std::string listing(const std::vector<const Product*>& products);

// ---------------------------------------------------------------------------------------
// The cells of a run
// ---------------------------------------------------------------------------------------

// Where one label of a run goes: its sheet (from 1) and cell on that sheet (from 1, in
// the order of Product::cells()).
struct Place {
  long long sheet = 1;
  int cell = 1;
};

// A run of labels filling the cells row by row from a starting cell of the first sheet;
// every later sheet starts at its first cell.
struct RunCells {
  int cellsPerSheet = 1;
  int startCell = 1;  // 1..cellsPerSheet
  long long labels = 0;

  Place place(long long index) const;  // the label at index (from 0) of the run
  long long sheets() const;            // sheets the run uses (0 for no label)
  int nextStartCell() const;           // the first cell the run leaves free
};

// ---------------------------------------------------------------------------------------
// The printer set-up file
// ---------------------------------------------------------------------------------------
// printers.toml, which the user may edit and the program writes:
//
//   [LPT1]
//   destination = "pdf|lp -d office -o media=$GLIMMER_MEDIA -o print-scaling=none"
//   stock = "Avery 5160"
//   offset = [0.5, -1.0]   # mm, right and down
//   next_cell = 7
//
// Every key may be left out: no destination is the port's default, no stock (or
// "none") is plain text or one page per row. GLIMMER_LPTn, when set, wins over the
// destination.

struct PortSetup {
  std::string destination;          // empty: not given
  std::string stock;                // "Brand Part"; empty: none
  double offsetX = 0, offsetY = 0;  // mm, right and down
  int nextCell = 1;                 // from 1

  bool operator==(const PortSetup&) const = default;
};

constexpr int kPorts = 3;

class PrinterSetup {
 public:
  // $XDG_CONFIG_HOME/glimmerquist/printers.toml (~/.config when it is not set).
  static std::string defaultPath();

  // Reads the file. A missing file is an empty set-up; a file that cannot be read or
  // is not valid gives its reason (with the line) and the set-up stays empty; save()
  // refuses to write over a file that is not valid, so nothing the user wrote is lost.
  base::Status load(const std::string& path = defaultPath());
  // Writes what has changed since load into the file as it stands now (someone may
  // have edited it meanwhile): each changed value in place, a new key at the end of its
  // port's table, a new table at the end; comments and keys it does not know are kept.
  // The file is replaced atomically (its folders made when missing).
  base::Status save();

  PortSetup& port(int n) { return ports_[static_cast<size_t>(n - 1)]; }  // 1..3
  const PortSetup& port(int n) const { return ports_[static_cast<size_t>(n - 1)]; }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  std::array<PortSetup, kPorts> ports_{};
  std::array<PortSetup, kPorts> loaded_{};
};

// The set-up's destinations become the printer ports' (for each port whose
// GLIMMER_LPTn is not set), so that everything that opens LPT1-LPT3 uses them.
void useDestinations(const PrinterSetup& setup);

// The stock a port's text names: none for "" and "none" in any case.
bool namesStock(std::string_view stock);

}  // namespace stock
