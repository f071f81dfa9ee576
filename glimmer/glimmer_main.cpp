// The glimmer program: the label editor on the terminal, chosen by one optional display
// word (MONO, CGA, VGA); or one of the command-line modes that work without the screen
// (--export, --import, --merge, --print, --help, --version) and end.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/terminal.h"
#include "glimmer/command_line.h"
#include "glimmer/glimmer.h"
#include "glimmer/mode_guard.h"

namespace {

// What a mode has to say. Standard output that cannot be written (a full disk, a closed
// pipe) is an error of its own: the mode's status, or 1.
int report(glimmer::ModeResult result) {
  errno = 0;
  if ((!result.out.empty() && std::fputs(result.out.c_str(), stdout) == EOF) ||
      std::fflush(stdout) != 0 || std::ferror(stdout)) {
    result.err += std::string("glimmer: standard output: ") +
                  std::strerror(errno != 0 ? errno : EIO) + "\n";
    if (result.status == 0) result.status = 1;
  }
  std::fputs(result.err.c_str(), stderr);
  return result.status;
}

}  // namespace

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
  if (line.mode != glimmer::CommandLine::FullScreen || result.status != 0)
    return report(result);
  // The words arrive as UTF-8; the program compares code page 437 text.
  std::vector<std::string> words;
  for (const std::string& word : line.words) words.push_back(con::utf8ToCp437(word));
  return con::runOnTerminal([&words] { return glimmer::glimmerMain(words); }, "glimmer");
}
