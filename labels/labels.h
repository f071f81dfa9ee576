// The label store: the table of 200 label slots with the rules for when a slot holds a
// label in use, the datafile GLIMMER.DAT, the settings file GQT.996 and the date stamp
// that fresh and emptied labels receive.
//
// It draws nothing and reads no keys: loading reports its progress to an observer and
// tells its caller when the datafile is missing, so the program decides what to show.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "dos/dos.h"

namespace labels {

constexpr int kSlots = 200;
constexpr int kLineWidth = 40;
constexpr int kLines = 6;
constexpr int kNameWidth = 29;
constexpr int kDateWidth = 8;
constexpr int kRecordSize = 303;

// A fixed-width text kept padded with blanks. length mirrors the length byte on disk.
template <int N>
struct Text {
  uint8_t length = N;
  std::array<uint8_t, static_cast<std::size_t>(N)> chars{};
  Text() { chars.fill(' '); }
  static constexpr int capacity = N;
  // 1-based character
  uint8_t& operator[](int i1) { return chars[static_cast<std::size_t>(i1 - 1)]; }
  uint8_t operator[](int i1) const { return chars[static_cast<std::size_t>(i1 - 1)]; }
  std::string str() const { return std::string(chars.begin(), chars.begin() + length); }
  void assign(std::string_view s);  // copies up to N characters, pads with blanks
  void fillBlank() {
    chars.fill(' ');
    length = N;
  }
  // Blanks beyond the length, then the full length (how texts are kept and saved).
  void padFull() {
    for (std::size_t i = length; i < chars.size(); ++i) chars[i] = ' ';
    length = N;
  }
  bool isBlank() const;  // nothing but blanks within its length
};

using LineText = Text<kLineWidth>;
using NameText = Text<kNameWidth>;
using DateText = Text<kDateWidth>;

// One label. Field order and widths are also the datafile's record layout.
struct LabelRecord {
  std::array<LineText, kLines> textLines;  // [0] is line 1
  NameText labelName;
  DateText dateStamp;
  uint16_t width = 35;       // usable columns of each line, at most 40
  uint16_t linesOfText = 5;  // usable lines, 1..6
  uint16_t topToTop = 6;     // printer lines from one label top to the next
  uint8_t counterOn = 0;
  int32_t counterStart = 0;
  int16_t counterInterval = 1;
  std::array<uint8_t, 5> sizeFlags{0, 1, 0, 0, 0};  // [0] is entry 1

  LineText& line(int k1) { return textLines[static_cast<std::size_t>(k1 - 1)]; }
  const LineText& line(int k1) const {
    return textLines[static_cast<std::size_t>(k1 - 1)];
  }
  bool customSize() const { return sizeFlags[4] != 0; }
};

// The 200 slots with their in-use flags and count, and the date stamp that fresh and
// emptied labels receive. Slots are 1..200.
struct LabelTable {
  std::array<LabelRecord, kSlots> slots;  // [0] is slot 1
  std::array<uint8_t, kSlots> inUseFlags{};
  int16_t labelsInUse = 0;
  DateText todayStamp;  // today as MM/DD/YY, made once per run (makeTodayStamp)

  static std::size_t slotIndex(int slot1) { return static_cast<std::size_t>(slot1 - 1); }
  LabelRecord& operator[](int slot1) { return slots[slotIndex(slot1)]; }
  const LabelRecord& operator[](int slot1) const { return slots[slotIndex(slot1)]; }
  bool inUse(int slot1) const { return inUseFlags[slotIndex(slot1)] != 0; }
  void setInUse(int slot1, bool on) { inUseFlags[slotIndex(slot1)] = on ? 1 : 0; }
  // The highest slot in use, or 1 when none beyond the first is.
  int highestInUse() const;

