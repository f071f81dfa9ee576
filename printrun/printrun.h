// The print run as an engine: it takes labels from a source (the labels of a request,
// or any other sequence of labels), lays them side by side in rows, puts each label's
// counter in place of its runs of '#', and hands the printed lines to a sink, row by
// row. It knows nothing of the screen or the keyboard: an observer it is given shows
// the progress, looks for Esc and explains a printer error.
//
// Also the text print stream, the sink that writes plain text lines (CR LF) to a printer
// port, the disk file OUT.TXT or any destination a printer port may be given.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "dos/dos.h"
#include "labels/labels.h"
#include "stock/stock.h"

namespace printrun {

constexpr int kRowWidth = 132;  // columns of a printed row of labels
constexpr int kMaxMargin = 99;  // blanks a line may be given ahead of the row

// The five numbers a run is given.
struct PrintRequest {
  int16_t firstLabel = 1;  // the range of label numbers to print
  int16_t lastLabel = 1;
  int16_t quantity = 1;      // copies of each label, collated
  int16_t labelsAcross = 1;  // labels side by side in a row; 0 and 1 both mean one
  int16_t leftMargin = 0;    // blanks ahead of every printed line
};

// One flag per slot ([0] is slot 1): the label is printed in this run.
using Selection = std::array<bool, labels::kSlots>;
// The labels in use within the request's range.
Selection markSelectedLabels(const labels::LabelTable& table,
                             const PrintRequest& request);

// ---------------------------------------------------------------------------------------
// Where the rows go
// ---------------------------------------------------------------------------------------

// The shape of one printed row of labels.
struct RowGeometry {
  int textLines = 1;  // lines of text: those of the tallest label in the row (1..6)
  int topToTop = 0;   // printer lines from this row's top to the next row's
  // Columns the row takes: the margin, then its labels and the gaps between them, up to
  // column 132 of the row.
  int columns = 0;
};

// Receives a run's rows. Between beginRow and endRow come the row's printed lines: its
// text lines, then the empty lines up to the next row's top (fewer when the run stops
// inside the row).
class RowSink {
 public:
  virtual ~RowSink() = default;
  virtual void beginRow(const RowGeometry& row) = 0;
  // A printed line: margin included, trailing blanks removed, no line end; codes below
  // 32 and above 175 already replaced by blanks.
  virtual void line(std::string_view text) = 0;
  // A whole row at once: count text lines, then emptyLines empty ones. The same as a
  // line() each, which is what it does unless a sink has a quicker way.
  virtual void lines(const std::string_view* texts, int count, int emptyLines) {
    for (int i = 0; i < count; ++i) line(texts[i]);
    for (int i = 0; i < emptyLines; ++i) line({});
  }
  // What ends each printed line when the sink writes it out as bytes ("\r\n" for the
  // text stream); empty for a sink that is not written that way.
  virtual std::string_view lineEnd() const { return {}; }
  // A whole row at once as those bytes: its text lines, then its empty lines, each
  // followed by lineEnd(). Only given to a sink whose lineEnd() is not empty; the same
  // as beginRow, a line() each and endRow.
  virtual void wholeRow(const RowGeometry& row, std::string_view bytes);
  // Room for such bytes straight in the sink's own buffer, offered by a sink that needs
  // nothing of a row but its bytes (empty: none). Rows put there count once filled()
  // says how many bytes they took; nothing else is called on the sink in between.
  virtual std::span<char> room() { return {}; }
  virtual void filled(size_t /*bytes*/) {}
  virtual void endRow() = 0;
  // The run is about to look at the keyboard (and may stop there): what the sink holds
  // goes to its destination now, so that a failure shows after the line that caused it
  // and a stopped run has put out every line before the stop.
  virtual void handOver() {}
  // The run is over and complete: whatever is held goes out. False when anything failed.
  virtual bool end() = 0;
  // The run did not complete (Esc, a printer error, a source that failed): the output is
  // given up where the destination allows it, so that it replaces nothing and no printer
  // command sees a normal end of its job. Unless a sink has a way of its own, it ends as
  // end() does (what was written stays written). False when anything failed.
  virtual bool cancel() { return end(); }
  // A write has failed; the sink keeps why. The run stops after that line.
  bool failed() const { return failed_; }
  // The destination kept the run waiting and the user gave up: the run stops as on Esc,
  // without a printer error.
  bool cancelled() const { return cancelled_; }
  // Where the sink writes, as mapped ("|lp -s -o raw", "/dev/usb/lp0", "out.txt"), and
  // why it failed, as a user reads it; empty when unknown.
  virtual std::string destination() const { return std::string(); }
  virtual std::string failureReason() const { return std::string(); }

