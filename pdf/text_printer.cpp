// A printer fed a byte stream of lines and form feeds, on pages of a paper size.
#include <algorithm>
#include <cmath>

#include "pdf/pdf.h"

namespace pdf {

TextPrinter::TextPrinter(ByteSink sink, const PaperSize& paper, double margin)
    : document_(std::move(sink)) {
  geometry_ = PageGeometry{paper.width, paper.height, margin, margin};
  // A hair of tolerance: 66 lines of 1/6 inch fill 11 inches exactly.
  linesPerPage_ = std::max(
      1, static_cast<int>(std::floor((paper.height - 2 * margin) / kLineHeight + 1e-6)));
  columns_ = std::max(
      1, static_cast<int>(std::floor((paper.width - margin) / kColumnWidth + 1e-6)));
}

void TextPrinter::endPage() {
  document_.page(geometry_, texts_);
  texts_.clear();
  line_ = 0;
  pageStarted_ = false;
  hasGlyph_ = false;
}

void TextPrinter::newLine() {
  if (++line_ >= linesPerPage_) endPage();  // the page is full: on to the next sheet
}

void TextPrinter::feed(std::string_view bytes) {
  for (char c : bytes) {
    switch (c) {
      case '\r':
        column_ = 0;
        pageStarted_ = true;
        break;
      case '\n':
        pageStarted_ = true;
        newLine();
        break;
      case '\f':
        endPage();
        break;
      case '\t':
        pageStarted_ = true;
        column_ = (column_ / 8 + 1) * 8;
        break;
      default: {
        pageStarted_ = true;
        // What falls beyond the sheet's right edge is lost, as on a narrow carriage.
        if (column_ < columns_ && c != ' ') {
          if (texts_.empty() || texts_.back().line != line_ ||
              texts_.back().column + static_cast<int>(texts_.back().text.size()) !=
                  column_) {
            texts_.push_back(GridText{line_, column_, std::string()});
          }
          texts_.back().text += c;
          hasGlyph_ = true;
        }
        ++column_;
        break;
      }
    }
  }
}

bool TextPrinter::finish() {
  if (hasGlyph_) endPage();
  return document_.finish();
}

}  // namespace pdf
