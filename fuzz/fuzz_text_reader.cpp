// The document reader fed arbitrary files: it must end, and give exactly the lines a
// plain reading of the line rules gives (CR LF, LF or a lone CR ends a line, Ctrl-Z or
// the end of the file ends the text, a line is cut at the width asked for), across the
// reader's block boundaries too.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "dos/dos.h"

namespace {

std::vector<std::string> expectedLines(const uint8_t* data, size_t size, size_t width) {
  std::vector<std::string> lines;
  size_t i = 0;
  while (i < size && data[i] != 26) {
    std::string line;
    while (i < size && data[i] != 26) {
      const char c = static_cast<char>(data[i++]);
      if (c == '\n') break;
      if (c == '\r') {
        if (i < size && data[i] == '\n') ++i;
        break;
      }
      if (line.size() < width) line += c;
    }
    lines.push_back(line);
  }
  return lines;
}

}  // namespace

// The documents are written into a folder of their own, the current directory while the
// fuzzer runs (corpus paths are best given absolute), removed at the end.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  static char folder[] = "/tmp/glimmer-fuzz-text-XXXXXX";
  if (mkdtemp(folder) == nullptr || chdir(folder) != 0) std::abort();
  std::atexit([] { std::filesystem::remove_all(folder); });
  return 0;
}

// The first byte gives the line width asked for; when the second has its top bit set,
// ordinary lines come first, so that the rest of the input lands just before the end of
// the reader's first block (4096 bytes) and its line ends straddle the boundary.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const size_t width = data[0] % 90;  // 0 to 89 characters kept of each line
  std::string text;
  if (data[1] & 0x80) {
    const std::string filler = "an ordinary line\r\n";
    text.reserve(4096 + size);
    while (text.size() < 4096) text += filler;
    text.resize(4096 - (data[1] & 0x3F));
  }
  text.append(reinterpret_cast<const char*>(data + 2), size - 2);
  int fd = open("document.doc", O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0 ||
      write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size()) ||
      close(fd) != 0)
    std::abort();

  const std::vector<std::string> expected =
      expectedLines(reinterpret_cast<const uint8_t*>(text.data()), text.size(), width);
  dos::TextReader reader;
  if (!reader.open("DOCUMENT.DOC")) std::abort();
  std::vector<std::string> got;
  std::string line;
  for (;;) {
    const bool ended = reader.atEnd();
    const bool read = reader.readLine(line, width);
    if (read == ended) std::abort();  // atEnd() foretells readLine()
    if (!read) break;
    got.push_back(line);
    if (got.size() > expected.size()) std::abort();  // would not end
  }
  reader.close();
  if (got != expected) std::abort();
  return 0;
}
