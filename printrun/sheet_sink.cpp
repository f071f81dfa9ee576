// Labels onto a product: the text of each label of the run in the next cell of the
// sheet, scaled to fit the cells, a page for every sheet (or every label of a roll).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "pdf/pdf.h"
#include "printrun/page_output.h"
#include "printrun/printrun.h"

namespace printrun {

// ---------------------------------------------------------------------------------------
// Fitting the labels into the cells
// ---------------------------------------------------------------------------------------

namespace {

// A label's text as the grid holds it: its width in columns and its lines.
struct LabelSize {
  int columns = 1;
  int lines = 1;
};

LabelSize sizeOf(const labels::LabelRecord& label) {
  return {std::clamp<int>(label.width, 1, labels::kLineWidth),
          std::clamp<int>(label.linesOfText, 1, labels::kLines)};
}

// The scale at which columns x lines fill at most an area of width x height.
double scaleFor(double width, double height, int columns, int lines) {
  const double across = width / (columns * pdf::kColumnWidth);
  const double down = height / (lines * pdf::kLineHeight);
  return std::clamp(std::min(across, down), 0.0, 1.0);
}

std::string oneDecimal(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", value);
  return text;
}

// "3", "3 and 7", "1-4, 9 and 12".
std::string slotList(const std::vector<int>& slots) {
  std::vector<std::string> parts;
  for (size_t i = 0; i < slots.size();) {
    size_t j = i;
    while (j + 1 < slots.size() && slots[j + 1] == slots[j] + 1) ++j;
    parts.push_back(j > i + 1 ? std::to_string(slots[i]) + "-" + std::to_string(slots[j])
                              : std::to_string(slots[i]));
    if (j == i + 1) parts.push_back(std::to_string(slots[j]));
    i = j + 1;
  }
  std::string text;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) text += i + 1 == parts.size() ? " and " : ", ";
    text += parts[i];
  }
  return text;
}

base::Failure tooBig(const stock::Product& product, const std::vector<int>& slots,
                     const LabelSize& size, const SheetFit& fit) {
  const bool one = slots.size() == 1;
  return base::fail(
      (one ? "label " : "labels ") + slotList(slots) + (one ? " is" : " are") +
      " too big for " + product.name() + " (labels of " + product.labelSizeText() +
      "): " + (one ? "its " : "up to ") + std::to_string(size.columns) + " x " +
      std::to_string(size.lines) + " characters would print in " +
      oneDecimal(fit.typePoints()) + "-point type, and " +
      std::to_string(static_cast<int>(kSmallestTypePoints)) + " points is the smallest");
}

}  // namespace

SheetFit fitOnProduct(const stock::Product& product, int columns, int lines) {
  columns = std::max(columns, 1);
  lines = std::max(lines, 1);
  const stock::Insets& m = product.markup;
  const double width = std::max(product.labelWidth - m.left - m.right, 0.0);
  const double height = std::max(product.labelHeight - m.top - m.bottom, 0.0);
  SheetFit upright{scaleFor(width, height, columns, lines), false};
  if (product.roll()) {
    // Along a roll's label: lines run down the page.
    const SheetFit turned{scaleFor(height, width, columns, lines), true};
    if (turned.scale > upright.scale + 1e-9) return turned;
  }
  return upright;
}

base::Result<SheetFit> fitRequest(const stock::Product& product,
                                  const labels::LabelTable& table,
                                  const PrintRequest& request) {
  if (request.quantity <= 0) return SheetFit{};
  const Selection selected = markSelectedLabels(table, request);
  LabelSize largest{1, 1};
  std::vector<int> slots;
  for (int slot = 1; slot <= labels::kSlots; ++slot) {
    if (!selected[static_cast<size_t>(slot - 1)]) continue;
    const LabelSize size = sizeOf(table[slot]);
    largest.columns = std::max(largest.columns, size.columns);
    largest.lines = std::max(largest.lines, size.lines);
    slots.push_back(slot);
  }
  const SheetFit fit = fitOnProduct(product, largest.columns, largest.lines);
  if (fit.readable()) return fit;
  // The labels too big by themselves; when each fits alone, those of the widest width
  // or of the most lines, which together make the run too big.
  std::vector<int> big;
  for (int slot : slots) {
    const LabelSize size = sizeOf(table[slot]);
    if (!fitOnProduct(product, size.columns, size.lines).readable()) big.push_back(slot);
  }
  if (big.empty()) {
    for (int slot : slots) {
      const LabelSize size = sizeOf(table[slot]);
      if (size.columns == largest.columns || size.lines == largest.lines)
        big.push_back(slot);
    }
  }
  return tooBig(product, big, largest, fit);
}

base::Result<SheetFit> fitLabelSize(const stock::Product& product,
                                    const labels::LabelRecord& label, int slot) {
  const LabelSize size = sizeOf(label);
  const SheetFit fit = fitOnProduct(product, size.columns, size.lines);
  if (fit.readable()) return fit;
  return tooBig(product, {slot}, size, fit);
}

namespace {

std::string dimension(double points, double perUnit) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", points / perUnit);
  std::string out = text;
  while (out.back() == '0') out.pop_back();
  if (out.back() == '.') out.pop_back();
  return out;
}

}  // namespace

