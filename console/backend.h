// What the console needs from whatever shows the screen and delivers keys and time.
// Two backends exist: the terminal (console/terminal.h) and the headless one for tests
// (console/headless.h). Nothing above the console knows which one runs.
#pragma once

#include <poll.h>

#include <cstdint>

#include "console/console.h"

namespace con {

// A DOS key: a plain byte, or an extended key given by its scan code.
struct DosKey {
  uint8_t code = 0;
  bool extended = false;
  bool operator==(const DosKey&) const = default;
};

class Backend {
 public:
  virtual ~Backend() = default;
  // Shows the frame (the terminal sends only what changed since the last frame).
  virtual void present(const Screen& screen) = 0;
  // True when a key is ready; never waits.
  virtual bool keyWaiting() = 0;
  // Waits for a key and takes it.
  virtual DosKey takeKey() = 0;
  virtual void sleep(int milliseconds) = 0;
  // Waits up to timeoutMs (0 or more) until a key is ready or one of fds is (their
  // revents filled in as by poll()). True when a key is ready. The default looks at the
  // keyboard between short polls of fds.
  virtual bool waitForKeyOr(pollfd* fds, int count, int timeoutMs);
  // A monotonic clock in milliseconds.
  virtual uint64_t now() = 0;
  // The text mode was set (the terminal may need to repaint everything).
  virtual void modeSet(int /*mode*/) {}
};

// The ending hook (setEndingHook) as the backends see it: whether one is set (safe to
// ask inside a signal handler), and running it, once: it is cleared before it runs.
bool endingHookSet();
void runEndingHook();

// The backend the console uses from now on (not owned). Until one is set, a headless
// backend with no keys is used.
void useBackend(Backend* backend);
Backend& backend();

}  // namespace con
