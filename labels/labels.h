// The label store: the table of 200 label slots with the rules for when a slot holds a
// label in use, the datafile GLIMMER.DAT, the settings file GQT.996 and the date stamp
// that fresh and emptied labels receive.
//
// It draws nothing and reads no keys: loading reports its progress to an observer and
// tells its caller when the datafile is missing, so the program decides what to show.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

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
  std::array<uint8_t, N> chars{};
  Text() { chars.fill(' '); }
  static constexpr int capacity = N;
  uint8_t& operator[](int i1) { return chars[i1 - 1]; }  // 1-based character
  uint8_t operator[](int i1) const { return chars[i1 - 1]; }
  std::string str() const { return std::string(chars.begin(), chars.begin() + length); }
  void assign(std::string_view s);  // copies up to N characters, pads with blanks
  void fillBlank() { chars.fill(' '); length = N; }
  // Blanks beyond the length, then the full length (how texts are kept and saved).
  void padFull() {
    for (int i = length; i < N; ++i) chars[i] = ' ';
    length = N;
  }
  bool isBlank() const;             // nothing but blanks within its length
};

using LineText = Text<kLineWidth>;
using NameText = Text<kNameWidth>;
using DateText = Text<kDateWidth>;

// One label. Field order and widths are also the datafile's record layout.
struct LabelRecord {
  std::array<LineText, kLines> textLines;  // [0] is line 1
  NameText labelName;
  DateText dateStamp;
  uint16_t width = 35;        // usable columns of each line, at most 40
  uint16_t linesOfText = 5;   // usable lines, 1..6
  uint16_t topToTop = 6;      // printer lines from one label top to the next
  uint8_t counterOn = 0;
  int32_t counterStart = 0;
  int16_t counterInterval = 1;
  std::array<uint8_t, 5> sizeFlags{0, 1, 0, 0, 0};  // [0] is entry 1

  LineText& line(int k1) { return textLines[k1 - 1]; }
  const LineText& line(int k1) const { return textLines[k1 - 1]; }
  bool customSize() const { return sizeFlags[4] != 0; }
};

// The 200 slots with their in-use flags and count, and the date stamp that fresh and
// emptied labels receive. Slots are 1..200.
struct LabelTable {
  std::array<LabelRecord, kSlots> slots;  // [0] is slot 1
  std::array<uint8_t, kSlots> inUseFlags{};
  int16_t labelsInUse = 0;
  DateText todayStamp;  // today as MM/DD/YY, made once per run (makeTodayStamp)

  LabelRecord& operator[](int slot1) { return slots[slot1 - 1]; }
  const LabelRecord& operator[](int slot1) const { return slots[slot1 - 1]; }
  bool inUse(int slot1) const { return inUseFlags[slot1 - 1] != 0; }
  void setInUse(int slot1, bool on) { inUseFlags[slot1 - 1] = on ? 1 : 0; }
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
  uint8_t printerChoice = 1;     // 1..3 LPT1..LPT3, 4 OUT.TXT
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
// print run out of bounds into range; everything else is kept as stored.
LabelRecord decodeRecord(const uint8_t* bytes);

// Reads GQT.996; a missing, unreadable or wrongly sized file is replaced by the defaults.
ProgramSettings loadSettings();
// Reads GQT.996 and leaves the file as it is: false (and the defaults) when it is
// missing, unreadable or wrongly sized.
bool readSettings(ProgramSettings& settings);
// The four bytes of GQT.996.
std::string encodeSettings(const ProgramSettings& s);
// Replaces GQT.996 with the settings; false (and *reason) when the file could not be
// written, the old file then stays.
bool saveSettings(const ProgramSettings& s, std::string* reason);

// What the last load found out about GLIMMER.DAT, for the saves of the same run.
struct DatafileState {
  // Records beyond the 200th (the user is told at start-up; the first save keeps the
  // original datafile as glimmer.bak before replacing it).
  int recordsNotLoaded = 0;
  bool backupKept = false;  // glimmer.bak was written in this run
  // The datafile was there but could not be opened (not merely missing): a save must
  // not put an empty table in its place.
  bool unreadable = false;
};

// Told how loading goes, so the program can show it.
class LoadProgress {
 public:
  virtual ~LoadProgress() = default;
  virtual void loadingStarts() {}
  virtual void recordLoaded() {}
  // The file holds more records than the table; only the first 200 are loaded.
  virtual void recordsNotLoaded(int /*recordsInFile*/) {}
  virtual void loadingEnds() {}
};

struct LoadResult {
  enum Outcome { Loaded, Missing, Unreadable } outcome = Loaded;
  std::string reason;  // for Unreadable: why it could not be opened (strerror text)
};

// Fills the table from GLIMMER.DAT (today's stamp made first). When it is missing or
// unreadable, the table is left for the caller, who may start it empty (startEmpty).
LoadResult loadLabels(LabelTable& table, DatafileState& datafile, LoadProgress& progress);

// A file a save could not write, and why. The old file stays as it was.
struct SaveFailure {
  std::string file;    // as the user knows it: "GQT.996", "GLIMMER.DAT", "GLIMMER.BAK"
  std::string reason;
};
// Writes GQT.996 and then GLIMMER.DAT; beforeDatafile (when given) is called just before
// the datafile is written. Empty when everything was written.
std::vector<SaveFailure> saveLabels(LabelTable& table, const ProgramSettings& settings,
                                    DatafileState& datafile,
                                    const std::function<void()>& beforeDatafile = {});
// Writes GLIMMER.DAT alone, as saveLabels does after the settings file (the labels in
// use in slot order, replaced atomically, the backup of a datafile larger than the
// table kept first); beforeDatafile as for saveLabels. Empty when it was written.
std::vector<SaveFailure> saveDatafile(LabelTable& table, DatafileState& datafile,
                                      const std::function<void()>& beforeDatafile = {});

}  // namespace labels
