// The PDF sink: one page per row of labels, through a print stream.
#include <algorithm>
#include <vector>

#include "pdf/pdf.h"
#include "printrun/page_output.h"
#include "printrun/printrun.h"

namespace printrun {

struct PdfSink::Document {
  explicit Document(PrintStream& out) : pages(out) {}
  PageOutput pages;
  std::vector<pdf::GridText> texts;  // the lines of the current row
};

PdfSink::PdfSink(PrintStream& out, int pageColumns)
    : out_(out),
      document_(std::make_unique<Document>(out)),
      pageColumns_(pageColumns == kFirstRowWide ? kFirstRowWide
                                                : std::max(pageColumns, 1)) {}

PdfSink::~PdfSink() = default;

void PdfSink::takeState() {
  failed_ = document_->pages.failed();
  cancelled_ = document_->pages.cancelled();
}

void PdfSink::beginRow(const RowGeometry& row) {
  if (pageColumns_ == kFirstRowWide) pageColumns_ = std::max(row.columns, 1);
  rowLines_ = std::max({row.textLines, row.topToTop, 1});
  lineIndex_ = 0;
  document_->texts.clear();
}

void PdfSink::line(std::string_view text) {
  if (!text.empty()) document_->texts.push_back({lineIndex_, 0, std::string(text)});
  ++lineIndex_;
}

void PdfSink::endRow() {
  pdf::PageGeometry page{pageColumns_ * pdf::kColumnWidth, rowLines_ * pdf::kLineHeight,
                         0, 0};
  document_->pages.page(page, document_->texts);
  document_->texts.clear();
  takeState();
}

void PdfSink::handOver() {
  out_.handOver();
  takeState();
}

bool PdfSink::end() {
  const bool ended = document_->pages.end();
  takeState();
  return ended;
}

bool PdfSink::cancel() {
  const bool ok = document_->pages.cancel();
  takeState();
  return ok;
}

std::string PdfSink::failureReason() const { return document_->pages.failureReason(); }

}  // namespace printrun
