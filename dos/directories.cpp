// Drives and directories: DOS paths mapped onto the native file system.
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "dos/dos.h"
#include "dos/internal.h"

namespace dos {
namespace {

// The directory drive C: stands for: $HOME, else the account's home directory.
std::string homeDirectory() {
  std::string home;
  if (const char* env = getenv("HOME"); env != nullptr && *env != '\0') {
    home = env;
  } else if (const passwd* pw = getpwuid(getuid());
             pw != nullptr && pw->pw_dir != nullptr) {
    home = pw->pw_dir;
  }
  while (home.size() > 1 && home.back() == '/') home.pop_back();
  return home;
}

std::vector<std::string> splitComponents(std::string_view path) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    std::string_view part = path.substr(start, end - start);
    if (!part.empty() && part != ".") parts.emplace_back(part);
    start = end + 1;
  }
  return parts;
}

// The parent of an absolute native path; the root is its own parent (as "/.." is).
std::string parentOf(const std::string& path) {
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos || slash == 0) return "/";
  return path.substr(0, slash);
}

// Maps a DOS path; fileRule puts a missing last component in lower case.
bool mapPath(std::string_view dosPath, bool fileRule, std::string& native) {
  if (dosPath.empty()) return false;
  std::string path(dosPath);
  for (char& c : path) {
    if (c == '\\') c = '/';
  }
  std::string base;
  std::string_view rest = path;
  bool hasDrive =
      path.size() >= 2 && path[1] == ':' &&
      ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
  if (hasDrive) {
    if (path[0] != 'C' && path[0] != 'c') return false;
    base = homeDirectory();
    rest.remove_prefix(2);
  } else if (path[0] == '/') {
    base = "/";
  } else {
    base = currentDirectory();
  }
  if (base.empty()) return false;

  std::vector<std::string> parts = splitComponents(rest);
  std::string out = base;
  bool missing = false;  // once a component is missing, the rest cannot exist either
  for (size_t i = 0; i < parts.size(); ++i) {
    const std::string& part = parts[i];
    if (part == "..") {
      out = parentOf(out);
      missing = false;
      continue;
    }
    std::string found;
    if (!missing && detail::findEntry(out, part, found)) {
      out = detail::joinPath(out, found);
      continue;
    }
    missing = true;
    bool last = i + 1 == parts.size();
    out = detail::joinPath(out, last && fileRule ? detail::lowerAscii(part) : part);
  }
  native = out;
  return true;
}

}  // namespace

bool nativePath(std::string_view dosPath, std::string& native) {
  return mapPath(dosPath, false, native);
}

bool nativeFilePath(std::string_view dosPath, std::string& native) {
  return mapPath(dosPath, true, native);
}

std::string currentDirectory() {
  std::vector<char> buffer(4096);
  while (getcwd(buffer.data(), buffer.size()) == nullptr) {
    if (errno != ERANGE) return std::string();
    buffer.resize(buffer.size() * 2);
  }
  return std::string(buffer.data());
}

bool changeDirectory(std::string_view dosPath) {
  std::string native;
  return nativePath(dosPath, native) && chdir(native.c_str()) == 0;
}

bool changeNativeDirectory(const std::string& native) {
  return chdir(native.c_str()) == 0;
}

base::Result<bool> enterFolder(std::string_view folder, bool create) {
  std::string native(folder);
  if (native == "~" || native.rfind("~/", 0) == 0) {
    const std::string home = homeDirectory();
    if (home.empty()) return base::fail(native + ": there is no home directory");
    native = home + native.substr(1);
  }
  auto failure = [&native](int error) {
    return base::fail(native + ": " + std::strerror(error), error);
  };
  bool made = false;
  struct stat st;
  if (stat(native.c_str(), &st) != 0) {
    if (errno != ENOENT || !create) return failure(errno);
    if (mkdir(native.c_str(), 0777) != 0) return failure(errno);
    made = true;
  }
  if (chdir(native.c_str()) != 0) return failure(errno);
  return made;
}

bool makeDirectory(std::string_view dosPath) {
  std::string native;
  return nativePath(dosPath, native) && mkdir(native.c_str(), 0777) == 0;
}

bool exists(std::string_view dosPath) {
  std::string native;
  struct stat st;
  return nativePath(dosPath, native) && lstat(native.c_str(), &st) == 0;
}

bool sameFile(const std::string& nativeA, const std::string& nativeB) {
  struct stat a, b;
  if (stat(nativeA.c_str(), &a) != 0 || stat(nativeB.c_str(), &b) != 0) return false;
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace dos
