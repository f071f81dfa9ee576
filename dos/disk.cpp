// What a name stands for on disk right now, removing a file, and the advisory lock on a
// directory that keeps two programs from working on the same files at once.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <utility>

#include "dos/dos.h"
#include "dos/internal.h"

namespace dos {

// ---------------------------------------------------------------------------------------
// Entries
// ---------------------------------------------------------------------------------------

EntryInfo lookAt(std::string_view bareName) {
  EntryInfo info;
  const std::string path = resolveName(bareName);
  if (path.empty()) return info;
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return info;
  info.exists = true;
  info.link = S_ISLNK(st.st_mode);
  if (info.link && stat(path.c_str(), &st) != 0) return info;  // dangling
  if (!S_ISREG(st.st_mode)) return info;
  info.regular = true;
  info.size = static_cast<long long>(st.st_size);
  info.modifiedNs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 +
                    static_cast<int64_t>(st.st_mtim.tv_nsec);
  return info;
}

std::string linkedPath(const std::string& nativePath) {
  std::string path = nativePath;
  return detail::followLinks(path) == 0 ? path : nativePath;
}

std::string directoryHolding(std::string_view bareName) {
  const std::string path = resolveName(bareName);
  if (!path.empty()) {
    struct stat st;
    if (lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
      if (char* real = realpath(path.c_str(), nullptr)) {
        std::string target = real;
        std::free(real);
        const size_t slash = target.find_last_of('/');
        // Only a file's directory: a link to a device leads to /dev, which no program's
        // files are in.
        if (slash != std::string::npos && stat(target.c_str(), &st) == 0 &&
            S_ISREG(st.st_mode))
          return slash == 0 ? "/" : target.substr(0, slash);
      }
    }
  }
  return currentDirectory();
}

bool removeFile(std::string_view bareName, std::string* reason) {
  const std::string path = resolveName(bareName);
  if (path.empty() || unlink(path.c_str()) == 0 || errno == ENOENT) return true;
  if (reason != nullptr) *reason = std::strerror(errno);
  return false;
}

// ---------------------------------------------------------------------------------------
// The directory lock
// ---------------------------------------------------------------------------------------

namespace {

// The process that holds a flock on this file, from the kernel's list of locks:
// lines such as "1: FLOCK  ADVISORY  WRITE 4711 08:02:1310723 0 EOF" (the device in
// hexadecimal major:minor, the inode in decimal). Some file systems list a device of
// their own, so a lock on the same inode number is taken when no device matches.
long flockHolder(const struct stat& st) {
  std::ifstream locks("/proc/locks");
  std::string line;
  long byInode = 0;
  while (std::getline(locks, line)) {
    char kind[16] = {}, mode[16] = {}, access[16] = {};
    long pid = 0;
    unsigned major = 0, minor = 0;
    unsigned long long inode = 0;
    // Blocked requests are listed with "->" before their kind; they hold nothing.
    if (line.find("->") != std::string::npos) continue;
    const size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    if (std::sscanf(line.c_str() + colon + 1, "%15s %15s %15s %ld %x:%x:%llu", kind, mode,
                    access, &pid, &major, &minor, &inode) != 7)
      continue;
    if (std::strcmp(kind, "FLOCK") != 0 || inode != st.st_ino) continue;
    if (major == ::major(st.st_dev) && minor == ::minor(st.st_dev)) return pid;
    if (byInode == 0) byInode = pid;
  }
  return byInode;
}

}  // namespace

DirectoryLock::DirectoryLock(DirectoryLock&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      holder_(std::exchange(other.holder_, 0)),
      error_(std::exchange(other.error_, 0)) {}

DirectoryLock& DirectoryLock::operator=(DirectoryLock&& other) noexcept {
  if (this != &other) {
    release();
    fd_ = std::exchange(other.fd_, -1);
    holder_ = std::exchange(other.holder_, 0);
    error_ = std::exchange(other.error_, 0);
  }
  return *this;
}

DirectoryLock::Outcome DirectoryLock::take(const std::string& nativeDirectory) {
  release();
  holder_ = 0;
  error_ = 0;
  // Close-on-exec: a printer command started meanwhile must not keep the lock alive.
  const int fd = ::open(nativeDirectory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    error_ = errno;
    return Outcome::NotPossible;
  }
  for (;;) {
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
      fd_ = fd;
      return Outcome::Taken;
    }
    if (errno != EINTR) break;
  }
  error_ = errno;
  Outcome outcome = Outcome::NotPossible;
  if (error_ == EWOULDBLOCK) {
    outcome = Outcome::HeldElsewhere;
    struct stat st;
    if (fstat(fd, &st) == 0) holder_ = flockHolder(st);
  }
  ::close(fd);
  return outcome;
}

void DirectoryLock::release() {
  if (fd_ < 0) return;
  ::close(fd_);  // closing the only descriptor gives the lock back
  fd_ = -1;
}

}  // namespace dos
