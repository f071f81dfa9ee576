// Where the database and the printer set-up are: the XDG folders, and reading a file.
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "dos/dos.h"
#include "stock/internal.h"
#include "stock/stock.h"

namespace stock {

namespace detail {

// The one place the folder reads the environment.
std::string environmentValue(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? std::string(value) : std::string();
}

std::string configFolder() {
  std::string base = environmentValue("XDG_CONFIG_HOME");
  // A relative value is to be ignored, as the XDG rules have it.
  if (base.empty() || base[0] != '/') {
    std::string home;
    if (!dos::nativePath("C:", home)) home = "/";
    base = detail::joinPath(home, ".config");
  }
  return detail::joinPath(base, "glimmerquist");
}

base::Result<std::string> readWholeFile(const std::string& path) {
  dos::File file = dos::File::openReadPath(path);
  if (!file.isOpen())
    return base::fail(std::strerror(file.lastError()), file.lastError());
  std::string data;
  char buffer[1 << 16];
  for (;;) {
    const size_t n = file.read(buffer, sizeof buffer);
    if (n == 0) break;
    data.append(buffer, n);
  }
  if (file.lastError() != 0)
    return base::fail(std::strerror(file.lastError()), file.lastError());
  return data;
}

std::string joinPath(const std::string& dir, std::string_view name) {
  if (dir.empty()) return std::string(name);
  return dir.back() == '/' ? dir + std::string(name) : dir + "/" + std::string(name);
}

std::string lowerAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

std::string_view trimmed(std::string_view text) {
  const size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

std::string normalName(std::string_view text) {
  std::string out;
  for (char c : trimmed(text)) {
    const bool blank = c == ' ' || c == '\t';
    if (blank && !out.empty() && out.back() == ' ') continue;
    out += blank ? ' ' : c;
  }
  return lowerAscii(out);
}

}  // namespace detail

std::string templatesFolder(const std::string& dataDirectory) {
  return detail::joinPath(dataDirectory, "libglabels-3.0/templates");
}

SearchPath defaultSearchPath() {
  SearchPath where;
  auto add = [&](const std::string& dir) {
    if (dir.empty() || dir[0] != '/') return;
    for (const std::string& known : where.dataDirectories)
      if (known == dir) return;
    where.dataDirectories.push_back(dir);
  };
  const std::string dirs = detail::environmentValue("XDG_DATA_DIRS");
  size_t start = 0;
  while (start <= dirs.size()) {
    size_t colon = dirs.find(':', start);
    if (colon == std::string::npos) colon = dirs.size();
    add(dirs.substr(start, colon - start));
    start = colon + 1;
  }
  add("/usr/share");
  add("/usr/local/share");
  where.ownDirectory = detail::joinPath(detail::configFolder(), "stock");
  return where;
}

}  // namespace stock
