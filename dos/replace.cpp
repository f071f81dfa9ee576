// Atomic replacement of a file that holds the user's data: the new contents go to a
// temporary file beside it, which is renamed over the old name only once it is safely
// on disk, so a failure at any step leaves the old file as it was.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "dos/dos.h"
#include "dos/internal.h"

namespace dos {
namespace {

constexpr int kMaxLinkHops = 40;  // as the kernel allows before ELOOP

std::string directoryOf(const std::string& path) {
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string baseNameOf(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The file a path finally names, following symbolic links (also a dangling one, whose
// target is then created). 0 or the errno of the failure.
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
    path = (!target.empty() && target[0] == '/')
               ? target
               : detail::joinPath(directoryOf(path), target);
  }
  return ELOOP;
}

// Creates a new file beside target with a name no other file has; the umask applies to
// it as to any file the program creates.
int createTemporary(const std::string& target, std::string& tempPath, int& error) {
  static unsigned counter = 0;
  std::string stem =
      detail::joinPath(directoryOf(target), "." + baseNameOf(target)) + ".new";
  for (int attempt = 0; attempt < 100; ++attempt) {
    tempPath = stem + std::to_string(getpid()) + "-" + std::to_string(++counter);
    int fd = ::open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY,
                    0666);
    if (fd >= 0) return fd;
    if (errno != EEXIST) break;
  }
  error = errno;
  return -1;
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
    size_t take = data.size();
    long long allowed = 0;
    int faultError = 0;
    bool faulted = detail::writeFaultFor(target, 0, allowed, faultError) &&
                   static_cast<long long>(take) > allowed;
    if (faulted) take = static_cast<size_t>(allowed);
    if (detail::writeFully(fd, data.data(), take, &error) == take && faulted)
      error = faultError;
  }
  if (error == 0 && fsync(fd) != 0) error = errno;
  if (::close(fd) != 0 && error == 0 && errno != EINTR) error = errno;
  return error;
}

// Makes the rename itself durable. The new file is in place whatever this reports, so
// its outcome is not the caller's concern.
void syncDirectory(const std::string& dir) {
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  ::close(fd);
}

bool failWith(int error, std::string* reason) {
  if (reason != nullptr) *reason = strerror(error != 0 ? error : EIO);
  return false;
}

}  // namespace

bool replaceFile(std::string_view bareName, std::string_view data, std::string* reason) {
  return replaceFilePath(resolveName(bareName), data, reason);
}

bool replaceFilePath(const std::string& nativePath, std::string_view data,
                     std::string* reason) {
  std::string target = nativePath;
  if (target.empty()) return failWith(ENOENT, reason);
  if (int error = followLinks(target); error != 0) return failWith(error, reason);

  struct stat old;
  bool hadOld = stat(target.c_str(), &old) == 0;
  if (hadOld && !S_ISREG(old.st_mode))
    return failWith(S_ISDIR(old.st_mode) ? EISDIR : EINVAL, reason);

  std::string tempPath;
  int error = 0;
  int fd = createTemporary(target, tempPath, error);
  if (fd < 0) return failWith(error, reason);
  error = writeTemporary(fd, target, hadOld ? &old : nullptr, data);
  if (error == 0 && rename(tempPath.c_str(), target.c_str()) != 0) error = errno;
  if (error != 0) {
    unlink(tempPath.c_str());
    return failWith(error, reason);
  }
  syncDirectory(directoryOf(target));
  return true;
}

}  // namespace dos
