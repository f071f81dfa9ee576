// PDF output as a virtual impact printer: pages of code page 437 text on the grid of a
// printer at 10 characters per inch and 6 lines per inch, each character drawn from a
// monospace font (DejaVu Sans Mono through fontconfig) scaled to exactly 0.1 inch wide.
// Made with cairo; the bytes go to a sink the caller gives (a printer port).
//
// Two ways in: GridDocument, pages of a size the caller chooses with blocks of text
// placed by column and line (GLIMMER's label rows and sheets of labels); TextPrinter, a
// byte stream of lines ended by CR LF with form feeds between pages on paper of a given
// size (PAGEVUE's prints). Either makes a PDF or a PNG picture of each page.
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

// A rectangle on a page from its top-left corner, in points.
struct Rect {
  double x = 0, y = 0, width = 0, height = 0;
  bool empty() const { return width <= 0 || height <= 0; }
};

// Text of the grid placed anywhere on a page: from an origin, scaled down as one (the
// same factor across and down), turned a quarter, kept inside a clip.
struct TextBlock {
  // Where column 0 of line 0 begins: the block's top-left corner, or for a turned block
  // its top-right corner on the page.
  double x = 0, y = 0;
  double scale = 1;     // of the grid: 1 is 10 characters and 6 lines per inch
  bool turned = false;  // a quarter turn clockwise: lines run down the page, line 0 at
                        // the right
  Rect clip;            // nothing of the block is drawn outside it; empty: no clip
  std::vector<GridText> texts;
};

// A page of blocks, and outlines drawn as hairlines just inside their rectangles.
struct Page {
  double width = 0, height = 0;
  std::vector<TextBlock> blocks;
  std::vector<Rect> outlines;
};

// Where the pictures of a document's pages go, one PNG file a page: beginPage starts a
// page's file, the PNG's bytes go to bytes, endPage finishes it. Each false when it
// failed (the document then fails and makes nothing more).
struct PictureSink {
  std::function<bool()> beginPage;
  ByteSink bytes;
  std::function<bool()> endPage;
};

// The resolution of the pictures of pages.
constexpr double kPictureDotsPerInch = 150;

// A document made page by page: a PDF, or a PNG picture of each page. Every glyph is
// scaled to fill exactly its 1/10 by 1/6 inch cell of the grid, no more, so that nothing
// of a line reaches into the lines around it or past the page's or a block's edge.
// Nothing is written before the first page; a document without pages writes nothing.
class GridDocument {
 public:
  explicit GridDocument(ByteSink sink);
  GridDocument(PictureSink pictures, double dotsPerInch);
  ~GridDocument();
  GridDocument(const GridDocument&) = delete;
  GridDocument& operator=(const GridDocument&) = delete;

  // One block at the page's geometry, at the scale of the grid.
  void page(const PageGeometry& geometry, const std::vector<GridText>& texts);
  void page(const Page& page);
  // Writes the rest of the file. False when anything failed (the sink refused bytes, or
  // cairo could not make the document).
  bool finish();
  bool failed() const;
  int pages() const { return pages_; }

 private:
  struct Cairo;
  std::unique_ptr<Cairo> cairo_;
  ByteSink sink_;
  PictureSink pictures_;
  double dotsPerInch_ = 0;  // 0: a PDF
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
// glyph. A page holds the lines and columns of a form of 11 by 8 inches (66 lines of 80
// columns: a line of 77 characters with the blanks put in front of it); a page that is
// full goes on on the next one. Pages have the paper's size and the margin on all sides;
// the form is scaled down as one to fit inside the margins when the paper is smaller
// (never up), so that nothing is cut off. A form feed always ends a page (a blank one
// too, as a printer ejects a sheet); what follows the last form feed makes a page only
// if it holds a glyph.
constexpr int kFormColumns = 80;
constexpr int kFormLines = 66;
class TextPrinter {
 public:
  TextPrinter(ByteSink sink, const PaperSize& paper, double margin = kPointsPerInch / 2);
  TextPrinter(PictureSink pictures, const PaperSize& paper,
              double margin = kPointsPerInch / 2);
  // The grid's scale on the page (1 when the form fits the paper within its margins).
  double scale() const { return block_.scale; }
  void feed(std::string_view bytes);
  bool finish();
  bool failed() const { return document_.failed(); }
  int pages() const { return document_.pages(); }
  int linesPerPage() const { return linesPerPage_; }

 private:
  void setUp(const PaperSize& paper, double margin);
  void endPage();
  void newLine();

  GridDocument document_;
  Page page_;
  TextBlock block_;
  int linesPerPage_ = kFormLines;
  int columns_ = kFormColumns;
  int line_ = 0;
  int column_ = 0;
  bool pageStarted_ = false;  // a byte has gone onto the current page
  bool hasGlyph_ = false;     // ... and one of them was drawn
};

}  // namespace pdf
