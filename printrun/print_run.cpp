// The print run: lays the labels of a source side by side in rows, puts each label's
// counter in place of its runs of '#', and hands the rows to the sink; the observer
// looks for Esc before the lines and hears of a printer error.
#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cstring>
#include <functional>
#include <memory>
#include <span>

#include "base/assert.h"
#include "labels/labels.h"
#include "printrun/printable.h"
#include "printrun/printrun.h"

namespace printrun {

namespace {

// An index into the run's tables from one of the int positions it counts with (never
// negative).
constexpr std::size_t toIndex(int i) { return static_cast<std::size_t>(i); }

// The runs of '#' within a label line's width.
struct HashRuns {
  uint8_t count = 0;
  std::array<uint8_t, labels::kLineWidth / 2> start{}, length{};
};

// The runs of '#' in the first limit characters of a line, the first of them starting
// at `first` (-1: none), into runs. The '#' after a run is looked for with memchr: a
// fresh label comes with every row of a merge.
void findRuns(const uint8_t* line, int first, int limit, HashRuns& runs) {
  runs.count = 0;
  const uint8_t* const end = line + limit;
  const uint8_t* at = first < 0 ? nullptr : line + first;
  while (at != nullptr) {
    const uint8_t* stop = at;
    while (stop < end && *stop == '#') ++stop;
    const auto run = static_cast<size_t>(runs.count++);
    GLIMMER_ASSERT(run < runs.start.size());
    runs.start[run] = static_cast<uint8_t>(at - line);
    runs.length[run] = static_cast<uint8_t>(stop - at);
    at = static_cast<const uint8_t*>(
        std::memchr(stop, '#', static_cast<size_t>(end - stop)));
  }
}

HashRuns findRuns(const uint8_t* line, int limit) {
  HashRuns runs;
  const void* first = std::memchr(line, '#', static_cast<size_t>(std::max(limit, 0)));
  findRuns(
      line,
      first == nullptr ? -1 : static_cast<int>(static_cast<const uint8_t*>(first) - line),
      limit, runs);
  return runs;
}

// The counter value right-aligned in each run, only its last characters where the run
// is shorter than the value.
void fillRuns(uint8_t* line, const HashRuns& runs, const char* digits, int digitCount) {
  for (std::size_t r = 0; r < runs.count; ++r) {
    uint8_t* at = line + runs.start[r];
    const int n = runs.length[r];
    GLIMMER_ASSERT(runs.start[r] + n <= labels::kLineWidth);
    for (int i = 0; i < n; ++i) {
      int fromEnd = n - i;  // 1 for the last column of the run
      at[i] = fromEnd <= digitCount ? static_cast<uint8_t>(digits[digitCount - fromEnd])
                                    : ' ';
    }
  }
}

// What the run works out once about a label's lines: the runs of '#' within the
// label's width, and per line how much is left once trailing blanks are removed
// (within the width; a counter put in a run of '#' keeps this, as the run ends with a
// digit), whether a code that prints as a blank is in it, and whether a counter goes
// in.
struct LinePlan {
  uint8_t length = 0;
  bool unprintable = false;
  bool counter = false;
};
struct LabelPlan {
  std::array<HashRuns, labels::kLines> hashRuns{};
  std::array<LinePlan, labels::kLines> lines{};
};

// A row of one label as the sink takes it: the printed lines one after the other, each
// followed by the sink's line end (where it has one), then the empty lines up to the
// next label's top; and where in those bytes the label's counter goes. Worked out once
// for a fixed label, so that each of its copies only puts its counter value in and
// hands the row over in one piece.
constexpr int kImageEmptyLines = 32;  // empty lines the bytes hold at most
constexpr int kImageBytes =
    labels::kLines * (kMaxMargin + labels::kLineWidth + 2) + 2 * kImageEmptyLines;
// A line goes in as all 40 of its characters, after the margin.
static_assert(kImageBytes >=
              (labels::kLines - 1) * (kMaxMargin + labels::kLineWidth + 2) + kMaxMargin +
                  labels::kLineWidth);
struct RowImage {
  RowGeometry geometry;
  int emptyLines = 0;
  std::array<std::string_view, labels::kLines> lines{};  // the text lines, in bytes
  bool whole = false;   // bytes holds the whole row (with its line ends)
  int size = 0;         // ... in this many bytes
  size_t runCount = 0;  // the runs of '#' the counter goes in, where they stand in bytes
  std::array<uint16_t, labels::kLines * labels::kLineWidth / 2> runAt{};
  std::array<uint8_t, labels::kLines * labels::kLineWidth / 2> runLength{};
  char bytes[kImageBytes];
};

// The working state of one run.
class PrintRun {
 public:
  PrintRun(LabelSource& source, const RowLayout& layout, RowSink& sink,
           RunObserver& observer)
      : source_(source), layout_(layout), sink_(sink), observer_(observer) {}