 protected:
  bool failed_ = false;
  bool cancelled_ = false;
};

// Watches a run: progress, the keyboard, errors.
class RunObserver {
 public:
  virtual ~RunObserver() = default;
  // The run starts with this many labels to print (copies counted).
  virtual void started(int32_t /*total*/) {}
  // Called before a line whenever lookEvery lines have gone out since the last call
  // (lookEvery starts at 1: before every line). remaining is the count of labels still
  // to compose, linesOut the lines so far (this one included). Returns true to stop the
  // run; may set lookEvery for the calls to come. A port is handed what the sink holds
  // before each look, and a row goes to the sink whole only when no look falls due
  // inside it: an observer that looks seldom lets the run go in large blocks. One that
  // does not look at all (this default) is not asked again, so a run it watches hands
  // its port whole blocks.
  static constexpr int kNeverAgain = 1 << 30;
  virtual bool look(int32_t /*remaining*/, long long /*linesOut*/, int& lookEvery) {
    lookEvery = kNeverAgain;
    return false;
  }
  // A line could not be written (or the output could not be finished); the run stops.
  virtual void printerError(int32_t /*remaining*/) {}
  // Every line of the run has been handed over; the sink is ended next (which may take
  // a while: a printer command still working).
  virtual void finishing() {}
};

struct RunResult {
  bool stopped = false;       // by the observer (Esc) or a printer error
  bool printerError = false;  // a line or the end of the output failed
};

// ---------------------------------------------------------------------------------------
// Where the labels come from
// ---------------------------------------------------------------------------------------

// One label of a run, as a source hands it over.
struct SourceLabel {
  const labels::LabelRecord* label = nullptr;
  // The slot (1..200) whose running counter the label uses: the counter starts at the
  // label's counterStart the first time the slot comes and steps by its interval after
  // every label printed under it.
  int slot = 1;
  // Every label handed over under this slot is this same, unchanged record, so what the
  // run works out about its lines is worked out once.
  bool fixed = false;
};

// The running counter of each slot: started at a label's counterStart the first time
// its slot comes.
struct SlotCounters {
  std::array<int32_t, labels::kSlots> value{};
  std::array<bool, labels::kSlots> started{};
  int32_t& of(int slot, int32_t start) {
    const auto at = static_cast<std::size_t>(slot - 1);
    if (!started[at]) {
      started[at] = true;
      value[at] = start;
    }
    return value[at];
  }
};

// Rows of one label a source puts straight into the sink's room as their printed bytes
// (each text line with the margin ahead of it and the line end after it, then the empty
// lines), the bytes the run would have made of its labels: what the run allows, and
// what the source put there.
struct DirectRows {
  std::span<char> room;
  int leftMargin = 0;  // 0..kMaxMargin
  std::string_view lineEnd;
  bool everyCode = false;
  // A row goes only while the lines put, its own included, stay below this: a look at
  // the keyboard (and a hand-over before it) falls due after that.
  long long lineBudget = 0;
  SlotCounters* counters = nullptr;
  size_t used = 0;      // bytes put into room
  long long lines = 0;  // printed lines put
  int32_t labels = 0;   // labels put (copies counted)
};

// The labels of a run in the order they are printed, pulled a batch at a time; the run
// looks ahead at most labelsAcross labels (a row takes the height of its tallest label).
class LabelSource {
 public:
  virtual ~LabelSource() = default;
  // How many labels the run will print, when known before it starts; -1 when not.
  virtual long long total() const { return -1; }
  // Up to max labels into out (max is at least 1); the count, 0 at the end. A fixed
  // label's record stays as it is for the whole run; any other need only stay until
  // the next call (the run keeps a copy of what it still needs).
  virtual int next(SourceLabel* out, int max) = 0;
  // Puts the labels that come next straight into rows as bytes, when the source can
  // (the run asks only between labels, for rows of one label to a sink with a line end
  // and room); false when it put none, and the run pulls the next labels by next().
  virtual bool writeRows(DirectRows& /*rows*/) { return false; }
  // The source ended before every label it was to give (a row that makes no label):
  // the run does not complete, and its output is cancelled.
  virtual bool failed() const { return false; }
};

// The labels of a table that a request selects, in slot order, quantity copies
// collated: with labels 1, 2 and 3 and a quantity of 2, the order is 1, 2, 3, 1, 2, 3.
class TableSource : public LabelSource {
 public:
  TableSource(const labels::LabelTable& table, const PrintRequest& request);
  long long total() const override;
  int next(SourceLabel* out, int max) override;

