// The test forms of the DOS layer's data steps: each does the plain step unless a fault
// set by the test says otherwise, and the fsyncs are recorded when asked. These strong
// definitions take the place of the library's weak ones in every program that links
// this library (they are all in this one file, so linking any call below brings them).
#include "support/dos_faults.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>

#include "dos/internal.h"

namespace dos {
namespace {

struct Fault {
  bool set = false;
  std::string nameFragment;  // matched in any letter case
  long long afterBytes = 0;  // bytes a matching file takes before it fails
  int error = 0;
};
Fault writeFault;
Fault readFault;
Fault dataSyncFault;    // afterBytes unused
Fault folderSyncFault;  // afterBytes unused
Fault closeFault;       // afterBytes unused

bool recording = false;
std::vector<testing::SyncRecord> syncs;

// How many more bytes a file of this name may take, when a fault is set for it.
bool allowedBytes(const Fault& fault, std::string_view name, long long soFar,
                  long long& allowed) {
  if (!fault.set || !detail::containsIgnoreCase(name, fault.nameFragment)) return false;
  allowed = soFar >= fault.afterBytes ? 0 : fault.afterBytes - soFar;
  return true;
}

std::string pathOf(int fd) {
  std::string link = "/proc/self/fd/" + std::to_string(fd);
  char buffer[4096];
  ssize_t n = readlink(link.c_str(), buffer, sizeof buffer);
  return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
}

std::vector<std::string> namesIn(const std::string& folder) {
  std::vector<std::string> names;
  if (DIR* d = opendir(folder.c_str())) {
    while (dirent* e = readdir(d)) {
      std::string name = e->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    closedir(d);
  }
  std::sort(names.begin(), names.end());
  return names;
}

int sync(int fd, bool folder) {
  const std::string path = pathOf(fd);
  if (recording) {
    testing::SyncRecord record;
    record.folder = folder;
    record.path = path;
    struct stat st;
    if (fstat(fd, &st) == 0) record.inode = static_cast<uint64_t>(st.st_ino);
    if (folder) record.names = namesIn(path);
    syncs.push_back(std::move(record));
  }
  const Fault& fault = folder ? folderSyncFault : dataSyncFault;
  if (fault.set && detail::containsIgnoreCase(path, fault.nameFragment))
    return fault.error;
  return fsync(fd) == 0 ? 0 : errno;
}

Fault makeFault(std::string_view nameFragment, long long afterBytes, int error) {
  return Fault{true, std::string(nameFragment), afterBytes < 0 ? 0 : afterBytes, error};
}

}  // namespace

namespace detail {

size_t writeData(int fd, File::Port* port, const void* data, size_t count, int* error,
                 const std::string& name, long long written) {
  long long allowed = 0;
  const bool faulted = allowedBytes(writeFault, name, written, allowed) &&
                       static_cast<long long>(count) > allowed;
  const size_t take = faulted ? static_cast<size_t>(allowed) : count;
  const size_t done = port != nullptr
                          ? port->write(fd, static_cast<const char*>(data), take, error)
                          : writeFully(fd, data, take, error);
  if (done == take && faulted && error != nullptr) *error = writeFault.error;
  return done;
}

ssize_t readData(int fd, void* buffer, size_t count, const std::string& name,
                 long long readSoFar) {
  long long allowed = 0;
  if (allowedBytes(readFault, name, readSoFar, allowed) &&
      static_cast<long long>(count) > allowed) {
    if (allowed == 0) {
      errno = readFault.error;
      return -1;
    }
    count = static_cast<size_t>(allowed);
  }
  return ::read(fd, buffer, count);
}

int syncData(int fd) { return sync(fd, false); }
int syncFolder(int fd) { return sync(fd, true); }

int closeData(int fd, const std::string& name) {
  const bool closed = ::close(fd) == 0 || errno == EINTR;
  if (closeFault.set && detail::containsIgnoreCase(name, closeFault.nameFragment))
    return closeFault.error;
  return closed ? 0 : errno;
}

}  // namespace detail

namespace testing {

void failWrites(std::string_view nameFragment, long long afterBytes, int error) {
  writeFault = makeFault(nameFragment, afterBytes, error);
}

void failReads(std::string_view nameFragment, long long afterBytes, int error) {
  readFault = makeFault(nameFragment, afterBytes, error);
}

void failDataSyncs(std::string_view nameFragment, int error) {
  dataSyncFault = makeFault(nameFragment, 0, error);
}

void failFolderSyncs(std::string_view nameFragment, int error) {
  folderSyncFault = makeFault(nameFragment, 0, error);
}

void failCloses(std::string_view nameFragment, int error) {
  closeFault = makeFault(nameFragment, 0, error);
}

void clearFaults() {
  writeFault = Fault{};
  readFault = Fault{};
  dataSyncFault = Fault{};
  folderSyncFault = Fault{};
  closeFault = Fault{};
  recording = false;
  syncs.clear();
}

void recordSyncs() {
  recording = true;
  syncs.clear();
}

std::vector<SyncRecord> recordedSyncs() { return syncs; }

std::string durabilityFault(const std::vector<SyncRecord>& records,
                            const std::string& folder, const std::string& name) {
  struct stat st;
  const std::string target = folder + "/" + name;
  if (stat(target.c_str(), &st) != 0) return target + " is not there";
  // A temporary of name: ".<name>.new" and the rest, beside it.
  const std::string temporaryStem = folder + "/." + name + ".new";
  size_t i = 0;
  for (; i < records.size(); ++i) {
    const SyncRecord& r = records[i];
    if (!r.folder && r.inode == static_cast<uint64_t>(st.st_ino)) break;
  }
  if (i == records.size()) return "the data of " + target + " was never synced";
  const std::string temporary = records[i].path;
  if (temporary.rfind(temporaryStem, 0) != 0)
    return "the data of " + target + " was synced as " + temporary +
           ", not under a temporary name before the rename";
  const std::string temporaryName = temporary.substr(folder.size() + 1);
  for (size_t j = i + 1; j < records.size(); ++j) {
    const SyncRecord& r = records[j];
    if (!r.folder || r.path != folder) continue;
    const bool inPlace = std::binary_search(r.names.begin(), r.names.end(), name);
    const bool temporaryGone =
        !std::binary_search(r.names.begin(), r.names.end(), temporaryName);
    if (inPlace && temporaryGone) return {};
  }
  return "the folder " + folder + " was not synced after " + name +
         " was renamed into it";
}

}  // namespace testing
}  // namespace dos
