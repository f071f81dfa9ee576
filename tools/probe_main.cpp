// The console probe: a check of the terminal backend by eye or by script (tmux tests).
//
// It draws a fixed screen (coloured text, every code page 437 glyph, two framed and
// titled windows) and names each key it decodes inside the "Keys" window:
//
//   Key 7: F1
//   Code: 00h 3Bh
//
// The number counts the keys, so a script can tell two equal keys apart. Ctrl-Q twice
// in a row ends the probe (exit code 0).
#include <cstdio>
#include <string>

#include "console/console.h"
#include "console/terminal.h"

namespace {

std::string hex(int code) {
  char text[8];
  std::snprintf(text, sizeof text, "%02Xh", code & 0xFF);
  return text;
}

std::string extendedName(int scan) {
  static const char kAltRow1[] = "QWERTYUIOP";  // 10h-19h
  static const char kAltRow2[] = "ASDFGHJKL";   // 1Eh-26h
  static const char kAltRow3[] = "ZXCVBNM";     // 2Ch-32h
  if (scan >= 0x3B && scan <= 0x44) return "F" + std::to_string(scan - 0x3B + 1);
  if (scan >= 0x10 && scan <= 0x19) return std::string("Alt-") + kAltRow1[scan - 0x10];
  if (scan >= 0x1E && scan <= 0x26) return std::string("Alt-") + kAltRow2[scan - 0x1E];
  if (scan >= 0x2C && scan <= 0x32) return std::string("Alt-") + kAltRow3[scan - 0x2C];
  if (scan >= 0x78 && scan <= 0x80) return "Alt-" + std::to_string(scan - 0x78 + 1);
  switch (scan) {
    case 0x03:
      return "Ctrl-@";
    case 0x0F:
      return "Shift-Tab";
    case 0x47:
      return "Home";
    case 0x48:
      return "Up";
    case 0x49:
      return "PgUp";
    case 0x4B:
      return "Left";
    case 0x4D:
      return "Right";
    case 0x4F:
      return "End";
    case 0x50:
      return "Down";
    case 0x51:
      return "PgDn";
    case 0x52:
      return "Ins";
    case 0x53:
      return "Del";
    case 0x81:
      return "Alt-0";
    case 0x82:
      return "Alt--";
    case 0x83:
      return "Alt-=";
    case 0x85:
      return "F11";
    case 0x86:
      return "F12";
    default:
      return "extended " + hex(scan);
  }
}

std::string plainName(int code) {
  switch (code) {
    case 8:
      return "Backspace";
    case 9:
      return "Tab";
    case 13:
      return "Enter";
    case 27:
      return "Esc";
    default:
      break;
  }
  if (code >= 1 && code <= 26)
    return std::string("Ctrl-") + static_cast<char>('A' + code - 1);
  if (code >= 0x21 && code <= 0x7E)
    return std::string("char '") + static_cast<char>(code) + "'";
  if (code == 0x20) return "Space";
  return "char " + hex(code);
}

void writeAt(int column, int row, int fg, int bg, std::string_view text) {
  con::gotoXY(column, row);
  con::setForeground(fg);
  con::setBackground(bg);
  con::writeGlyphs(text);
}

// The fixed picture behind the windows.
void drawBackground() {
  con::ClearScreen(7, 0);
  con::selectWholeScreen();
  writeAt(1, 1, 15, 1, std::string(80, ' '));
  writeAt(27, 1, 15, 1, "Glimmerquist console probe");
  // Known colour pairs at known places, for a script to check.
  writeAt(2, 3, 4, 3, "RED-ON-CYAN");
  writeAt(15, 3, 14, 1, "YELLOW-ON-BLUE");
  writeAt(31, 3, 6, 7, "BROWN-ON-GREY");
  writeAt(46, 3, 15 | 128, 4, "BLINK-WHITE-ON-RED");
  writeAt(66, 3, 10, 5, "GREEN-ON-MAG");
  // Every foreground on every background.
  for (int bg = 0; bg < 8; ++bg)
    for (int fg = 0; fg < 16; ++fg)
      writeAt(2 + fg * 3, 5 + bg, fg, bg,
              std::string(" ") + "0123456789ABCDEF"[fg] + " ");
  // Every glyph of the code page, the control codes included.
  std::string glyphs;
  for (int b = 1; b < 256; ++b) glyphs += static_cast<char>(b);
  writeAt(52, 5, 7, 0, "Glyphs 01h-FFh:");
  for (int line = 0; line < 10; ++line)
    writeAt(52, 6 + line, 7, 0, glyphs.substr(static_cast<size_t>(line) * 28, 28));
  writeAt(1, 25, 0, 7, std::string(80, ' '));
  writeAt(2, 25, 0, 7, "Ctrl-Q twice in a row ends the probe");
}

int probe() {
  con::setTextMode(3);
  con::setBreakChecking(false);
  drawBackground();

  con::WindowHandle frame = con::CreateWindow(3, 16, 20, 21, 6, 7, 11, 1, 0, 15, 1);
  con::SetWindowTitle(frame, " Frame ", 14, 1, 2);
  con::ShowWindow(frame);
  con::writeLine("Single frame");
  con::writeLine("style 0");

  con::WindowHandle keys = con::CreateWindow(26, 17, 60, 22, 6, 7, 15, 1, 10, 14, 1);
  con::SetWindowTitle(keys, " Keys ", 15, 4, 0);
  con::ShowWindow(keys);
  con::SetCursorType(0);
  con::writeLine("Press keys.");

  int count = 0;
  bool lastWasCtrlQ = false;
  for (;;) {
    int code = con::readKey();
    bool isExtended = code == 0;
    int scan = isExtended ? con::readKey() : 0;
    ++count;
    con::clearWindow();
    con::write("Key " + std::to_string(count) + ": " +
               (isExtended ? extendedName(scan) : plainName(code)));
    con::writeLine();
    con::write("Code: " + (isExtended ? "00h " + hex(scan) : hex(code)));
    bool ctrlQ = !isExtended && code == 0x11;
    if (ctrlQ && lastWasCtrlQ) break;
    lastWasCtrlQ = ctrlQ;
  }
  con::DestroyWindow(keys);
  con::DestroyWindow(frame);
  return 0;
}

}  // namespace

int main() { return con::runOnTerminal(probe); }
