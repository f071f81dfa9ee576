// The datafile GLIMMER.DAT: 303-byte records of the labels in use, no header. Loading
// (its progress told to an observer), and saving through an atomic replacement so that
// a failure never costs the old file.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "dos/dos.h"
#include "labels/internal.h"
#include "labels/labels.h"

namespace labels {

using detail::kDatafile;

namespace {

// ---------------------------------------------------------------------------------------
// Record layout
// ---------------------------------------------------------------------------------------

constexpr int kLinesOffset = 0;
constexpr int kNameOffset = 246;
constexpr int kDateOffset = 276;
constexpr int kWidthOffset = 285;
constexpr int kLinesOfTextOffset = 287;
constexpr int kTopToTopOffset = 289;
constexpr int kCounterOnOffset = 291;
constexpr int kCounterStartOffset = 292;
constexpr int kCounterIntervalOffset = 296;
constexpr int kSizeFlagsOffset = 298;

template <int N>
void putText(uint8_t* at, const Text<N>& t) {
  at[0] = t.length;
  std::copy(t.chars.begin(), t.chars.end(), at + 1);
}

// A length byte above the text's room is cut to it; characters beyond the length are
// not part of the text and become blanks, so every text is kept at its full width.
template <int N>
Text<N> getText(const uint8_t* at) {
  Text<N> t;
  const int length = std::min<int>(at[0], N);
  std::copy(at + 1, at + 1 + length, t.chars.begin());
  return t;
}

void put16(uint8_t* at, uint16_t v) {
  at[0] = static_cast<uint8_t>(v);
  at[1] = static_cast<uint8_t>(v >> 8);
}
void put32(uint8_t* at, uint32_t v) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(v >> (8 * i));
}
uint16_t get16(const uint8_t* at) { return static_cast<uint16_t>(at[0] | (at[1] << 8)); }
uint32_t get32(const uint8_t* at) {
  return static_cast<uint32_t>(at[0]) | (static_cast<uint32_t>(at[1]) << 8) |
         (static_cast<uint32_t>(at[2]) << 16) | (static_cast<uint32_t>(at[3]) << 24);
}

// ---------------------------------------------------------------------------------------
// Loading
// ---------------------------------------------------------------------------------------

// FNV-1a over 64 bits: enough to tell whether a file is still what it was.
struct Fnv1a {
  uint64_t value = 14695981039346656037ull;
  void add(const void* data, size_t count) {
    const uint8_t* p = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < count; ++i) {
      value ^= p[i];
      value *= 1099511628211ull;
    }
  }
};

uint64_t hashOf(std::string_view bytes) {
  Fnv1a h;
  h.add(bytes.data(), bytes.size());
  return h.value;
}

// Adds what is left of the file to the hash (the file's error, if any, stays in it).
// False when, with what was read before (*readSoFar), it comes to more than a datafile
// can be: the rest is then not read at all.
bool hashRest(dos::File& f, Fnv1a& hash, long long readSoFar = 0) {
  char buf[65536];
  size_t n;
  while ((n = f.read(buf, sizeof buf)) > 0) {
    readSoFar += static_cast<long long>(n);
    if (readSoFar > kLargestDatafile) return false;
    hash.add(buf, n);
  }
  return true;
}

}  // namespace

std::array<uint8_t, kRecordSize> encodeRecord(const LabelRecord& r) {
  std::array<uint8_t, kRecordSize> b{};
  for (size_t k = 0; k < kLines; ++k)
    putText(&b[kLinesOffset + k * (kLineWidth + 1)], r.textLines[k]);
  putText(&b[kNameOffset], r.labelName);
  putText(&b[kDateOffset], r.dateStamp);
  put16(&b[kWidthOffset], r.width);
  put16(&b[kLinesOfTextOffset], r.linesOfText);
  put16(&b[kTopToTopOffset], r.topToTop);
  b[kCounterOnOffset] = r.counterOn;
  put32(&b[kCounterStartOffset], static_cast<uint32_t>(r.counterStart));
  put16(&b[kCounterIntervalOffset], static_cast<uint16_t>(r.counterInterval));
  std::copy(r.sizeFlags.begin(), r.sizeFlags.end(), &b[kSizeFlagsOffset]);
  return b;
}

