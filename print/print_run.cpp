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
#include "print/print_stream.h"

namespace print {

bool abortPrint = false;

namespace {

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

  // What the run works out once about each selected label's lines (labels do not
  // change during a run): the runs of '#' within the label's width, and the plan below.
  struct HashRuns {
    int count = 0;  // runs of '#' within the label's width
    std::array<uint8_t, labels::kLineWidth / 2> start{}, length{};
  };
  std::array<std::array<HashRuns, labels::kLines>, labels::kSlots + 1> hashRuns{};
  // Per line: how much is left once trailing blanks are removed (within the width; a
  // counter put in a run of '#' keeps this, as the run ends with a digit), whether a
  // code that prints as a blank is in it, and whether a counter goes in.
  struct LinePlan {
    uint8_t length = 0;
    bool unprintable = false;
    bool counter = false;
  };
  std::array<std::array<LinePlan, labels::kLines>, labels::kSlots + 1> plan{};
  // Per line of rowBuffer: how far it has been written (blank beyond), where its text
  // ends once trailing blanks are removed, and whether a code that prints as a blank
  // was placed.
  std::array<int, labels::kLines> rowWritten{};
  std::array<int, labels::kLines> rowEnd{};
  std::array<bool, labels::kLines> rowUnprintable{};
  // Where each line of the row is read from when it is written: rowBuffer, or for a
  // row of one label, the label's own lines (counterLines where a counter went in).
  std::array<const char*, labels::kLines> rowText{};
  char counterLines[labels::kLines][labels::kLineWidth];
  // The counter value of the label being placed, as text.
  char counterText[12];
  int counterLength = 0;
  // The remaining count as the progress box shows it.
  char shownCount[16];
  int shownLength = 0;

