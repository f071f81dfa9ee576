// The terminal backend: shows the screen model on a real terminal and reads its keys.
//
// What the terminal can do comes from terminfo for $TERM (console/termcaps.h); a
// terminal that cannot move its cursor (dumb) is refused. Text goes out in the character
// set of the user's locale (console/charset.h).
//
// While it runs, the terminal is in raw mode (no echo, no line editing; Ctrl-C, Ctrl-Z,
// Ctrl-Q and Ctrl-S arrive as keys), on the alternate screen where it has one, with
// autowrap off and xterm asked to send ESC before Alt-letters (the modes xterm can save
// are saved first and given back as found). Everything is put back on every way out: a
// normal end, exit(), and every signal that ends the process (SIGTERM, SIGHUP, SIGINT,
// SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, the crash signals and the
// rest). SIGXFSZ is ignored, so that a write past a file-size limit fails with its
// reason instead of ending the program. SIGTSTP from outside restores the terminal and
// stops; SIGCONT takes it back and repaints.
//
// A resize repaints. A terminal of 24 rows shows 24 of the screen's 25: rows 1-24
// while the cursor is on rows 1-24, rows 2-25 while it is on row 25 or a panel keeps
// row 25 in view (BottomRowInView; a hidden cursor leaves the view where it was). With
// NO_COLOR set (not empty) no colour is sent at all: bold and reverse video stand for
// the colours, as on a terminal without them. A terminal smaller than 80 x 24 shows a
// one-line notice until it is large enough; keys typed while the notice is shown are
// discarded, so nothing is done that the user cannot see.
// While the program has an ending hook (setEndingHook), every signal that asks it to end
// (SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF,
// SIGPWR, SIGXCPU) and a terminal that has gone away run the hook at the next wait before
// the program ends; a crash signal does not.
//
// Programs do not use the class directly: their main() hands the program to
// runOnTerminal().
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "console/backend.h"
#include "console/charset.h"
#include "console/keydecoder.h"
#include "console/render.h"

namespace con {

// Runs the program with the terminal backend as the console's backend and the terminal
// restored afterwards. Returns the program's result; 1 with a one-line message on
// standard error when standard input and output are not a terminal, or the terminal
// cannot move its cursor (the message starts "name: " when a name is given).
int runOnTerminal(const std::function<int()>& program, const char* name = nullptr);

// --help or --version among the command-line words: the usage text, or "NAME (PRODUCT)
// VERSION", on standard output without touching the terminal, and true. False when
// neither word is there.
bool answerHelpOrVersion(int argc, char** argv, const char* usage, const char* name,
                         const char* product, const char* version);

// The bytes that draw the Linux console's picture again, from what /dev/vcsaN gives
// (rows, columns, cursor, then a character and an attribute byte per cell) and, where
// it is readable and whole, /dev/vcsuN (each cell's Unicode character); empty when the
// data is no picture. Characters go out as their code page 437 glyphs in `glyphs` (the
// console's font has no more), '?' for any other.
std::string redrawLinuxConsole(std::string_view vcsa, std::string_view vcsu,
                               const GlyphTable& glyphs);

class TerminalBackend : public Backend {
 public:
  // The terminal on these descriptors (both must be the same terminal).
  TerminalBackend(int inFd = 0, int outFd = 1);
  ~TerminalBackend() override;  // stop()s

  // Takes the terminal over; false (and nothing changed) when the descriptors are not a
  // terminal, or not one we can draw on (failure() says why). Only one backend can hold
  // the terminal at a time.
  bool start();
  // Why the last start() failed: a line for the user.
  const std::string& failure() const { return failure_; }
  // Gives the terminal back as it was found. Harmless when not started.
  void stop();

  // Backend
  void present(const Screen& screen) override;
  bool keyWaiting() override;
  DosKey takeKey() override;
  void sleep(int milliseconds) override;
  uint64_t now() override;
  bool waitForKeyOr(pollfd* fds, int count, int timeoutMs) override;
  void modeSet(int mode) override;

 private:
  void readInput(int waitMs);
  void handleSignals();
  void repaint();
  void send(const std::string& bytes);
  bool querySize();
  bool tooSmall() const;
  void discardKeys();
  Viewport viewport();

  int in_;
  int out_;
  bool started_ = false;
  KeyDecoder decoder_;
  FrameRenderer renderer_;
  Screen frame_;  // the last frame given to present()
  bool haveFrame_ = false;
  int columns_ = 0;  // terminal size; 0 when it cannot be asked
  int rows_ = 0;
  bool tooSmallShown_ = false;
  int viewFirstRow_ = 1;  // the screen row on the terminal's top row (24-row view)
  std::string failure_;
};

}  // namespace con
