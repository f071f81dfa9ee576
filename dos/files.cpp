// Files by bare name or native path, read and written as bytes or fixed-size records.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <utility>

#include "dos/dos.h"
#include "dos/internal.h"

namespace dos {

namespace detail {
size_t writeFully(int fd, const void* data, size_t count, int* error) {
  const char* p = static_cast<const char*>(data);
  size_t done = 0;
  while (done < count) {
    ssize_t n = ::write(fd, p + done, count - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      // A write that takes nothing without an error is a full device.
      if (error != nullptr) *error = n < 0 ? errno : ENOSPC;
      break;
    }
  }
  return done;
}

int openRegularFile(const std::string& path, int flags, int& error) {
  // Looked at first, so that a device is never opened at all (opening one may act on
  // it) and a FIFO is not opened at all (an open for reading waits for a writer).
  struct stat st;
  if (stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    error = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    return -1;
  }
  int fd = ::open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0666);
  if (fd < 0) {
    // ENXIO: a FIFO without a reader took the name since it was looked at.
    error = errno == ENXIO ? EINVAL : errno;
    return -1;
  }
  // NOLINTNEXTLINE(bugprone-branch-clone): each failed call reports its own errno
  if (fstat(fd, &st) != 0) {
    error = errno;
  } else if (!S_ISREG(st.st_mode)) {
    error = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
  } else if (int status = fcntl(fd, F_GETFL);
             status < 0 || fcntl(fd, F_SETFL, status & ~O_NONBLOCK) < 0) {
    error = errno;
  } else {
    return fd;
  }
  ::close(fd);
  return -1;
}
}  // namespace detail

// ---------------------------------------------------------------------------------------
// Opening
// ---------------------------------------------------------------------------------------

File File::opened(std::string name, int fd, int error) {
  File file;
  file.name_ = std::move(name);
  if (fd < 0) {
    file.fail(error);
  } else {
    file.fd_ = fd;
  }
  return file;
}

File File::openRead(std::string_view bareName) {
  // A printer port only takes output.
  if (printerPortOf(bareName) != 0)
    return opened(detail::lowerAscii(bareName), -1, EINVAL);
  return openReadPath(resolveName(bareName));
}

File File::create(std::string_view bareName) {
  if (int port = printerPortOf(bareName); port != 0) return openPort(port);
  std::string name = resolveName(bareName);
  int error = 0;
  const int fd = detail::openRegularFile(name, O_WRONLY | O_CREAT | O_TRUNC, error);
  return opened(std::move(name), fd, error);
}

File File::openReadPath(const std::string& path) {
  int error = 0;
  const int fd = detail::openRegularFile(path, O_RDONLY, error);
  return opened(path, fd, error);
}

File File::createPath(const std::string& path) {
  detail::ignoreBrokenPipes();  // the path may name a pipe
  const int fd =
      ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, 0666);
  const int error = fd < 0 ? errno : 0;
  return opened(path, fd, error);
}

File File::openReadAny(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  int error = fd < 0 ? errno : 0;
  struct stat st;
  if (fd >= 0 && fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd);
    fd = -1;
    error = EISDIR;
  }
  return opened(path, fd, error);
}

File File::standardInput() { return standardStream(STDIN_FILENO, "standard input"); }
File File::standardOutput() {
  detail::ignoreBrokenPipes();  // a pipe whose reader has gone fails with EPIPE
  return standardStream(STDOUT_FILENO, "standard output");
}

File File::temporary() {
  const char* tmp = std::getenv("TMPDIR");
  const std::string dir = tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";
  int fd = ::open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd < 0) {
    // A file system without unnamed files: a named one, its name removed at once.
    std::string path = dir + "/.glimmer-XXXXXX";
    fd = mkostemp(path.data(), O_CLOEXEC);
    if (fd >= 0) unlink(path.c_str());
  }
  const int error = fd < 0 ? errno : 0;
  return opened(dir + "/(temporary)", fd, error);
}

bool File::rewind() {
  if (fd_ < 0) {
    fail(EBADF);
    return false;
  }
  if (lseek(fd_, 0, SEEK_SET) != 0) {
    fail(errno);
    return false;
  }
  readSoFar_ = 0;
  return true;
}

File File::standardStream(int fd, const char* name) {
  const int copy = fcntl(fd, F_DUPFD_CLOEXEC, 0);
  const int error = copy < 0 ? errno : 0;
  return opened(name, copy, error);
}

// ---------------------------------------------------------------------------------------
// Ownership
// ---------------------------------------------------------------------------------------

File::File() noexcept = default;