  // Looking at the keyboard: see lookForEscape.
  uint64_t startMs = 0;
  long long linesOut = 0;
  int pollEvery = 1;
  int sincePoll = 0;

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
void startRow() {
  for (int l = 0; l < labels::kLines; ++l) run->rowText[l] = run->rowBuffer[l];
  run->rowWritten.fill(0);
  run->rowEnd.fill(0);
  run->rowUnprintable.fill(false);
}

// The count at interior column 18 of the box's second row, and a blank after it that
// wipes the last digit when the number gets shorter. Only the characters that changed
// since it was last shown are written again. Between two showings the number may lose
// more than one digit; blanks then wipe every digit that a showing per label would have
// wiped.
//
// The count is brought up to date on the screen before every look at the keyboard and
// before the printer-error box: the screen reaches the terminal only then (or at the
// end of the run), so every frame shows the count as it stands, while writing it for
// each of millions of labels would cost more than composing them.
void showRemaining() {
  char text[16];
  char* end = std::to_chars(text, text + sizeof text - 1, run->labelsRemaining).ptr;
  *end++ = ' ';
  while (end - text < run->shownLength) *end++ = ' ';
  const int length = static_cast<int>(end - text);
  int same = 0;
  while (same < length && same < run->shownLength && text[same] == run->shownCount[same])
    ++same;
  if (same == length && length == run->shownLength) return;
  con::gotoXY(18 + same, 2);
  con::writeGlyphs(std::string_view(text + same, static_cast<size_t>(length - same)));
  std::memcpy(run->shownCount, text, static_cast<size_t>(length));
  run->shownLength = length;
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

// The keyboard is looked at before every line while the clock stands still (or has
// not shown how fast lines go out). A look costs a clock reading and, on a terminal, a
// system call, which over millions of lines to a disk file would set the pace of the
// run; so once the clock has moved, looks are spread to about four per millisecond,
// which leaves Esc just as prompt. To a slow printer every line is still looked at.
void lookForEscape() {
  run->sincePoll = 0;
  uint64_t elapsed = con::milliseconds() - run->startMs;
  if (elapsed > 0)
    run->pollEvery = static_cast<int>(std::clamp<long long>(
        run->linesOut / static_cast<long long>(elapsed) / 4, 1, 4096));
  showRemaining();
  if (!con::keyPressed()) return;
  // A key waiting is taken; a plain Esc stops the run, any other key is dropped.
  int code = con::readKey();
  if (code == 0) {
    con::readKey();  // the scan code of an extended key
  } else if (code == con::key::Esc) {
    abortPrint = true;
  }
}

inline void pollEscape() {
  ++run->linesOut;
  if (++run->sincePoll >= run->pollEvery && !abortPrint) lookForEscape();
}

void writeRowLine(std::string_view text) {
  if (!detail::appendLine(text)) writeLine(text);
}

// After every line: an error of the stream explains itself and ends the run.
void checkStream() {
  run->lineWritten = true;
  if (!detail::hasError() || readStreamError() == 0) return;
  run->errorShown = true;
  showRemaining();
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

// The whole row in one step, when nothing can happen between its lines: no look at the
// keyboard falls due within it, it fits in the disk file's buffer (so no write can
// fail), and no line needs a margin or codes replaced. The bytes are those of the
// line-by-line way.
bool flushRowAtOnce() {
  detail::PrintStream& stream = detail::stream;
  const int lines = std::max(run->rowLines, run->rowTopToTop);
  if (run->leftMargin != 0 || !stream.buffered || stream.error != 0 ||
      run->sincePoll + lines >= run->pollEvery)
    return false;
  size_t bytes = 2 * static_cast<size_t>(lines);
  for (int m = 0; m < run->rowLines; ++m) {
    if (run->rowUnprintable[m]) return false;
    bytes += static_cast<size_t>(run->rowEnd[m]);
  }
  if (stream.used + bytes > stream.capacity) return false;
  char* at = stream.buffer + stream.used;
  for (int m = 0; m < run->rowLines; ++m) {
    std::memcpy(at, run->rowText[m], static_cast<size_t>(run->rowEnd[m]));
    at += run->rowEnd[m];
    *at++ = '\r';
    *at++ = '\n';
  }
  for (int m = run->rowLines; m < lines; ++m) {
    *at++ = '\r';
    *at++ = '\n';
  }
  stream.used += bytes;
  run->sincePoll += lines;
  run->linesOut += lines;
  run->lineWritten = true;
  return true;
}

// Writes the row: its text lines, then the empty lines up to the next label top.
void flushRow() {
  if (flushRowAtOnce()) return;
  char line[99 + kRowWidth];
  const int margin = run->leftMargin;
  if (margin > 0) std::memset(line, ' ', static_cast<size_t>(margin));
  for (int m = 1; m <= run->rowLines && !abortPrint; ++m) {
    pollEscape();
    if (abortPrint) break;
    const char* row = run->rowText[m - 1];
    const int length = run->rowEnd[m - 1];  // trailing blanks removed
    if (margin == 0 && !run->rowUnprintable[m - 1]) {
      writeRowLine(std::string_view(row, static_cast<size_t>(length)));
    } else {
      char* out = line + margin;
      for (int i = 0; i < length; ++i)
        out[i] = printable.map[static_cast<uint8_t>(row[i])];
      writeRowLine(std::string_view(line, static_cast<size_t>(margin + length)));
    }
    checkStream();
  }
  for (int m = run->rowLines + 1; m <= run->rowTopToTop && !abortPrint; ++m) {
    pollEscape();
    if (abortPrint) break;
    writeRowLine({});
    checkStream();
  }
}

// The runs of '#' in the first limit characters of a line.
PrintRun::HashRuns findRuns(const uint8_t* line, int limit) {
  PrintRun::HashRuns runs;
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
void fillRuns(uint8_t* line, const PrintRun::HashRuns& runs, const char* digits,
              int digitCount) {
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

void placeLabelLine(int k, int l) {
  const labels::LabelRecord& label = labels::table[k];
  if (run->rowCount == 1) run->rowColumn = 1;
  // The buffer right of rowColumn is blank, so the label's text simply goes in there;
  // whatever would stand beyond column 132 is lost.
  if (run->rowColumn <= kRowWidth) {
    const int width = labelWidth(label);
    const int n = std::min(width, kRowWidth - run->rowColumn + 1);
    char* line = run->rowBuffer[l - 1];
    const int start = run->rowColumn - 1;
    int& written = run->rowWritten[l - 1];
    if (start > written)
      std::memset(line + written, ' ', static_cast<size_t>(start - written));
    char* at = line + start;
    const uint8_t* text = label.line(l).chars.data();
    std::array<uint8_t, labels::kLineWidth> copy;
    if (run->plan[k][l - 1].counter) {
      copy = label.line(l).chars;
      fillRuns(copy.data(), run->hashRuns[k][l - 1], run->counterText,
               run->counterLength);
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
    int printed = std::min<int>(n, run->plan[k][l - 1].length);
    // Cut at column 132 inside the label's text: blanks just before the cut end the
    // line too.
    while (printed > 0 && text[printed - 1] == ' ') --printed;
    if (printed > 0) run->rowEnd[l - 1] = start + printed;
    run->rowUnprintable[l - 1] =
        run->rowUnprintable[l - 1] || run->plan[k][l - 1].unprintable;
  }
  bool complete = run->rowCount >= run->labelsAcross || isLastOfRun(k);
  if (complete && l == labels::kLines) {
    flushRow();
    run->rowCount = 0;
    startRow();
  }
}

// A row of one label is the label itself: its lines go out as they stand, cut at its
// width with trailing blanks removed, without being laid into rowBuffer first.
void placeSingleLabel(int k) {
  const labels::LabelRecord& label = labels::table[k];
  for (int l = 0; l < labels::kLines; ++l) {
    const PrintRun::LinePlan& plan = run->plan[k][l];
    const auto* chars = reinterpret_cast<const char*>(label.textLines[l].chars.data());
    if (plan.counter) {
      char* copy = run->counterLines[l];
      std::memcpy(copy, chars, labels::kLineWidth);
      fillRuns(reinterpret_cast<uint8_t*>(copy), run->hashRuns[k][l], run->counterText,
               run->counterLength);
      chars = copy;
    }
    run->rowText[l] = chars;
    run->rowEnd[l] = plan.length;
    run->rowUnprintable[l] = plan.unprintable;
  }
  flushRow();
  run->rowCount = 0;
  startRow();
}

void composeLabel(int k) {
  const labels::LabelRecord& label = labels::table[k];
  if (label.counterOn) {
    char* end =
        std::to_chars(run->counterText, run->counterText + sizeof run->counterText,
                      run->counterValue[k - 1])
            .ptr;
    run->counterLength = static_cast<int>(end - run->counterText);
  }
  if (run->rowCount == 1) measureRow(k);
  if (run->labelsAcross <= 1) {
    placeSingleLabel(k);
  } else {
    for (int l = 1; l <= labels::kLines && !abortPrint; ++l) placeLabelLine(k, l);
  }
  --run->labelsRemaining;  // shown at the next look at the keyboard
  ++run->rowCount;
  // The preset sizes leave one blank column between labels across.
  run->rowColumn += label.customSize() ? label.width : label.width + 1;
  if (label.counterOn)
    run->counterValue[k - 1] =
        addWrapping(run->counterValue[k - 1], label.counterInterval);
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
    const labels::LabelRecord& label = labels::table[k];
    const int width = labelWidth(label);
    for (int l = 1; l <= labels::kLines; ++l) {
      const uint8_t* chars = label.line(l).chars.data();
      run->hashRuns[k][l - 1] = findRuns(chars, width);
      PrintRun::LinePlan& plan = run->plan[k][l - 1];
      plan.unprintable =
          std::any_of(chars, chars + width, [](uint8_t c) { return c < 32 || c > 175; });
      int length = width;
      while (length > 0 && chars[length - 1] == ' ') --length;
      plan.length = static_cast<uint8_t>(length);
      plan.counter = label.counterOn && run->hashRuns[k][l - 1].count > 0;
    }
  }
}

}  // namespace

void fillCounter(uint8_t* line, int length, int width, int32_t value) {
  char digits[16];
  const char* end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  const int limit = std::clamp(std::min(width, length), 0, labels::kLineWidth);
  fillRuns(line, findRuns(line, limit), digits, static_cast<int>(end - digits));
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
  run->startMs = con::milliseconds();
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
  std::memset(run->rowBuffer, ' ', sizeof run->rowBuffer);
  startRow();
  showRemaining();
  // The box goes to the terminal now: the first line may keep the run waiting (a busy
  // printer, a full pipe) before the next look at the keyboard would send it.
  con::flush();

  while (run->copyNumber <= run->quantity && !abortPrint) {
    for (int i = 0; i < run->orderCount && !abortPrint; ++i) composeLabel(run->order[i]);
    ++run->copyNumber;
  }

  removeProgressBox();
  con::SetCursorType(7);
  // The end of the run shows at once: closing can take a while (a file system may write
  // out a large rewritten file at its close, a printer command may still be working).
  con::flush();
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