std::string mediaName(const stock::Product& product) {
  const double mm = stock::kPointsPerMm;
  if (product.roll() || product.pwgSize.empty())
    return "Custom." +
           dimension(product.roll() ? product.labelWidth : product.paperWidth, mm) + "x" +
           dimension(product.roll() ? product.labelHeight : product.paperHeight, mm) +
           "mm";
  const bool inches =
      product.pwgSize.rfind("na_", 0) == 0 || product.pwgSize.rfind("oe_", 0) == 0;
  const double unit = inches ? 72 : mm;
  return product.pwgSize + "_" + dimension(product.paperWidth, unit) + "x" +
         dimension(product.paperHeight, unit) + (inches ? "in" : "mm");
}

// ---------------------------------------------------------------------------------------
// The sheet sink
// ---------------------------------------------------------------------------------------

struct SheetSink::Sheets {
  Sheets(PrintStream& out, const stock::Product& p, const SheetFit& f,
         const SheetOptions& o)
      : pages(out), product(p), fit(f), options(o) {
    if (product.roll()) {
      cells = {stock::Cell{0, 0, product.labelWidth, product.labelHeight}};
      width = product.labelWidth;
      height = product.labelHeight;
    } else {
      cells = product.cells();
      width = product.paperWidth;
      height = product.paperHeight;
    }
    if (cells.empty()) cells.push_back({0, 0, width, height});
    offsetX = options.offsetXmm * stock::kPointsPerMm;
    offsetY = options.offsetYmm * stock::kPointsPerMm;
    nextCell = std::clamp(options.startCell, 1, static_cast<int>(cells.size())) - 1;
    startCell = nextCell + 1;
  }

  // A fresh page of the sheet: every cell's outline on it when asked for.
  void startPage() {
    page = pdf::Page{width, height, {}, {}};
    if (options.outline)
      for (const stock::Cell& c : cells)
        page.outlines.push_back({c.x + offsetX, c.y + offsetY, c.width, c.height});
  }

  // The label's text at its cell's top-left corner inside the markup area (for a turned
  // text its top-right), clipped to the cell.
  void place(std::vector<pdf::GridText> lines) {
    if (page.width == 0) startPage();
    const stock::Cell& c = cells[static_cast<size_t>(nextCell)];
    const stock::Insets& m = product.markup;
    pdf::TextBlock block;
    block.scale = fit.scale;
    block.turned = fit.turned;
    block.x = offsetX + (fit.turned ? c.x + c.width - m.right : c.x + m.left);
    block.y = offsetY + c.y + m.top;
    block.clip = {c.x + offsetX, c.y + offsetY, c.width, c.height};
    block.texts = std::move(lines);
    page.blocks.push_back(std::move(block));
    if (++nextCell == static_cast<int>(cells.size())) {
      endPage();
      nextCell = 0;
    }
  }

  void endPage() {
    if (page.width == 0) return;
    pages.page(page);
    page = pdf::Page{};
  }

  PageOutput pages;
  stock::Product product;
  SheetFit fit;
  SheetOptions options;
  std::vector<stock::Cell> cells;  // of one sheet, in the order they are filled
  double width = 0, height = 0;    // of a page
  double offsetX = 0, offsetY = 0;
  int startCell = 1;
  int nextCell = 0;  // from 0
  pdf::Page page;    // the sheet being filled; width 0 while there is none
  std::vector<pdf::GridText> texts;  // the label being received
};

SheetSink::SheetSink(PrintStream& out, const stock::Product& product, const SheetFit& fit,
                     const SheetOptions& options)
    : out_(out), sheets_(std::make_unique<Sheets>(out, product, fit, options)) {}

SheetSink::~SheetSink() = default;

void SheetSink::takeState() {
  failed_ = sheets_->pages.failed();
  cancelled_ = sheets_->pages.cancelled();
}

void SheetSink::beginRow(const RowGeometry& row) {
  rowLines_ = row.textLines;
  lineIndex_ = 0;
  sheets_->texts.clear();
}

void SheetSink::line(std::string_view text) {
  if (lineIndex_ < rowLines_ && !text.empty())
    sheets_->texts.push_back({lineIndex_, 0, std::string(text)});
  ++lineIndex_;
}

// The empty lines after a label's text lines fall between cells: nothing of them shows.
void SheetSink::lines(const std::string_view* texts, int count, int /*emptyLines*/) {
  for (int i = 0; i < count; ++i) line(texts[i]);
}

void SheetSink::endRow() {
  sheets_->place(std::move(sheets_->texts));
  sheets_->texts.clear();
  ++placed_;
  takeState();
}

void SheetSink::handOver() {
  out_.handOver();
  takeState();
}

bool SheetSink::end() {
  sheets_->endPage();
  const bool ended = sheets_->pages.end();
  takeState();
  return ended;
}

bool SheetSink::cancel() {
  const bool ok = sheets_->pages.cancel();
  takeState();
  return ok;
}

std::string SheetSink::failureReason() const { return sheets_->pages.failureReason(); }

stock::RunCells SheetSink::cells() const {
  return {static_cast<int>(sheets_->cells.size()), sheets_->startCell, placed_};
}

}  // namespace printrun
