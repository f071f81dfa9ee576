// What keeps the command-line modes as safe as the screen: an ending signal stops a mode
// at once without leaving a temporary file or a printer job behind, a file grown past
// the size limit is a write error with its reason, and a printer that keeps a mode
// waiting is said on standard error.
#pragma once

#include <cstdint>

#include "dos/dos.h"

namespace glimmer {

// For the program's command-line modes (the full screen's terminal has handlers of its
// own): SIGINT, SIGTERM and SIGHUP end the program at once, with one line on standard
// error and the exit status 128 + the signal's number (130, 143, 129), after removing
// the temporary files it has made (an atomic replacement, a staged PDF not yet in
// place); a printer command still running is stopped by its guard before its input
// closes, so that no partial job is printed. A signal the program was started with
// ignored (nohup) stays ignored. SIGXFSZ is ignored: a write past the file-size limit
// fails with its reason instead.
void guardModes();

// Waits for a printer on behalf of a command-line mode, which nobody watches: it never
// gives up (Ctrl-C does, through guardModes). Once a wait has gone on for half a second,
// standard error says so, once per run: "glimmer: waiting for the printer (Ctrl-C
// cancels)".
class PrinterWaitNotice : public dos::PortWaiter {
 public:
  bool wait(pollfd* fds, int count, int timeoutMs, bool continuing) override;

 private:
  uint64_t waitStartMs_ = 0;  // when the current wait began
  bool told_ = false;         // the notice has been given
};

}  // namespace glimmer