 private:
  std::array<SourceLabel, labels::kSlots> order_{};  // the selected labels, ascending
  int count_ = 0;                                    // how many are selected
  int quantity_ = 0;
  int copy_ = 1;   // the copy being handed over, 1..quantity
  int index_ = 0;  // the next label of that copy in order_
};

// How the rows are laid out: labels side by side, blanks ahead of every line.
struct RowLayout {
  int labelsAcross = 1;  // 0 and 1 both mean one
  int leftMargin = 0;    // 0..99; more is taken as 99
  // Codes below 32 and above 175 go to the sink as they are, not as blanks: for pages
  // where every code has its glyph (labels onto a product).
  bool everyCode = false;
};

// Prints the labels of the source, row by row, to the sink.
RunResult printLabels(LabelSource& source, const RowLayout& layout, RowSink& sink,
                      RunObserver& observer);
// Prints the labels of the table that the request selects (a TableSource).
RunResult printLabels(const labels::LabelTable& table, const PrintRequest& request,
                      RowSink& sink, RunObserver& observer);

// The columns of the widest row the request prints (margin, labels and gaps), 0 when it
// prints nothing: what a page as wide as every row of the run needs.
int widestRow(const labels::LabelTable& table, const PrintRequest& request);
// The same for the labels of a source (which it uses up).
int widestRow(LabelSource& source, const RowLayout& layout);
// The widest row of a run of this many labels that all have this label's size (a CSV
// printed through a template); labels -1 when not known beforehand.
int widestRowOfSize(const labels::LabelRecord& label, const RowLayout& layout,
                    long long labels);

// Puts value in place of every run of '#' within the first width characters of a label
// line (length characters, at most 40 looked at), each right-aligned in its run; the
// line keeps its length.
void fillCounter(uint8_t* line, int length, int width, int32_t value);
// The value right-aligned in a run of n '#' (n >= 1), as the run puts a counter in:
// only its last n characters where it needs more.
void putCounterValue(char* run, int n, int32_t value);
// Wrap-around addition of a counter's interval, as on a 32-bit register.
int32_t stepCounter(int32_t value, int16_t interval);

// ---------------------------------------------------------------------------------------
// The text print stream
// ---------------------------------------------------------------------------------------

// Plain text lines with CR LF to a printer port or the disk file. Everything is written
// in large blocks: the disk file's (and a port's that is a file on a disk) when the
// buffer is full and at closing; any other port's also whenever the run looks at the
// keyboard (handOver), so that a printer error shows after the line that caused it.
// writeLineEnd() hands a port its line at once. A disk file's full blocks are written
// on a thread of their own while the next block is filled; a failure there is kept as
// the stream's error when the next block is handed over or at closing. The first
// failure's code is kept; while it is kept, writing does nothing. (A kept first error,
// not a Status per line: the run writes line after line and looks once, between them;
// the reason is made from it where the run reports.)
class PrintStream : public RowSink {
 public:
  PrintStream();
  ~PrintStream() override;
  PrintStream(const PrintStream&) = delete;
  PrintStream& operator=(const PrintStream&) = delete;

