// Native folders: the files one holds, and making one with its parents.
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

#include "dos/dos.h"
#include "dos/internal.h"

namespace dos {

std::vector<std::string> filesIn(const std::string& nativeDirectory) {
  std::vector<std::string> names;
  DIR* dir = opendir(nativeDirectory.c_str());
  if (dir == nullptr) return names;
  while (const dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    struct stat st;
    if (stat(detail::joinPath(nativeDirectory, name).c_str(), &st) == 0 &&
        S_ISREG(st.st_mode))
      names.push_back(name);
  }
  closedir(dir);
  std::sort(names.begin(), names.end());
  return names;
}

bool makeNativeDirectories(const std::string& native) {
  struct stat st;
  if (native.empty()) return false;
  if (stat(native.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
  const size_t slash = native.find_last_of('/');
  if (slash != std::string::npos && slash > 0 &&
      !makeNativeDirectories(native.substr(0, slash)))
    return false;
  return mkdir(native.c_str(), 0777) == 0 || errno == EEXIST;
}

}  // namespace dos
