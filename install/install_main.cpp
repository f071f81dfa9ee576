// install: the installer on the terminal. --help and --version answer without touching
// the terminal; any other word is ignored, as it always was.
#include <cstdio>
#include <string>

#include "console/terminal.h"
#include "install/install.h"
#include "version.h"

namespace {

constexpr char kUsage[] =
    "Usage: install\n"
    "       install --help | --version\n"
    "\n"
    "Copies Glimmerquist from the current directory (the distribution folder) into a\n"
    "directory it asks for (default C:\\LABEL, that is ~/LABEL; C: is the home\n"
    "directory): glimmer, the starting glimmer.dat when the destination has no\n"
    "datafile, and on request pagevue, pagevue.doc and buysheet.doc. An existing\n"
    "datafile is never replaced. Run it from the folder that holds these files.\n";

}  // namespace

int main(int argc, char** argv) {
  if (con::answerHelpOrVersion(argc, argv, kUsage, "install", "Glimmerquist",
                               glimmerquist::kVersion))
    return 0;
  int result = con::runOnTerminal([] { return install::installMain(); });
  // The terminal's own screen comes back when install ends, taking install's screen
  // with it: the closing note, or the error install ended on, is repeated there.
  for (const std::string& line : install::installState().lastWords)
    std::printf("%s\n", line.c_str());
  return result;
}
