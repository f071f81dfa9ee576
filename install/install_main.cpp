// install: the installer on the terminal.
#include <cstdio>
#include <string>

#include "console/terminal.h"
#include "install/install.h"

int main() {
  int result = con::runOnTerminal([] { return install::installMain(); });
  // The terminal's own screen comes back when install ends, taking install's screen
  // with it: the closing note, or the error install ended on, is repeated there.
  for (const std::string& line : install::installState().lastWords)
    std::printf("%s\n", line.c_str());
  return result;
}
