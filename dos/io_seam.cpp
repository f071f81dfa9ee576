// The plain forms of the steps the tests fail or watch: the data written, the data
// read, the fsyncs and the closes. Weak, so that the test library's definitions replace
// them where it is linked (see internal.h); nothing here looks at any fault.
#include <unistd.h>

#include <cerrno>

#include "dos/internal.h"

namespace dos::detail {

[[gnu::weak]] size_t writeData(int fd, File::Port* port, const void* data, size_t count,
                               int* error, const std::string& /*name*/,
                               long long /*written*/) {
  if (port != nullptr)
    return port->write(fd, static_cast<const char*>(data), count, error);
  return writeFully(fd, data, count, error);
}

[[gnu::weak]] ssize_t readData(int fd, void* buffer, size_t count,
                               const std::string& /*name*/, long long /*readSoFar*/) {
  return ::read(fd, buffer, count);
}

[[gnu::weak]] int syncData(int fd) { return fsync(fd) == 0 ? 0 : errno; }

[[gnu::weak]] int syncFolder(int fd) { return fsync(fd) == 0 ? 0 : errno; }

[[gnu::weak]] int closeData(int fd, const std::string& /*name*/) {
  return ::close(fd) == 0 || errno == EINTR ? 0 : errno;
}

}  // namespace dos::detail
