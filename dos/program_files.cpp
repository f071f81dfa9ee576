// Where the running program is installed, and the files shipped with it there.
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <string>

#include "dos/dos.h"
#include "dos/internal.h"

namespace dos {
namespace {

std::string& programDirectoryOverride() {
  static std::string dir;
  return dir;
}

}  // namespace

std::string programDirectory() {
  if (!programDirectoryOverride().empty()) return programDirectoryOverride();
  // The kernel's own record of the executable: every symbolic link on the way resolved,
  // so a program started through a link finds the files beside its real folder.
  char buffer[PATH_MAX];
  const ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (length <= 0) return {};
  const std::string path(buffer, static_cast<size_t>(length));
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos || path[0] != '/') return {};
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string installedFile(std::string_view relativeDir, std::string_view name) {
  const std::string dir = programDirectory();
  if (dir.empty()) return {};
  std::string path =
      std::filesystem::path(detail::joinPath(detail::joinPath(dir, relativeDir), name))
          .lexically_normal()
          .string();
  struct stat info;
  if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return {};
  return path;
}

namespace testing {
void setProgramDirectory(const std::string& native) {
  programDirectoryOverride() = native;
}
}  // namespace testing

}  // namespace dos