std::array<uint8_t, 5> normalSizeFlags(const LabelRecord& r) {
  std::array<uint8_t, 5> flags{};
  const auto set = std::count_if(r.sizeFlags.begin(), r.sizeFlags.end(),
                                 [](uint8_t f) { return f != 0; });
  if (set == 1) {
    for (size_t i = 0; i < flags.size(); ++i) flags[i] = r.sizeFlags[i] != 0 ? 1 : 0;
    return flags;
  }
  // The size fields are what the print run goes by, so the entry that describes them
  // is the one to mark.
  for (size_t i = 0; i < 4; ++i) {
    const StockSize& stock = kStockSizes[i];
    if (r.width == stock.width && r.linesOfText == stock.linesOfText &&
        r.topToTop == stock.topToTop) {
      flags[i] = 1;
      return flags;
    }
  }
  flags[4] = 1;
  return flags;
}

LabelRecord decodeRecord(const uint8_t* b) {
  LabelRecord r;
  for (size_t k = 0; k < kLines; ++k)
    r.textLines[k] = getText<kLineWidth>(b + kLinesOffset + k * (kLineWidth + 1));
  r.labelName = getText<kNameWidth>(b + kNameOffset);
  r.dateStamp = getText<kDateWidth>(b + kDateOffset);
  // The editor, the screen and the print run rely on these limits.
  r.width = std::min<uint16_t>(get16(b + kWidthOffset), kLineWidth);
  r.linesOfText = std::clamp<uint16_t>(get16(b + kLinesOfTextOffset), 1, kLines);
  r.topToTop = get16(b + kTopToTopOffset);
  // Every reader takes a non-zero byte as "on"; a save then writes what is shown.
  r.counterOn = b[kCounterOnOffset] != 0 ? 1 : 0;
  r.counterStart = static_cast<int32_t>(get32(b + kCounterStartOffset));
  r.counterInterval = static_cast<int16_t>(get16(b + kCounterIntervalOffset));
  std::copy_n(b + kSizeFlagsOffset, 5, r.sizeFlags.begin());
  r.sizeFlags = normalSizeFlags(r);
  return r;
}

