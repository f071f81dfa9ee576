// The program's last words when it is ended from outside: a hook the backends run
// outside any signal handler before the program ends.
#include <signal.h>

#include <functional>
#include <utility>

#include "console/backend.h"
#include "console/console.h"

namespace con {
namespace {

std::function<void()>& hook() {
  static std::function<void()> ending;
  return ending;
}
// Mirrors whether the hook is set, for signal handlers (which may not look at a
// std::function).
volatile sig_atomic_t hookSet = 0;

}  // namespace

void setEndingHook(std::function<void()> ending) {
  hookSet = 0;
  hook() = std::move(ending);
  hookSet = hook() ? 1 : 0;
}

bool endingHookSet() { return hookSet != 0; }

void runEndingHook() {
  // Cleared before it runs: an ending while it runs ends the program at once.
  hookSet = 0;
  std::function<void()> ending = std::move(hook());
  hook() = nullptr;
  if (ending) ending();
}

}  // namespace con
