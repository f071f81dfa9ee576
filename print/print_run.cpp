// The print run: lays the selected labels side by side in rows, puts each label's
// counter in place of its runs of '#', writes the rows to the print stream while a
// progress box counts down, and stops on Esc or a printer error.
#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>

#include "console/console.h"
#include "editor/editor.h"
#include "labels/labels.h"
#include "print/print.h"

namespace print {

bool abortPrint = false;

namespace {

constexpr int kEsc = 27;

std::array<bool, labels::kSlots> selected{};

// The working state of one run.
struct PrintRun {
  char rowBuffer[labels::kLines][kRowWidth];  // the row of labels being composed
  int rowColumn = 1;    // column of rowBuffer where the next label of the row starts
  int rowCount = 1;     // position of the current label in its row, 1 for the first
  int rowLines = 0;     // text lines printed for the current row
  int rowTopToTop = 0;  // printer lines the current row occupies in all
  std::array<int32_t, labels::kSlots> counterValue{};
  int32_t labelsRemaining = 0;  // labels still to compose
  int copyNumber = 1;           // which copy (1..quantity) is being composed

  // The request as the run reads it.
  int quantity = 0;
  int labelsAcross = 1;
  int leftMargin = 0;

  // The selected labels in ascending order, and where each stands in that order.
  std::array<int, labels::kSlots> order{};
  int orderCount = 0;
  std::array<int, labels::kSlots + 1> positionInOrder{};

