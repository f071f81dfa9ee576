// PAGEVUE's prints on LPT1: the screen (F1), the order form (F5) and the whole document
// with page headers (F10), with Esc polled before every printed line. A port whose value
// asks for a PDF gets the same stream as pages of the system's paper size. A printer that
// takes nothing is waited for with the keyboard watched; a failure is told on the key
// line.
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "console/console.h"
#include "dos/dos.h"
#include "pdf/pdf.h"
#include "stock/stock.h"
#include "viewer/internal.h"

namespace viewer::detail {
namespace {

// ---------------------------------------------------------------------------------------
// The printer port
// ---------------------------------------------------------------------------------------

// A wait this long for a printer that takes nothing is shown on the key line.
constexpr uint64_t kWaitNoticeMs = 500;
// A print's bytes are held and written in blocks of this size, and at its end.
constexpr size_t kBlockBytes = 64 << 10;

// Waits for the printer with the keyboard watched: Esc gives up (the print stops, and
// the viewer then ends as after any Esc during a print); other keys are read and
// dropped, as the print's own polls drop them.
class PrinterWait : public dos::PortWaiter {
 public:
  bool wait(pollfd* fds, int count, int timeoutMs, bool continuing) override {
    const uint64_t now = con::milliseconds();
    if (!continuing) {
      start_ = now;
    } else if (!shown_ && now - start_ >= kWaitNoticeMs) {
      shown_ = true;
      showNotice("Waiting for the printer - Esc to stop");
    }
    if (!con::waitForKeyOr(fds, count, timeoutMs)) return true;
    ViewerState& s = state();
    s.lastKey = con::readKey();
    if (s.lastKey == 0) {
      con::readKey();
      return true;
    }
    if (s.lastKey != con::key::Esc) return true;
    s.printAborted = true;
    return false;
  }
  void waitEnded() override {
    if (shown_) clearNotice();
    shown_ = false;
  }