namespace {

// Fills the table from a file in the datafile's format. The state is made afresh; the
// on-disk fields describe this file. For GLIMMER.DAT itself, a ragged end is told and
// the backup that keeps it planned.
LoadResult loadRecords(std::string_view fileName, LabelTable& table,
                       DatafileState& datafile, LoadProgress& progress) {
  const bool isDatafile = fileName == kDatafile;
  table.todayStamp = makeTodayStamp();
  datafile = DatafileState{};
  datafile.savedHash = hashOf({});  // a missing file: the empty table the caller starts
  dos::File f = dos::File::openRead(fileName);
  if (!f.isOpen()) {
    // A name that leads nowhere (ENOENT, also a dangling link) is a missing datafile;
    // anything else is a file that is there and holds labels this run cannot see.
    const int error = f.lastError();
    if (error != ENOENT && dos::exists(fileName)) {
      datafile.unreadable = true;
      // The DOS layer refuses a FIFO, a device or a socket with EINVAL.
      return {LoadResult::Unreadable,
              error == EINVAL ? dos::kNotRegularReason : std::strerror(error)};
    }
    return {LoadResult::Missing, {}};
  }

  // Far more than the table holds is no datafile: refused before a byte is read (a 2 GB
  // file would take that much time and, to keep its backup, that much disk).
  if (f.size() > kLargestDatafile) {
    datafile.unreadable = true;
    return {LoadResult::Unreadable, kTooLargeReason};
  }
  for (int slot = 1; slot <= kSlots; ++slot) table.setInUse(slot, false);
  const long long inFile = f.wholeRecords(kRecordSize);
  const int wanted = static_cast<int>(std::min<long long>(inFile, kSlots));
  progress.loadingStarts();
  int read = 0;
  Fnv1a hash;
  uint8_t bytes[kRecordSize];
  while (read < wanted && f.readRecord(bytes, kRecordSize)) {
    hash.add(bytes, kRecordSize);
    table[++read] = decodeRecord(bytes);
    progress.recordLoaded();
  }
  // The rest (records beyond the table, a ragged end) is not loaded, but it is part of
  // what a save would replace. A file that grew past a datafile's size meanwhile is
  // refused as one that was that large from the start.
  if (f.lastError() == 0 &&
      !hashRest(f, hash, static_cast<long long>(read) * kRecordSize)) {
    progress.loadingEnds();
    datafile.unreadable = true;
    return {LoadResult::Unreadable, kTooLargeReason};
  }
  if (f.lastError() != 0) {
    // A disk error part-way: what was read is not all the file holds.
    const int error = f.lastError();
    progress.loadingEnds();
    datafile.unreadable = true;
    return {LoadResult::Unreadable, std::strerror(error)};
  }
  if (inFile > kSlots) {
    datafile.recordsNotLoaded = static_cast<int>(inFile - kSlots);
    progress.recordsNotLoaded(static_cast<int>(inFile));
  }
  const long long size = f.size();
  if (isDatafile && size > 0) datafile.raggedBytes = size % kRecordSize;
  if (datafile.raggedBytes > 0) progress.raggedEnd(datafile.raggedBytes);
  if (isDatafile && (datafile.recordsNotLoaded > 0 || datafile.raggedBytes > 0)) {
    datafile.backup = detail::nextBackupName();
    progress.backupPlanned(datafile.backup);
  }
  progress.loadingEnds();
  for (int slot = read + 1; slot <= kSlots; ++slot) table.initSlot(slot);
  table.recountLabels(read);
  f.close();
  datafile.onDisk = true;
  datafile.onDiskHash = hash.value;
  datafile.savedHash = hashOf(datafileBytes(table));
  return {};
}

// What GLIMMER.DAT holds now: whether it is there, and the hash of its bytes. False
// when it is there but cannot be read.
// A file larger than a datafile can be is not read: its hash is 0, which no datafile
// this run loaded or saved has.
bool datafileOnDisk(bool& there, uint64_t& hash, long long* size = nullptr) {
  there = false;
  hash = 0;
  dos::File f = dos::File::openRead(kDatafile);
  if (!f.isOpen()) return f.lastError() == ENOENT || !dos::exists(kDatafile);
  there = true;
  if (size != nullptr) *size = f.size();
  Fnv1a h;
  if (f.size() <= kLargestDatafile && hashRest(f, h)) hash = h.value;
  return f.close();
}

}  // namespace

LoadResult loadLabels(LabelTable& table, DatafileState& datafile,
                      LoadProgress& progress) {
  return loadRecords(kDatafile, table, datafile, progress);
}

LoadResult loadEmergencyCopy(LabelTable& table, DatafileState& datafile,
                             LoadProgress& progress, std::string_view copyName) {
  LoadResult result = loadRecords(copyName, table, datafile, progress);
  if (result.outcome != LoadResult::Loaded) {
    // The copy is no datafile: whatever GLIMMER.DAT is stays for the caller to load.
    datafile = DatafileState{};
    return result;
  }
  datafile.recordsNotLoaded = 0;
  datafile.raggedBytes = 0;
  datafile.fromEmergencyCopy = true;
  datafile.emergencyCopy = std::string(copyName);
  // A save replaces GLIMMER.DAT: it is judged as it is now. One far too large to be a
  // datafile is not replaced at all.
  long long size = 0;
  if (!datafileOnDisk(datafile.onDisk, datafile.onDiskHash, &size) ||
      size > kLargestDatafile) {
    datafile.unreadable = true;
  } else if (datafile.onDisk && size > 0) {
    if (size / kRecordSize > kSlots)
      datafile.recordsNotLoaded = static_cast<int>(size / kRecordSize - kSlots);
    datafile.raggedBytes = size % kRecordSize;
  }
  return result;
}

