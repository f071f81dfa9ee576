// The printer choice menu (Ctrl-P), and the key to a port's label stock in it.
#include <string>

#include "console/console.h"
#include "dos/dos.h"
#include "screen/layout.h"
#include "screen/screen.h"

namespace screen {

namespace {

// Where a choice goes: a port's value as mapped, the disk file's path. Cut to width: a
// port's value keeps its beginning, the file's path its end (the file's name).
std::string choiceDestination(int choice, size_t width) {
  if (choice == 4) {
    std::string path =
        con::utf8ToCp437(dos::currentDirectory() + "/" + dos::resolveName("out.txt"));
    if (path.size() <= width) return path;
    return ".." + path.substr(path.size() - (width - 2));
  }
  std::string value = con::utf8ToCp437(dos::printerDestination(choice));
  return value.substr(0, width);
}

}  // namespace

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
  // Below the prompt, where each choice goes, so a user can tell which is which.
  const int width = r.right - r.left + 1;
  for (int choice = 1; choice <= 4; ++choice) {
    const std::string prefix = "  " + std::to_string(choice) + ": ";
    con::gotoXY(1, 12 + choice);
    con::writeGlyphs(prefix + choiceDestination(choice, width - prefix.size()));
  }
  con::SetCursorType(con::CursorType::Block);
  con::SetCursorType(con::CursorType::Show);

  int pending = 0;  // none yet
  for (;;) {
    con::gotoXY(20, 12);
    int code;
    bool plain = readWholeKey(code);
    if (!plain) continue;
    if (code == 'S' || code == 's') {
      // The stock box of the port typed, else of the current choice; the menu stays.
      const int port = pending != 0 ? pending : state().settings.printerChoice;
      if (port >= 1 && port <= stock::kPorts) stockBox(port);
      continue;
    }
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
