#include "console/termcaps.h"

#include <cstdlib>
#include <cstring>

namespace con {

namespace {

constexpr const char* kDecGraphics = "``aaffggjjkkllmmnnooppqqrrssttuuvvwwxxyyzz{{||}}~~";

bool startsWith(const char* text, const char* prefix) {
  return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

// Families whose built-in set stands in when the database lacks their entry.
std::optional<TerminalCaps> builtInFamily(const char* term) {
  if (startsWith(term, "linux")) {
    TerminalCaps caps = TerminalCaps::linuxConsole();
    caps.name = term;
    return caps;
  }
  for (const char* family : {"xterm", "screen", "tmux", "rxvt"}) {
    if (startsWith(term, family)) {
      TerminalCaps caps = TerminalCaps::xterm();
      caps.name = term;
      caps.xtermModes = startsWith(term, "xterm");
      return caps;
    }
  }
  return std::nullopt;
}

}  // namespace

TerminalCaps TerminalCaps::xterm() {
  TerminalCaps caps;
  caps.name = "xterm";
  caps.alternateOn = "\x1b[?1049h";
  caps.alternateOff = "\x1b[?1049l";
  caps.lineDrawingPairs = kDecGraphics;
  caps.lineDrawingOn = "\x1b(0";
  caps.lineDrawingOff = "\x1b(B";
  return caps;
}

TerminalCaps TerminalCaps::linuxConsole() {
  TerminalCaps caps;
  caps.name = "linux";
  caps.colours = 8;
  caps.cursorShapes = CursorShapes::Linux;
  caps.scrollCounts = false;
  caps.lineDrawingPairs =
      "++,,--..00``aaffgghhiijjkkllmmnnooppqqrrssttuuvvwwxxyyzz{{||}}~~";
  caps.lineDrawingOn = "\x0e";
  caps.lineDrawingOff = "\x0f";
  caps.lineDrawingEnable = "\x1b)0";
  caps.xtermModes = false;
  return caps;
}

char TerminalCaps::lineDrawingChar(char key) const {
  for (size_t i = 0; i + 1 < lineDrawingPairs.size(); i += 2)
    if (lineDrawingPairs[i] == key) return lineDrawingPairs[i + 1];
  return 0;
}

std::optional<TerminalCaps> capsForTerminal(const char* term, std::string& why) {
  if (term == nullptr) term = std::getenv("TERM");
  if (term == nullptr || *term == '\0') {
    why = "TERM is not set";
    return std::nullopt;
  }
  std::optional<TerminalCaps> caps = capsFromTerminfo(term, why);
  if (!caps) caps = builtInFamily(term);
  if (!caps) {
    bool noDatabase = why == "no terminfo database";
    why = std::string("TERM=") + term + " is unknown here";
    if (noDatabase) why += " (no terminfo database)";
    return std::nullopt;
  }
  if (!caps->cursorAddressing) {
    why = std::string("TERM=") + term + " cannot";
    return std::nullopt;
  }
  return caps;
}

}  // namespace con

// ---------------------------------------------------------------------------------------
// The terminfo database (ncurses' low-level library). term.h defines many short macros,
// so it comes last and only the reading function follows it.
// ---------------------------------------------------------------------------------------
#include <curses.h>
#include <term.h>

namespace con {

namespace {

// A capability string, or "" when the entry lacks it. Delays ("$<5>") are dropped: we
// never send at a speed where they matter.
std::string stringCap(const char* capName) {
  char* value = tigetstr(const_cast<char*>(capName));
  // NOLINTNEXTLINE(performance-no-int-to-ptr): (char*)-1 is tigetstr's "not a string"
  if (value == nullptr || value == reinterpret_cast<char*>(-1)) return {};
  std::string out;
  for (const char* p = value; *p != '\0'; ++p) {
    if (p[0] == '$' && p[1] == '<') {
      const char* end = std::strchr(p, '>');
      if (end != nullptr) {
        p = end;
        continue;
      }
    }
    out += *p;
  }
  return out;
}

bool hasString(const char* capName) { return !stringCap(capName).empty(); }

}  // namespace

std::optional<TerminalCaps> capsFromTerminfo(const char* term, std::string& why) {
  int status = 0;
  // fd -1: nothing is asked of any descriptor; only the entry is read.
  if (setupterm(term, -1, &status) != OK) {
    why = status == 0 ? "no terminfo entry" : "no terminfo database";
    return std::nullopt;
  }
  TerminalCaps caps;
  caps.name = term != nullptr ? term : "";
  caps.cursorAddressing = hasString("cup");
  caps.alternateOn = stringCap("smcup");
  caps.alternateOff = stringCap("rmcup");
  if (caps.alternateOn.empty() || caps.alternateOff.empty())
    caps.alternateOn.clear(), caps.alternateOff.clear();
  int colours = tigetnum(const_cast<char*>("colors"));
  caps.colours = colours > 0 ? colours : 0;
  std::string visible = stringCap("cvvis") + stringCap("cnorm");
  if (hasString("Ss"))
    caps.cursorShapes = CursorShapes::Decscusr;
  else if (visible.find("\x1b[?0c") != std::string::npos ||
           visible.find("\x1b[?8c") != std::string::npos)
    caps.cursorShapes = CursorShapes::Linux;
  else
    caps.cursorShapes = CursorShapes::None;
  caps.cursorVisibility = hasString("civis") && hasString("cnorm");
  caps.scrollRegion = hasString("csr");
  caps.scrollCounts = hasString("indn") && hasString("rin");
  caps.reverseIndex = hasString("ri");
  caps.insertDeleteLines = hasString("il1") && hasString("dl1");
  caps.eraseCharacters = hasString("ech");
  caps.clearToEndOfLine = hasString("el");
  caps.backColourErase = tigetflag(const_cast<char*>("bce")) > 0;
  caps.lineDrawingPairs = stringCap("acsc");
  caps.lineDrawingOn = stringCap("smacs");
  caps.lineDrawingOff = stringCap("rmacs");
  caps.lineDrawingEnable = stringCap("enacs");
  if (caps.lineDrawingOn.empty() || caps.lineDrawingOff.empty()) {
    // No way named to switch: the DEC special graphics set, which VT100 descendants
    // select with ESC ( 0.
    caps.lineDrawingOn = "\x1b(0";
    caps.lineDrawingOff = "\x1b(B";
    caps.lineDrawingEnable.clear();
    caps.lineDrawingPairs = kDecGraphics;
  } else if (caps.lineDrawingPairs.empty()) {
    caps.lineDrawingPairs = kDecGraphics;
  }
  std::string off = stringCap("rmam"), on = stringCap("smam");
  if (!off.empty() && !on.empty()) {
    caps.autowrapOff = off;
    caps.autowrapOn = on;
  }
  int xt = tigetflag(const_cast<char*>("XT"));
  caps.xtermModes = xt > 0;
  del_curterm(cur_term);
  return caps;
}

}  // namespace con
