// PAGEVUE's run: start-up, loading the documents, the viewer screen, the key loop,
// scrolling and paging, and the wipe at the end.
#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "dos/dos.h"
#include "install_paths.h"
#include "viewer/internal.h"
#include "viewer/viewer.h"

namespace viewer {
namespace detail {

// ---------------------------------------------------------------------------------------
// State
// ---------------------------------------------------------------------------------------

ViewerState& state() {
  static ViewerState s;
  return s;
}

bool isOrderFormMarker(int n) {
  const ViewerState& s = state();
  if (n < 1 || n > kMaxLines) return false;
  const std::string& line = s.documentLines[static_cast<size_t>(n)];
  return line.size() >= 3 && line[2] == kOrderFormMark;
}

namespace {

constexpr int kAreaLeft = 2, kAreaTop = 3, kAreaRight = 79, kAreaBottom = 24;
constexpr int kTextColour = 14;  // yellow on black while the viewer runs
constexpr int kPageStep = 21;    // pages overlap by one line

bool noticeShown = false;   // a notice stands in place of the key line
bool noticeOnRule = false;  // and on the frame's top line below it

const char* const kManualName = "pagevue.doc";
const char* const kOrderFormName = "buysheet.doc";

void resetState() {
  noticeShown = false;
  noticeOnRule = false;
  ViewerState& s = state();
  s = ViewerState{};
  s.documentLines.assign(kMaxLines + 1, std::string());
}

// ---------------------------------------------------------------------------------------
// Loading
// ---------------------------------------------------------------------------------------

// Reads lines into the table from line n on until the file or the table ends; returns
// the number of the next free line.
int readLinesFrom(dos::TextReader& reader, int n) {
  ViewerState& s = state();
  std::string line;
  while (n <= kMaxLines && !reader.atEnd()) {
    if (!reader.readLine(line, kStoredLength)) break;
    std::string stored = "  " + line;
    if (stored.size() > static_cast<size_t>(kStoredLength)) stored.resize(kStoredLength);
    s.documentLines[static_cast<size_t>(n)] = std::move(stored);
    ++n;
  }
  return n;
}

// Opens the manual from the current directory, else from the documents folder of an
// installation beside the program (so an installed pagevue works from any folder). The
// order form is then read from the folder the manual came from: installedFolder is that
// folder, or empty for the current directory.
bool openManual(dos::TextReader& manual, std::string& installedFolder) {
  installedFolder.clear();
  if (manual.open(kManualName)) return true;
  const std::string installed =
      dos::installedFile(glimmerquist::kInstalledDocsDir, kManualName);
  if (installed.empty() || !manual.openPath(installed)) return false;
  installedFolder = installed.substr(0, installed.find_last_of('/'));
  return true;
}

// False when the manual cannot be opened; the order form is optional.
bool loadDocuments() {
  ViewerState& s = state();
  dos::TextReader manual;
  std::string installedFolder;
  if (!openManual(manual, installedFolder)) return false;
  int n = readLinesFrom(manual, 1);
  manual.close();
  s.lineCount = n - 1;

  dos::TextReader orderForm;
  const bool opened = installedFolder.empty()
                          ? orderForm.open(kOrderFormName)
                          : orderForm.openPath(installedFolder + "/" + kOrderFormName);
  if (!opened) return true;
  n = readLinesFrom(orderForm, n);
  orderForm.close();
  s.lineCount = n - 1;
  return true;
}

void showMissingManual() {
  con::SetCursorType(con::CursorType::Show);
  con::SetCursorType(con::CursorType::Normal);
  con::selectWholeScreen();
  con::clearWindow();
  for (const std::string& line : missingManualMessage()) con::writeLine(line);
}

// ---------------------------------------------------------------------------------------
// The screen
// ---------------------------------------------------------------------------------------

// What a document line shows in the text area. A stored line of 78 or 79 characters
// would run past the area's last column; it is cut at the 78 columns, so it never flows
// into the next row nor scrolls the area.
std::string_view shownText(int n) {
  const ViewerState& s = state();
  if (n < 1 || n > kMaxLines) return {};
  std::string_view line = s.documentLines[static_cast<size_t>(n)];
  return line.substr(0, std::min<size_t>(line.size(), kAreaColumns));
}

void writeDocumentLine(int row, int n) {
  con::gotoXY(1, row);
  con::writeGlyphs(shownText(n));
}

// Row 1 on the whole screen as the active region.
void drawKeyLine() {
  const ViewerState& s = state();
  const std::string bullet(1, static_cast<char>(249));
  const std::string keyLine = "Keys: PgUp, PgDn,  F1" + bullet + "Print Screen  F5" +
                              bullet + "Order Form   F10" + bullet +
                              "Print All   Esc to Quit";
  con::setBackground(0);
  con::setForeground(s.displayKind == 2 ? 15 : 14);
  con::gotoXY(1, 1);
  con::clearToEndOfLine();
  con::writeGlyphs(keyLine);
}

void setFrameColours() {
  con::setBackground(0);
  con::setForeground(state().displayKind == 2 ? 5 : 7);
}

// The frame's top line, row 2.
void drawTopRule() {
  setFrameColours();
  con::gotoXY(1, 2);
  con::writeChar(218);
  con::writeGlyphs(std::string(78, static_cast<char>(196)));
  con::writeChar(191);
}

void drawViewerScreen() {
  con::selectWholeScreen();
  drawTopRule();
  setFrameColours();
  const std::string rule(78, static_cast<char>(196));
  for (int row = 3; row <= 24; ++row) {
    con::gotoXY(1, row);
    con::writeChar(179);
    con::gotoXY(80, row);
    con::writeChar(179);
  }
  con::gotoXY(1, 25);
  con::writeChar(192);
  con::writeGlyphs(rule);
  con::writeChar(217);  // the screen's last cell: the console does not scroll for it
  drawKeyLine();
}

void selectTextArea() {
  con::selectWindow(kAreaLeft, kAreaTop, kAreaRight, kAreaBottom);
  con::setForeground(kTextColour);
  con::setBackground(0);
}

void showPage(int first) {
  con::clearWindow();
  for (int row = 1; row <= kAreaRows; ++row) writeDocumentLine(row, first + row - 1);
}

// Moves the area by one line: the console shifts the other 21 rows, one row is written.
void scrollByLine(bool forward) {
  ViewerState& s = state();
  if (forward) {
    if (s.topLine + kAreaRows - 1 >= s.lineCount) return;
    ++s.topLine;
    con::gotoXY(1, 1);
    con::deleteLine();
    writeDocumentLine(kAreaRows, s.topLine + kAreaRows - 1);
  } else {
    if (s.topLine <= 1) return;
    --s.topLine;
    con::gotoXY(1, 1);
    con::insertLine();
    writeDocumentLine(1, s.topLine);
  }
}

// The area is redrawn even when topLine stays where it was.
void turnPage(bool forward) {
  ViewerState& s = state();
  if (forward) {
    s.topLine += kPageStep;
    if (s.topLine + kPageStep > s.lineCount) s.topLine = s.lineCount - kPageStep;
  } else {
    s.topLine -= kPageStep;
  }
  if (s.topLine < 1) s.topLine = 1;
  showPage(s.topLine);
}

// Empties the screen column by column, left to right, so the user sees it go.
void wipeScreen() {
  con::selectWholeScreen();
  con::setForeground(14);
  con::setBackground(0);
  con::SetCursorType(con::CursorType::Hide);
  for (int column = 1; column <= con::kColumns; ++column) {
    for (int row = 1; row <= con::kRows; ++row) {
      con::gotoXY(column, row);
      con::writeChar(' ');
    }
    con::pause(4);
  }
}

// ---------------------------------------------------------------------------------------
// The key loop
// ---------------------------------------------------------------------------------------

// Scan codes of the viewer's keys.
constexpr int kUp = 72, kDown = 80, kPgUp = 73, kPgDn = 81, kF1 = 59, kF5 = 63, kF10 = 68;

void carryOutExtendedKey(int scanCode) {
  if (scanCode == kUp) scrollByLine(false);
  if (scanCode == kDown) scrollByLine(true);
  if (scanCode == kPgUp) turnPage(false);
  if (scanCode == kPgDn) turnPage(true);
  if (scanCode == kF1) printScreen();
  if (scanCode == kF5) printOrderForm();
  if (scanCode == kF10) printAll();
}

// Ends on Esc, typed or read during a print (which then ended the print). A notice on
// the key line stays until the next key.
void runKeyLoop() {
  ViewerState& s = state();
  do {
    s.lastKey = con::readKey();
    if (noticeShown) clearNotice();
    if (s.lastKey == 0) carryOutExtendedKey(con::readKey());
  } while (s.lastKey != con::key::Esc);
}

}  // namespace

void showNotice(const std::string& text, const std::string& reason) {
  const ViewerState& s = state();
  constexpr int kWidth = con::kColumns - 1;
  const std::vector<std::string> rows =
      con::fitReason(con::utf8ToCp437(text), con::utf8ToCp437(reason), kWidth, 2);
  con::selectWholeScreen();
  if (noticeOnRule && rows.size() < 2) drawTopRule();  // a longer notice stood there
  // Colour display: white on red; monochrome: black on light grey.
  con::setForeground(s.displayKind == 2 ? 15 : 0);
  con::setBackground(s.displayKind == 2 ? 4 : 7);
  for (size_t i = 0; i < rows.size(); ++i) {
    con::gotoXY(1, static_cast<int>(i) + 1);
    con::writeGlyphs(rows[i] + std::string(kWidth - rows[i].size(), ' '));
  }
  selectTextArea();
  noticeShown = true;
  noticeOnRule = rows.size() > 1;
}

void clearNotice() {
  if (!noticeShown) return;
  noticeShown = false;
  con::selectWholeScreen();
  drawKeyLine();
  if (noticeOnRule) drawTopRule();
  noticeOnRule = false;
  selectTextArea();
}

}  // namespace detail

const ViewerState& viewerState() { return detail::state(); }

std::vector<std::string> missingManualMessage() {
  return {
      std::string("ERROR:   Cannot find ") + detail::kManualName + " file.", "",
      "Does your DOS prompt reflect the drive and ",
      std::string("subdirectory which contains the ") + detail::kManualName + " file ?"};
}

int pagevueMain() {
  using namespace detail;
  resetState();
  ViewerState& s = state();
  openPrinterAtStart();

  con::selectWholeScreen();
  con::clearWindow();  // in the colours found at start
  con::DisplayInfo display;
  s.displayKind = con::colourRefused() ? 1 : con::DetectDisplay(display);
  s.printAborted = false;
  // The colour text mode whatever the adapter; a monochrome one keeps its colours.
  con::setTextMode(3);

  if (!loadDocuments()) {
    s.manualMissing = true;
    closePrinterAtEnd();
    showMissingManual();
    return 0;
  }

  con::SetCursorType(con::CursorType::Hide);
  drawViewerScreen();
  selectTextArea();
  showPage(1);
  s.topLine = 1;
  runKeyLoop();

  closePrinterAtEnd();
  wipeScreen();
  con::clearWindow();
  con::SetCursorType(con::CursorType::Show);
  con::SetCursorType(con::CursorType::Normal);
  return 0;
}

}  // namespace viewer
