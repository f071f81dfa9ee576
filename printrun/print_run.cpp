// The print run: lays the selected labels side by side in rows, puts each label's
// counter in place of its runs of '#', and hands the rows to the sink; the observer
// looks for Esc before the lines and hears of a printer error.
#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <memory>

#include "labels/labels.h"
#include "printrun/printrun.h"

namespace printrun {

namespace {

// The runs of '#' within a label line's width.
struct HashRuns {
  int count = 0;
  std::array<uint8_t, labels::kLineWidth / 2> start{}, length{};
};

// The runs of '#' in the first limit characters of a line.
HashRuns findRuns(const uint8_t* line, int limit) {
  HashRuns runs;
  int pos = 0;
  while (pos < limit) {
    while (pos < limit && line[pos] != '#') ++pos;
    if (pos == limit) break;
    int end = pos;
    while (end < limit && line[end] == '#') ++end;
    runs.start[runs.count] = static_cast<uint8_t>(pos);
    runs.length[runs.count++] = static_cast<uint8_t>(end - pos);
    pos = end;
  }
  return runs;
}

// The counter value right-aligned in each run, only its last characters where the run
// is shorter than the value.
void fillRuns(uint8_t* line, const HashRuns& runs, const char* digits, int digitCount) {
  for (int r = 0; r < runs.count; ++r) {
    uint8_t* at = line + runs.start[r];
    const int n = runs.length[r];
    for (int i = 0; i < n; ++i) {
      int fromEnd = n - i;  // 1 for the last column of the run
      at[i] = fromEnd <= digitCount ? static_cast<uint8_t>(digits[digitCount - fromEnd])
                                    : ' ';
    }
  }
}

// The working state of one run.
class PrintRun {
 public:
  PrintRun(const labels::LabelTable& table, const PrintRequest& request, RowSink& sink,
           RunObserver& observer)
      : table_(table), request_(request), sink_(sink), observer_(observer) {}

  RunResult run();

 private:
  // What the run works out once about each selected label's lines (labels do not
  // change during a run): the runs of '#' within the label's width (hashRuns), and per
  // line: how much is left once trailing blanks are removed (within the width; a
  // counter put in a run of '#' keeps this, as the run ends with a digit), whether a
  // code that prints as a blank is in it, and whether a counter goes in.
  struct LinePlan {
    uint8_t length = 0;
    bool unprintable = false;
    bool counter = false;
  };

  void takeRequest();
  void startRow();
  bool isLastOfRun(int k) const;
  void measureRow(int k);
  bool lookBeforeLine();
  bool lineFailed();
  void writeRowLine(std::string_view text);
  std::string_view printedLine(int m, char* space) const;
  void flushRow();
  void placeLabelLine(int k, int l);
  void placeSingleLabel(int k);
  void composeLabel(int k);

  const labels::LabelTable& table_;
  const PrintRequest& request_;
  RowSink& sink_;
  RunObserver& observer_;

  char rowBuffer_[labels::kLines][kRowWidth];  // the row of labels being composed
  int rowColumn_ = 1;    // column of rowBuffer where the next label of the row starts
  int rowCount_ = 1;     // position of the current label in its row, 1 for the first
  int rowLines_ = 0;     // text lines printed for the current row
  int rowTopToTop_ = 0;  // printer lines the current row occupies in all
  int rowRight_ = 0;     // the last column of rowBuffer the row's labels take
  std::array<int32_t, labels::kSlots> counterValue_{};
  int32_t labelsRemaining_ = 0;  // labels still to compose
  int copyNumber_ = 1;           // which copy (1..quantity) is being composed

  // The request as the run reads it.
  int quantity_ = 0;
  int labelsAcross_ = 1;
  int leftMargin_ = 0;

  // The selected labels in ascending order, and where each stands in that order.
  std::array<int, labels::kSlots> order_{};
  int orderCount_ = 0;
  std::array<int, labels::kSlots + 1> positionInOrder_{};

  std::array<std::array<HashRuns, labels::kLines>, labels::kSlots + 1> hashRuns_{};
  std::array<std::array<LinePlan, labels::kLines>, labels::kSlots + 1> plan_{};
  // Per line of rowBuffer: how far it has been written (blank beyond), where its text
  // ends once trailing blanks are removed, and whether a code that prints as a blank
  // was placed.
  std::array<int, labels::kLines> rowWritten_{};
  std::array<int, labels::kLines> rowEnd_{};
  std::array<bool, labels::kLines> rowUnprintable_{};
  // Where each line of the row is read from when it is written: rowBuffer, or for a
  // row of one label, the label's own lines (counterLines where a counter went in).
  std::array<const char*, labels::kLines> rowText_{};
  char counterLines_[labels::kLines][labels::kLineWidth];
  // The lines of a row that go out whole, where margin or codes had to be put in.
  char printed_[labels::kLines][kMaxMargin + kRowWidth];
  // The counter value of the label being placed, as text.
  char counterText_[12];
  int counterLength_ = 0;