  // Slot operations: when a slot holds a label in use.
  void initSlot(int slot);
  bool isBlankLabel(int slot) const;
  void recountLabels(int recordsRead);
  void claimLabel(int slot, uint8_t ch);
  void releaseIfBlank(bool wasInUse, int slotNow);
  void clearLabel(int slot);
  void inheritSize(int slot);  // from slot - 1; slot >= 2
  // Every slot fresh, none in use (a new datafile).
  void startEmpty();
};

// ---------------------------------------------------------------------------------------
// Settings and the date stamp
// ---------------------------------------------------------------------------------------

struct ProgramSettings {
  uint8_t printerChoice = 1;  // 1..3 LPT1..LPT3, 4 OUT.TXT
  uint8_t displayWordGiven = 0;
  uint8_t monoColours = 0;
  uint8_t videoMode = 3;
};

// Today from the DOS date as MM/DD/YY with blanks for leading zeros.
DateText makeTodayStamp();

// ---------------------------------------------------------------------------------------
// Files
// ---------------------------------------------------------------------------------------

// Record encoding, byte for byte (303 bytes).
std::array<uint8_t, kRecordSize> encodeRecord(const LabelRecord& record);
// Decodes a record and brings every value that would take the editor, the screen or the
// print run out of bounds into range, and every flag to one meaning: counterOn becomes 0
// or 1 (any other value counts as on, as everywhere else), and sizeFlags name exactly
// one entry (see normalSizeFlags). Everything else is kept as stored.
LabelRecord decodeRecord(const uint8_t* bytes);
// The size entry flags of a record as they are kept: a single flag set stays (as 1); no
// flag or several are replaced by the entry whose stock size the record's width, lines
// of text and top-to-top match, or by the custom size when none does.
std::array<uint8_t, 5> normalSizeFlags(const LabelRecord& record);
// The width, lines of text and top-to-top of the four stock sizes (entries 1-4), in
// printer columns at 10 per inch and printer lines at 6 per inch: 2½ x 15/16,
// 3½ x 15/16, 3½ x 1 7/16 and 3½ x 1 15/16 inch.
struct StockSize {
  uint16_t width, linesOfText, topToTop;
};
inline constexpr StockSize kStockSizes[4] = {
    {25, 5, 6}, {35, 5, 6}, {35, 6, 9}, {35, 6, 12}};

// Reads GQT.996; a missing, unreadable or wrongly sized file is replaced by the defaults.
// A file that is not the program's own (see settingsFileIsOurs) is left as it is and the
// defaults are used: *leftAlone (when given) then says why, for the user.
ProgramSettings loadSettings(std::string* leftAlone = nullptr);
// GQT.996 may be replaced: there is none, or it is a regular file no larger than a
// settings file can be (one disk sector, 512 bytes: a damaged settings file is never
// longer), or a link to a file that holds a settings record (4 to 7 bytes). Anything
// else (a link to another file, a larger file, a directory, a device) is not ours; for
// a link or a larger file *why (when given) then says what it is (a directory or a
// device is refused by the DOS layer as such, and nothing is said).
bool settingsFileIsOurs(std::string* why = nullptr);
// Reads GQT.996 and leaves the file as it is: false (and the defaults) when it is
// missing, unreadable, wrongly sized or not a regular file.
bool readSettings(ProgramSettings& settings);
// The four bytes of GQT.996.
std::string encodeSettings(const ProgramSettings& s);
// Replaces GQT.996 with the settings; the reason when the file could not be written,
// the old file then stays. A settings file that is not ours is left as it is (the user
// was told at start-up); that is no failure.
base::Status saveSettings(const ProgramSettings& s);

// What the last load found out about GLIMMER.DAT, for the saves of the same run.
struct DatafileState {
  // Records beyond the 200th, and bytes after the last whole record: the user is told at
  // start-up, and the first save keeps the whole original datafile in a backup before
  // replacing it.
  int recordsNotLoaded = 0;
  long long raggedBytes = 0;
  bool backupKept = false;  // the backup was written (or was there already) in this run
  std::string backup;  // its bare name: the one planned at loading, then the one kept
  // The datafile was there but could not be opened or read to its end (not merely
  // missing): a save must not put the table in its place.
  bool unreadable = false;
  // GLIMMER.DAT as this run last loaded or saved it, so that a save can tell when
  // another program has written, replaced or created it meanwhile.
  bool onDisk = false;      // it was there
  uint64_t onDiskHash = 0;  // the hash of all its bytes
  // The hash of what a save would have written right after the last load or save: the
  // labels are unsaved while a save would now write something else.
  uint64_t savedHash = 0;
  // The labels came from an emergency copy (its bare name in emergencyCopy): they are
  // unsaved until a save puts them in GLIMMER.DAT, which then removes the copy.
  bool fromEmergencyCopy = false;
  std::string emergencyCopy;
};

// Told how loading goes, so the program can show it.
class LoadProgress {
 public:
  virtual ~LoadProgress() = default;
  virtual void loadingStarts() {}
  virtual void recordLoaded() {}
  // The file holds more records than the table; only the first 200 are loaded.
  virtual void recordsNotLoaded(int /*recordsInFile*/) {}
  // The file ends in this many bytes that make no whole record; they are not loaded.
  virtual void raggedEnd(long long /*bytes*/) {}
  // After either of the two: the first save keeps the whole file under this bare name
  // before it replaces the datafile.
  virtual void backupPlanned(const std::string& /*bareName*/) {}
  virtual void loadingEnds() {}
};

struct LoadResult {
  enum Outcome { Loaded, Missing, Unreadable } outcome = Loaded;
  std::string reason;  // for Unreadable: why it could not be opened (strerror text)
};

// No datafile is larger (200 records take 60,600 bytes): a larger file is refused as no
// datafile, before anything of it is read, with this reason.
inline constexpr long long kLargestDatafile = 1 << 20;
inline constexpr char kTooLargeReason[] = "not a datafile: far too large";

// Fills the table from GLIMMER.DAT (today's stamp made first). When it is missing or
// unreadable, the table is left for the caller, who may start it empty (startEmpty). A
// file that fails to read part-way (a disk error, not merely a short file) counts as
// unreadable: the labels read so far are not all there is; so does a file larger than
// kLargestDatafile.
LoadResult loadLabels(LabelTable& table, DatafileState& datafile, LoadProgress& progress);

// The bytes a save writes to GLIMMER.DAT for this table: the records of the labels in
// use in slot order, their names padded with blanks.
std::string datafileBytes(const LabelTable& table);
// The labels differ from what was last loaded or saved (or came from the emergency
// copy and were not saved since).
bool unsavedChanges(const LabelTable& table, const DatafileState& datafile);
// GLIMMER.DAT is not what this run loaded or last saved: another program wrote,
// replaced or created it meanwhile, or it cannot be read now. A datafile removed
// meanwhile does not count: replacing it loses nothing; nor does one found unreadable
// at start-up, which no save replaces.
bool changedOnDisk(const DatafileState& datafile);

// ---------------------------------------------------------------------------------------
// The lock and the emergency copy
// ---------------------------------------------------------------------------------------

// One program at a time works on GLIMMER.DAT: the lock is an advisory lock on the
// folder the datafile lives in (the file itself is replaced by every save, so a lock on
// it would not outlive the first one). Held until the lock object goes.
dos::DirectoryLock::Outcome lockDatafile(dos::DirectoryLock& lock);

// GLIMMER.SAV: the labels in use, in the datafile's format, written when the program is
// ended from outside with unsaved labels. Never written over GLIMMER.DAT.
inline constexpr std::string_view kEmergencyCopyName = "glimmer.sav";

// ---------------------------------------------------------------------------------------
// The store's own files
// ---------------------------------------------------------------------------------------

// Emergency copies are GLIMMER.SAV, then GLIMMER.S01 to GLIMMER.S99; backups of a
// datafile GLIMMER.BAK, then GLIMMER.B01 to GLIMMER.B99 (bare names in lower case; n
// from 0).
inline constexpr int kEmergencyCopies = 100;
inline constexpr int kBackups = 100;
std::string emergencyCopyName(int n);
std::string backupName(int n);
// A bare name as the user knows it ("GLIMMER.S01").
std::string shownName(std::string_view bareName);

// The bare names (lower case) of every file the store keeps in the datafile's folder,
// whether it is there now or not: GLIMMER.DAT, GQT.996, every emergency copy and every
// backup. An output the user names must never be written onto one of them (a DOS name
// stands for an existing file of that name in any letter case).
std::vector<std::string> storeFileNames();
// The bare name (from storeFileNames) of the store's file that a write to this native
// path would land on, empty when none: the same file by any way of naming it (a link, a
// hard link, "./", another letter case), or a file of a store's name in any letter case
// still to be made in the current directory. An output there would destroy the labels.
std::string storeFileUnder(const std::string& nativePath);

// An emergency copy holds work that is nowhere else while its bytes are not those of
// GLIMMER.DAT. Such a copy is never written over: copies stand side by side.

// Writes an emergency copy (atomically) when there are unsaved labels: nothing when a
// copy holds exactly these labels already, else under the first copy name that is free,
// is a link (never the program's own), or holds no more than GLIMMER.DAT. True when
// nothing needed writing or the copy was written.
bool saveEmergencyCopy(const LabelTable& table, const DatafileState& datafile);

// What start-up finds of an emergency copy.
struct EmergencyCopyInfo {
  bool offered = false;  // it is there and holds work that GLIMMER.DAT does not
  std::string name;      // its bare name ("glimmer.sav")
  long long labelsInCopy = 0;
  long long labelsInDatafile = -1;  // -1: GLIMMER.DAT is missing
  bool newerThanDatafile = true;    // (or GLIMMER.DAT is missing)
  int64_t modifiedNs = 0;
};
// The copies that hold work GLIMMER.DAT does not, the newest first. A copy is a regular
// file, not a link, no larger than a datafile may be.
std::vector<EmergencyCopyInfo> findEmergencyCopies();
// The newest of them (offered false when there is none).
EmergencyCopyInfo findEmergencyCopy();
// Fills the table from an emergency copy as loadLabels does from GLIMMER.DAT;
// GLIMMER.DAT is left as it is and is what a save replaces (asking first if it changes
// meanwhile).
LoadResult loadEmergencyCopy(LabelTable& table, DatafileState& datafile,
                             LoadProgress& progress,
                             std::string_view copyName = kEmergencyCopyName);
bool removeEmergencyCopy(std::string* reason,
                         std::string_view copyName = kEmergencyCopyName);

// A file a save could not write, and why. The old file stays as it was.
struct SaveFailure {
  std::string file;  // as the user knows it: "GQT.996", "GLIMMER.DAT", "GLIMMER.BAK"
  std::string reason;
};
// Writes GQT.996 and then GLIMMER.DAT; beforeDatafile (when given) is called just before
// the datafile is written. Empty when everything was written. After a save of labels
// loaded from the emergency copy, the copy is removed.
std::vector<SaveFailure> saveLabels(LabelTable& table, const ProgramSettings& settings,
                                    DatafileState& datafile,
                                    const std::function<void()>& beforeDatafile = {});
// Writes GLIMMER.DAT alone, as saveLabels does after the settings file (the labels in
// use in slot order, replaced atomically, the backup of a datafile larger than the
// table or with a ragged end kept first, in datafile.backup); beforeDatafile as for
// saveLabels. Empty when it was written.
std::vector<SaveFailure> saveDatafile(LabelTable& table, DatafileState& datafile,
                                      const std::function<void()>& beforeDatafile = {});

}  // namespace labels
