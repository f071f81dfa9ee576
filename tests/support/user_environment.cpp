// Part of every test program: the tests run on the program's defaults, not on the
// settings of the user who runs them. A labels folder of theirs (GLIMMER_LABELS) is never
// where a test works, their NO_COLOR does not take away the colours the tests look at,
// their own printers (GLIMMER_LPT1 to 3) are not where the ports print, their 8-bit Alt
// keys (GLIMMER_8BIT_ALT) do not turn typed letters into commands, and their ESCDELAY
// does not slow the Esc key past what the tests wait for. A test that wants any of
// them sets it itself. (The tmux tests get the same list unset by ctest.)
#include <stdlib.h>

#include <initializer_list>

namespace {

const bool kUserSettingsCleared = [] {
  for (const char* name : {"GLIMMER_LABELS", "NO_COLOR", "GLIMMER_LPT1", "GLIMMER_LPT2",
                           "GLIMMER_LPT3", "GLIMMER_8BIT_ALT", "ESCDELAY"})
    unsetenv(name);
  return true;
}();

}  // namespace
