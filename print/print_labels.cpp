// F10: the print run to the current printer choice, with its progress box and its looks
// at the keyboard.
#include <algorithm>
#include <charconv>
#include <cstring>
#include <string>

#include "console/console.h"
#include "print/print.h"
#include "printrun/printrun.h"
#include "screen/layout.h"
#include "screen/screen.h"

namespace print {

ProgressBox::ProgressBox() : startMs_(con::milliseconds()) {}

namespace {
// A wait for the printer this long is shown, so the user sees why nothing moves.
constexpr uint64_t kWaitNoticeMs = 500;
constexpr const char* kWaitingText = "Waiting for the printer";
}  // namespace

ProgressBox::~ProgressBox() {
  if (waitBox_ != con::kNoWindow) con::DestroyWindow(waitBox_);
  if (box_ != con::kNoWindow) con::DestroyWindow(box_);
}

void ProgressBox::started(int32_t total) {
  con::SetCursorType(con::CursorType::Hide);
  const screen::ColourPair& text = screen::colours().dialog;
  const screen::ColourPair& frame = screen::colours().dialogFrame;
  const screen::layout::Rect& r = screen::layout::kProgressBox;
  box_ = con::CreateWindow(r.left, r.top, r.right, r.bottom, 6, 7, text.fg, text.bg, 0,
                           frame.fg, frame.bg);
  con::SetWindowTitle(box_, " Esc to Quit ", frame.fg, frame.bg, 3);
  con::ShowWindow(box_);
  con::gotoXY(2, 2);
  con::write("Labels to print ");
  con::writeNumber(total);
  con::writeLine();
  showRemaining(total);
  // The box goes to the terminal now: the first line may keep the run waiting (a busy
  // printer, a full pipe) before the next look at the keyboard would send it.
  con::flush();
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
void ProgressBox::showRemaining(int32_t remaining) {
  char text[16];
  char* end = std::to_chars(text, text + sizeof text - 1, remaining).ptr;
  *end++ = ' ';
  while (end - text < shownLength_) *end++ = ' ';
  const int length = static_cast<int>(end - text);
  int same = 0;
  while (same < length && same < shownLength_ && text[same] == shownCount_[same]) ++same;
  if (same == length && length == shownLength_) return;
  con::gotoXY(18 + same, 2);
  con::writeGlyphs(std::string_view(text + same, static_cast<size_t>(length - same)));
  std::memcpy(shownCount_, text, static_cast<size_t>(length));
  shownLength_ = length;
}

// The keyboard is looked at before every line while the clock stands still (or has
// not shown how fast lines go out). A look costs a clock reading and, on a terminal, a
// system call, which over millions of lines to a disk file would set the pace of the
// run; so once the clock has moved, looks are spread to about four per millisecond,
// which leaves Esc just as prompt. To a slow printer every line is still looked at.
// (A run to a disk file puts out well over 100,000 lines a millisecond: the bound only
// guards against a clock that jumps.)
bool ProgressBox::look(int32_t remaining, long long linesOut, int& lookEvery) {
  const uint64_t elapsed = con::milliseconds() - startMs_;
  if (elapsed > 0)
    lookEvery = static_cast<int>(std::clamp<long long>(
        linesOut / static_cast<long long>(elapsed) / 4, 1, 1 << 16));
  showRemaining(remaining);
  if (!con::keyPressed()) return false;
  // A key waiting is taken; a plain Esc stops the run, any other key is dropped.
  int code = 0;
  return screen::readWholeKey(code) && code == con::key::Esc;
}

void ProgressBox::printerError(int32_t remaining) {
  if (box_ != con::kNoWindow) showRemaining(remaining);
  if (sink_ != nullptr) {
    printerErrorBox(sink_->destination(), sink_->failureReason());
  } else {
    printerErrorBox();
  }
}

// One slice of a wait for the printer, with the keyboard watched: Esc gives up, any
// other key is taken and dropped, as the run's looks drop them.
bool ProgressBox::wait(pollfd* fds, int count, int timeoutMs, bool continuing) {
  const uint64_t now = con::milliseconds();
  if (!continuing) {
    waitStartMs_ = now;
  } else if (!waitingShown_ && now - waitStartMs_ >= kWaitNoticeMs) {
    showWaiting(true);
  }
  if (!con::waitForKeyOr(fds, count, timeoutMs)) return true;
  int code = 0;
  return !(screen::readWholeKey(code) && code == con::key::Esc);
}

void ProgressBox::waitEnded() {
  if (waitingShown_) showWaiting(false);
}

// In the progress box's last row while it stands; after it (the printer command still
// finishing) in a box of its own at the same place.
void ProgressBox::showWaiting(bool shown) {
  waitingShown_ = shown;
  if (box_ != con::kNoWindow) {
    con::gotoXY(1, 3);
    con::clearToEndOfLine();
    if (shown) {
      con::gotoXY(2, 3);
      con::write(kWaitingText);
    }
    return;
  }
  if (!shown) {
    con::DestroyWindow(waitBox_);
    return;
  }
  const screen::ColourPair& text = screen::colours().dialog;
  const screen::ColourPair& frame = screen::colours().dialogFrame;
  const screen::layout::Rect& r = screen::layout::kProgressBox;
  waitBox_ = con::CreateWindow(r.left, r.top, r.right, r.bottom, 6, 7, text.fg, text.bg,
                               0, frame.fg, frame.bg);
  con::SetWindowTitle(waitBox_, " Esc to Quit ", frame.fg, frame.bg, 3);
  con::ShowWindow(waitBox_);
  con::gotoXY(2, 2);
  con::write(kWaitingText);
}

void ProgressBox::finishing() {
  con::RemoveTopWindow();
  con::DestroyWindow(box_);
  con::SetCursorType(con::CursorType::Show);
  // The end of the run shows at once: closing can take a while (a file system may write
  // out a large rewritten file at its close, a printer command may still be working).
  con::flush();
}

void openPrintStream(printrun::PrintStream& stream) {
  uint8_t& choice = screen::state().settings.printerChoice;
  if (choice < 1 || choice > 4) choice = 1;  // and it stays 1
  stream.open(choice);
}

// A port whose value asks for a PDF gets one, its pages as wide as the run's widest
// row; any other gets the text stream.
bool printSelectedLabels(bool chooseStartCell) {
  base::Result<ChosenStock> chosen = chosenStock();
  if (!chosen) {
    screen::state().abortPrint = true;
    printerErrorBox("printers.toml", chosen.reason());
    return true;
  }
  if (chosen->product != nullptr) {
    const printrun::PrintRequest& request = screen::state().printRequest;
    // Labels too big for the product are told before a starting cell is chosen for them.
    const base::Result<printrun::SheetFit> fit =
        printrun::fitRequest(*chosen->product, screen::table(), request);
    if (!fit) {
      screen::state().abortPrint = true;
      printerErrorBox(chosen->product->name(), fit.reason());
      return true;
    }
    const long long labels = printrun::TableSource(screen::table(), request).total();
    if (chooseStartCell && !sheetMap(*chosen, labels)) return false;
    printOntoStock(*chosen);
    return true;
  }
  ProgressBox progress;
  printrun::PrintStream stream;
  stream.setWaiter(&progress);
  openPrintStream(stream);
  screen::state().abortPrint = false;
  const labels::LabelTable& table = screen::table();
  const printrun::PrintRequest& request = screen::state().printRequest;
  printrun::RunResult result;
  if (stream.pdf()) {
    printrun::PdfSink pdf(stream, printrun::widestRow(table, request));
    progress.watch(&pdf);
    result = printrun::printLabels(table, request, pdf, progress);
  } else {
    progress.watch(&stream);
    result = printrun::printLabels(table, request, stream, progress);
  }
  screen::state().abortPrint = result.stopped;
  return true;
}

}  // namespace print