std::string datafileBytes(const LabelTable& table) {
  std::string data;
  data.reserve(static_cast<size_t>(table.labelsInUse > 0 ? table.labelsInUse : 0) *
               kRecordSize);
  for (int slot = 1; slot <= kSlots; ++slot) {
    if (!table.inUse(slot)) continue;
    LabelRecord record = table[slot];
    record.labelName.padFull();  // names are saved padded with blanks to their width
    const auto bytes = encodeRecord(record);
    data.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  }
  return data;
}

bool unsavedChanges(const LabelTable& table, const DatafileState& datafile) {
  return datafile.fromEmergencyCopy || hashOf(datafileBytes(table)) != datafile.savedHash;
}

bool changedOnDisk(const DatafileState& datafile) {
  if (datafile.unreadable) return false;  // the save refuses it with a reason of its own
  bool there = false;
  uint64_t hash = 0;
  if (!datafileOnDisk(there, hash)) return true;
  if (!there) return false;
  return !datafile.onDisk || hash != datafile.onDiskHash;
}

std::vector<SaveFailure> saveLabels(LabelTable& table, const ProgramSettings& settings,
                                    DatafileState& datafile,
                                    const std::function<void()>& beforeDatafile) {
  std::vector<SaveFailure> failures;
  if (const base::Status saved = saveSettings(settings); !saved)
    failures.push_back({"GQT.996", saved.reason()});
  std::vector<SaveFailure> more = saveDatafile(table, datafile, beforeDatafile);
  failures.insert(failures.end(), more.begin(), more.end());
  return failures;
}

std::vector<SaveFailure> saveDatafile(LabelTable& table, DatafileState& datafile,
                                      const std::function<void()>& beforeDatafile) {
  std::vector<SaveFailure> failures;
  if (datafile.unreadable) {
    if (dos::exists(kDatafile)) {
      failures.push_back(
          {"GLIMMER.DAT", "it could not be read at start-up; not replaced"});
      return failures;
    }
    datafile.unreadable = false;  // gone meanwhile: nothing left to lose
  }

  // A datafile that had more records than the table, or bytes after its last whole
  // record, keeps them in the backup before it is first replaced; without the backup
  // the datafile is left alone.
  if ((datafile.recordsNotLoaded > 0 || datafile.raggedBytes > 0) &&
      !datafile.backupKept) {
    if (dos::exists(kDatafile)) {
      const base::Result<std::string> kept = detail::keepBackup();
      if (!kept) {
        failures.push_back(
            {shownName(datafile.backup.empty() ? backupName(0) : datafile.backup),
             kept.reason()});
        return failures;
      }
      datafile.backup = *kept;
    }
    datafile.backupKept = true;
  }

  if (beforeDatafile) beforeDatafile();
  for (int slot = 1; slot <= kSlots; ++slot) {
    if (table.inUse(slot)) table[slot].labelName.padFull();  // in memory as well
  }
  const std::string data = datafileBytes(table);
  if (const base::Status replaced = dos::replaceFile(kDatafile, data); !replaced) {
    failures.push_back({"GLIMMER.DAT", replaced.reason()});
    return failures;
  }
  datafile.onDisk = true;
  datafile.onDiskHash = hashOf(data);
  datafile.savedHash = datafile.onDiskHash;
  if (datafile.fromEmergencyCopy) {
    // Its labels are in the datafile now, as the user chose to keep them.
    (void)removeEmergencyCopy(datafile.emergencyCopy);
    datafile.fromEmergencyCopy = false;
    datafile.emergencyCopy.clear();
  }
  return failures;
}

// ---------------------------------------------------------------------------------------
// The lock and the emergency copy
// ---------------------------------------------------------------------------------------

dos::DirectoryLock::Outcome lockDatafile(dos::DirectoryLock& lock) {
  return lock.take(dos::directoryHolding(kDatafile));
}

}  // namespace labels
