// A template file of arbitrary contents among the user's own products: the database
// reads it or leaves it out with a reason; every product it holds can be printed on
// with cells of a size, or says why not.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "stock/stock.h"

namespace {

// A folder of its own, made once and removed at the end (kept on the heap so that it
// outlives the static objects destroyed before the exit handlers run).
const std::filesystem::path& folder() {
  static const std::filesystem::path* dir = [] {
    auto* made =
        new std::filesystem::path(std::filesystem::temp_directory_path() /
                                  ("glimmer-fuzz-templates-" + std::to_string(getpid())));
    std::filesystem::create_directories(*made);
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(folder(), ec);
    });
    return made;
  }();
  return *dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 8192) return 0;
  std::ofstream(folder() / "mine.xml", std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  stock::SearchPath where;
  where.ownDirectory = folder().string();
  base::Result<stock::Database> db = stock::Database::load(where);
  if (!db) return 0;  // nothing there at all: the missing database is told
  for (const stock::Product& p : db->products()) {
    if (p.brand.empty() || p.part.empty()) std::abort();
    if (!p.printable()) continue;
    if (p.labelWidth <= 0 || p.labelHeight <= 0 || p.cellCount() < 1) std::abort();
    if (static_cast<int>(p.cells().size()) != p.cellCount()) std::abort();
    if (db->find(p.name()) == nullptr) std::abort();
  }
  return 0;
}