  bool lineWritten = false;  // a line went to the stream
  bool errorShown = false;   // the printer-error box came up in this run
  con::WindowHandle progressBox = con::kNoWindow;
};

PrintRun* run = nullptr;

// Codes below 32 and above 175 print as blanks: the printer gets no control codes and
// no graphics characters it may not have.
struct PrintableTable {
  std::array<char, 256> map{};
  PrintableTable() {
    for (int c = 0; c < 256; ++c) map[c] = (c < 32 || c > 175) ? ' ' : static_cast<char>(c);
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

void blankRowBuffer() { std::memset(run->rowBuffer, ' ', sizeof run->rowBuffer); }

void showRemaining() {
  con::gotoXY(18, 2);
  con::writeNumber(run->labelsRemaining);
  con::write(" ");
}

void showProgressBox(int32_t total) {
  const editor::ColourPair& text = editor::colours.dialog;
  const editor::ColourPair& frame = editor::colours.dialogFrame;
  run->progressBox =
      con::CreateWindow(26, 12, 53, 14, 6, 7, text.fg, text.bg, 0, frame.fg, frame.bg);
  con::SetWindowTitle(run->progressBox, " Esc to Quit ", frame.fg, frame.bg, 3);
  con::ShowWindow(run->progressBox);
  con::gotoXY(2, 2);
  con::write("Labels to print ");
  con::writeNumber(total);
  con::writeLine();
}

void removeProgressBox() {
  con::RemoveTopWindow();
  con::DestroyWindow(run->progressBox);
}

// A key waiting is taken; a plain Esc stops the run, any other key is dropped.
void pollEscape() {
  if (abortPrint || !con::keyPressed()) return;
  int code = con::readKey();
  if (code == 0) {
    con::readKey();  // the scan code of an extended key
  } else if (code == kEsc) {
    abortPrint = true;
  }
}

// After every line: an error of the stream explains itself and ends the run.
void checkStream() {
  run->lineWritten = true;
  if (readStreamError() == 0) return;
  run->errorShown = true;
  printerErrorBox();
  abortPrint = true;
}

// True when no selected label follows k in this run: none after k in this copy, and
// this is the last copy.
bool isLastOfRun(int k) {
  return run->copyNumber >= run->quantity && k == run->order[run->orderCount - 1];
}

// Height of the row that starts with label k: the tallest of the labels that go into
// it, that is k and the selected labels after it, running on into the next copy, up to
// labelsAcross labels.
void measureRow(int k) {
  const labels::LabelRecord& first = labels::table[k];
  run->rowTopToTop = first.topToTop;
  run->rowLines = clampLines(first.linesOfText);
  if (run->labelsAcross <= 1) return;
  int index = run->positionInOrder[k];
  int copy = run->copyNumber;
  for (int counted = 0; counted < run->labelsAcross; ++counted) {
    const labels::LabelRecord& label = labels::table[run->order[index]];
    run->rowTopToTop = std::max<int>(run->rowTopToTop, label.topToTop);
    run->rowLines = std::max(run->rowLines, clampLines(label.linesOfText));
    if (++index == run->orderCount) {
      if (copy >= run->quantity) break;
      index = 0;
      ++copy;
    }
  }
}

// Writes the row: its text lines, then the empty lines up to the next label top.
void flushRow() {
  char line[99 + kRowWidth];
  const int margin = run->leftMargin;
  std::memset(line, ' ', static_cast<size_t>(margin));
  for (int m = 1; m <= run->rowLines && !abortPrint; ++m) {
    pollEscape();
    if (abortPrint) break;
    const char* row = run->rowBuffer[m - 1];
    int length = kRowWidth;
    while (length > 0 && row[length - 1] == ' ') --length;
    char* out = line + margin;
    for (int i = 0; i < length; ++i) out[i] = printable.map[static_cast<uint8_t>(row[i])];
    writeText(std::string_view(line, static_cast<size_t>(margin + length)));
    writeLineEnd();
    checkStream();
  }
  for (int m = run->rowLines + 1; m <= run->rowTopToTop && !abortPrint; ++m) {
    pollEscape();
    if (abortPrint) break;
    writeLineEnd();
    checkStream();
  }
}

void placeLabelLine(int k, int l) {
  const labels::LabelRecord& label = labels::table[k];
  std::array<uint8_t, labels::kLineWidth> copy = label.line(l).chars;
  const int width = labelWidth(label);
  if (label.counterOn) fillCounter(copy.data(), labels::kLineWidth, width, run->counterValue[k - 1]);
  if (run->rowCount == 1) run->rowColumn = 1;
  // The buffer right of rowColumn is blank, so the label's text simply goes in there;
  // whatever would stand beyond column 132 is lost.
  if (run->rowColumn <= kRowWidth) {
    int n = std::min(width, kRowWidth - run->rowColumn + 1);
    std::memcpy(run->rowBuffer[l - 1] + run->rowColumn - 1, copy.data(), static_cast<size_t>(n));
  }
  bool complete = run->rowCount >= run->labelsAcross || isLastOfRun(k);
  if (complete && l == labels::kLines) {
    flushRow();
    run->rowCount = 0;
    blankRowBuffer();
  }
}

void composeLabel(int k) {
  const labels::LabelRecord& label = labels::table[k];
  if (run->rowCount == 1) measureRow(k);
  for (int l = 1; l <= labels::kLines && !abortPrint; ++l) placeLabelLine(k, l);
  --run->labelsRemaining;
  showRemaining();
  ++run->rowCount;
  // The preset sizes leave one blank column between labels across.
  run->rowColumn += label.customSize() ? label.width : label.width + 1;
  if (label.counterOn) run->counterValue[k - 1] = addWrapping(run->counterValue[k - 1], label.counterInterval);
}

void takeRequest() {
  run->quantity = std::max<int>(printRequest.quantity, 0);
  run->labelsAcross = printRequest.labelsAcross;
  run->leftMargin = std::clamp<int>(printRequest.leftMargin, 0, 99);
  run->orderCount = 0;
  for (int k = 1; k <= labels::kSlots; ++k) {
    if (!isSelected(k)) continue;
    run->positionInOrder[k] = run->orderCount;
    run->order[run->orderCount++] = k;
  }
}

}  // namespace

void fillCounter(uint8_t* line, int length, int width, int32_t value) {
  const int limit = std::min(width, length);
  char digits[16];
  auto result = std::to_chars(digits, digits + sizeof digits, value);
  const int digitCount = static_cast<int>(result.ptr - digits);
  int pos = 0;
  while (pos < limit && line[pos] != '#') ++pos;
  while (pos < limit) {
    int runEnd = pos;
    while (runEnd < limit && line[runEnd] == '#') ++runEnd;
    const int n = runEnd - pos;
    // The value right-aligned in n columns; only its last n characters when longer.
    for (int i = 0; i < n; ++i) {
      int fromEnd = n - i;  // 1 for the last column of the run
      line[pos + i] = fromEnd <= digitCount ? static_cast<uint8_t>(digits[digitCount - fromEnd]) : ' ';
    }
    pos = runEnd;
    while (pos < limit && line[pos] != '#') ++pos;
  }
}

bool isSelected(int slot) {
  return slot >= 1 && slot <= labels::kSlots && selected[slot - 1];
}

void markSelectedLabels() {
  for (int i = 1; i <= labels::kSlots; ++i) {
    selected[i - 1] = labels::table.inUse(i) && printRequest.firstLabel <= i &&
                      i <= printRequest.lastLabel;
  }
}

void printLabels() {
  PrintRun state;
  run = &state;
  openPrintStream();
  abortPrint = false;
  con::SetCursorType(6);

  takeRequest();
  run->labelsRemaining = static_cast<int32_t>(run->quantity) * run->orderCount;
  showProgressBox(run->labelsRemaining);

  for (int k = 1; k <= labels::kSlots; ++k) {
    if (labels::table.inUse(k) && labels::table[k].counterOn)
      run->counterValue[k - 1] = labels::table[k].counterStart;
  }

  run->copyNumber = 1;
  run->rowCount = 1;
  blankRowBuffer();
  showRemaining();

  while (run->copyNumber <= run->quantity && !abortPrint) {
    for (int i = 0; i < run->orderCount && !abortPrint; ++i) composeLabel(run->order[i]);
    ++run->copyNumber;
  }

  removeProgressBox();
  con::SetCursorType(7);
  bool closed = closePrintStream();
  // Output that could not be finished at closing (the last block of the disk file, a
  // printer command that failed) is a printer error like any other.
  if (!closed && run->lineWritten && !run->errorShown) {
    printerErrorBox();
    abortPrint = true;
  }
  run = nullptr;
}

}  // namespace print