File::File(File&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      port_(std::move(other.port_)),
      name_(std::move(other.name_)),
      written_(std::exchange(other.written_, 0)),
      readSoFar_(std::exchange(other.readSoFar_, 0)),
      error_(std::exchange(other.error_, 0)) {}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    close();
    fd_ = std::exchange(other.fd_, -1);
    port_ = std::move(other.port_);
    name_ = std::move(other.name_);
    written_ = std::exchange(other.written_, 0);
    readSoFar_ = std::exchange(other.readSoFar_, 0);
    error_ = std::exchange(other.error_, 0);
  }
  return *this;
}

File::~File() {
  // A staged output that was not closed is incomplete: it replaces nothing.
  if (port_ != nullptr && !port_->stagedPath.empty()) {
    cancel();
  } else {
    close();
  }
}

void File::fail(int error) {
  if (error_ == 0) error_ = error != 0 ? error : EIO;
}

bool File::isDevice() const {
  if (port_ != nullptr) return true;
  struct stat st;
  return fd_ >= 0 && fstat(fd_, &st) == 0 && S_ISCHR(st.st_mode);
}

bool File::isRegularFile() const {
  struct stat st;
  return fd_ >= 0 && fstat(fd_, &st) == 0 && S_ISREG(st.st_mode);
}

// ---------------------------------------------------------------------------------------
// Reading and writing
// ---------------------------------------------------------------------------------------

size_t File::read(void* buffer, size_t count) {
  if (fd_ < 0) {
    fail(EBADF);
    return 0;
  }
  char* p = static_cast<char*>(buffer);
  size_t done = 0;
  while (done < count) {
    ssize_t n = detail::readData(fd_, p + done, count - done, name_,
                                 readSoFar_ + static_cast<long long>(done));
    if (n > 0) {
      done += static_cast<size_t>(n);
    } else if (n == 0) {
      break;
    } else if (errno != EINTR) {
      fail(errno);
      break;
    }
  }
  readSoFar_ += static_cast<long long>(done);
  return done;
}

bool File::readRecord(void* buffer, size_t recordSize) {
  return recordSize > 0 && read(buffer, recordSize) == recordSize;
}

size_t File::write(const void* data, size_t count) {
  if (fd_ < 0) {
    fail(EBADF);
    return 0;
  }
  int error = 0;
  size_t done = detail::writeData(fd_, port_.get(), data, count, &error, name_, written_);
  written_ += static_cast<long long>(done);
  if (done < count) fail(error);
  return done;
}

void File::startWriteBack() {
  if (fd_ < 0 || port_ != nullptr) return;
  sync_file_range(fd_, 0, 0, SYNC_FILE_RANGE_WRITE);
}

long long File::size() const {
  struct stat st;
  if (fd_ < 0 || port_ != nullptr || fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode))
    return -1;
  return static_cast<long long>(st.st_size);
}

long long File::wholeRecords(size_t recordSize) const {
  long long bytes = size();
  if (bytes < 0 || recordSize == 0) return 0;
  return bytes / static_cast<long long>(recordSize);
}

// ---------------------------------------------------------------------------------------
// Closing
// ---------------------------------------------------------------------------------------

bool File::close() {
  if (port_ != nullptr && !port_->stagedPath.empty()) {
    // Complete only when nothing failed: then it is put in place, else removed.
    if (int error = port_->commitStaged(fd_, error_, name_); error != 0) fail(error);
    fd_ = -1;
  }
  // The command sees the end of its input once the guard's copy has gone too.
  if (port_ != nullptr && fd_ >= 0) port_->endGuardedInput();
  if (fd_ >= 0) {
    // Linux frees the descriptor even when close is interrupted, so EINTR is no failure.
    if (int error = detail::closeData(fd_, name_); error != 0) fail(error);
    fd_ = -1;
  }
  // A command is waited for (the port's waiter may give up); the port's record stays
  // for destination() and reason().
  if (port_ != nullptr) {
    if (int error = port_->finish(); error != 0) fail(error);
  }
  return error_ == 0;
}

bool File::cancelDiscards() const {
  return port_ != nullptr && (port_->command || port_->staged);
}

void File::cancel() {
  if (!cancelDiscards()) {
    close();
    return;
  }
  const bool failedBefore = error_ != 0;
  if (!failedBefore) port_->cancelled = true;
  if (port_->command) port_->stop();  // while its input is still open
  port_->discardStaged();
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
  port_->finish();  // the command is reaped: what it said on its standard error is read
  if (!failedBefore) fail(ECANCELED);
}

}  // namespace dos
