// The folder GLIMMER works in: --dir (or -C), else GLIMMER_LABELS, else the current one.
// The program works there as if it had been started there, so every file it keeps by
// its bare DOS name is found in that one folder.
#include <cstdlib>
#include <string>

#include "dos/dos.h"
#include "glimmer/command_line.h"
#include "glimmer/glimmer.h"

namespace glimmer {

std::string labelsFolder(const CommandLine& line) {
  if (!line.folder.empty()) return line.folder;
  const char* fromEnvironment = std::getenv("GLIMMER_LABELS");
  return fromEnvironment != nullptr ? fromEnvironment : "";
}

base::Status enterLabelsFolder(const CommandLine& line) {
  const std::string folder = labelsFolder(line);
  if (folder.empty()) return {};
  // Only the full screen makes a folder: it is where a user (or the desktop entry)
  // starts on labels of their own. The modes work on labels that are there already.
  const bool fullScreen = line.mode == CommandLine::FullScreen;
  const base::Result<bool> made = dos::enterFolder(folder, fullScreen);
  if (!made) return made.status();
  if (!*made) return {};
  // A new folder starts with the sample labels, as a new installation does.
  const std::string starting = installedStartingDatafile();
  if (starting.empty()) return {};
  const std::string failed = copyStartingDatafile(starting);
  if (!failed.empty())
    return base::fail(folder + ": the starting datafile cannot be copied there (" +
                      failed + ")");
  return {};
}

}  // namespace glimmer
