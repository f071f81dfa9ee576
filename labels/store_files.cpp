// The names of the files the label store keeps beside the datafile: the emergency
// copies and the backups are numbered, so that a new one never takes the place of an
// earlier one that still holds something. And whether an output would write onto one.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "dos/dos.h"
#include "labels/internal.h"
#include "labels/labels.h"

namespace labels {

using detail::kDatafile;

namespace {

// "glimmer.EXT" for n 0, else the extension's first letter and n in two digits.
std::string numberedName(std::string_view firstExtension, int n) {
  std::string name = "glimmer.";
  if (n == 0) return name + std::string(firstExtension);
  name += firstExtension[0];
  name += static_cast<char>('0' + n / 10);
  name += static_cast<char>('0' + n % 10);
  return name;
}

}  // namespace

std::string emergencyCopyName(int n) { return numberedName("sav", n); }

std::string backupName(int n) { return numberedName("bak", n); }

std::string shownName(std::string_view bareName) {
  std::string shown(bareName);
  for (char& c : shown)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return shown;
}

std::vector<std::string> storeFileNames() {
  std::vector<std::string> names = {"glimmer.dat", "gqt.996"};
  for (int n = 0; n < kEmergencyCopies; ++n) names.push_back(emergencyCopyName(n));
  for (int n = 0; n < kBackups; ++n) names.push_back(backupName(n));
  return names;
}

namespace {

bool sameNameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  auto lower = [](char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
  };
  for (size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

std::string folderOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string nameOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::string storeFileUnder(const std::string& nativePath) {
  if (nativePath.empty()) return std::string();
  const std::string target = dos::linkedPath(nativePath);
  const std::vector<std::string> names = storeFileNames();
  // A file of a store's name here, there now or still to be made, is taken for the
  // store's own in any letter case.
  if (dos::sameFile(folderOf(target), ".")) {
    const std::string name = nameOf(target);
    for (const std::string& storeName : names)
      if (sameNameIgnoringCase(name, storeName)) return storeName;
  }
  // The same file by another name: a hard link, or a folder reached another way (not
  // looked for when nothing is there).
  if (!dos::sameFile(target, target)) return std::string();
  for (const std::string& storeName : names)
    if (dos::sameFile(target, dos::resolveName(storeName))) return storeName;
  return std::string();
}

namespace detail {

bool readSmallFile(std::string_view bareName, std::string& bytes) {
  bytes.clear();
  dos::File f = dos::File::openRead(bareName);
  if (!f.isOpen() || f.size() < 0 || f.size() > kLargestDatafile) return false;
  char buf[65536];
  size_t n;
  while ((n = f.read(buf, sizeof buf)) > 0) {
    bytes.append(buf, n);
    if (static_cast<long long>(bytes.size()) > kLargestDatafile) return false;  // grew
  }
  return f.close();
}

}  // namespace detail

// ---------------------------------------------------------------------------------------
// Backups of the datafile
// ---------------------------------------------------------------------------------------

namespace {

// Both regular files hold the same bytes (read side by side, a piece at a time, so a
// file of any size costs no memory).
bool sameBytes(std::string_view a, std::string_view b) {
  dos::File fa = dos::File::openRead(a), fb = dos::File::openRead(b);
  if (!fa.isOpen() || !fb.isOpen() || fa.size() != fb.size()) return false;
  char bufA[65536], bufB[65536];
  for (;;) {
    const size_t na = fa.read(bufA, sizeof bufA);
    size_t nb = 0;
    while (nb < na) {
      const size_t got = fb.read(bufB + nb, na - nb);
      if (got == 0) break;
      nb += got;
    }
    if (na != nb || std::memcmp(bufA, bufB, na) != 0) return false;
    if (na == 0) return fa.lastError() == 0 && fb.lastError() == 0;
  }
}

// An entry under a backup name that a backup of the datafile as it is now may use: none
// at all (free), or a regular file that holds these bytes already (kept).
// (The folder's names, read once, spare a look at each name that is not there.)
enum class BackupSlot { Free, Kept, Taken };
BackupSlot backupSlot(const std::string& name, const dos::FolderNames& names) {
  if (!names.has(name)) return BackupSlot::Free;
  const dos::EntryInfo entry = dos::lookAt(name);
  if (!entry.exists) return BackupSlot::Free;
  if (entry.regular && !entry.link && sameBytes(kDatafile, name)) return BackupSlot::Kept;
  return BackupSlot::Taken;
}

// The whole datafile copied into a new file of that name, a piece at a time; EEXIST
// when the name was taken meanwhile.
bool copyDatafileTo(const std::string& name, int& error) {
  dos::File from = dos::File::openRead(kDatafile);
  if (!from.isOpen()) {
    error = from.lastError();
    return false;
  }
  dos::StagedFile to;
  if (!to.open(dos::resolveName(name))) {
    error = to.lastError();
    return false;
  }
  char buf[65536];
  size_t n;
  while ((n = from.read(buf, sizeof buf)) > 0) to.write(buf, n);
  if (from.lastError() != 0) {
    error = from.lastError();
    return false;
  }
  if (!to.commit(false)) {
    error = to.lastError();
    return false;
  }
  return true;
}

}  // namespace

namespace detail {

std::string nextBackupName() {
  const dos::FolderNames names = dos::FolderNames::read();
  for (int n = 0; n < kBackups; ++n) {
    std::string name = backupName(n);
    if (backupSlot(name, names) != BackupSlot::Taken) return name;
  }
  return backupName(0);
}

std::string keepBackup(std::string* reason) {
  const dos::FolderNames names = dos::FolderNames::read();
  for (int n = 0; n < kBackups; ++n) {
    std::string name = backupName(n);
    const BackupSlot slot = backupSlot(name, names);
    if (slot == BackupSlot::Kept) return name;
    if (slot == BackupSlot::Taken) continue;
    int error = 0;
    if (copyDatafileTo(name, error)) return name;
    if (error == EEXIST) continue;  // made by someone else meanwhile: the next name
    if (reason != nullptr) *reason = std::strerror(error);
    return {};
  }
  if (reason != nullptr)
    *reason = shownName(backupName(0)) + " to " + shownName(backupName(kBackups - 1)) +
              " are all taken";
  return {};
}

}  // namespace detail

// ---------------------------------------------------------------------------------------
// Emergency copies
// ---------------------------------------------------------------------------------------

namespace {

// GLIMMER.DAT's bytes, when it is there and readable and no larger than a datafile.
bool datafileBytesOnDisk(std::string& bytes) {
  return detail::readSmallFile(kDatafile, bytes);
}

// One of the program's own copies: a regular file (not a link, which the program never
// makes) no larger than a datafile.
bool readCopy(const std::string& name, const dos::EntryInfo& entry, std::string& bytes) {
  return entry.regular && !entry.link && detail::readSmallFile(name, bytes);
}

}  // namespace

bool saveEmergencyCopy(const LabelTable& table, const DatafileState& datafile) {
  if (!unsavedChanges(table, datafile)) return true;
  const std::string data = datafileBytes(table);
  std::string onDisk;
  const bool haveDatafile = datafileBytesOnDisk(onDisk);
  std::vector<std::string> usable;  // in the order of their names
  const dos::FolderNames names = dos::FolderNames::read();
  for (int n = 0; n < kEmergencyCopies; ++n) {
    const std::string name = emergencyCopyName(n);
    if (!names.has(name)) {
      usable.push_back(name);
      continue;
    }
    const dos::EntryInfo entry = dos::lookAt(name);
    std::string bytes;
    if (!entry.exists || entry.link) {
      usable.push_back(name);
    } else if (readCopy(name, entry, bytes)) {
      if (bytes == data) return true;  // these labels are kept already
      if (haveDatafile && bytes == onDisk) usable.push_back(name);
    }
  }
  // Staged: whole or not at all, and a link of that name is replaced itself, never the
  // file it leads to (which is not ours to write). A new name is only ever created, so a
  // copy made meanwhile by another ending is not lost either.
  for (const std::string& name : usable) {
    const dos::EntryInfo entry = dos::lookAt(name);
    dos::StagedFile copy;
    if (!copy.open(dos::resolveName(name))) return false;
    copy.write(data.data(), data.size());
    if (copy.commit(entry.exists)) return true;
    if (copy.lastError() != EEXIST) return false;
  }
  return false;
}

// The folder is read once, and GLIMMER.DAT only when a copy is there (start-up pays
// for neither a look at every copy name nor the datafile's bytes otherwise).
std::vector<EmergencyCopyInfo> findEmergencyCopies() {
  std::vector<EmergencyCopyInfo> copies;
  const dos::FolderNames names = dos::FolderNames::read();
  std::string onDisk;
  bool haveDatafile = false;
  dos::EntryInfo dat;
  bool datafileSeen = false;
  for (int n = kEmergencyCopies - 1; n >= 0; --n) {
    const std::string name = emergencyCopyName(n);
    if (!names.has(name)) continue;
    if (!datafileSeen) {
      datafileSeen = true;
      haveDatafile = datafileBytesOnDisk(onDisk);
      dat = dos::lookAt(kDatafile);
    }
    const dos::EntryInfo entry = dos::lookAt(name);
    std::string bytes;
    if (!readCopy(name, entry, bytes)) continue;
    if (haveDatafile && bytes == onDisk) continue;  // nothing that is not in the datafile
    EmergencyCopyInfo info;
    info.offered = true;
    info.name = name;
    info.labelsInCopy = static_cast<long long>(bytes.size()) / kRecordSize;
    // A datafile that is there but is no regular file is not loaded either way; the
    // copy is offered as for a missing one.
    if (dat.regular) info.labelsInDatafile = dat.size / kRecordSize;
    info.modifiedNs = entry.modifiedNs;
    info.newerThanDatafile = !dat.regular || entry.modifiedNs > dat.modifiedNs;
    copies.push_back(info);
  }
  // The newest first; of two as old, the later name (the later copy).
  std::stable_sort(copies.begin(), copies.end(),
                   [](const EmergencyCopyInfo& a, const EmergencyCopyInfo& b) {
                     return a.modifiedNs > b.modifiedNs;
                   });
  return copies;
}

EmergencyCopyInfo findEmergencyCopy() {
  const std::vector<EmergencyCopyInfo> copies = findEmergencyCopies();
  return copies.empty() ? EmergencyCopyInfo{} : copies.front();
}

bool removeEmergencyCopy(std::string* reason, std::string_view copyName) {
  return dos::removeFile(copyName, reason);
}

}  // namespace labels
