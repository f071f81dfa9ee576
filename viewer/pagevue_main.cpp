// pagevue: the document viewer on the terminal.
#include <cstdio>
#include <string>

#include "console/console.h"
#include "console/terminal.h"
#include "viewer/viewer.h"

int main() {
  int result = con::runOnTerminal([] { return viewer::pagevueMain(); });
  // The terminal's own screen comes back when the viewer ends, which would take the
  // missing-manual message away with the viewer's screen: it is repeated there.
  if (viewer::viewerState().manualMissing) {
    for (const std::string& line : viewer::missingManualMessage())
      std::printf("%s\n", con::cp437ToUtf8(line).c_str());
  }
  return result;
}
