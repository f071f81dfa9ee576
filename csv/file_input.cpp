// The bytes of an open file for the CSV reader.
#include <cerrno>
#include <cstring>
#include <string>

#include "csv/csv.h"

namespace csv {

long FileInput::read(char* buffer, size_t count) {
  const size_t n = file_.read(buffer, count);
  if (n == 0 && file_.lastError() != 0) return -1;
  return static_cast<long>(n);
}

std::string FileInput::error() const {
  return std::strerror(file_.lastError() != 0 ? file_.lastError() : EIO);
}

}  // namespace csv
