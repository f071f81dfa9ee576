// PDF output as a virtual impact printer: pages of code page 437 text on the grid of a
// printer at 10 characters per inch and 6 lines per inch, each character drawn from a
// monospace font (DejaVu Sans Mono through fontconfig) scaled to exactly 0.1 inch wide.
// Made with cairo; the bytes go to a sink the caller gives (a printer port).
//
// Two ways in: GridDocument, pages of a size the caller chooses with text placed by
// column and line (GLIMMER's label rows); TextPrinter, a byte stream of lines ended by
// CR LF with form feeds between pages on paper of a given size (PAGEVUE's prints).
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace pdf {

constexpr double kPointsPerInch = 72.0;
constexpr double kColumnWidth = kPointsPerInch / 10;  // 10 characters per inch
constexpr double kLineHeight = kPointsPerInch / 6;    // 6 lines per inch

// Takes the document's bytes as they are made; false when they could not be taken (the
// document then fails and makes nothing more).
using ByteSink = std::function<bool(const unsigned char* data, size_t count)>;

// Text on one line of a page's grid: column and line from 0, code page 437 bytes. A
// blank draws nothing; every other byte is drawn as its code page 437 glyph.
struct GridText {
  int line = 0;
  int column = 0;
  std::string text;
};

// A page: its size in points, and where column 0 of line 0 begins (its top-left).
struct PageGeometry {
  double width = 0;
  double height = 0;
  double left = 0;
  double top = 0;
};

// A PDF made page by page. Nothing is written before the first page; a document
// without pages writes nothing at all.
class GridDocument {
 public:
  explicit GridDocument(ByteSink sink);
  ~GridDocument();
  GridDocument(const GridDocument&) = delete;
  GridDocument& operator=(const GridDocument&) = delete;

  void page(const PageGeometry& geometry, const std::vector<GridText>& texts);
  // Writes the rest of the file. False when anything failed (the sink refused bytes, or
  // cairo could not make the document).
  bool finish();
  bool failed() const;
  int pages() const { return pages_; }

 private:
  struct Cairo;
  std::unique_ptr<Cairo> cairo_;
  ByteSink sink_;
  bool sinkFailed_ = false;
  bool finished_ = false;
  int pages_ = 0;
};

// A paper size in points.
struct PaperSize {
  std::string name;
  double width = 0;
  double height = 0;
};
PaperSize a4();
// The system's paper size: PAPERSIZE, else the file libpaper reads (PAPERCONF or
// /etc/papersize); A4 when none is set or the name is unknown.
PaperSize systemPaperSize();

// A printer fed a byte stream: CR returns to column 0, LF goes down a line, a form feed
// ends the page, a tab goes to the next multiple of 8 columns; every other byte is a
// glyph. A page that is full goes on on the next one. Pages have the paper's size and the
// margin on all sides (the text area starts at the top-left margin). A form feed always
// ends a page (a blank one too, as a printer ejects a sheet); what follows the last form
// feed makes a page only if it holds a glyph.
class TextPrinter {
 public:
  TextPrinter(ByteSink sink, const PaperSize& paper, double margin = kPointsPerInch / 2);
  void feed(std::string_view bytes);
  bool finish();
  bool failed() const { return document_.failed(); }
  int pages() const { return document_.pages(); }
  int linesPerPage() const { return linesPerPage_; }

 private:
  void endPage();
  void newLine();

  GridDocument document_;
  PageGeometry geometry_;
  int linesPerPage_ = 1;
  int columns_ = 1;
  int line_ = 0;
  int column_ = 0;
  bool pageStarted_ = false;  // a byte has gone onto the current page
  bool hasGlyph_ = false;     // ... and one of them was drawn
  std::vector<GridText> texts_;
};

}  // namespace pdf
