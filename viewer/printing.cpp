// PAGEVUE's prints on LPT1: the screen (F1), the order form (F5) and the whole document
// with page headers (F10), with Esc polled before every printed line.
#include <string>
#include <string_view>

#include "console/console.h"
#include "dos/dos.h"
#include "viewer/internal.h"

namespace viewer::detail {
namespace {

// ---------------------------------------------------------------------------------------
// The printer port
// ---------------------------------------------------------------------------------------

struct Printer {
  dos::File port;
  bool jobPerPrint = false;  // LPT1 is a command: each print is a job of its own
  bool failed = false;       // a write of the current print failed; the rest is lost
};

Printer& printer() {
  static Printer p;
  return p;
}

void openPort() { printer().port = dos::File::create("lpt1"); }

// A command is started for this print, so the page comes out when the print ends. A
// device or file stays open from start-up; one that could not be opened then is tried
// again, so a printer switched on later is found.
void beginPrint() {
  Printer& p = printer();
  p.failed = false;
  if (p.jobPerPrint || !p.port.isOpen()) openPort();
  if (!p.port.isOpen()) p.failed = true;
}

// Bytes go out unchanged. After a failed write the rest of this print is dropped, so a
// printer that is off line does not hold the viewer up line after line.
void send(std::string_view bytes) {
  Printer& p = printer();
  if (p.failed) return;
  if (!p.port.writeAll(bytes)) p.failed = true;
}

// A command's outcome is not reported: the viewer has no message about its printer.
void endPrint() {
  Printer& p = printer();
  if (p.jobPerPrint) p.port.close();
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
  if (n >= 1 && n <= kMaxLines) out += s.documentLines[n];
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
  p = Printer{};
  p.jobPerPrint = dos::printerIsCommand(1);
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
