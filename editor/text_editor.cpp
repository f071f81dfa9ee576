// The label text editor: typing and deleting in the current label's name, date and text
// lines, cursor movement inside a label, stepping between labels (with the eight-row
// slide of the editing area), Home and End with their double-press jumps, erasing and
// centring a label.
//
// Every routine works directly on the label table and on the screen. Writes go to the
// window of the current label's block, which the command loop selects before it reads a
// key (positions are block-window positions: row 1 the header row, rows 2-7 text lines
// 1-6). Whatever a record holds (width 0 or above 40, linesOfText 0 or above 6) and
// wherever the cursor stands, no index leaves its text.
#include <algorithm>
#include <string>

#include "console/console.h"
#include "editor/editor.h"
#include "labels/labels.h"
#include "screen/layout.h"
#include "screen/screen.h"

namespace editor {

using screen::colours;
using screen::edit;
using screen::setColourOnBlack;
using screen::setColourPair;

namespace {

// ---------------------------------------------------------------------------------------
// Keys and layout
// ---------------------------------------------------------------------------------------

constexpr uint8_t kDeleteAtCursor = 12;  // the loop's code for Del
constexpr uint8_t kFirstTyped = 32;
constexpr uint8_t kLastTyped = 165;

constexpr int kHeaderRow = 1;
constexpr int kLastTextRow = 7;
constexpr int kNameColumn = 5;       // name character k at column k + 4
constexpr int kLastNameColumn = 32;  // the 28th name character
constexpr int kDateColumn = 33;      // date character k at column k + 32
constexpr int kLastHeaderColumn = 40;
constexpr int kShownName = 28;  // name characters the editor shows and edits
constexpr int kAreaRows = 23;   // rows of the editing area
constexpr int kBlockRows = screen::layout::kBlockRows;
constexpr int kSlideStepMs = 15;  // so that the slide is seen on a terminal

labels::LabelRecord& currentRecord() { return screen::table()[edit().currentLabel]; }
bool currentInUse() { return screen::table().inUse(edit().currentLabel); }

// The usable part of a label as the editor may index it.
int usableWidth(const labels::LabelRecord& r) {
  return std::min<int>(r.width, labels::kLineWidth);
}
int usableLines(const labels::LabelRecord& r) {
  return std::min<int>(r.linesOfText, labels::kLines);
}

bool onHeaderRow() { return edit().cursorRow <= kHeaderRow; }
bool isTyped(int code) { return code >= kFirstTyped && code <= kLastTyped; }

void nameFieldColours() { setColourPair(colours().nameField); }
void labelTextColours() { setColourOnBlack(colours().labelText); }

// ---------------------------------------------------------------------------------------
// Fixed-width texts
// ---------------------------------------------------------------------------------------

// Edited texts are kept at their full length, padded with blanks.
template <int N>
void keepPadded(labels::Text<N>& t) {
  t.padFull();
}

// Inserts at position p (1..N); the last character drops off.
template <int N>
void insertAt(labels::Text<N>& t, int p, uint8_t ch) {
  if (p < 1 || p > N) return;
  keepPadded(t);
  for (int i = N; i > p; --i) t[i] = t[i - 1];
  t[p] = ch;
}

// Removes position p (1..N); the rest moves left and a blank comes in at the end.
template <int N>
void removeAt(labels::Text<N>& t, int p) {
  if (p < 1 || p > N) return;
  keepPadded(t);
  for (int i = p; i < N; ++i) t[i] = t[i + 1];
  t[N] = ' ';
}

template <int N>
std::string part(const labels::Text<N>& t, int from, int to) {
  std::string s;
  for (int i = std::max(from, 1); i <= std::min(to, N); ++i) s += static_cast<char>(t[i]);
  return s;
}

template <int N>
bool blankAt(const labels::Text<N>& t, int i) {
  return t[i] == ' ';
}

// ---------------------------------------------------------------------------------------
// Header row
// ---------------------------------------------------------------------------------------

void writeNameField(const labels::NameText& name) {
  nameFieldColours();
  con::gotoXY(kNameColumn, kHeaderRow);
  if (name.isBlank())
    con::writeGlyphs("Name" + std::string(kShownName - 4, ' '));
  else
    con::writeGlyphs(part(name, 1, kShownName));
}

void writeDateField(const labels::DateText& date) {
  nameFieldColours();
  con::gotoXY(kDateColumn, kHeaderRow);
  con::writeGlyphs(part(date, 1, labels::kDateWidth));
}

void typeInName(uint8_t ch) {
  nameFieldColours();
  if (edit().cursorColumn < kNameColumn) edit().cursorColumn = kNameColumn;
  auto& name = currentRecord().labelName;
  const int p = edit().cursorColumn - 4;  // 1..28
  if (name.isBlank()) {                   // take the word "Name" away first
    con::gotoXY(kNameColumn, kHeaderRow);
    con::writeGlyphs(std::string(kShownName, ' '));
  }
  if (!edit().insertMode) {
    keepPadded(name);
    name[p] = ch;
    con::gotoXY(edit().cursorColumn, kHeaderRow);
    con::writeChar(ch);
  } else {
    insertAt(name, p, ch);
    name[labels::kNameWidth] = ' ';  // an inserted name is cut to the characters shown
    con::gotoXY(kNameColumn, kHeaderRow);
    con::writeGlyphs(part(name, 1, kShownName));
  }
  ++edit().cursorColumn;  // past column 32 the next character goes into the date
}

void typeInDate(uint8_t ch) {
  if (edit().cursorColumn < kDateColumn || edit().cursorColumn > kLastHeaderColumn)
    return;
  nameFieldColours();
  auto& date = currentRecord().dateStamp;
  const int p = edit().cursorColumn - 32;
  if (!edit().insertMode) {
    keepPadded(date);
    date[p] = ch;
    con::gotoXY(edit().cursorColumn, kHeaderRow);
    con::writeChar(ch);
  } else {
    insertAt(date, p, ch);
    writeDateField(date);
  }
  if (edit().cursorColumn < kLastHeaderColumn) ++edit().cursorColumn;
}

// ---------------------------------------------------------------------------------------
// Text lines
// ---------------------------------------------------------------------------------------

// Line characters from..w, written from column `from` of the cursor row.
void writeLinePart(const labels::LineText& t, int from, int w) {
  if (from > w) return;
  con::gotoXY(from, edit().cursorRow);
  con::writeGlyphs(part(t, from, w));
}

void typeInLine(int line, uint8_t ch) {
  auto& rec = currentRecord();
  const int w = usableWidth(rec);
  const int c = edit().cursorColumn;
  if (c < 1 || c > w) return;
  auto& t = rec.line(line);
  labelTextColours();
  if (!edit().insertMode) {
    keepPadded(t);
    t[c] = ch;
    con::gotoXY(c, edit().cursorRow);
    con::writeChar(ch);
  } else {
    insertAt(t, c, ch);
    writeLinePart(t, c, w);
  }
  // At the last usable column the cursor stays: further characters land there again.
  if (c < w) ++edit().cursorColumn;
}

void deleteInLine(int line) {
  auto& rec = currentRecord();
  const int c = edit().cursorColumn;
  if (c < 1 || c > labels::kLineWidth) return;
  auto& t = rec.line(line);
  removeAt(t, c);  // text beyond the width moves left into view with the rest
  writeLinePart(t, c, usableWidth(rec));
}

void typeChar(uint8_t ch) {
  if (onHeaderRow()) {
    if (edit().cursorColumn <= kLastNameColumn)
      typeInName(ch);
    else
      typeInDate(ch);
  } else if (edit().cursorRow <= kLastTextRow) {
    typeInLine(edit().cursorRow - 1, ch);
  }
}

void deleteChar(bool backspace) {
  con::showCursor(false);
  if (!onHeaderRow()) {
    labelTextColours();
    if (backspace) --edit().cursorColumn;
    if (currentInUse() && edit().cursorRow <= kLastTextRow)
      deleteInLine(edit().cursorRow - 1);
  } else {
    nameFieldColours();
    if (backspace) --edit().cursorColumn;
    auto& rec = currentRecord();
    if (edit().cursorColumn < kDateColumn) {
      const int p = edit().cursorColumn - 4;
      if (p >= 1) {
        removeAt(rec.labelName, p);
        writeNameField(rec.labelName);
      }
    } else {
      const int p = edit().cursorColumn - 32;
      if (p <= labels::kDateWidth) {
        removeAt(rec.dateStamp, p);
        writeDateField(rec.dateStamp);
      }
    }
  }
  con::showCursor(true);
}

// ---------------------------------------------------------------------------------------
// Stepping between labels
// ---------------------------------------------------------------------------------------

// Where the cursor lands in the label just made current.
void arriveAtLabel(uint8_t direction) {
  if (edit().pagedByKey) {
    edit().cursorRow = kHeaderRow;
    edit().cursorColumn = kNameColumn;
  } else if (direction ==
             con::scan::PgUp) {  // Up from the header row: the last usable line
    edit().cursorRow = std::min(kLastTextRow, usableLines(currentRecord()) + 1);
    edit().cursorColumn = std::max(edit().cursorColumn, 1);
  } else {  // Down or Enter past the last usable line
    edit().cursorRow = kHeaderRow;
    edit().cursorColumn = std::max(edit().cursorColumn, kNameColumn);
  }
}

// The rows of the label entering the editing area during the slide.
enum class SlideRow { Ruler, Header, Text };
void writeSlideRow(SlideRow kind, int line, int row, int rulerFg) {
  switch (kind) {
    case SlideRow::Ruler:
      screen::writeRulerRow(row, rulerFg);
      break;
    case SlideRow::Header:
      nameFieldColours();
      screen::writeHeaderRow(edit().currentLabel, row);
      break;
    case SlideRow::Text:
      screen::writeTextRow(edit().currentLabel, line, row);
      break;
  }
}

// Slides the editing area by one label, one row at a time (at once while keys wait:
// holding PgDn must not queue up slides). Forward: the new current
// label comes in at the bottom (its ruler row first, then its header and its lines) and
// ends in block 2; backward: it comes in at the top (the ruler row below it first, then
// its lines from the last, then its header) and ends in block 0.
void scrollEditingArea(bool forward) {
  screen::selectEditingArea();
  screen::StepPauses pauses(kSlideStepMs);
  for (int i = 1; i <= kBlockRows; ++i) {
    setColourOnBlack(7);
    if (forward) {
      con::gotoXY(1, 1);
      con::deleteLine();
      if (i == 1)
        writeSlideRow(SlideRow::Ruler, 0, kAreaRows, 7);
      else if (i == 2)
        writeSlideRow(SlideRow::Header, 0, kAreaRows, 7);
      else
        writeSlideRow(SlideRow::Text, i - 2, kAreaRows, 7);
    } else {
      const int n = kBlockRows + 1 - i;  // 8 down to 1
      con::gotoXY(1, kAreaRows);
      con::deleteLine();
      con::gotoXY(1, 1);
      con::insertLine();
      if (n == kBlockRows)
        writeSlideRow(SlideRow::Ruler, 0, 1, colours().panelHeading);
      else if (n == 1)
        writeSlideRow(SlideRow::Header, 0, 1, colours().panelHeading);
      else
        writeSlideRow(SlideRow::Text, n - 1, 1, colours().panelHeading);
    }
    pauses.step();
  }
  edit().cursorSlot = forward ? 2 : 0;
}

void stepToNextLabel() {
  ++edit().currentLabel;
  arriveAtLabel(con::scan::PgDn);
  ++edit().cursorSlot;
  if (!currentInUse()) {
    screen::table().inheritSize(edit().currentLabel);
    if (edit().cursorSlot == 1 || edit().cursorSlot == 2) paintBlankArea();
  }
  if (edit().cursorSlot >= 3) {
    scrollEditingArea(true);
    ++edit().firstShown;
  }
}

void stepToPreviousLabel() {
  --edit().currentLabel;
  arriveAtLabel(con::scan::PgUp);
  --edit().cursorSlot;
  if (edit().cursorSlot < 0) {
    scrollEditingArea(false);
    --edit().firstShown;
  }
}

// ---------------------------------------------------------------------------------------
// Home and End
// ---------------------------------------------------------------------------------------

void endOfText() {
  const auto& rec = currentRecord();
  if (!onHeaderRow()) {
    if (edit().cursorRow > kLastTextRow) return;
    const auto& t = rec.line(edit().cursorRow - 1);
    const int w = usableWidth(rec);
    int n = w;
    while (n > 1 && blankAt(t, n)) --n;
    if (n < 1) n = 1;  // width 0: nothing to search
    // Just after the text; on the last usable column, or on a line blank in all its 40
    // characters, on n itself. A line whose only text lies beyond the width thus puts
    // the cursor on column 2. A width of 0 still leaves the cursor column 1.
    const int column = (n == w || t.isBlank()) ? n : n + 1;
    edit().cursorColumn = std::min(column, std::max(w, 1));
  } else {
    int n = kShownName;
    while (n > 1 && blankAt(rec.labelName, n)) --n;
    edit().cursorColumn = n < kShownName ? n + 4 : 31;
  }
}

void jumpFirstLast(uint8_t scanCode) {
  if (scanCode == con::scan::Home) {
    edit().currentLabel = 1;
    screen::drawEditingArea(1);
    edit().cursorColumn = 1;
    edit().cursorRow = 2;
    edit().cursorSlot = 0;
    return;
  }
  const int n = screen::table().highestInUse();
  if (n == edit().currentLabel) return;
  edit().cursorColumn = 1;
  edit().cursorRow = 2;
  if (n >= labels::kSlots - 1) {
    screen::drawEditingArea(labels::kSlots - 2);
    edit().currentLabel = labels::kSlots;
    edit().cursorSlot = 2;
  } else {
    screen::drawEditingArea(n);
    edit().currentLabel = n;
    edit().cursorSlot = 0;
  }
}

// ---------------------------------------------------------------------------------------
// Centring
// ---------------------------------------------------------------------------------------

void centreLine(int k) {
  auto& rec = currentRecord();
  auto& t = rec.line(k);
  if (t.isBlank() || k > usableLines(rec)) return;
  const int w = usableWidth(rec);
  int i = 1;
  while (i < w && blankAt(t, i)) ++i;
  int j = w;
  while (j > i && blankAt(t, j)) --j;
  const std::string text = part(t, i, j);
  const int n = static_cast<int>(text.size());
  const int p = std::max(w - n, 0) / 2 + 1;  // an odd blank goes to the right
  t.fillBlank();
  for (int q = 0; q < n; ++q)
    t[p + q] = static_cast<uint8_t>(text[static_cast<size_t>(q)]);
  if (w >= 1) {
    con::gotoXY(1, k + 1);
    con::writeGlyphs(part(t, 1, w));
  }
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Entry points
// ---------------------------------------------------------------------------------------

void editKey(uint8_t code) {
  labelTextColours();
  if (code == con::key::Backspace) {
    const int leftmost = onHeaderRow() ? kNameColumn : 1;
    if (edit().cursorColumn > leftmost) deleteChar(true);
  } else if (code == kDeleteAtCursor) {
    deleteChar(false);
  } else if (isTyped(code)) {
    if (!currentInUse()) screen::table().claimLabel(edit().currentLabel, code);
    typeChar(code);
  }
}

void moveCursor() {
  const auto& rec = currentRecord();
  const int lines = usableLines(rec);
  const bool belowIsUsable =
      edit().cursorRow < kLastTextRow && edit().cursorRow - 1 < lines;
  switch (edit().key) {
    case con::scan::Up:
      if (onHeaderRow()) {
        edit().key = con::scan::PgUp;
      } else {
        --edit().cursorRow;
        if (onHeaderRow() && edit().cursorColumn < kNameColumn)
          edit().cursorColumn = kNameColumn;
      }
      break;
    case con::scan::Down:
      if (onHeaderRow())
        edit().cursorRow = 2;
      else if (belowIsUsable)
        ++edit().cursorRow;
      else
        edit().key = con::scan::PgDn;
      break;
    case con::scan::Left:
      if (edit().cursorColumn > (onHeaderRow() ? kNameColumn : 1)) --edit().cursorColumn;
      break;
    case con::scan::Right:
      if (edit().cursorColumn < (onHeaderRow() ? kLastHeaderColumn : usableWidth(rec)))
        ++edit().cursorColumn;
      break;
    case con::key::Enter:
      if (onHeaderRow()) {
        edit().cursorRow = 2;
      } else if (belowIsUsable) {
        ++edit().cursorRow;
      } else {
        edit().key = con::scan::PgDn;
      }
      edit().cursorColumn = 1;
      break;
    default:
      break;
  }
}

void pageLabel(uint8_t scanCode) {
  con::showCursor(false);
  if (scanCode == con::scan::PgDn && edit().currentLabel + 1 <= labels::kSlots)
    stepToNextLabel();
  else if (scanCode == con::scan::PgUp && edit().currentLabel > 1)
    stepToPreviousLabel();
  con::showCursor(true);
}

void paintBlankArea() {
  screen::selectCurrentBlock();
  for (int line = 1; line <= labels::kLines; ++line)
    screen::writeTextRow(edit().currentLabel, line, line + 1, true);
}

void homeEnd(uint8_t scanCode) {
  if (scanCode == con::scan::Home)
    edit().cursorColumn = onHeaderRow() ? kNameColumn : 1;
  else
    endOfText();
  con::gotoXY(edit().cursorColumn, edit().cursorRow);

  const int next = con::readKey();
  if (next == 0) {
    const uint8_t code = static_cast<uint8_t>(con::readKey());
    if (code == scanCode) {
      jumpFirstLast(scanCode);
    } else {
      edit().key = code;  // carried out by the loop next, without reading a key
      edit().pendingKey = true;
    }
  } else if (next == con::key::Backspace || isTyped(next)) {
    editKey(static_cast<uint8_t>(next));
  }
}

void eraseLabel() {
  const int slot = edit().currentLabel;
  if (screen::table().inUse(slot)) {
    --screen::table().labelsInUse;
    screen::table().setInUse(slot, false);
  }
  screen::table().clearLabel(slot);
  const auto& rec = screen::table()[slot];
  writeNameField(rec.labelName);
  writeDateField(rec.dateStamp);
  labelTextColours();
  const int w = usableWidth(rec);
  for (int k = 1; k <= usableLines(rec); ++k) {
    if (w < 1) break;
    con::gotoXY(1, k + 1);
    con::writeGlyphs(std::string(static_cast<size_t>(w), ' '));
  }
}

void centreLabel() {
  labelTextColours();
  for (int k = 1; k <= labels::kLines; ++k) centreLine(k);
}

}  // namespace editor