  // The destination of a printer choice: 1-3 the printer ports, 4 OUT.TXT. Any other
  // choice is taken as 1. A failed open is not reported here: the first line written
  // finds the error. A port that would write onto one of the label store's own files
  // (labels::storeFileUnder) is not opened at all: it fails so, with that reason.
  void open(int printerChoice);
  // How a port waits while its destination takes nothing (given before open; not owned).
  void setWaiter(dos::PortWaiter* waiter) { waiter_ = waiter; }
  // The port opened takes a PDF (its value is "pdf:PATH" or "pdf|COMMAND"), or PNG
  // pictures of the pages (png(): "png:PATH", the pictures at pngPath(); pdf() is true
  // for it too, as both are pages the caller makes).
  bool pdf() const { return file_.pdf(); }
  bool png() const { return file_.png(); }
  std::string pngPath() const;
  // Any value a GLIMMER_LPTn may hold, opened as a port's is
  // (dos::File::openDestination): a path, '|' and a command, "pdf:PATH" or "pdf|COMMAND";
  // written as open() writes its port.
  void openDestination(std::string_view destination);
  // A file already open for writing (standard output, a staged file), written as a
  // port is; a regular file as the disk file is.
  void openFile(dos::File file);
  void writeText(std::string_view text);
  void writeLineEnd();
  void writeLine(std::string_view text);  // text, then a line end
  // The kept error code (0 when none); reading clears it.
  int readError();
  // Writes out what is buffered and closes. False when that failed or a printer command
  // ended with a non-zero status.
  bool close();
  // Ends the output as cancelled (dos::File::cancel): a printer command is stopped before
  // its input closes and a staged file removed, what is buffered for them dropped; the
  // disk file, a file port and a device are closed as by close().
  bool cancel() override;
  // cancel() leaves nothing of the output (a printer command, a staged PDF file).
  bool cancelDiscards() const { return file_.png() || file_.cancelDiscards(); }

  // RowSink
  void beginRow(const RowGeometry&) override {}
  void line(std::string_view text) override;
  void lines(const std::string_view* texts, int count, int emptyLines) override;
  std::string_view lineEnd() const override { return "\r\n"; }
  void wholeRow(const RowGeometry& row, std::string_view bytes) override;
  std::span<char> room() override;
  void filled(size_t bytes) override { used_ += bytes; }
  void endRow() override {}
  void handOver() override;
  bool end() override { return close(); }
  std::string destination() const override {
    return refusal_.empty() ? file_.destination() : refusedDestination_;
  }
  std::string failureReason() const override {
    return refusal_.empty() ? file_.reason() : refusal_;
  }

 private:
  class BlockWriter;

  void start(dos::File file);
  void recordError(int code);
  void writeOut(bool closing = false);
  void finishBlocks();
  void append(const char* data, size_t count);

  dos::File file_;  // kept after closing, for what it tells of a failure
  dos::PortWaiter* waiter_ = nullptr;
  bool buffered_ = false;  // the disk file: written only when the buffer is full
  std::unique_ptr<char[]> buffer_;
  std::unique_ptr<BlockWriter> blocks_;  // the disk file's writer, from its first block
  size_t capacity_ = 0;
  size_t used_ = 0;
  int error_ = 0;  // the first failure's code, kept until read
  // A port refused by open(): why, and its destination as mapped.
  std::string refusal_;
  std::string refusedDestination_;
};

// ---------------------------------------------------------------------------------------
// The PDF sink
// ---------------------------------------------------------------------------------------

// The run as a PDF for a roll-fed label printer: one page per row of labels, as wide as
// the run's widest row (columns / 10 inch) and as high as the row's lines from top to
// top (lines / 6 inch; its text lines when the labels' top-to-top is less). Each page
// holds exactly the lines the same run sends to a text port. The PDF's bytes go through
// a print stream opened on a port whose value asks for a PDF; for "png:PATH" each page
// is a picture instead, and the pictures replace earlier ones only once the run has
// completed.
class PdfSink : public RowSink {
 public:
  // For a run whose rows are all of one size (a merge through a template), whose count
  // is not known beforehand: every page is as wide as the first row.
  static constexpr int kFirstRowWide = -1;
  PdfSink(PrintStream& out, int pageColumns);
  ~PdfSink() override;

