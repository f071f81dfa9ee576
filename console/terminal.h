// The terminal backend: shows the screen model on a real terminal and reads its keys.
//
// While it runs, the terminal is in raw mode (no echo, no line editing; Ctrl-C, Ctrl-Z,
// Ctrl-Q and Ctrl-S arrive as keys), on the alternate screen (the Linux console has
// none: it is cleared instead), with autowrap off and xterm asked to send ESC before
// Alt-letters. Everything is put back on every way out: a normal end, exit(), SIGTERM,
// SIGHUP, SIGINT, SIGQUIT and the crash signals. SIGTSTP from outside restores the
// terminal and stops; SIGCONT takes it back and repaints. A resize repaints; a terminal
// smaller than 80 x 25 shows a one-line notice until it is large enough. While the
// program has an ending hook (setEndingHook), SIGTERM, SIGHUP and a terminal that has
// gone away run it at the next wait before the program ends.
//
// Programs do not use the class directly: their main() hands the program to
// runOnTerminal().
#pragma once

#include <functional>
#include <string>

#include "console/backend.h"
#include "console/keydecoder.h"
#include "console/render.h"

namespace con {

// Runs the program with the terminal backend as the console's backend and the terminal
// restored afterwards. Returns the program's result; 1 with a message on standard error
// when standard input and output are not a terminal.
int runOnTerminal(const std::function<int()>& program);

class TerminalBackend : public Backend {
 public:
  // The terminal on these descriptors (both must be the same terminal).
  TerminalBackend(int inFd = 0, int outFd = 1);
  ~TerminalBackend() override;  // stop()s

  // Takes the terminal over; false (and nothing changed) when the descriptors are not a
  // terminal. Only one backend can hold the terminal at a time.
  bool start();
  // Gives the terminal back as it was found. Harmless when not started.
  void stop();

  // Backend
  void present(const Screen& screen) override;
  bool keyWaiting() override;
  DosKey takeKey() override;
  void sleep(int milliseconds) override;
  uint64_t now() override;
  void modeSet(int mode) override;

 private:
  void readInput(int waitMs);
  void handleSignals();
  void repaint();
  void send(const std::string& bytes);
  bool querySize();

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
};

}  // namespace con
