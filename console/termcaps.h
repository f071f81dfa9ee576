// What a terminal can do, as the terminal backend and the frame renderer need it: read
// from the terminfo database for $TERM, or one of the built-in sets.
//
// Only what changes the bytes we send is kept. The renderer writes the ANSI/VT100 forms
// of cursor moves, colours and scrolling itself (every terminal with cursor addressing
// that we meet understands them); terminfo tells which of them the terminal has. The
// strings that differ from terminal to terminal (alternate screen, line-drawing set) are
// taken from terminfo as they are.
#pragma once

#include <optional>
#include <string>

namespace con {

enum class CursorShapes {
  None,      // the terminal has no way to shape the cursor that we know
  Decscusr,  // "CSI n SP q" (terminfo Ss): xterm, VTE, tmux, konsole
  Linux,     // "CSI ? n c": the Linux console
};

struct TerminalCaps {
  std::string name = "xterm";    // the terminfo name (for messages and tests)
  bool cursorAddressing = true;  // cup: without it nothing can be drawn
  std::string alternateOn;       // smcup; empty: no alternate screen
  std::string alternateOff;      // rmcup
  int colours = 16;              // 0: none (bold and reverse only), 8: bright is
                                 // bold, 16 or more: the bright codes 90-97
  CursorShapes cursorShapes = CursorShapes::Decscusr;
  bool cursorVisibility = true;   // civis and cnorm
  bool scrollRegion = true;       // csr: DECSTBM
  bool scrollCounts = true;       // indn and rin: SU and SD with a count
  bool reverseIndex = true;       // ri: ESC M
  bool insertDeleteLines = true;  // il1 and dl1: IL and DL
  bool eraseCharacters = false;   // ech: ECH
  bool clearToEndOfLine = false;  // el: EL
  bool backColourErase = false;   // bce: erased cells take the background in force
  std::string lineDrawingPairs;   // acsc: VT100 graphics key, then what to send for it
  std::string lineDrawingOn;      // smacs
  std::string lineDrawingOff;     // rmacs
  std::string lineDrawingEnable;  // enacs: sent once before the set is used
  std::string autowrapOff = "\x1b[?7l";  // rmam
  std::string autowrapOn = "\x1b[?7h";   // smam
  bool xtermModes = true;  // xterm's private modes: metaSendsEscape (1036) and
                           // XTSAVE/XTRESTORE ("CSI ? Pm s" / "CSI ? Pm r")

  // xterm as the renderer always assumed: 16 colours, DECSCUSR, alternate screen,
  // scrolling, DEC line drawing.
  static TerminalCaps xterm();
  // The Linux virtual console: no alternate screen, 8 colours with bold for bright, its
  // own cursor-shape sequence, no xterm modes.
  static TerminalCaps linuxConsole();

  // The character the terminal shows for a VT100 line-drawing key ('q' for a
  // horizontal line), or 0 when it has none.
  char lineDrawingChar(char key) const;
};

// The terminfo entry of `term` (nullptr: $TERM). Nothing when the database has no such
// entry; `why` then says so. A found entry without cursor addressing is returned with
// cursorAddressing false.
std::optional<TerminalCaps> capsFromTerminfo(const char* term, std::string& why);

// The capabilities for $TERM: the terminfo entry, else the built-in set of a family we
// know by name (xterm*, screen*, tmux*, rxvt*, linux*) when the database lacks the
// entry. Nothing, with the reason in `why`, for a terminal that cannot move the cursor
// (dumb, an unknown name, no TERM at all).
std::optional<TerminalCaps> capsForTerminal(const char* term, std::string& why);

}  // namespace con