  void beginRow(const RowGeometry& row) override;
  void line(std::string_view text) override;
  void endRow() override;
  void handOver() override;
  // A run that made no page replaces nothing either: it is cancelled.
  bool end() override;
  bool cancel() override;
  std::string destination() const override { return out_.destination(); }
  std::string failureReason() const override;

 private:
  void takeState();

  PrintStream& out_;
  struct Document;
  std::unique_ptr<Document> document_;
  int pageColumns_ = 1;  // kFirstRowWide until the first row is known
  int rowLines_ = 1;     // printer lines of the current row's page
  int lineIndex_ = 0;    // the next line of the current row
};

// ---------------------------------------------------------------------------------------
// Printing onto a product: sheets and rolls of labels
// ---------------------------------------------------------------------------------------
// The labels of a run, in the order they are printed, fill a product's cells row by row
// from a starting cell, a new page for every sheet. Each label's text starts at its
// cell's top-left corner inside the markup margin, on the 10 x 6 grid scaled down as one
// (never up) so that the run's widest and tallest label fit inside the cell less its
// margins; nothing is drawn outside a cell. A roll gives pages of its label's size, its
// text turned a quarter when it fits better so. Labels Across and Left Margin do not
// apply: the run is printed one label a row, every code drawn as its glyph.

// The type of the grid at its full size (10 characters and 6 lines per inch), and the
// smallest a run is printed in.
constexpr double kFullSizeTypePoints = 12;
constexpr double kSmallestTypePoints = 6;

// How the text of the run's labels is fitted into a product's cells.
struct SheetFit {
  double scale = 1;     // of the grid, at most 1
  bool turned = false;  // a quarter turn clockwise (a roll's tall label)
  double typePoints() const { return kFullSizeTypePoints * scale; }
  bool readable() const { return typePoints() >= kSmallestTypePoints - 1e-9; }
};
// The fit of labels of at most this many columns and lines.
SheetFit fitOnProduct(const stock::Product& product, int columns, int lines);
// The fit for the labels a request prints (the widest and the tallest of them); failure
// names the labels that are too big for the product.
base::Result<SheetFit> fitRequest(const stock::Product& product,
                                  const labels::LabelTable& table,
                                  const PrintRequest& request);
// The fit for a run of labels all of the size of one label (a template), named so in a
// failure ("label 5").
base::Result<SheetFit> fitLabelSize(const stock::Product& product,
                                    const labels::LabelRecord& label, int slot);

// The layout a run onto a product is printed with.
inline RowLayout sheetLayout() { return RowLayout{1, 0, true}; }

// Where a run's labels go on the product and how the sheets look.
struct SheetOptions {
  int startCell = 1;                    // of the first sheet, 1..cells
  double offsetXmm = 0, offsetYmm = 0;  // everything moved right and down
  bool outline = false;                 // every cell's outline drawn on every page
};

// The paper size a print command is told of in $GLIMMER_MEDIA ("na_letter_8.5x11in",
// "iso_a4_210x297mm", "Custom.28x89mm"), for lp's "-o media=".
std::string mediaName(const stock::Product& product);

// Receives a run printed with sheetLayout() and makes its pages, through a print stream
// opened on a port that takes a PDF (or PNG pictures), as the PDF sink does.
class SheetSink : public RowSink {
 public:
  SheetSink(PrintStream& out, const stock::Product& product, const SheetFit& fit,
            const SheetOptions& options);
  ~SheetSink() override;

  void beginRow(const RowGeometry& row) override;
  void line(std::string_view text) override;
  void lines(const std::string_view* texts, int count, int emptyLines) override;
  void endRow() override;
  void handOver() override;
  // A run that made no page replaces nothing either: it is cancelled.
  bool end() override;
  bool cancel() override;
  std::string destination() const override { return out_.destination(); }
  std::string failureReason() const override;

  long long labelsPlaced() const { return placed_; }
  // The cells of the labels placed so far: the sheets used and the next run's start.
  stock::RunCells cells() const;

 private:
  void takeState();
  void endSheet();

  PrintStream& out_;
  struct Sheets;
  std::unique_ptr<Sheets> sheets_;
  long long placed_ = 0;  // labels placed in cells
  int rowLines_ = 0;      // text lines of the label being received
  int lineIndex_ = 0;
};

}  // namespace printrun