  // The observer's looks: due when lookEvery lines have gone out since the last.
  long long linesOut_ = 0;
  int lookEvery_ = 1;
  int sinceLook_ = 0;

  bool stopped_ = false;      // Esc or a printer error
  bool lineWritten_ = false;  // a line went to the sink
  bool errorShown_ = false;   // the observer heard of a printer error in this run
};

// Codes below 32 and above 175 print as blanks: the printer gets no control codes and
// no graphics characters it may not have.
struct PrintableTable {
  std::array<char, 256> map{};
  PrintableTable() {
    for (int c = 0; c < 256; ++c)
      map[c] = (c < 32 || c > 175) ? ' ' : static_cast<char>(c);
  }
};
const PrintableTable printable;

int clampLines(int lines) { return std::clamp(lines, 1, labels::kLines); }
int labelWidth(const labels::LabelRecord& label) {
  return std::min<int>(label.width, labels::kLineWidth);
}

// Wrap-around addition as on a 32-bit register, without signed overflow.
int32_t addWrapping(int32_t value, int16_t step) {
  return static_cast<int32_t>(static_cast<uint32_t>(value) +
                              static_cast<uint32_t>(static_cast<int32_t>(step)));
}

// A new row: its lines count as all blank. Columns are blanked as labels are placed
// (the gaps between them) or written over, so that only what the row writes is printed.
void PrintRun::startRow() {
  for (int l = 0; l < labels::kLines; ++l) rowText_[l] = rowBuffer_[l];
  rowWritten_.fill(0);
  rowEnd_.fill(0);
  rowUnprintable_.fill(false);
  rowRight_ = 0;
}

// The observer looks at the keyboard when a look is due; false when the run stops.
inline bool PrintRun::lookBeforeLine() {
  ++linesOut_;
  if (++sinceLook_ >= lookEvery_ && !stopped_) {
    sinceLook_ = 0;
    if (observer_.look(labelsRemaining_, linesOut_, lookEvery_)) stopped_ = true;
    lookEvery_ = std::max(lookEvery_, 1);
  }
  return !stopped_;
}

// After every line: when a look at the keyboard comes before the next line, what the
// sink holds goes out first. A failed write is explained and ends the run; a
// destination the user gave up waiting for ends it as Esc does.
inline bool PrintRun::lineFailed() {
  lineWritten_ = true;
  if (sinceLook_ + 1 >= lookEvery_) sink_.handOver();
  if (sink_.cancelled()) {
    stopped_ = true;
    return true;
  }
  if (!sink_.failed()) return false;
  errorShown_ = true;
  observer_.printerError(labelsRemaining_);
  stopped_ = true;
  return true;
}

inline void PrintRun::writeRowLine(std::string_view text) { sink_.line(text); }

// True when no selected label follows k in this run: none after k in this copy, and
// this is the last copy.
bool PrintRun::isLastOfRun(int k) const {
  return copyNumber_ >= quantity_ && k == order_[orderCount_ - 1];
}

// Height of the row that starts with label k: the tallest of the labels that go into
// it, that is k and the selected labels after it, running on into the next copy, up to
// labelsAcross labels.
void PrintRun::measureRow(int k) {
  const labels::LabelRecord& first = table_[k];
  rowTopToTop_ = first.topToTop;
  rowLines_ = clampLines(first.linesOfText);
  if (labelsAcross_ <= 1) return;
  int index = positionInOrder_[k];
  int copy = copyNumber_;
  for (int counted = 0; counted < labelsAcross_; ++counted) {
    const labels::LabelRecord& label = table_[order_[index]];
    rowTopToTop_ = std::max<int>(rowTopToTop_, label.topToTop);
    rowLines_ = std::max(rowLines_, clampLines(label.linesOfText));
    if (++index == orderCount_) {
      if (copy >= quantity_) break;
      index = 0;
      ++copy;
    }
  }
}

// Line m of the row as it is printed: the margin, the text with trailing blanks
// removed, codes that print as blanks replaced. Built in `space` where it has to be.
inline std::string_view PrintRun::printedLine(int m, char* space) const {
  const char* row = rowText_[m - 1];
  const int length = rowEnd_[m - 1];  // trailing blanks removed
  const int margin = leftMargin_;
  if (margin == 0 && !rowUnprintable_[m - 1])
    return std::string_view(row, static_cast<size_t>(length));
  if (margin > 0) std::memset(space, ' ', static_cast<size_t>(margin));
  char* out = space + margin;
  for (int i = 0; i < length; ++i) out[i] = printable.map[static_cast<uint8_t>(row[i])];
  return std::string_view(space, static_cast<size_t>(margin + length));
}

// Writes the row: its text lines, then the empty lines up to the next label top.
void PrintRun::flushRow() {
  RowGeometry geometry;
  geometry.textLines = rowLines_;
  geometry.topToTop = rowTopToTop_;
  geometry.columns = leftMargin_ + rowRight_;
  sink_.beginRow(geometry);
  const int emptyLines = std::max(rowTopToTop_ - rowLines_, 0);
  if (!stopped_ && sinceLook_ + rowLines_ + emptyLines < lookEvery_) {
    // No look falls due within the row, so nothing can happen between its lines: the
    // sink takes it whole (the bytes are those of the line-by-line way).
    std::string_view texts[labels::kLines];
    for (int m = 1; m <= rowLines_; ++m) texts[m - 1] = printedLine(m, printed_[m - 1]);
    sink_.lines(texts, rowLines_, emptyLines);
    sinceLook_ += rowLines_ + emptyLines;
    linesOut_ += rowLines_ + emptyLines;
    lineFailed();
    sink_.endRow();
    return;
  }
  char line[kMaxMargin + kRowWidth];
  for (int m = 1; m <= rowLines_ && lookBeforeLine(); ++m) {
    writeRowLine(printedLine(m, line));
    if (lineFailed()) break;
  }
  for (int m = rowLines_ + 1; m <= rowTopToTop_ && !stopped_ && lookBeforeLine(); ++m) {
    writeRowLine({});
    if (lineFailed()) break;
  }
  sink_.endRow();
}

void PrintRun::placeLabelLine(int k, int l) {
  const labels::LabelRecord& label = table_[k];
  if (rowCount_ == 1) rowColumn_ = 1;
  // The buffer right of rowColumn is blank, so the label's text simply goes in there;
  // whatever would stand beyond column 132 is lost.
  if (rowColumn_ <= kRowWidth) {
    const int width = labelWidth(label);
    const int n = std::min(width, kRowWidth - rowColumn_ + 1);
    char* line = rowBuffer_[l - 1];
    const int start = rowColumn_ - 1;
    int& written = rowWritten_[l - 1];
    if (start > written)
      std::memset(line + written, ' ', static_cast<size_t>(start - written));
    char* at = line + start;
    const uint8_t* text = label.line(l).chars.data();
    std::array<uint8_t, labels::kLineWidth> copy;
    if (plan_[k][l - 1].counter) {
      copy = label.line(l).chars;
      fillRuns(copy.data(), hashRuns_[k][l - 1], counterText_, counterLength_);
      text = copy.data();
    }
    // Where the whole line fits, all of it goes in at once (a fixed-size copy is far
    // quicker than one of n bytes); what stands past n is written over by the next
    // label or the blanks before it, and is never printed.
    if (start + labels::kLineWidth <= kRowWidth) {
      std::memcpy(at, text, labels::kLineWidth);
    } else {
      std::memcpy(at, text, static_cast<size_t>(n));
    }
    written = start + n;
    rowRight_ = std::max(rowRight_, start + n);
    int printed = std::min<int>(n, plan_[k][l - 1].length);
    // Cut at column 132 inside the label's text: blanks just before the cut end the
    // line too.
    while (printed > 0 && text[printed - 1] == ' ') --printed;
    if (printed > 0) rowEnd_[l - 1] = start + printed;
    rowUnprintable_[l - 1] = rowUnprintable_[l - 1] || plan_[k][l - 1].unprintable;
  }
  bool complete = rowCount_ >= labelsAcross_ || isLastOfRun(k);
  if (complete && l == labels::kLines) {
    flushRow();
    rowCount_ = 0;
    startRow();
  }
}

// A row of one label is the label itself: its lines go out as they stand, cut at its
// width with trailing blanks removed, without being laid into rowBuffer first.
void PrintRun::placeSingleLabel(int k) {
  const labels::LabelRecord& label = table_[k];
  for (int l = 0; l < labels::kLines; ++l) {
    const LinePlan& plan = plan_[k][l];
    const auto* chars = reinterpret_cast<const char*>(label.textLines[l].chars.data());
    if (plan.counter) {
      char* copy = counterLines_[l];
      std::memcpy(copy, chars, labels::kLineWidth);
      fillRuns(reinterpret_cast<uint8_t*>(copy), hashRuns_[k][l], counterText_,
               counterLength_);
      chars = copy;
    }
    rowText_[l] = chars;
    rowEnd_[l] = plan.length;
    rowUnprintable_[l] = plan.unprintable;
  }
  rowRight_ = std::min(labelWidth(label), kRowWidth);
  flushRow();
  rowCount_ = 0;
  startRow();
}

void PrintRun::composeLabel(int k) {
  const labels::LabelRecord& label = table_[k];
  if (label.counterOn) {
    char* end = std::to_chars(counterText_, counterText_ + sizeof counterText_,
                              counterValue_[k - 1])
                    .ptr;
    counterLength_ = static_cast<int>(end - counterText_);
  }
  if (rowCount_ == 1) measureRow(k);
  if (labelsAcross_ <= 1) {
    placeSingleLabel(k);
  } else {
    for (int l = 1; l <= labels::kLines && !stopped_; ++l) placeLabelLine(k, l);
  }
  --labelsRemaining_;  // shown at the next look
  ++rowCount_;
  // The preset sizes leave one blank column between labels across.
  rowColumn_ += label.customSize() ? label.width : label.width + 1;
  if (label.counterOn)
    counterValue_[k - 1] = addWrapping(counterValue_[k - 1], label.counterInterval);
}

void PrintRun::takeRequest() {
  quantity_ = std::max<int>(request_.quantity, 0);
  labelsAcross_ = request_.labelsAcross;
  leftMargin_ = std::clamp<int>(request_.leftMargin, 0, kMaxMargin);
  const Selection selected = markSelectedLabels(table_, request_);
  orderCount_ = 0;
  for (int k = 1; k <= labels::kSlots; ++k) {
    if (!selected[k - 1]) continue;
    positionInOrder_[k] = orderCount_;
    order_[orderCount_++] = k;
    const labels::LabelRecord& label = table_[k];
    const int width = labelWidth(label);
    for (int l = 1; l <= labels::kLines; ++l) {
      const uint8_t* chars = label.line(l).chars.data();
      hashRuns_[k][l - 1] = findRuns(chars, width);
      LinePlan& plan = plan_[k][l - 1];
      plan.unprintable =
          std::any_of(chars, chars + width, [](uint8_t c) { return c < 32 || c > 175; });
      int length = width;
      while (length > 0 && chars[length - 1] == ' ') --length;
      plan.length = static_cast<uint8_t>(length);
      plan.counter = label.counterOn && hashRuns_[k][l - 1].count > 0;
    }
  }
}

RunResult PrintRun::run() {
  takeRequest();
  labelsRemaining_ = static_cast<int32_t>(quantity_) * orderCount_;
  observer_.started(labelsRemaining_);

  for (int k = 1; k <= labels::kSlots; ++k) {
    if (table_.inUse(k) && table_[k].counterOn) counterValue_[k - 1] = table_[k].counterStart;
  }

  copyNumber_ = 1;
  rowCount_ = 1;
  std::memset(rowBuffer_, ' ', sizeof rowBuffer_);
  startRow();

  while (copyNumber_ <= quantity_ && !stopped_) {
    for (int i = 0; i < orderCount_ && !stopped_; ++i) composeLabel(order_[i]);
    ++copyNumber_;
  }

  observer_.finishing();
  const bool ended = sink_.end();
  // Output that could not be finished at the end (the last block of the disk file, a
  // printer command that failed) is a printer error like any other.
  bool error = errorShown_;
  if (sink_.cancelled()) {
    stopped_ = true;
  } else if (!ended && lineWritten_ && !errorShown_) {
    observer_.printerError(labelsRemaining_);
    error = true;
    stopped_ = true;
  }
  return {stopped_, error};
}

}  // namespace

Selection markSelectedLabels(const labels::LabelTable& table, const PrintRequest& request) {
  Selection selected{};
  for (int i = 1; i <= labels::kSlots; ++i) {
    selected[i - 1] =
        table.inUse(i) && request.firstLabel <= i && i <= request.lastLabel;
  }
  return selected;
}

void fillCounter(uint8_t* line, int length, int width, int32_t value) {
  char digits[16];
  const char* end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  const int limit = std::clamp(std::min(width, length), 0, labels::kLineWidth);
  fillRuns(line, findRuns(line, limit), digits, static_cast<int>(end - digits));
}

int widestRow(const labels::LabelTable& table, const PrintRequest& request) {
  // The run itself, into a sink that keeps only the rows' widths.
  struct Measure : RowSink {
    int widest = 0;
    void beginRow(const RowGeometry& row) override { widest = std::max(widest, row.columns); }
    void line(std::string_view) override {}
    void lines(const std::string_view*, int, int) override {}
    void endRow() override {}
    bool end() override { return true; }
  } measure;
  struct Unwatched : RunObserver {
    bool look(int32_t, long long, int& lookEvery) override {
      lookEvery = 1 << 30;
      return false;
    }
  } unwatched;
  printLabels(table, request, measure, unwatched);
  return measure.widest;
}

RunResult printLabels(const labels::LabelTable& table, const PrintRequest& request,
                      RowSink& sink, RunObserver& observer) {
  // The run's tables are large (a plan per slot and line): on the heap, not the stack.
  auto state = std::make_unique<PrintRun>(table, request, sink, observer);
  return state->run();
}

}  // namespace printrun
