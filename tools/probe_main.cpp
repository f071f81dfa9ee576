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
#include "console/keydecoder.h"
#include "console/terminal.h"

namespace {

std::string hex(int code) {
  char text[8];
  std::snprintf(text, sizeof text, "%02Xh", code & 0xFF);
  return text;
}

std::string extendedName(int scan) {
  // The Alt keys of the letters, the digits, '-' and '='.
  for (char c : std::string_view("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-="))
    if (con::altScanCode(static_cast<uint8_t>(c)) == scan) return std::string("Alt-") + c;
  static const struct {
    uint8_t scan;
    const char* name;
  } kNames[] = {
      {con::scan::F1, "F1"},         {con::scan::F2, "F2"},
      {con::scan::F3, "F3"},         {con::scan::F4, "F4"},
      {con::scan::F5, "F5"},         {con::scan::F6, "F6"},
      {con::scan::F7, "F7"},         {con::scan::F8, "F8"},
      {con::scan::F9, "F9"},         {con::scan::F10, "F10"},
      {con::scan::F11, "F11"},       {con::scan::F12, "F12"},
      {con::scan::CtrlAt, "Ctrl-@"}, {con::scan::ShiftTab, "Shift-Tab"},
      {con::scan::Home, "Home"},     {con::scan::Up, "Up"},
      {con::scan::PgUp, "PgUp"},     {con::scan::Left, "Left"},
      {con::scan::Right, "Right"},   {con::scan::End, "End"},
      {con::scan::Down, "Down"},     {con::scan::PgDn, "PgDn"},
      {con::scan::Ins, "Ins"},       {con::scan::Del, "Del"},
  };
  for (const auto& n : kNames)
    if (n.scan == scan) return n.name;
  return "extended " + hex(scan);
}

std::string plainName(int code) {
  switch (code) {
    case con::key::Backspace:
      return "Backspace";
    case con::key::Tab:
      return "Tab";
    case con::key::Enter:
      return "Enter";
    case con::key::Esc:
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
  con::SetCursorType(con::CursorType::Normal);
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
    bool ctrlQ = !isExtended && code == con::key::CtrlQ;
    if (ctrlQ && lastWasCtrlQ) break;
    lastWasCtrlQ = ctrlQ;
  }
  con::DestroyWindow(keys);
  con::DestroyWindow(frame);
  return 0;
}

}  // namespace

int main() { return con::runOnTerminal(probe); }
