// The printer-error box: what went wrong with the printer, and the way to the printer
// choice menu.
#include <string>
#include <vector>

#include "console/console.h"
#include "print/print.h"
#include "screen/layout.h"
#include "screen/screen.h"

namespace print {

namespace {

// The text the error box names the current destination by.
std::string errorDeviceText(int choice) {
  if (choice == 4) return "disk file: OUT.TXT";
  if (choice < 1 || choice > 3) choice = 1;
  return std::string(screen::printerChoiceText(choice)) + ".";
}

// The interior row the DOS text leaves empty between its two paragraphs (once the box
// has scrolled up by its last line end).
constexpr int kRowBetweenParagraphs = 11;

// An added row: indented as the box's own lines are when it fits, cut at the row's end
// when it does not.
std::string addedRow(std::string_view utf8, int width) {
  std::string text = con::utf8ToCp437(utf8);
  if (static_cast<int>(text.size()) + 2 <= width) return "  " + text;
  return text.substr(0, static_cast<size_t>(width));
}

// The box's own text, which names the current destination.
void writeErrorText() {
  static const char* const kLines[] = {
      "",
      "           Printer Error",
      "",
      "  An error occurred when attempting",
      "  to print.  Check your printer to ",
      "  make sure it is connected and has",
      "  paper.  If so, test it by pressing",
      "  <Shift><PrtSc>.  If your printer ",
      "  responds then Glimmerquist may not",
      "  be talking to the correct printer",
      "  connector.",
      "",
      "  Glimmerquist assumes your printer",
      nullptr,  // the device line
      "  This is a connector on the back of",
      "  your computer. If this is an incor-",
      "  rect assumption press <Ctrl><P> to ",
      "  view the printer choice menu.  From",
      "  there you can make the necessary   ",
      "  changes.",
  };
  // The line end after the last line scrolls the box up by one row.
  for (const char* line : kLines) {
    if (line) {
      con::writeLine(line);
    } else {
      con::writeLine("  is connected to " +
                     errorDeviceText(screen::state().settings.printerChoice));
    }
  }
}

// What a Linux user reads: the destination as mapped on the empty row under the heading,
// the reason, whole, on the empty last row; a reason that needs two rows begins on the
// empty row between the paragraphs.
void writeDestinationAndReason(const screen::layout::Rect& r,
                               std::string_view destination, std::string_view reason) {
  const int width = r.right - r.left + 1;
  if (!destination.empty()) {
    con::gotoXY(1, 2);
    con::writeGlyphs(addedRow(destination, width));
  }
  if (!reason.empty()) {
    const int lastRow = r.bottom - r.top + 1;
    const int reasonRows[] = {kRowBetweenParagraphs, lastRow};
    const std::vector<std::string> rows =
        con::fitReason({}, con::utf8ToCp437(reason), width, 2, 2);
    for (size_t i = 0; i < rows.size(); ++i) {
      con::gotoXY(1, rows.size() == 1 ? lastRow : reasonRows[i]);
      con::writeGlyphs(rows[i]);
    }
  }
}

}  // namespace

void printerErrorBox(std::string_view destination, std::string_view reason) {
  const screen::layout::Rect& r = screen::layout::kPrinterErrorBox;
  bool choosePrinter = false;
  {
    const screen::Alert box({r, " Press any key to continue ", 3, 6, 7});
    writeErrorText();
    writeDestinationAndReason(r, destination, reason);
    int code = 0;
    choosePrinter = box.awaitAnyKey(code) && code == con::key::CtrlP;
  }
  if (choosePrinter) screen::printerChoiceMenu();
}

}  // namespace print
