// Part of every test program: the tests run on the program's defaults, not on the
// settings of the user who runs them. A labels folder of theirs (GLIMMER_LABELS) is never
// where a test works, and their NO_COLOR does not take away the colours the tests look
// at. A test that wants either sets it itself.
#include <stdlib.h>

namespace {

const bool kUserSettingsCleared = [] {
  unsetenv("GLIMMER_LABELS");
  unsetenv("NO_COLOR");
  return true;
}();

}  // namespace