  RunResult run();

 private:
  // Labels pulled from the source and not yet composed: pending_[next_ .. count_).
  static constexpr int kBatch = 256;

  bool haveAhead(int n);
  bool pull(int n);
  void keepWaitingLabels();
  void startRow();
  void measureRow();
  bool lookBeforeLine();
  bool lineFailed();
  void writeRowLine(std::string_view text);
  std::string_view printedLine(int m, char* space) const;
  void flushRow();
  void placeLabelLine(const labels::LabelRecord& label, int l);
  void printSingleLabel(const SourceLabel& entry, int32_t counterValue);
  RowImage& imageOf(const SourceLabel& entry);
  RowImage& makeImage(const SourceLabel& entry);
  void buildImage(const labels::LabelRecord& label, RowImage& image) const;
  void flushImage(const RowImage& image);
  bool printRowsInPlace();
  bool writeSourceRows();
  int32_t& counterOf(const SourceLabel& entry);
  void composeLabel();
  const LabelPlan& planOf(const SourceLabel& entry, int lines = labels::kLines);

  LabelSource& source_;
  const RowLayout& layout_;
  RowSink& sink_;
  RunObserver& observer_;

  char rowBuffer_[labels::kLines][kRowWidth];  // the row of labels being composed
  int rowColumn_ = 1;    // column of rowBuffer where the next label of the row starts
  int rowCount_ = 1;     // position of the current label in its row, 1 for the first
  int rowLines_ = 0;     // text lines printed for the current row
  int rowTopToTop_ = 0;  // printer lines the current row occupies in all
  int rowRight_ = 0;     // the last column of rowBuffer the row's labels take
  SlotCounters counters_;
  int32_t labelsRemaining_ = 0;  // labels still to compose (-1: not known)
  bool lastOfRun_ = false;       // no label follows the one being composed

  // The layout as the run reads it.
  int labelsAcross_ = 1;
  int leftMargin_ = 0;
  bool everyCode_ = false;  // codes that print as blanks on paper go out as they are

  std::unique_ptr<SourceLabel[]> pending_;
  int pendingRoom_ = 0;
  int next_ = 0;
  int count_ = 0;
  bool sourceEnded_ = false;
  std::unique_ptr<labels::LabelRecord[]> copies_;  // of the labels that are not fixed
  long long copiesMade_ = 0;

  // Plans of the fixed labels by slot, and of the one label being composed otherwise.
  std::array<LabelPlan, labels::kSlots + 1> fixedPlans_{};
  std::array<bool, labels::kSlots + 1> planned_{};
  LabelPlan plan_;
  const LabelPlan* currentPlan_ = nullptr;
  // Rows of one label: the images of the fixed labels by slot (made as they come), and
  // of the one label being printed otherwise.
  std::array<std::unique_ptr<RowImage>, labels::kSlots + 1> fixedImages_{};
  RowImage image_;
  std::string_view lineEnd_;  // the sink's line end; empty when it has none
  bool inPlace_ = false;      // rows of one label may go straight into the sink's room

