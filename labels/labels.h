// The label store: the table of 200 label slots with the rules for when a slot holds a
// label in use, the datafile GLIMMER.DAT, the settings file GQT.996 and the date stamp
// that fresh and emptied labels receive.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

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
  bool isBlank() const;             // nothing above a blank within its length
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

struct LabelTable {
  std::array<LabelRecord, kSlots> slots;  // [0] is slot 1
  std::array<uint8_t, kSlots> inUseFlags{};
  int16_t labelsInUse = 0;

  LabelRecord& operator[](int slot1) { return slots[slot1 - 1]; }
  const LabelRecord& operator[](int slot1) const { return slots[slot1 - 1]; }
  bool inUse(int slot1) const { return inUseFlags[slot1 - 1] != 0; }
  void setInUse(int slot1, bool on) { inUseFlags[slot1 - 1] = on ? 1 : 0; }
};

// The label table of the running program.
extern LabelTable table;

// Slot operations. Slots are 1..200.
void initSlot(int slot);
bool isBlankLabel(int slot);
void recountLabels(int recordsRead);
void claimLabel(int slot, uint8_t ch);
void releaseIfBlank(bool wasInUse, int slotNow);
void clearLabel(int slot);
void inheritSize(int slot);  // from slot - 1; slot >= 2

// ---------------------------------------------------------------------------------------
// Settings and the date stamp
// ---------------------------------------------------------------------------------------

struct ProgramSettings {
  uint8_t printerChoice = 1;     // 1..3 LPT1..LPT3, 4 OUT.TXT
  uint8_t displayWordGiven = 0;
  uint8_t monoColours = 0;
  uint8_t videoMode = 3;
};
extern ProgramSettings settings;

// Today as MM/DD/YY with blanks for leading zeros, made once per run by makeTodayStamp.
extern DateText todayStamp;
void makeTodayStamp();

// ---------------------------------------------------------------------------------------
// Files
// ---------------------------------------------------------------------------------------

// Record encoding, byte for byte (303 bytes).
std::array<uint8_t, kRecordSize> encodeRecord(const LabelRecord& record);
// Decodes a record and brings every value that would take the editor, the screen or the
// print run out of bounds into range; everything else is kept as stored.
LabelRecord decodeRecord(const uint8_t* bytes);

void loadSettings();
// Fills the table from GLIMMER.DAT, writing its progress on the screen. Returns false
// when the user chose to end the program at the missing-datafile question.
bool loadLabels();
// Writes GQT.996 and GLIMMER.DAT (forF8: shows "Saving "). Returns false when a file
// could not be written; the old file then stays and *reason says why.
bool saveLabels(bool forF8, std::string* failedFile, std::string* reason);

// Records beyond the 200th were found at the last load (the first save keeps the
// original datafile as glimmer.bak).
extern int recordsNotLoaded;

}  // namespace labels
