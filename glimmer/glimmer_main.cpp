// The glimmer program: the label editor on the terminal. One optional word chooses the
// display (MONO, CGA, VGA); --help and --version answer without touching the terminal.
#include <cstdio>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/terminal.h"
#include "glimmer/glimmer.h"
#include "version.h"

namespace {

constexpr char kUsage[] =
    "Usage: glimmer [MONO | CGA | VGA | word]\n"
    "       glimmer --help | --version\n"
    "\n"
    "Glimmerquist keeps up to 200 labels in GLIMMER.DAT in the current directory and\n"
    "prints them on continuous label stock. The printer choice is kept in GQT.996.\n"
    "\n"
    "  MONO       monochrome colours (text mode 7)\n"
    "  CGA, VGA   black-and-white colours (text mode 2)\n"
    "  any other  the colour screen (text mode 3)\n"
    "\n"
    "With no word, or more than one, the display is found by itself.\n"
    "Printer ports: GLIMMER_LPT1, GLIMMER_LPT2, GLIMMER_LPT3 name a device, a file or\n"
    "'|command' (LPT1 prints through 'lp -s -o raw' when not set).\n";

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> words;
  for (int i = 1; i < argc; ++i) {
    const std::string word = argv[i];
    if (word == "--help") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (word == "--version") {
      std::printf("Glimmerquist %s\n", glimmerquist::kVersion);
      return 0;
    }
    // The word arrives as UTF-8; the program compares code page 437 text.
    words.push_back(con::utf8ToCp437(word));
  }
  return con::runOnTerminal([&words] { return glimmer::glimmerMain(words); });
}
