// The printer choice menu (Ctrl-P) and the printer-error box.
#include <string>

#include "console/console.h"
#include "editor/editor.h"
#include "labels/labels.h"
#include "print/print.h"

namespace print {

namespace {

// One key; an extended key is taken whole. True for a plain key.
bool readWholeKey(int& code) {
  code = con::readKey();
  if (code != 0) return true;
  code = con::readKey();
  return false;
}

// The text the error box names the current destination by.
std::string errorDeviceText(int choice) {
  if (choice == 4) return "disk file: OUT.TXT";
  if (choice < 1 || choice > 3) choice = 1;
  return std::string(printerChoiceText(choice)) + ".";
}

}  // namespace

void printerChoiceMenu() {
  const editor::ColourPair& text = editor::colours.dialog;
  con::WindowHandle menu =
      con::CreateWindow(20, 5, 60, 20, 6, 7, text.fg, text.bg, 0, text.fg, text.bg);
  con::SetWindowTitle(menu, " Esc to exit without changing ", text.fg, text.bg, 3);
  con::ShowWindow(menu);

  con::writeLine();
  con::writeLine("         Printer Choice Menu");
  con::writeLine();
  con::writeLine();
  con::writeLine(std::string(" Current selection : ") +
                 std::string(printerChoiceText(labels::settings.printerChoice)));
  con::writeLine();
  con::writeLine("         1 = parallel port #1");
  con::writeLine("         2 = parallel port #2");
  con::writeLine("         3 = parallel port #3");
  con::writeLine("         4 = OUT.TXT");
  con::writeLine();
  con::write(" Enter new choice: ");
  con::SetCursorType(2);
  con::SetCursorType(7);

  int pending = 0;  // none yet
  for (;;) {
    con::gotoXY(20, 12);
    int code;
    bool plain = readWholeKey(code);
    if (!plain) continue;
    if (code >= '1' && code <= '4') {
      pending = code - '0';
      con::writeChar(static_cast<uint8_t>(code));
    } else if (code == con::key::Enter || code == con::key::Esc) {
      if (code == con::key::Enter && pending != 0)
        labels::settings.printerChoice = static_cast<uint8_t>(pending);
      break;
    }
  }
  con::DestroyWindow(menu);
}

void printerErrorBox() {
  const editor::ColourPair& text = editor::colours.alert;
  const editor::ColourPair& frame = editor::colours.alertFrame;
  con::WindowHandle box =
      con::CreateWindow(19, 4, 56, 23, 6, 7, text.fg, text.bg, 0, frame.fg, frame.bg);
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
                     errorDeviceText(labels::settings.printerChoice));
    }
  }

  int code;
  bool plain = readWholeKey(code);
  con::RemoveTopWindow();
  con::DestroyWindow(box);
  if (plain && code == con::key::CtrlP) printerChoiceMenu();
}

}  // namespace print
