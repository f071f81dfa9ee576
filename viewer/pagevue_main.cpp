// pagevue: the document viewer on the terminal. --help and --version answer without
// touching the terminal; any other word is ignored, as it always was.
#include <cstdio>
#include <string>

#include "console/console.h"
#include "console/terminal.h"
#include "version.h"
#include "viewer/viewer.h"

namespace {

constexpr char kUsage[] =
    "Usage: pagevue\n"
    "       pagevue --help | --version\n"
    "\n"
    "Shows the Glimmerquist manual (pagevue.doc) and order form (buysheet.doc) and\n"
    "prints them on LPT1. The documents are read from the current directory, else from\n"
    "the installed share/doc/glimmerquist/ beside the program.\n"
    "\n"
    "Keys: Up, Down, PgUp, PgDn move; F1 prints the screen, F5 the order form, F10\n"
    "the whole document with page headers; Esc ends.\n"
    "Printer: GLIMMER_LPT1 names a device, a file, '|command', 'pdf:FILE' or\n"
    "'pdf|command' (lp -s -o raw when not set).\n";

}  // namespace

int main(int argc, char** argv) {
  if (con::answerHelpOrVersion(argc, argv, kUsage, "pagevue", "Glimmerquist",
                               glimmerquist::kVersion))
    return 0;
  int result = con::runOnTerminal([] { return viewer::pagevueMain(); });
  // The terminal's own screen comes back when the viewer ends, which would take the
  // missing-manual message away with the viewer's screen: it is repeated there.
  if (viewer::viewerState().manualMissing) {
    for (const std::string& line : viewer::missingManualMessage())
      std::printf("%s\n", con::cp437ToUtf8(line).c_str());
  }
  return result;
}
