// GQT.996 of arbitrary contents read at start-up: a file of one record (4 to 7 bytes) is
// read as it stands and left; one too large to be a settings file is left and the
// defaults used, with a reason; any other is replaced by the four default bytes.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "labels/labels.h"

namespace {

std::string readBack() {
  std::ifstream in("gqt.996", std::ios::binary);
  std::ostringstream all;
  all << in.rdbuf();
  return all.str();
}

// A folder of its own for the file, made once: the settings file is a bare name in the
// current directory, so the fuzzer works there (its corpus needs an absolute path).
void enterFolder() {
  static bool done = false;
  if (done) return;
  const auto dir = std::filesystem::temp_directory_path() /
                   ("glimmer-fuzz-settings-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  std::filesystem::current_path(dir);
  std::atexit([] {
    const auto here = std::filesystem::current_path();
    std::filesystem::current_path("/");
    std::error_code ec;
    std::filesystem::remove_all(here, ec);
  });
  done = true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1100) return 0;  // past the largest settings file there is nothing new
  enterFolder();
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  std::ofstream("gqt.996", std::ios::binary | std::ios::trunc) << bytes;
  std::string why;
  const labels::ProgramSettings s = labels::loadSettings(&why);
  const std::string after = readBack();
  const labels::ProgramSettings defaults;
  const bool isDefault = s.printerChoice == defaults.printerChoice &&
                         s.displayWordGiven == defaults.displayWordGiven &&
                         s.monoColours == defaults.monoColours &&
                         s.videoMode == defaults.videoMode;
  if (size >= 4 && size <= 7) {
    if (after != bytes || !why.empty()) std::abort();
    if (labels::encodeSettings(s) != bytes.substr(0, 4)) std::abort();
  } else if (size > 512) {
    if (after != bytes || why.empty() || !isDefault) std::abort();
  } else {
    if (after != labels::encodeSettings(defaults) || !why.empty() || !isDefault)
      std::abort();
  }
  return 0;
}
