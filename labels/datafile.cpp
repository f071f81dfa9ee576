// The datafile GLIMMER.DAT: 303-byte records of the labels in use, no header. Loading
// (its progress told to an observer), and saving through an atomic replacement so that
// a failure never costs the old file.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "dos/dos.h"
#include "labels/labels.h"

namespace labels {

namespace {

constexpr std::string_view kDatafile = "glimmer.dat";
constexpr std::string_view kBackupFile = "glimmer.bak";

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

bool readWholeFile(std::string_view bareName, std::string& bytes) {
  dos::File f = dos::File::openRead(bareName);
  if (!f.isOpen()) return false;
  bytes.clear();
  char buf[65536];
  size_t n;
  while ((n = f.read(buf, sizeof buf)) > 0) bytes.append(buf, n);
  return f.close();
}

}  // namespace

std::array<uint8_t, kRecordSize> encodeRecord(const LabelRecord& r) {
  std::array<uint8_t, kRecordSize> b{};
  for (int k = 0; k < kLines; ++k)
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

LabelRecord decodeRecord(const uint8_t* b) {
  LabelRecord r;
  for (int k = 0; k < kLines; ++k)
    r.textLines[k] = getText<kLineWidth>(b + kLinesOffset + k * (kLineWidth + 1));
  r.labelName = getText<kNameWidth>(b + kNameOffset);
  r.dateStamp = getText<kDateWidth>(b + kDateOffset);
  // The editor, the screen and the print run rely on these limits.
  r.width = std::min<uint16_t>(get16(b + kWidthOffset), kLineWidth);
  r.linesOfText = std::clamp<uint16_t>(get16(b + kLinesOfTextOffset), 1, kLines);
  r.topToTop = get16(b + kTopToTopOffset);
  r.counterOn = b[kCounterOnOffset];
  r.counterStart = static_cast<int32_t>(get32(b + kCounterStartOffset));
  r.counterInterval = static_cast<int16_t>(get16(b + kCounterIntervalOffset));
  std::copy_n(b + kSizeFlagsOffset, 5, r.sizeFlags.begin());
  return r;
}

LoadResult loadLabels(LabelTable& table, DatafileState& datafile, LoadProgress& progress) {
  table.todayStamp = makeTodayStamp();
  datafile = DatafileState{};
  dos::File f = dos::File::openRead(kDatafile);
  if (!f.isOpen()) {
    // A name that leads nowhere (ENOENT, also a dangling link) is a missing datafile;
    // anything else is a file that is there and holds labels this run cannot see.
    const int error = f.lastError();
    if (error != ENOENT && dos::exists(kDatafile)) {
      datafile.unreadable = true;
      // The DOS layer refuses a FIFO, a device or a socket with EINVAL.
      return {LoadResult::Unreadable,
              error == EINVAL ? dos::kNotRegularReason : std::strerror(error)};
    }
    return {LoadResult::Missing, {}};
  }

  for (int slot = 1; slot <= kSlots; ++slot) table.setInUse(slot, false);
  const long long inFile = f.wholeRecords(kRecordSize);
  const int wanted = static_cast<int>(std::min<long long>(inFile, kSlots));
  progress.loadingStarts();
  int read = 0;
  uint8_t bytes[kRecordSize];
  while (read < wanted && f.readRecord(bytes, kRecordSize)) {
    table[++read] = decodeRecord(bytes);
    progress.recordLoaded();
  }
  if (inFile > kSlots) {
    datafile.recordsNotLoaded = static_cast<int>(inFile - kSlots);
    progress.recordsNotLoaded(static_cast<int>(inFile));
  }
  progress.loadingEnds();
  for (int slot = read + 1; slot <= kSlots; ++slot) table.initSlot(slot);
  table.recountLabels(read);
  f.close();
  return {};
}

std::vector<SaveFailure> saveLabels(LabelTable& table, const ProgramSettings& settings,
                                    DatafileState& datafile,
                                    const std::function<void()>& beforeDatafile) {
  std::vector<SaveFailure> failures;
  std::string reason;
  if (!saveSettings(settings, &reason)) failures.push_back({"GQT.996", reason});

  if (datafile.unreadable) {
    if (dos::exists(kDatafile)) {
      failures.push_back(
          {"GLIMMER.DAT", "it could not be read at start-up; not replaced"});
      return failures;
    }
    datafile.unreadable = false;  // gone meanwhile: nothing left to lose
  }

  // A datafile that had more records than the table keeps them in the backup before it
  // is first replaced; without the backup the datafile is left alone.
  if (datafile.recordsNotLoaded > 0 && !datafile.backupKept) {
    std::string original;
    if (readWholeFile(kDatafile, original)) {
      if (!dos::replaceFile(kBackupFile, original, &reason)) {
        failures.push_back({"GLIMMER.BAK", reason});
        return failures;
      }
    } else if (dos::exists(kDatafile)) {
      failures.push_back({"GLIMMER.BAK", "the datafile could not be read"});
      return failures;
    }
    datafile.backupKept = true;
  }

  if (beforeDatafile) beforeDatafile();
  std::string data;
  data.reserve(static_cast<size_t>(table.labelsInUse > 0 ? table.labelsInUse : 0) *
               kRecordSize);
  for (int slot = 1; slot <= kSlots; ++slot) {
    if (!table.inUse(slot)) continue;
    NameText& name = table[slot].labelName;
    name.padFull();  // names are kept padded with blanks to their full width
    const auto record = encodeRecord(table[slot]);
    data.append(reinterpret_cast<const char*>(record.data()), record.size());
  }
  if (!dos::replaceFile(kDatafile, data, &reason))
    failures.push_back({"GLIMMER.DAT", reason});
  return failures;
}

}  // namespace labels
