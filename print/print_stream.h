// The print stream's state, shared by its operations (print_stream.cpp) and the print
// run, which puts the lines of a long run to the disk file straight into the buffer.
// Private to print/.
#pragma once

#include <cstddef>
#include <cstring>
#include <string_view>

#include "dos/dos.h"

namespace print::detail {

struct PrintStream {
  dos::File file;
  bool buffered = false;   // the disk file
  char* buffer = nullptr;  // pending bytes; for a port, the line being written
  size_t capacity = 0;
  size_t used = 0;
  int error = 0;  // the first failure's code, kept until read
};

extern PrintStream stream;

// The line and its end into the disk file's buffer when they fit; false otherwise (the
// caller then writes the line the ordinary way).
inline bool appendLine(std::string_view text) {
  if (!stream.buffered || stream.error != 0 ||
      stream.used + text.size() + 2 > stream.capacity)
    return false;
  char* at = stream.buffer + stream.used;
  if (!text.empty())
    std::memcpy(at, text.data(), text.size());  // an empty view may hold null
  at[text.size()] = '\r';
  at[text.size() + 1] = '\n';
  stream.used += text.size() + 2;
  return true;
}

inline bool hasError() { return stream.error != 0; }

}  // namespace print::detail