 private:
  uint64_t start_ = 0;
  bool shown_ = false;
};

struct Printer {
  dos::File port;
  bool jobPerPrint = false;  // LPT1 is a command or a PDF: each print is a job of its own
  bool failed = false;       // a write of the current print failed; the rest is lost
  std::string held;          // bytes not yet written
  std::unique_ptr<pdf::TextPrinter> pdf;     // the current print's PDF, for a PDF port
  std::unique_ptr<dos::PageFiles> pictures;  // its pictures, for "png:PATH"
  std::string setupProblem;                  // why printers.toml could not be read
  PrinterWait wait;
};

Printer& printer() {
  static Printer p;
  return p;
}

void openPort() {
  Printer& p = printer();
  p.port = dos::File::create("lpt1");
  p.port.setWaiter(&p.wait);
}

// Writes out the held bytes. After a failed write the rest of this print is dropped, so
// a printer that is off line does not hold the viewer up line after line.
void writeHeld() {
  Printer& p = printer();
  if (!p.failed && !p.held.empty() && !p.port.writeAll(p.held)) p.failed = true;
  p.held.clear();
}

void hold(std::string_view bytes) {
  Printer& p = printer();
  if (p.failed) return;
  p.held += bytes;
  if (p.held.size() >= kBlockBytes) writeHeld();
}

// A command or PDF is started for this print, so the page comes out when the print
// ends. A device or file stays open from start-up; one that could not be opened then is
// tried again, so a printer switched on later is found.
void beginPrint() {
  Printer& p = printer();
  p.failed = false;
  p.held.clear();
  p.pictures.reset();
  if (!p.setupProblem.empty()) {
    p.failed = true;  // the printer is not known: nothing is printed
    return;
  }
  if (p.jobPerPrint || !p.port.isOpen()) openPort();
  if (!p.port.isOpen() && !p.port.png()) p.failed = true;
  p.pdf.reset();
  if (p.port.png()) {
    // Pictures of the pages, put in place when the whole print is there.
    p.pictures = std::make_unique<dos::PageFiles>(
        dos::parseDestination(p.port.destination()).target);
    dos::PageFiles& files = *p.pictures;
    pdf::PictureSink sink;
    sink.beginPage = [&files] { return files.beginPage(); };
    sink.bytes = [&files](const unsigned char* data, size_t count) {
      return files.write(data, count) == count;
    };
    sink.endPage = [&files] { return files.endPage(); };
    p.pdf = std::make_unique<pdf::TextPrinter>(sink, pdf::systemPaperSize());
  } else if (p.port.pdf()) {
    p.pdf = std::make_unique<pdf::TextPrinter>(
        [](const unsigned char* data, size_t count) {
          hold(std::string_view(reinterpret_cast<const char*>(data), count));
          return !printer().failed;
        },
        pdf::systemPaperSize());
  }
}

// Bytes go out unchanged, or onto the pages of the PDF.
void send(std::string_view bytes) {
  Printer& p = printer();
  if (p.pdf) {
    p.pdf->feed(bytes);
  } else {
    hold(bytes);
  }
}

// What went wrong, in one line on the key line until the next key.
void reportFailure() {
  const dos::File& port = printer().port;
  std::string reason = port.reason();
  if (!printer().setupProblem.empty()) reason = printer().setupProblem;
  if (const dos::PageFiles* pictures = printer().pictures.get();
      pictures != nullptr && pictures->lastError() != 0) {
    const std::string page = pictures->pagePath(std::max(pictures->pages(), 1));
    reason = page.substr(page.find_last_of('/') + 1) + ": " +
             std::strerror(pictures->lastError());
  }
  if (reason.empty()) reason = "the output could not be written";
  showNotice("Printer error on " + port.destination() + ": ", reason);
}

void endPrint() {
  Printer& p = printer();
  // A print stopped by Esc is a job that did not complete: a printer command is stopped
  // before its input closes, a PDF file and the pictures of an earlier print are not
  // replaced. A device or file keeps the lines printed, the line in hand and the form
  // feed.
  if (state().printAborted && p.jobPerPrint) {
    p.pdf.reset();
    if (p.pictures) p.pictures->discard();
    p.held.clear();
    p.port.cancel();
    return;
  }
  if (p.pdf) {
    const bool made = p.pdf->finish();
    p.pdf.reset();
    if (p.pictures) {
      // A print that stopped or failed leaves the pictures of an earlier one as they
      // were.
      const bool whole = made && !state().printAborted && !p.failed;
      if (!whole || !p.pictures->commit()) {
        p.pictures->discard();
        p.failed = p.failed || !made || p.pictures->lastError() != 0;
      }
    }
  }
  writeHeld();
  bool closeFailed = p.jobPerPrint && p.port.isOpen() && !p.port.close();
  if (p.port.cancelled()) return;  // Esc while waiting: the viewer ends
  if (p.failed || closeFailed) reportFailure();
}

// ---------------------------------------------------------------------------------------
// Printing
// ---------------------------------------------------------------------------------------

// Reads one waiting key while no Esc has been seen; an extended key is taken whole, so
// its scan code never reaches the key loop as a character of its own.
void pollPrintKey() {
  ViewerState& s = state();
  if (s.printAborted || !con::keyPressed()) return;
  s.lastKey = con::readKey();
  if (s.lastKey == 0) {
    con::readKey();
  } else if (s.lastKey == con::key::Esc) {
    s.printAborted = true;
  }
}

// One blank, the stored line (which starts with two blanks), CR LF.
void printLine(int n) {
  const ViewerState& s = state();
  std::string out = " ";
  if (n >= 1 && n <= kMaxLines) out += s.documentLines[static_cast<size_t>(n)];
  out += "\r\n";
  send(out);
}

// The first order-form marker, 0 when there is none. Line 1 counts too: a document that
// is nothing but the order form still prints it.
int firstOrderFormLine() {
  const ViewerState& s = state();
  for (int n = 1; n <= s.lineCount; ++n) {
    if (isOrderFormMarker(n)) return n;
  }
  return 0;
}

// The order form from its marker line to the last line, then a form feed and CR LF. A
// marker on the last line prints nothing but the form feed.
void sendOrderForm() {
  ViewerState& s = state();
  int marker = firstOrderFormLine();
  if (marker > 0 && marker < s.lineCount) {
    for (int n = marker; n <= s.lineCount; ++n) {
      pollPrintKey();
      if (!s.printAborted) printLine(n);
    }
  }
  send("\f\r\n");
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Operations
// ---------------------------------------------------------------------------------------

void openPrinterAtStart() {
  Printer& p = printer();
  p.port = dos::File{};
  p.failed = false;
  p.held.clear();
  p.pdf.reset();
  p.pictures.reset();
  // LPT1's destination may come from the printers' set-up (GLIMMER_LPT1 still wins).
  stock::PrinterSetup setup;
  const base::Status read = setup.load();
  p.setupProblem = read ? std::string() : read.reason();
  stock::useDestinations(setup);
  const dos::Destination lpt1 = dos::parseDestination(dos::printerDestination(1));
  p.jobPerPrint = lpt1.command || lpt1.pdf;
  if (!p.jobPerPrint) openPort();
}

void closePrinterAtEnd() { printer().port.close(); }

void printScreen() {
  ViewerState& s = state();
  s.printAborted = false;
  beginPrint();
  for (int n = s.topLine; n < s.topLine + kAreaRows; ++n) {
    pollPrintKey();
    if (!s.printAborted) printLine(n);
  }
  send("\f\r\n");
  endPrint();
}

// printAborted is not reset: it is false whenever a key reaches the key loop.
void printOrderForm() {
  beginPrint();
  sendOrderForm();
  endPrint();
}

// Pages of 56 document lines counted from line 1, each after a header; the order form
// follows on a fresh page without header or page breaks. The page breaks and the
// closing form feed carry no CR LF.
void printAll() {
  ViewerState& s = state();
  s.printAborted = false;
  beginPrint();
  send("  Page 1\r\n\r\n\r\n");
  int page = 2;
  for (int n = 1; n <= s.lineCount && !s.printAborted; ++n) {
    pollPrintKey();
    if (isOrderFormMarker(n)) {
      send("\f");
      sendOrderForm();
      endPrint();
      return;
    }
    printLine(n);  // also after Esc: the line in hand is finished first
    if (n % kLinesPerPrintedPage == 0) {
      send("\f  Page " + std::to_string(page) + "\r\n\r\n");
      ++page;
    }
  }
  send("\f");
  endPrint();
}

}  // namespace viewer::detail
