// A printer fed a byte stream of lines and form feeds, on pages of a paper size.
#include <algorithm>
#include <cmath>

#include "pdf/pdf.h"

namespace pdf {

TextPrinter::TextPrinter(ByteSink sink, const PaperSize& paper, double margin)
    : document_(std::move(sink)) {
  setUp(paper, margin);
}

TextPrinter::TextPrinter(PictureSink pictures, const PaperSize& paper, double margin)
    : document_(std::move(pictures), kPictureDotsPerInch) {
  setUp(paper, margin);
}

// The form of 80 columns and 66 lines inside the margins, scaled down when the paper is
// too small for it.
void TextPrinter::setUp(const PaperSize& paper, double margin) {
  page_ = Page{paper.width, paper.height, {}, {}};
  const double across = (paper.width - 2 * margin) / (kFormColumns * kColumnWidth);
  const double down = (paper.height - 2 * margin) / (kFormLines * kLineHeight);
  block_.x = block_.y = margin;
  block_.scale = std::clamp(std::min(across, down), 0.05, 1.0);
}

void TextPrinter::endPage() {
  page_.blocks.assign(1, block_);
  document_.page(page_);
  block_.texts.clear();
  line_ = 0;
  pageStarted_ = false;
  hasGlyph_ = false;
}

void TextPrinter::newLine() {
  if (++line_ >= linesPerPage_) endPage();  // the page is full: on to the next sheet
}

void TextPrinter::feed(std::string_view bytes) {
  std::vector<GridText>& texts = block_.texts;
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
        // What falls beyond the form's right edge is lost, as on a narrow carriage.
        if (column_ < columns_ && c != ' ') {
          if (texts.empty() || texts.back().line != line_ ||
              texts.back().column + static_cast<int>(texts.back().text.size()) !=
                  column_) {
            texts.push_back(GridText{line_, column_, std::string()});
          }
          texts.back().text += c;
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
