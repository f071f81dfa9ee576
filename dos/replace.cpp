// Atomic replacement of a file that holds the user's data: the new contents go to a
// temporary file beside it, which is renamed over the old name only once it is safely
// on disk, so a failure at any step leaves the old file as it was. Also the staged files
// of the installer, made the same way, and the clean-up of temporaries whose process was
// killed before it could rename or remove them.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <string>
#include <utility>

#include "dos/dos.h"
#include "dos/internal.h"

namespace dos {
namespace {

constexpr int kMaxLinkHops = 40;                     // as the kernel allows before ELOOP
constexpr std::string_view kTemporaryMark = ".new";  // before "<pid>-<n>"

std::string baseNameOf(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Writes the data to the open temporary file, makes it durable and closes it; 0 or the
// errno of the first failure. The descriptor is closed in either case.
int writeTemporary(int fd, const std::string& target, const struct stat* old,
                   std::string_view data) {
  int error = 0;
  // The new file takes the old one's permissions (and owner, where allowed).
  // The owner first: changing it clears the set-user-ID bits that the mode may restore.
  if (old != nullptr) {
    if (fchown(fd, old->st_uid, old->st_gid) != 0) {
      // Only the superuser may give a file away; an ordinary user keeps owning it.
    }
    if (fchmod(fd, old->st_mode & 07777) != 0) error = errno;
  }
  if (error == 0) {
    detail::writeData(fd, nullptr, data.data(), data.size(), &error, target, 0);
  }
  if (error == 0) error = detail::syncData(fd);
  if (int closed = detail::closeData(fd, target); closed != 0 && error == 0)
    error = closed;
  return error;
}

// Makes the rename itself durable. The new file is in place whatever this reports, so
// its outcome is not the caller's concern.
void syncDirectory(const std::string& dir) {
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  detail::syncFolder(fd);
  ::close(fd);
}

bool failWith(int error, std::string* reason) {
  if (reason != nullptr) *reason = strerror(error != 0 ? error : EIO);
  return false;
}

bool failWith(const char* text, std::string* reason) {
  if (reason != nullptr) *reason = text;
  return false;
}

// Whether an existing file may be replaced: its owner may write it (a write-protected
// file stays so even for the superuser, whom access() lets write anything) and so may
// this user. 0, or the errno that refuses it (EACCES for a write-protected file).
int writeAccess(const std::string& path, const struct stat& st) {
  if ((st.st_mode & S_IWUSR) == 0) return EACCES;
  if (faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0) return errno;
  return 0;
}

bool allDigits(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// ---------------------------------------------------------------------------------------
// The temporaries of this process, for a signal handler
// ---------------------------------------------------------------------------------------

// A handler may run between any two statements of the program, so a slot is filled
// before it is marked used and marked unused before it is reused; the handler only reads.
constexpr int kKeptTemporaries = 16;
struct KeptTemporary {
  volatile sig_atomic_t used = 0;
  char path[PATH_MAX] = {};
};
KeptTemporary keptTemporaries[kKeptTemporaries];

}  // namespace

namespace detail {

int followLinks(std::string& path) {
  for (int hop = 0; hop < kMaxLinkHops; ++hop) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) return errno == ENOENT ? 0 : errno;
    if (!S_ISLNK(st.st_mode)) return 0;
    std::string target(static_cast<size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
    ssize_t n = readlink(path.c_str(), target.data(), target.size());
    if (n < 0) return errno;
    if (static_cast<size_t>(n) >= target.size())
      return ENAMETOOLONG;  // changed meanwhile
    target.resize(static_cast<size_t>(n));
    path = (!target.empty() && target[0] == '/') ? target
                                                 : joinPath(directoryOf(path), target);
  }
  return ELOOP;
}

void noteTemporary(const std::string& tempPath) {
  std::string path = tempPath;
  if (path.empty()) return;
  if (path[0] != '/') path = joinPath(currentDirectory(), path);  // in case of a chdir
  if (path.size() >= PATH_MAX) return;
  for (KeptTemporary& kept : keptTemporaries) {
    if (kept.used) continue;
    std::memcpy(kept.path, path.c_str(), path.size() + 1);
    std::atomic_signal_fence(std::memory_order_seq_cst);
    kept.used = 1;
    return;
  }
}

void forgetTemporary(const std::string& tempPath) {
  if (tempPath.empty()) return;
  const std::string path =
      tempPath[0] == '/' ? tempPath : joinPath(currentDirectory(), tempPath);
  for (KeptTemporary& kept : keptTemporaries) {
    if (kept.used && path == kept.path) {
      kept.used = 0;
      return;
    }
  }
}

void removeTemporary(const std::string& tempPath) {
  unlink(tempPath.c_str());
  forgetTemporary(tempPath);
}

std::string directoryOf(const std::string& path) {
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

int createTemporary(const std::string& target, std::string& tempPath, int& error) {
  static unsigned counter = 0;
  std::string stem = joinPath(directoryOf(target), "." + baseNameOf(target)) +
                     std::string(kTemporaryMark);
  for (int attempt = 0; attempt < 100; ++attempt) {
    tempPath = stem + std::to_string(getpid()) + "-" + std::to_string(++counter);
    // Noted first: a handler that removes it before it exists removes nothing.
    noteTemporary(tempPath);
    int fd = ::open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY,
                    0666);
    if (fd >= 0) return fd;
    forgetTemporary(tempPath);
    if (errno != EEXIST) break;
  }
  error = errno;
  return -1;
}

long temporaryOwner(std::string_view name) {
  // ".<name>.new<pid>-<n>", the name not empty.
  if (name.size() < 2 || name[0] != '.') return 0;
  size_t mark = name.rfind(kTemporaryMark);
  if (mark == std::string_view::npos || mark < 2) return 0;
  std::string_view tail = name.substr(mark + kTemporaryMark.size());
  size_t dash = tail.find('-');
  if (dash == std::string_view::npos) return 0;
  std::string_view pid = tail.substr(0, dash);
  if (!allDigits(pid) || !allDigits(tail.substr(dash + 1)) || pid.size() > 10) return 0;
  long long value = std::stoll(std::string(pid));
  return value > 0 && value <= INT_MAX ? static_cast<long>(value) : 0;
}

int putInPlace(const std::string& tempPath, const std::string& target,
               bool replaceExisting) {
  if (replaceExisting) {
    if (rename(tempPath.c_str(), target.c_str()) != 0) return errno;
  } else if (renameat2(AT_FDCWD, tempPath.c_str(), AT_FDCWD, target.c_str(),
                       RENAME_NOREPLACE) != 0) {
    if (errno != EINVAL && errno != ENOSYS) return errno;
    // A file system without that kind of rename: a new link fails where a name exists.
    if (link(tempPath.c_str(), target.c_str()) != 0) return errno;
    unlink(tempPath.c_str());
  }
  forgetTemporary(tempPath);  // it is the target now
  syncDirectory(directoryOf(target));
  return 0;
}

}  // namespace detail

bool replaceFile(std::string_view bareName, std::string_view data, std::string* reason) {
  return replaceFilePath(resolveName(bareName), data, reason);
}

bool replaceFilePath(const std::string& nativePath, std::string_view data,
                     std::string* reason) {
  std::string target = nativePath;
  if (target.empty()) return failWith(ENOENT, reason);
  if (int error = detail::followLinks(target); error != 0) return failWith(error, reason);

  struct stat old;
  bool hadOld = stat(target.c_str(), &old) == 0;
  if (hadOld && S_ISDIR(old.st_mode)) return failWith(EISDIR, reason);
  if (hadOld && !S_ISREG(old.st_mode)) return failWith(kNotRegularReason, reason);
  if (hadOld) {
    // The rename needs only the directory's permission; the file's own is honoured here.
    if (int error = writeAccess(target, old); error == EACCES || error == EPERM) {
      return failWith(kWriteProtectedReason, reason);
    } else if (error != 0) {
      return failWith(error, reason);
    }
  }

  std::string tempPath;
  int error = 0;
  int fd = detail::createTemporary(target, tempPath, error);
  if (fd < 0) return failWith(error, reason);
  error = writeTemporary(fd, target, hadOld ? &old : nullptr, data);
  if (error == 0) error = detail::putInPlace(tempPath, target, true);
  if (error != 0) {
    detail::removeTemporary(tempPath);
    return failWith(error, reason);
  }
  return true;
}

void removeTemporariesNow() {
  for (KeptTemporary& kept : keptTemporaries) {
    if (!kept.used) continue;
    unlink(kept.path);
    kept.used = 0;
  }
}

int removeStaleTemporaries() {
  DIR* d = opendir(".");
  if (d == nullptr) return 0;
  int removed = 0;
  while (dirent* e = readdir(d)) {
    long pid = detail::temporaryOwner(e->d_name);
    if (pid <= 0) continue;
    // EPERM means the process is there, run by someone else.
    if (kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
    struct stat st;
    if (lstat(e->d_name, &st) != 0 || !S_ISREG(st.st_mode)) continue;
    if (unlink(e->d_name) == 0) ++removed;
  }
  closedir(d);
  return removed;
}

// ---------------------------------------------------------------------------------------
// Staged files
// ---------------------------------------------------------------------------------------

StagedFile::StagedFile(StagedFile&& other) noexcept
    : file_(std::move(other.file_)),
      destination_(std::move(other.destination_)),
      tempPath_(std::exchange(other.tempPath_, std::string())),
      error_(std::exchange(other.error_, 0)) {}

StagedFile& StagedFile::operator=(StagedFile&& other) noexcept {
  if (this != &other) {
    discard();
    file_ = std::move(other.file_);
    destination_ = std::move(other.destination_);
    tempPath_ = std::exchange(other.tempPath_, std::string());
    error_ = std::exchange(other.error_, 0);
  }
  return *this;
}

bool StagedFile::open(const std::string& destination) {
  discard();
  destination_ = destination;
  error_ = 0;
  file_ = File{};
  // Write faults are those of the destination, as for a file created under its name.
  file_.name_ = destination;
  int error = 0;
  int fd = detail::createTemporary(destination, tempPath_, error);
  if (fd < 0) {
    tempPath_.clear();
    error_ = error;
    return false;
  }
  file_.fd_ = fd;
  return true;
}

bool StagedFile::commit(bool replaceExisting) {
  if (tempPath_.empty()) {
    if (error_ == 0) error_ = EBADF;
    return false;
  }
  if (file_.lastError() == 0) {
    if (int error = detail::syncData(file_.fd_); error != 0) file_.fail(error);
  }
  if (!file_.close() && error_ == 0) error_ = file_.lastError();
  if (error_ == 0) error_ = detail::putInPlace(tempPath_, destination_, replaceExisting);
  if (error_ != 0) {
    discard();
    return false;
  }
  tempPath_.clear();
  return true;
}

void StagedFile::makeExecutable() {
  struct stat st;
  if (file_.fd_ < 0 || fstat(file_.fd_, &st) != 0) return;
  mode_t mode = st.st_mode & 07777;
  if (fchmod(file_.fd_, mode | ((mode & 0444) >> 2)) != 0) file_.fail(errno);
}

void StagedFile::keepMode() {
  struct stat st;
  if (file_.fd_ < 0 || stat(destination_.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
    return;
  if (fchmod(file_.fd_, st.st_mode & 07777) != 0) file_.fail(errno);
}

File StagedFile::writer() {
  File out;
  out.name_ = destination_;
  if (file_.fd_ < 0) {
    out.fail(EBADF);
    return out;
  }
  out.fd_ = fcntl(file_.fd_, F_DUPFD_CLOEXEC, 0);
  if (out.fd_ < 0) out.fail(errno);
  return out;
}

void StagedFile::discard() {
  file_.close();
  if (!tempPath_.empty()) detail::removeTemporary(tempPath_);
  tempPath_.clear();
}

}  // namespace dos
