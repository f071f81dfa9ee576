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

}  // namespace

void printerErrorBox(std::string_view destination, std::string_view reason) {
  const screen::ColourPair& text = screen::colours().alert;
  const screen::ColourPair& frame = screen::colours().alertFrame;
  const screen::layout::Rect& r = screen::layout::kPrinterErrorBox;
  con::WindowHandle box = con::CreateWindow(r.left, r.top, r.right, r.bottom, 6, 7,
                                            text.fg, text.bg, 0, frame.fg, frame.bg);
  con::SetWindowTitle(box, " Press any key to continue ", frame.fg, frame.bg, 3);
  con::ShowWindow(box);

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

  // What a Linux user reads: the destination as mapped on the empty row under the
  // heading, the reason, whole, on the empty last row; a reason that needs two rows
  // begins on the empty row between the paragraphs.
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

  int code;
  bool plain = screen::readWholeKey(code);
  con::RemoveTopWindow();
  con::DestroyWindow(box);
  if (plain && code == con::key::CtrlP) screen::printerChoiceMenu();
}

}  // namespace print
