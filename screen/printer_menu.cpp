// The printer choice menu (Ctrl-P).
#include <string>

#include "console/console.h"
#include "screen/layout.h"
#include "screen/screen.h"

namespace screen {

std::string_view printerChoiceText(int choice) {
  switch (choice) {
    case 1:
      return "parallel port #1";
    case 2:
      return "parallel port #2";
    case 3:
      return "parallel port #3";
    case 4:
      return "disk file: OUT.TXT";
    default:
      return "";
  }
}

void printerChoiceMenu() {
  const ColourPair& text = colours().dialog;
  const layout::Rect& r = layout::kPrinterMenu;
  con::WindowHandle menu = con::CreateWindow(r.left, r.top, r.right, r.bottom, 6, 7,
                                             text.fg, text.bg, 0, text.fg, text.bg);
  con::SetWindowTitle(menu, " Esc to exit without changing ", text.fg, text.bg, 3);
  con::ShowWindow(menu);

  con::writeLine();
  con::writeLine("         Printer Choice Menu");
  con::writeLine();
  con::writeLine();
  con::writeLine(std::string(" Current selection : ") +
                 std::string(printerChoiceText(state().settings.printerChoice)));
  con::writeLine();
  con::writeLine("         1 = parallel port #1");
  con::writeLine("         2 = parallel port #2");
  con::writeLine("         3 = parallel port #3");
  con::writeLine("         4 = OUT.TXT");
  con::writeLine();
  con::write(" Enter new choice: ");
  con::SetCursorType(con::CursorType::Block);
  con::SetCursorType(con::CursorType::Show);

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
        state().settings.printerChoice = static_cast<uint8_t>(pending);
      break;
    }
  }
  con::DestroyWindow(menu);
}

}  // namespace screen
