// DOS paths as a user types them, mapped onto the file system: the result is always an
// absolute native path of plain components (no empty ones, no "." or ".."), and the file
// form differs from the directory form at most in the letter case of its last component.
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "dos/dos.h"

namespace {

std::vector<std::string_view> components(std::string_view path) {
  std::vector<std::string_view> parts;
  size_t start = 1;  // after the leading '/'
  while (start < path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    parts.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

bool plainAbsolute(const std::string& path) {
  if (path.empty() || path[0] != '/') return false;
  if (path == "/") return true;
  if (path.back() == '/') return false;
  for (std::string_view part : components(path)) {
    if (part.empty() || part == "." || part == "..") return false;
  }
  return true;
}

bool sameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

}  // namespace

// A home directory (drive C:) and current directory with a few entries to be found in
// any letter case (corpus paths are best given absolute), removed at the end.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  static char folder[] = "/tmp/glimmer-fuzz-paths-XXXXXX";
  if (mkdtemp(folder) == nullptr || chdir(folder) != 0) std::abort();
  std::atexit([] { std::filesystem::remove_all(folder); });
  setenv("HOME", folder, 1);
  mkdir("Label", 0755);
  mkdir("Label/Docs", 0755);
  if (FILE* f = fopen("Label/glimmer.dat", "w")) fclose(f);
  if (symlink("Label", "link") != 0) std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string dosPath(reinterpret_cast<const char*>(data), size);
  std::string directory, file;
  const bool asDirectory = dos::nativePath(dosPath, directory);
  const bool asFile = dos::nativeFilePath(dosPath, file);
  if (asDirectory != asFile) std::abort();
  if (!asDirectory) return 0;
  if (!plainAbsolute(directory) || !plainAbsolute(file)) std::abort();
  const auto a = components(directory);
  const auto b = components(file);
  if (a.size() != b.size()) std::abort();
  for (size_t i = 0; i + 1 < a.size(); ++i) {
    if (a[i] != b[i]) std::abort();
  }
  if (!a.empty() && !sameIgnoringCase(a.back(), b.back())) std::abort();
  return 0;
}
