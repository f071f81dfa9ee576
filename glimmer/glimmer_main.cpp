// The glimmer program: the label editor on the terminal, chosen by one optional display
// word (MONO, CGA, VGA); or one of the command-line modes that work without the screen
// (--export, --import, --merge, --print, --help, --version) and end.
#include <cstdio>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/terminal.h"
#include "glimmer/command_line.h"
#include "glimmer/glimmer.h"
#include "glimmer/mode_guard.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  glimmer::CommandLine line;
  glimmer::ModeResult result;
  // A mode without the screen is guarded before it starts; the full screen's terminal
  // takes the signals itself.
  if (glimmer::parseCommandLine(args, line, result) &&
      line.mode != glimmer::CommandLine::FullScreen)
    glimmer::guardModes();
  result = glimmer::runCommandLine(args, line);
  if (line.mode != glimmer::CommandLine::FullScreen || result.status != 0) {
    std::fputs(result.out.c_str(), stdout);
    std::fflush(stdout);
    std::fputs(result.err.c_str(), stderr);
    return result.status;
  }
  // The words arrive as UTF-8; the program compares code page 437 text.
  std::vector<std::string> words;
  for (const std::string& word : line.words) words.push_back(con::utf8ToCp437(word));
  return con::runOnTerminal([&words] { return glimmer::glimmerMain(words); });
}
