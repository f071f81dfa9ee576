// The PDF sink: one page per row of labels, through a print stream.
#include <algorithm>
#include <vector>

#include "pdf/pdf.h"
#include "printrun/printrun.h"

namespace printrun {

struct PdfSink::Document {
  explicit Document(PrintStream& out)
      : pdf([&out](const unsigned char* data, size_t count) {
          out.writeText(std::string_view(reinterpret_cast<const char*>(data), count));
          return !out.failed();
        }) {}
  pdf::GridDocument pdf;
  std::vector<pdf::GridText> texts;  // the lines of the current row
};

PdfSink::PdfSink(PrintStream& out, int pageColumns)
    : out_(out),
      document_(std::make_unique<Document>(out)),
      pageColumns_(pageColumns == kFirstRowWide ? kFirstRowWide
                                                : std::max(pageColumns, 1)) {}

PdfSink::~PdfSink() = default;

void PdfSink::takeState() {
  failed_ = out_.failed() || document_->pdf.failed();
  cancelled_ = out_.cancelled();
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
  document_->pdf.page(page, document_->texts);
  document_->texts.clear();
  ++pages_;
  takeState();
}

void PdfSink::handOver() {
  out_.handOver();
  takeState();
}

bool PdfSink::end() {
  // No page: no file in place of the earlier one, no empty job for a printer. The run
  // still ends as a complete one (it was not given up).
  if (pages_ == 0) {
    const bool ok = out_.cancel();
    failed_ = out_.failed();
    return ok;
  }
  const bool made = document_->pdf.finish();
  takeState();
  const bool closed = out_.close();
  takeState();
  return made && closed;
}

bool PdfSink::cancel() {
  const bool ok = out_.cancel();
  takeState();
  return ok;
}

std::string PdfSink::failureReason() const {
  std::string reason = out_.failureReason();
  if (reason.empty() && document_->pdf.failed()) return "the PDF could not be made";
  return reason;
}

}  // namespace printrun
