// Bare DOS names in the current directory and the names of the printer ports.
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>

#include "dos/dos.h"
#include "dos/internal.h"

namespace dos {
namespace detail {

namespace {
char lowerChar(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}
}  // namespace

std::string lowerAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = lowerChar(c);
  return out;
}

bool equalsIgnoreCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (lowerChar(a[i]) != lowerChar(b[i])) return false;
  }
  return true;
}

bool containsIgnoreCase(std::string_view text, std::string_view fragment) {
  if (fragment.size() > text.size()) return false;
  for (size_t i = 0; i + fragment.size() <= text.size(); ++i) {
    if (equalsIgnoreCase(text.substr(i, fragment.size()), fragment)) return true;
  }
  return false;
}

std::string joinPath(const std::string& dir, std::string_view name) {
  std::string out = dir;
  if (out.empty() || out.back() != '/') out += '/';
  out += name;
  return out;
}

bool findEntry(const std::string& dir, std::string_view name, std::string& found) {
  if (name.empty()) return false;
  struct stat st;
  if (lstat(joinPath(dir, name).c_str(), &st) == 0) {
    found = std::string(name);
    return true;
  }
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) return false;
  bool any = false;
  while (dirent* e = readdir(d)) {
    std::string_view entry = e->d_name;
    if (!equalsIgnoreCase(entry, name)) continue;
    // Several entries may differ only in case; take the same one every time.
    if (!any || entry < std::string_view(found)) found = std::string(entry);
    any = true;
  }
  closedir(d);
  return any;
}

}  // namespace detail

std::string resolveName(std::string_view bareName) {
  if (bareName.find_first_of("/\\:") != std::string_view::npos) {
    std::string native;
    return nativeFilePath(bareName, native) ? native : std::string();
  }
  std::string found;
  if (detail::findEntry(".", bareName, found)) return found;
  return detail::lowerAscii(bareName);
}

FolderNames FolderNames::read() {
  FolderNames names;
  if (DIR* d = opendir(".")) {
    while (dirent* e = readdir(d)) names.lower_.push_back(detail::lowerAscii(e->d_name));
    closedir(d);
  }
  std::sort(names.lower_.begin(), names.lower_.end());
  return names;
}

bool FolderNames::has(std::string_view bareName) const {
  return !bareName.empty() &&
         std::binary_search(lower_.begin(), lower_.end(), detail::lowerAscii(bareName));
}

int printerPortOf(std::string_view name) {
  if (!name.empty() && name.back() == ':') name.remove_suffix(1);
  if (name.size() != 4 || !detail::equalsIgnoreCase(name.substr(0, 3), "lpt")) return 0;
  char digit = name[3];
  return (digit >= '1' && digit <= '3') ? digit - '0' : 0;
}

}  // namespace dos