  // Per line of rowBuffer: how far it has been written (blank beyond), where its text
  // ends once trailing blanks are removed, and whether a code that prints as a blank
  // was placed.
  std::array<int, labels::kLines> rowWritten_{};
  std::array<int, labels::kLines> rowEnd_{};
  std::array<bool, labels::kLines> rowUnprintable_{};
  // Where each line of the row is read from when it is written.
  std::array<const char*, labels::kLines> rowText_{};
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

// Codes below 32 and above 175 print as blanks (printable.h).
using detail::printable;

int clampLines(int lines) { return std::clamp(lines, 1, labels::kLines); }
int labelWidth(const labels::LabelRecord& label) {
  return std::min<int>(label.width, labels::kLineWidth);
}

// A label's lines are worked out eight characters at a time: a fresh label comes with
// every row of a merge.
constexpr uint64_t kEveryByte = 0x0101010101010101ULL;

uint64_t word(const uint8_t* at) {
  uint64_t w;
  std::memcpy(&w, at, sizeof w);
  return w;
}

// The first width characters without their trailing blanks: how many are left.
int textLength(const uint8_t* chars, int width) {
  GLIMMER_ASSERT(width >= 0 && width <= labels::kLineWidth);
  int length = width;
  while (length >= 8) {
    // The last byte that is not a blank in the word that ends the text, if any (the
    // word's last byte is its highest).
    const uint64_t other = word(chars + length - 8) ^ (' ' * kEveryByte);
    if (other != 0) return length - 8 + (63 - std::countl_zero(other)) / 8 + 1;
    length -= 8;
  }
  while (length > 0 && chars[length - 1] == ' ') --length;
  return length;
}

using detail::hasUnprintable;

// The value in decimal right-aligned in a run of n characters, blanks on its left: the
// last n characters of the text where it needs more. Written from the right, digit by
// digit: reading back digits just stored in pairs (as to_chars stores them) would wait
// for the stores on every label.
struct DigitPairs {
  char pair[100][2];
  DigitPairs() {
    for (int i = 0; i < 100; ++i) {
      pair[i][0] = static_cast<char>('0' + i / 10);
      pair[i][1] = static_cast<char>('0' + i % 10);
    }
  }
};
const DigitPairs digitPairs;

void putCounter(char* run, int n, int32_t value) {
  GLIMMER_ASSERT(n >= 1);
  uint32_t magnitude =
      value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
  char* at = run + n;
  do {  // two digits at a time where two fit
    if (magnitude >= 10 && at - run >= 2) {
      at -= 2;
      std::memcpy(at, digitPairs.pair[magnitude % 100], 2);
      magnitude /= 100;
    } else {
      *--at = static_cast<char>('0' + magnitude % 10);
      magnitude /= 10;
    }
  } while (magnitude != 0 && at > run);
  if (value < 0 && at > run) *--at = '-';
  while (at > run) *--at = ' ';
}

// Rows are some tens to hundreds of bytes: copied 32 at a time, the last 32
// overlapping what went before, rather than through a call for each row.
inline void copyBytes(char* to, const char* from, size_t count) {
  if (count < 32) {
    std::memcpy(to, from, count);
    return;
  }
  size_t done = 0;
  for (; done + 32 <= count; done += 32) std::memcpy(to + done, from + done, 32);
  if (done < count) std::memcpy(to + count - 32, from + count - 32, 32);
}

// Wrap-around addition as on a 32-bit register, without signed overflow.
int32_t addWrapping(int32_t value, int16_t step) {
  return static_cast<int32_t>(static_cast<uint32_t>(value) +
                              static_cast<uint32_t>(static_cast<int32_t>(step)));
}

// A new row: its lines count as all blank. Columns are blanked as labels are placed
// (the gaps between them) or written over, so that only what the row writes is printed.
void PrintRun::startRow() {
  for (std::size_t l = 0; l < labels::kLines; ++l) rowText_[l] = rowBuffer_[l];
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

// True when the source has n labels ready, pulling more as needed (the labels not yet
// composed move to the front first).
inline bool PrintRun::haveAhead(int n) { return count_ - next_ >= n || pull(n); }

bool PrintRun::pull(int n) {
  while (count_ - next_ < n && !sourceEnded_) {
    if (next_ > 0) {
      std::copy(pending_.get() + next_, pending_.get() + count_, pending_.get());
      count_ -= next_;
      next_ = 0;
    }
    keepWaitingLabels();
    const int got = source_.next(pending_.get() + count_, pendingRoom_ - count_);
    if (got <= 0) {
      sourceEnded_ = true;
    } else {
      count_ += got;
    }
  }
  return count_ - next_ >= n;
}

// A label that is not fixed may change at the source's next call, so the labels still
// waiting then (a few a row looks ahead at) are copied first. The copies go round a
// ring as large as the labels that can wait, so none is written over while its label
// waits; a label copied before keeps its copy.
void PrintRun::keepWaitingLabels() {
  for (int i = next_; i < count_; ++i) {
    SourceLabel& entry = pending_[toIndex(i)];
    if (entry.fixed) continue;
    const std::less<const labels::LabelRecord*> before;
    if (copies_ && !before(entry.label, copies_.get()) &&
        before(entry.label, copies_.get() + pendingRoom_))
      continue;
    if (!copies_)
      copies_ = std::make_unique_for_overwrite<labels::LabelRecord[]>(
          static_cast<size_t>(pendingRoom_));
    labels::LabelRecord& copy =
        copies_[static_cast<std::size_t>(copiesMade_++ % pendingRoom_)];
    copy = *entry.label;
    entry.label = &copy;
  }
}

// Height of the row that starts with the next label: the tallest of the labels that go
// into it, that is the next labelsAcross labels of the run (or as many as are left).
void PrintRun::measureRow() {
  if (labelsAcross_ > 1) haveAhead(labelsAcross_);
  const labels::LabelRecord& first = *pending_[toIndex(next_)].label;
  rowTopToTop_ = first.topToTop;
  rowLines_ = clampLines(first.linesOfText);
  if (labelsAcross_ <= 1) return;
  const int end = std::min(count_, next_ + labelsAcross_);
  for (int i = next_ + 1; i < end; ++i) {
    const labels::LabelRecord& label = *pending_[toIndex(i)].label;
    rowTopToTop_ = std::max<int>(rowTopToTop_, label.topToTop);
    rowLines_ = std::max(rowLines_, clampLines(label.linesOfText));
  }
}

// Line m of the row as it is printed: the margin, the text with trailing blanks
// removed, codes that print as blanks replaced. Built in `space` where it has to be.
inline std::string_view PrintRun::printedLine(int m, char* space) const {
  const std::size_t index = toIndex(m - 1);
  const char* row = rowText_[index];
  const int length = rowEnd_[index];  // trailing blanks removed
  const int margin = leftMargin_;
  // `space` holds kMaxMargin + kRowWidth characters.
  GLIMMER_ASSERT(length >= 0 && length <= kRowWidth);
  GLIMMER_ASSERT(margin >= 0 && margin <= kMaxMargin);
  const bool asTheyAre = !rowUnprintable_[index] || everyCode_;
  if (margin == 0 && asTheyAre) return std::string_view(row, static_cast<size_t>(length));
  if (margin > 0) std::memset(space, ' ', static_cast<size_t>(margin));
  char* out = space + margin;
  if (asTheyAre) {
    std::memcpy(out, row, static_cast<size_t>(length));
  } else {
    for (int i = 0; i < length; ++i) out[i] = printable.map[static_cast<uint8_t>(row[i])];
  }
  return std::string_view(space, static_cast<size_t>(margin + length));
}

// Writes the row: its text lines, then the empty lines up to the next label top.
void PrintRun::flushRow() {
  GLIMMER_ASSERT(rowLines_ >= 1 && rowLines_ <= labels::kLines);
  GLIMMER_ASSERT(rowRight_ >= 0 && rowRight_ <= kRowWidth);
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

void PrintRun::placeLabelLine(const labels::LabelRecord& label, int l) {
  GLIMMER_ASSERT(l >= 1 && l <= labels::kLines);
  const LabelPlan& plan = *currentPlan_;
  if (rowCount_ == 1) rowColumn_ = 1;
  // The buffer right of rowColumn is blank, so the label's text simply goes in there;
  // whatever would stand beyond column 132 is lost.
  if (rowColumn_ <= kRowWidth) {
    const int width = labelWidth(label);
    const int n = std::min(width, kRowWidth - rowColumn_ + 1);
    const std::size_t index = toIndex(l - 1);
    char* line = rowBuffer_[index];
    const int start = rowColumn_ - 1;
    GLIMMER_ASSERT(start >= 0 && n >= 0 && start + n <= kRowWidth);
    int& written = rowWritten_[index];
    if (start > written)
      std::memset(line + written, ' ', static_cast<size_t>(start - written));
    char* at = line + start;
    const uint8_t* text = label.line(l).chars.data();
    std::array<uint8_t, labels::kLineWidth> copy;
    if (plan.lines[index].counter) {
      copy = label.line(l).chars;
      fillRuns(copy.data(), plan.hashRuns[index], counterText_, counterLength_);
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
    int printed = std::min<int>(n, plan.lines[index].length);
    // Cut at column 132 inside the label's text: blanks just before the cut end the
    // line too.
    while (printed > 0 && text[printed - 1] == ' ') --printed;
    if (printed > 0) rowEnd_[index] = start + printed;
    rowUnprintable_[index] = rowUnprintable_[index] || plan.lines[index].unprintable;
  }
  bool complete = rowCount_ >= labelsAcross_ || lastOfRun_;
  if (complete && l == labels::kLines) {
    flushRow();
    rowCount_ = 0;
    startRow();
  }
}

// A row of one label goes out from its image: the label's counter value is put in and
// the row handed over.
void PrintRun::printSingleLabel(const SourceLabel& entry, int32_t counterValue) {
  RowImage& image = imageOf(entry);
  for (size_t r = 0; r < image.runCount; ++r)
    putCounter(image.bytes + image.runAt[r], image.runLength[r], counterValue);
  flushImage(image);
}

// The image of a fixed label is made the first time its slot comes; any other label's
// afresh. (Inline: it comes for every row.)
inline RowImage& PrintRun::imageOf(const SourceLabel& entry) {
  if (entry.fixed) {
    const std::unique_ptr<RowImage>& image =
        fixedImages_[static_cast<size_t>(entry.slot)];
    if (image) return *image;
  }
  return makeImage(entry);
}

RowImage& PrintRun::makeImage(const SourceLabel& entry) {
  currentPlan_ = &planOf(entry, clampLines(entry.label->linesOfText));
  if (!entry.fixed) {
    buildImage(*entry.label, image_);
    return image_;
  }
  std::unique_ptr<RowImage>& image = fixedImages_[static_cast<size_t>(entry.slot)];
  image = std::make_unique<RowImage>();
  buildImage(*entry.label, *image);
  return *image;
}

// The label's lines cut at its width with trailing blanks removed, the margin ahead of
// them and codes that print as blanks replaced (unless every code goes as it is), with
// the runs of '#' where the counter goes in (a digit always ends a run, so a line keeps
// its length).
void PrintRun::buildImage(const labels::LabelRecord& label, RowImage& image) const {
  const LabelPlan& plan = *currentPlan_;
  const int rowLines = clampLines(label.linesOfText);
  const size_t lineCount = static_cast<size_t>(rowLines);
  GLIMMER_ASSERT(leftMargin_ >= 0 && leftMargin_ <= kMaxMargin);
  GLIMMER_ASSERT(lineEnd_.size() <= 2);
  image.geometry.textLines = rowLines;
  image.geometry.topToTop = label.topToTop;
  image.geometry.columns = leftMargin_ + std::min(labelWidth(label), kRowWidth);
  image.emptyLines = std::max<int>(label.topToTop - rowLines, 0);
  image.runCount = 0;
  const size_t endSize = lineEnd_.size();
  char* at = image.bytes;
  for (size_t l = 0; l < lineCount; ++l) {
    const LinePlan& line = plan.lines[l];
    GLIMMER_ASSERT(line.length <= labelWidth(label));
    const uint8_t* chars = label.textLines[l].chars.data();
    char* start = at;
    if (leftMargin_ > 0) std::memset(at, ' ', static_cast<size_t>(leftMargin_));
    at += leftMargin_;
    if (line.unprintable && !everyCode_) {
      for (int i = 0; i < line.length; ++i) at[i] = printable.map[chars[i]];
    } else {
      // The whole line at once (a fixed-size copy is far quicker than one of its
      // length); what stands past its length is written over next.
      std::memcpy(at, chars, labels::kLineWidth);
    }
    if (line.counter) {
      const HashRuns& runs = plan.hashRuns[l];
      for (size_t r = 0; r < static_cast<size_t>(runs.count); ++r) {
        GLIMMER_ASSERT(image.runCount < image.runAt.size());
        image.runAt[image.runCount] =
            static_cast<uint16_t>(at - image.bytes + runs.start[r]);
        image.runLength[image.runCount++] = runs.length[r];
      }
    }
    at += line.length;
    image.lines[l] = std::string_view(start, static_cast<size_t>(at - start));
    for (size_t i = 0; i < endSize; ++i) *at++ = lineEnd_[i];
  }
  image.whole = endSize > 0 && image.emptyLines <= kImageEmptyLines;
  if (image.whole) {
    for (int n = 0; n < image.emptyLines; ++n)
      for (size_t i = 0; i < endSize; ++i) *at++ = lineEnd_[i];
  }
  image.size = static_cast<int>(at - image.bytes);
  GLIMMER_ASSERT(image.size <= kImageBytes);
}

// As flushRow, from the image.
void PrintRun::flushImage(const RowImage& image) {
  const int textLines = image.geometry.textLines;
  const bool whole = !stopped_ && sinceLook_ + textLines + image.emptyLines < lookEvery_;
  if (whole && image.whole) {
    sink_.wholeRow(image.geometry,
                   std::string_view(image.bytes, static_cast<size_t>(image.size)));
  } else {
    sink_.beginRow(image.geometry);
  }
  if (whole) {
    if (!image.whole) sink_.lines(image.lines.data(), textLines, image.emptyLines);
    sinceLook_ += textLines + image.emptyLines;
    linesOut_ += textLines + image.emptyLines;
    lineFailed();
    if (!image.whole) sink_.endRow();
    return;
  }
  for (size_t m = 0; m < static_cast<size_t>(textLines) && lookBeforeLine(); ++m) {
    writeRowLine(image.lines[m]);
    if (lineFailed()) break;
  }
  for (int m = 0; m < image.emptyLines && !stopped_ && lookBeforeLine(); ++m) {
    writeRowLine({});
    if (lineFailed()) break;
  }
  sink_.endRow();
}

// What the run needs to know about a label's lines, worked out once for a fixed label.
// A label that is not fixed only needs the lines it prints worked out (all of them in
// rows of several labels, where the tallest label sets the lines of every other).
const LabelPlan& PrintRun::planOf(const SourceLabel& entry, int lines) {
  LabelPlan* plan = &plan_;
  if (entry.fixed) {
    plan = &fixedPlans_[static_cast<size_t>(entry.slot)];
    if (planned_[static_cast<size_t>(entry.slot)]) return *plan;
    planned_[static_cast<size_t>(entry.slot)] = true;
    lines = labels::kLines;
  }
  const labels::LabelRecord& label = *entry.label;
  const int width = labelWidth(label);
  for (size_t l = 0; l < static_cast<size_t>(lines); ++l) {
    const uint8_t* chars = label.textLines[l].chars.data();
    LinePlan& line = plan->lines[l];
    const int length = textLength(chars, width);
    line.length = static_cast<uint8_t>(length);
    line.unprintable = hasUnprintable(chars, length);
    const void* hash =
        label.counterOn ? std::memchr(chars, '#', static_cast<size_t>(length)) : nullptr;
    line.counter = hash != nullptr;
    if (line.counter)
      findRuns(chars, static_cast<int>(static_cast<const uint8_t*>(hash) - chars), length,
               plan->hashRuns[l]);
  }
  return *plan;
}

// Rows of one label straight into the room the sink offers, while they fit, no look at
// the keyboard (nor a hand-over before one) falls due and nothing has stopped the run:
// the bytes wholeRow would have been given, without a call for each row. True when a
// row went; the label that could not go in place goes the usual way.
bool PrintRun::printRowsInPlace() {
  const std::span<char> room = sink_.room();
  char* at = room.data();
  char* const end = at + room.size();
  const int first = next_;
  for (; next_ < count_ && !stopped_; ++next_) {
    const SourceLabel& entry = pending_[static_cast<size_t>(next_)];
    const labels::LabelRecord& label = *entry.label;
    RowImage& image = imageOf(entry);
    const int lines = image.geometry.textLines + image.emptyLines;
    if (!image.whole || sinceLook_ + lines + 1 >= lookEvery_ || image.size > end - at)
      break;
    if (label.counterOn) {
      int32_t& counter = counterOf(entry);
      for (size_t r = 0; r < image.runCount; ++r)
        putCounter(image.bytes + image.runAt[r], image.runLength[r], counter);
      counter = addWrapping(counter, label.counterInterval);
    }
    copyBytes(at, image.bytes, static_cast<size_t>(image.size));
    at += image.size;
    sinceLook_ += lines;
    linesOut_ += lines;
    if (labelsRemaining_ > 0) --labelsRemaining_;  // shown at the next look
  }
  if (next_ == first) return false;
  sink_.filled(static_cast<size_t>(at - room.data()));
  lineWritten_ = true;
  return true;
}

void PrintRun::composeLabel() {
  // Looking ahead may call the source and move or copy the labels waiting, this one
  // too: it is read once the row has looked ahead.
  if (rowCount_ == 1 && labelsAcross_ > 1) measureRow();
  if (labelsAcross_ > 1) lastOfRun_ = !haveAhead(2);
  const SourceLabel& entry = pending_[toIndex(next_)];
  const labels::LabelRecord& label = *entry.label;
  int32_t* counter = label.counterOn ? &counterOf(entry) : nullptr;
  if (labelsAcross_ <= 1) {
    printSingleLabel(entry, counter != nullptr ? *counter : 0);
    rowCount_ = 0;
  } else {
    currentPlan_ = &planOf(entry);
    if (counter != nullptr) {
      char* end =
          std::to_chars(counterText_, counterText_ + sizeof counterText_, *counter).ptr;
      counterLength_ = static_cast<int>(end - counterText_);
    }
    for (int l = 1; l <= labels::kLines && !stopped_; ++l) placeLabelLine(label, l);
  }
  if (labelsRemaining_ > 0) --labelsRemaining_;  // shown at the next look
  ++rowCount_;
  // The preset sizes leave one blank column between labels across.
  rowColumn_ += label.customSize() ? label.width : label.width + 1;
  if (counter != nullptr) *counter = addWrapping(*counter, label.counterInterval);
}

// The running counter of the label's slot, started at the label's counterStart the
// first time the slot comes.
int32_t& PrintRun::counterOf(const SourceLabel& entry) {
  return counters_.of(entry.slot, entry.label->counterStart);
}

// Rows the source puts straight into the sink's room, while no label pulled waits: the
// same bytes, lines and labels as the labels would have made in place.
bool PrintRun::writeSourceRows() {
  DirectRows rows;
  rows.room = sink_.room();
  if (rows.room.empty()) return false;
  rows.leftMargin = leftMargin_;
  rows.lineEnd = lineEnd_;
  rows.everyCode = everyCode_;
  rows.lineBudget = static_cast<long long>(lookEvery_) - 1 - sinceLook_;
  rows.counters = &counters_;
  if (!source_.writeRows(rows) || rows.labels == 0) return false;
  GLIMMER_ASSERT(rows.used <= rows.room.size() && rows.lines < rows.lineBudget);
  sink_.filled(rows.used);
  sinceLook_ += static_cast<int>(rows.lines);
  linesOut_ += rows.lines;
  if (labelsRemaining_ > 0)
    labelsRemaining_ = std::max(labelsRemaining_ - rows.labels, 0);
  lineWritten_ = true;
  return true;
}

RunResult PrintRun::run() {
  labelsAcross_ = layout_.labelsAcross;
  leftMargin_ = std::clamp<int>(layout_.leftMargin, 0, kMaxMargin);
  everyCode_ = layout_.everyCode;
  lineEnd_ = sink_.lineEnd();
  if (lineEnd_.size() > 2) lineEnd_ = {};  // more than an image has room for
  // Room for a batch beside the labels a row looks ahead at.
  pendingRoom_ = kBatch + std::max(labelsAcross_, 2);
  pending_ =
      std::make_unique_for_overwrite<SourceLabel[]>(static_cast<size_t>(pendingRoom_));
  const long long total = source_.total();
  labelsRemaining_ = total < 0 ? -1 : static_cast<int32_t>(total);
  observer_.started(labelsRemaining_);

  rowCount_ = 1;
  std::memset(rowBuffer_, ' ', sizeof rowBuffer_);
  startRow();

  // A sink that offers room for bytes takes rows of one label there.
  inPlace_ = labelsAcross_ <= 1 && !lineEnd_.empty();
  while (!stopped_) {
    if (inPlace_ && next_ == count_ && writeSourceRows()) continue;
    if (!haveAhead(1)) break;
    if (inPlace_ && printRowsInPlace()) continue;
    composeLabel();
    ++next_;
  }

  observer_.finishing();
  // A run that did not complete replaces nothing and sends no printer a finished job.
  const bool complete = !stopped_ && !source_.failed();
  const bool ended = complete ? sink_.end() : sink_.cancel();
  // Output that could not be finished at the end (the last block of the disk file, a
  // printer command that failed) is a printer error like any other.
  bool error = errorShown_;
  if (sink_.cancelled()) {
    if (complete) stopped_ = true;  // given up while the output was finishing
  } else if (!ended && lineWritten_ && !errorShown_) {
    observer_.printerError(labelsRemaining_);
    error = true;
    stopped_ = true;
  }
  return {stopped_, error};
}

}  // namespace

Selection markSelectedLabels(const labels::LabelTable& table,
                             const PrintRequest& request) {
  Selection selected{};
  for (int i = 1; i <= labels::kSlots; ++i) {
    selected[toIndex(i - 1)] =
        table.inUse(i) && request.firstLabel <= i && i <= request.lastLabel;
  }
  return selected;
}

void RowSink::wholeRow(const RowGeometry& row, std::string_view bytes) {
  beginRow(row);
  const std::string_view end = lineEnd();
  while (!bytes.empty()) {
    const size_t at = bytes.find(end);
    line(bytes.substr(0, at));
    bytes.remove_prefix(std::min(bytes.size(), at + end.size()));
  }
  endRow();
}

void putCounterValue(char* run, int n, int32_t value) { putCounter(run, n, value); }

int32_t stepCounter(int32_t value, int16_t interval) {
  return addWrapping(value, interval);
}

void fillCounter(uint8_t* line, int length, int width, int32_t value) {
  char digits[16];
  const char* end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  const int limit = std::clamp(std::min(width, length), 0, labels::kLineWidth);
  fillRuns(line, findRuns(line, limit), digits, static_cast<int>(end - digits));
}

int widestRow(const labels::LabelTable& table, const PrintRequest& request) {
  TableSource source(table, request);
  return widestRow(source, RowLayout{request.labelsAcross, request.leftMargin});
}

int widestRow(LabelSource& source, const RowLayout& layout) {
  // The run itself, into a sink that keeps only the rows' widths.
  struct Measure : RowSink {
    int widest = 0;
    void beginRow(const RowGeometry& row) override {
      widest = std::max(widest, row.columns);
    }
    void line(std::string_view) override {}
    void lines(const std::string_view*, int, int) override {}
    void endRow() override {}
    bool end() override { return true; }
  } measure;
  RunObserver unwatched;  // looked at once, never again
  printLabels(source, layout, measure, unwatched);
  return measure.widest;
}

namespace {
// One label, count times.
class Repeated : public LabelSource {
 public:
  Repeated(const labels::LabelRecord& label, long long count)
      : label_(label), left_(count) {}
  int next(SourceLabel* out, int max) override {
    int n = 0;
    for (; n < max && left_ > 0; ++n, --left_) out[n] = {&label_, 1, true};
    return n;
  }

 private:
  const labels::LabelRecord& label_;
  long long left_;
};
}  // namespace

int widestRowOfSize(const labels::LabelRecord& label, const RowLayout& layout,
                    long long labels) {
  // Every row is as wide as its labels' sizes make it, whatever they hold: the first
  // row, of labelsAcross labels or as many as there are, is the widest.
  const long long across = std::max(layout.labelsAcross, 1);
  Repeated first(label, labels < 0 ? across : std::min(labels, across));
  return widestRow(first, layout);
}

TableSource::TableSource(const labels::LabelTable& table, const PrintRequest& request)
    : quantity_(std::max<int>(request.quantity, 0)) {
  const Selection selected = markSelectedLabels(table, request);
  for (int k = 1; k <= labels::kSlots; ++k) {
    if (selected[toIndex(k - 1)]) order_[toIndex(count_++)] = {&table[k], k, true};
  }
}

// Computed in 32 bits, as the progress box has always counted.
long long TableSource::total() const {
  const int32_t labelCount = static_cast<int32_t>(quantity_) * count_;
  return labelCount;
}

// The rest of a copy at a time.
int TableSource::next(SourceLabel* out, int max) {
  int n = 0;
  while (n < max && copy_ <= quantity_ && count_ > 0) {
    const int take = std::min(count_ - index_, max - n);
    std::copy_n(order_.begin() + index_, take, out + n);
    n += take;
    index_ += take;
    if (index_ == count_) {
      index_ = 0;
      ++copy_;
    }
  }
  return n;
}

RunResult printLabels(LabelSource& source, const RowLayout& layout, RowSink& sink,
                      RunObserver& observer) {
  // The run's tables are large (a plan per slot): on the heap, not the stack.
  auto state = std::make_unique<PrintRun>(source, layout, sink, observer);
  return state->run();
}

RunResult printLabels(const labels::LabelTable& table, const PrintRequest& request,
                      RowSink& sink, RunObserver& observer) {
  TableSource source(table, request);
  return printLabels(source, RowLayout{request.labelsAcross, request.leftMargin}, sink,
                     observer);
}

}  // namespace printrun
