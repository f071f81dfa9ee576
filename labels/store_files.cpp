// The files of the label store, and whether an output would write onto one of them.
#include <string>
#include <string_view>
#include <vector>

#include "dos/dos.h"
#include "labels/labels.h"

namespace labels {

namespace {

bool sameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) {
      return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
    };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

std::string folderOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string nameOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::vector<std::string> storeFileNames() {
  return {"GLIMMER.DAT", "GQT.996", "GLIMMER.BAK", "GLIMMER.SAV"};
}

std::string storeFileUnder(const std::string& nativePath) {
  if (nativePath.empty()) return std::string();
  const std::string target = dos::linkedPath(nativePath);
  const bool inStoreFolder = dos::sameFile(folderOf(target), ".");
  for (const std::string& name : storeFileNames()) {
    // The same file: through a link, a hard link, "./" or a letter case the file
    // system ignores.
    if (dos::sameFile(target, dos::resolveName(name))) return name;
    // A file of that name still to be made here would be taken for the store's.
    if (inStoreFolder && sameName(nameOf(target), name)) return name;
  }
  return std::string();
}

}  // namespace labels
