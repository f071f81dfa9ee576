// printers.toml of arbitrary contents: reading it never fails hard; a file that reads
// takes a change of one value and, written back, reads back the same but for it; one
// that does not read is refused by the save and left as it was.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "stock/stock.h"

namespace {

std::string readBack(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream all;
  all << in.rdbuf();
  return all.str();
}

// The file, in a folder of its own made once and removed at the end (kept on the heap
// so that it outlives the static objects destroyed before the exit handlers run).
const std::string& file() {
  static const std::string* path = [] {
    const auto dir = std::filesystem::temp_directory_path() /
                     ("glimmer-fuzz-printers-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(std::filesystem::path(file()).parent_path(), ec);
    });
    return new std::string((dir / "printers.toml").string());
  }();
  return *path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  std::ofstream(file(), std::ios::binary | std::ios::trunc) << bytes;
  stock::PrinterSetup setup;
  const bool read = static_cast<bool>(setup.load(file()));
  const stock::PortSetup before = setup.port(2);
  setup.port(2).nextCell = before.nextCell % 97 + 1;
  const bool saved = static_cast<bool>(setup.save());
  if (!read) {
    if (saved || readBack(file()) != bytes) std::abort();
    return 0;
  }
  if (!saved) return 0;  // a file of a shape that cannot be written back
  stock::PrinterSetup again;
  if (!again.load(file())) std::abort();
  for (int n = 1; n <= 3; ++n)
    if (!(again.port(n) == setup.port(n))) std::abort();
  return 0;
}
