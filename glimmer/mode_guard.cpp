// The command-line modes' handlers of the ending signals and their printer waits.
#include "glimmer/mode_guard.h"

#include <poll.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace glimmer {

namespace {

constexpr uint64_t kWaitNoticeMs = 500;
constexpr char kWaitNotice[] = "glimmer: waiting for the printer (Ctrl-C cancels)\n";

constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP};

uint64_t nowMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000 +
         static_cast<uint64_t>(ts.tv_nsec) / 1000000;
}

void say(const char* text, size_t length) {
  while (length > 0) {
    const ssize_t n = ::write(STDERR_FILENO, text, length);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    text += n;
    length -= static_cast<size_t>(n);
  }
}

// Async-signal-safe. Nothing the mode was doing is finished: what it has half made goes
// (a printer command's guard sees to the command once the program has gone).
void onEndingSignal(int sig) {
  dos::removeTemporariesNow();
  const char* name = sig == SIGINT ? "SIGINT" : sig == SIGTERM ? "SIGTERM" : "SIGHUP";
  say("glimmer: stopped by ", 20);
  say(name, std::strlen(name));
  say("\n", 1);
  _exit(128 + sig);
}

}  // namespace

void guardModes() {
  struct sigaction action {};
  action.sa_handler = onEndingSignal;
  sigfillset(&action.sa_mask);  // one ending at a time
  for (int sig : kEndingSignals) {
    struct sigaction previous {};
    sigaction(sig, nullptr, &previous);
    if (previous.sa_handler != SIG_IGN) sigaction(sig, &action, nullptr);
  }
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGXFSZ, &ignore, nullptr);
}

bool PrinterWaitNotice::wait(pollfd* fds, int count, int timeoutMs, bool continuing) {
  const uint64_t now = nowMs();
  if (!continuing) {
    waitStartMs_ = now;
  } else if (!told_ && now - waitStartMs_ >= kWaitNoticeMs) {
    told_ = true;
    say(kWaitNotice, sizeof kWaitNotice - 1);
  }
  while (poll(fds, static_cast<nfds_t>(count), timeoutMs) < 0) {
    if (errno != EINTR) {
      for (int i = 0; i < count; ++i) fds[i].revents = 0;
      break;
    }
  }
  return true;
}

}  // namespace glimmer
