// Soak: the whole program on the headless console under a long stream of random keys
// (every plain code and every extended scan code, weighted toward the keys the command
// loop and the editor use). Whenever the program waits for a key, the label table and
// the editing state must be consistent:
//   - labelsInUse equals the number of slots in use;
//   - currentLabel = firstShown + cursorSlot, all three in range;
//   - when the command loop (or Home/End) waits with the current block selected, the
//     cursor lies within the current label: header row columns 5..40, text rows up to
//     linesOfText + 1 and columns 1..width (column 1 when the width is 0), and the
//     editing area shows what a fresh draw of its three labels shows.
// Printing goes to /dev/null. A failure names the seed (GLIMMER_SOAK_SEED chooses
// another) and the last keys.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <deque>
#include <random>
#include <sstream>
#include <string>

#include "console/console.h"
#include "editor/editor.h"
#include "glimmer/glimmer.h"
#include "labels/labels.h"
#include "screen/screen.h"
#include "support/glimmer_harness.h"

namespace {

using namespace con::scan;
screen::EditState& edit = screen::state().edit;
labels::LabelTable& table = screen::state().table;
using testsupport::makeLabel;

constexpr uint8_t kEnter = 13, kBackspace = 8, kEsc = 27, kCtrlP = 16, kCtrlQ = 17;

struct SoakFailure {
  std::string message;
};

std::string describe(const con::DosKey& k) {
  std::ostringstream s;
  s << (k.extended ? "ext " : "") << int(k.code);
  return s.str();
}

class KeyStream {
 public:
  explicit KeyStream(uint32_t seed) : rng_(seed) {}

  // The next key, or a short run of keys that must stay together.
  std::vector<con::DosKey> next() {
    const int pick = below(1000);
    if (pick < 280) return {plain(uint8_t(32 + below(95)))};   // ASCII text
    if (pick < 340) return {plain(uint8_t(128 + below(38)))};  // é ñ ü Ç ...
    if (pick < 640) return {editingKey()};
    if (pick < 670) return {ext(below(2) ? AltE : AltC)};
    if (pick < 760) return panelKeys();
    if (pick < 880) return anyPlain();
    return {anyExtended()};
  }

 private:
  int below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }
  static con::DosKey plain(uint8_t c) { return {c, false}; }
  static con::DosKey ext(uint8_t c) { return {c, true}; }

  con::DosKey editingKey() {
    static const con::DosKey keys[] = {
        {Up, true},      {Down, true},        {Left, true}, {Right, true}, {PgUp, true},
        {PgDn, true},    {Home, true},        {End, true},  {Del, true},   {Ins, true},
        {kEnter, false}, {kBackspace, false}, {Down, true}, {Right, true}, {PgDn, true}};
    return keys[below(int(std::size(keys)))];
  }

  // Panels and the keys inside them. Ctrl-Q is always answered with Esc at once, so the
  // quit box never ends the program.
  std::vector<con::DosKey> panelKeys() {
    switch (below(10)) {
      case 0:
        return {plain(kEsc)};
      case 1:
        return {ext(F3)};
      case 2:
        return {ext(F4)};
      case 3:
        return {ext(F5)};
      case 4:
        return {ext(F6)};
      case 5:
        return {ext(AltX)};
      case 6:
        return {plain(kCtrlP)};
      case 7:
        return {plain(kCtrlQ), plain(kEsc)};
      case 8:
        return {plain(uint8_t('0' + below(10)))};
      default:
        return below(20) == 0 ? std::vector<con::DosKey>{ext(F2)}
                              : std::vector<con::DosKey>{ext(F10)};
    }
  }

  // Any plain code but the 0 that announces an extended key; Ctrl-Q as above.
  std::vector<con::DosKey> anyPlain() {
    const uint8_t c = uint8_t(1 + below(255));
    if (c == kCtrlQ) return {plain(kCtrlQ), plain(kEsc)};
    return {plain(c)};
  }

  // Any scan code but F8, which saves and ends the program.
  con::DosKey anyExtended() {
    uint8_t c;
    do c = uint8_t(below(256));
    while (c == F8);
    return ext(c);
  }

  std::mt19937 rng_;
};

class SoakTest : public testsupport::GlimmerTest {
 protected:
  void SetUp() override {
    GlimmerTest::SetUp();
    // Printing goes nowhere real, whatever printer the keys choose.
    for (const char* port : {"GLIMMER_LPT1", "GLIMMER_LPT2", "GLIMMER_LPT3"})
      setenv(port, "/dev/null", 1);
  }

  uint32_t seed(uint32_t fallback) const {
    const char* s = std::getenv("GLIMMER_SOAK_SEED");
    return s ? uint32_t(std::strtoul(s, nullptr, 10)) : fallback;
  }

  // A datafile with labels at the edges of the table and of the label sizes: width 0,
  // one line, full width and six lines, and labels 199 and 200 in use.
  void writeEdgeDatafile() {
    std::vector<labels::LabelRecord> records(200, makeLabel(""));
    records[0] = makeLabel("First", {"one", "two"});
    records[1] = makeLabel("Zero width", {"hidden text"});
    records[1].width = 0;
    records[1].linesOfText = 1;
    records[2] =
        makeLabel("Full", {std::string(40, 'F'), "", "", "", "", std::string(40, 'f')});
    records[2].width = 40;
    records[2].linesOfText = 6;
    records[4] = makeLabel("One line", {"single"});
    records[4].linesOfText = 1;
    records[4].width = 1;
    records[198] = makeLabel("Penultimate", {"199"});
    records[199] = makeLabel("Last", {"200"});
    records[199].width = 12;
    records[199].linesOfText = 2;
    testsupport::writeDatafile(records);
  }

  void check(const char* when) {
    int counted = 0;
    for (int s = 1; s <= labels::kSlots; ++s) counted += table.inUse(s) ? 1 : 0;
    if (counted != table.labelsInUse)
      fail(when, "labelsInUse " + std::to_string(table.labelsInUse) + " but " +
                     std::to_string(counted) + " slots in use");
    if (edit.currentLabel < 1 || edit.currentLabel > 200 || edit.firstShown < 1 ||
        edit.firstShown > 198 || edit.cursorSlot < 0 || edit.cursorSlot > 2 ||
        edit.currentLabel != edit.firstShown + edit.cursorSlot)
      fail(when, "currentLabel " + std::to_string(edit.currentLabel) + ", firstShown " +
                     std::to_string(edit.firstShown) + ", cursorSlot " +
                     std::to_string(edit.cursorSlot));

    // Only when the command loop (or Home/End) waits: the current block is the window.
    const int top = 2 + 8 * edit.cursorSlot;
    const con::Region w = con::currentWindow();
    if (w.left != 13 || w.top != top || w.right != 55 || w.bottom != top + 6) return;
    ++loopWaits_;
    const auto& r = table[edit.currentLabel];
    const int width = std::min<int>(r.width, 40), lines = std::min<int>(r.linesOfText, 6);
    bool ok;
    if (edit.cursorRow == 1)
      ok = edit.cursorColumn >= 5 && edit.cursorColumn <= 40;
    else
      ok = edit.cursorRow >= 2 && edit.cursorRow <= lines + 1 && edit.cursorColumn >= 1 &&
           edit.cursorColumn <= std::max(width, 1);
    if (!ok)
      fail(when, "cursor row " + std::to_string(edit.cursorRow) + " column " +
                     std::to_string(edit.cursorColumn) + " in label " +
                     std::to_string(edit.currentLabel) + " of width " +
                     std::to_string(width) + " and " + std::to_string(lines) + " lines");
    if (con::whereX() != edit.cursorColumn || con::whereY() != edit.cursorRow)
      fail(when, "the screen cursor is not at the cursor position");
    // A stale cell stays stale until the area is redrawn, so every other wait is enough
    // (and keeps the sanitizer run short).
    if (loopWaits_ % 2 == 0) checkEditingArea(when);
  }

  // A blank typed into a blank name takes the word "Name" away, and the name stays
  // blank: its field may show blanks where a fresh draw shows "Name".
  static bool allowedHeaderDifference(int column, int row, con::Cell shown,
                                      con::Cell fresh) {
    if (!(row == 2 || row == 10 || row == 18) || shown.attr != fresh.attr) return false;
    const int label = edit.firstShown + (row - 2) / 8;
    return column >= 17 && column <= 20 && shown.ch == ' ' &&
           table[label].labelName.isBlank();
  }

  // The editing area on screen must be what a fresh draw of the three labels shows: the
  // editor's small updates and the slide leave nothing stale or misplaced. The fresh draw
  // is made on the side and the program's screen and console state put back.
  void checkEditingArea(const char* when) {
    const con::Screen saved = con::screen();
    const con::Region window = con::currentWindow();
    const int x = con::whereX(), y = con::whereY();
    const int fg = con::foreground(), bg = con::background();
    screen::drawEditingArea(edit.firstShown);
    std::string diff;
    for (int row = 2; row <= 24 && diff.empty(); ++row)
      for (int column = 13; column <= 54; ++column) {
        const con::Cell shown = saved.at(column, row),
                        fresh = con::screen().at(column, row);
        if (shown == fresh || allowedHeaderDifference(column, row, shown, fresh))
          continue;
        diff = "editing area cell (" + std::to_string(column) + "," +
               std::to_string(row) + ") shows " + std::to_string(shown.ch) + "/" +
               std::to_string(shown.attr) + ", a fresh draw " + std::to_string(fresh.ch) +
               "/" + std::to_string(fresh.attr);
        break;
      }
    con::screen() = saved;
    con::selectWindow(window.left, window.top, window.right, window.bottom);
    con::gotoXY(x, y);
    con::setForeground(fg);
    con::setBackground(bg);
    if (!diff.empty()) fail(when, diff + "; the screen:\n" + keys.toString());
  }

  [[noreturn]] void fail(const char* when, const std::string& what) {
    std::ostringstream s;
    s << when << ": " << what << "\nseed " << seed_ << ", after key " << taken_
      << "; last keys (oldest first):" << lastKeys();
    throw SoakFailure{s.str()};
  }

  std::string lastKeys() const {
    std::string s;
    for (const auto& k : recent_) s += " " + describe(k);
    return s;
  }

  void queue(const con::DosKey& k) {
    if (k.extended)
      keys.pressExtended(k.code);
    else
      keys.press(k.code);
    script_.push_back(k);
  }

  // Runs the program on `total` random keys, checking at every wait for a key. One key
  // more than the one about to be taken is kept in the script, so that work which polls
  // the keyboard (the print run) sees a key waiting, as a typing user would give it.
  void soak(uint32_t fallbackSeed, long total) {
    seed_ = seed(fallbackSeed);
    KeyStream stream(seed_);
    long queued = 0;
    keys.beforeTakeKey = [&] {
      check("waiting for a key");
      while (keys.keysLeft() < 2 && queued < total)
        for (const con::DosKey& k : stream.next()) {
          queue(k);
          if (++queued == total)
            for (int i = 0; i < 4; ++i) queue({kEsc, false});  // ends any print run
        }
      if (!script_.empty()) {
        ++taken_;
        recent_.push_back(script_.front());
        script_.pop_front();
        if (recent_.size() > 24) recent_.pop_front();
      }
    };
    try {
      const auto result = testsupport::runGlimmer();
      keys.beforeTakeKey = nullptr;
      ASSERT_FALSE(result.ended)
          << "the program ended; seed " << seed_ << "; last keys:" << lastKeys();
    } catch (const SoakFailure& f) {
      keys.beforeTakeKey = nullptr;
      FAIL() << f.message;
    }
    EXPECT_GE(queued, total);
    EXPECT_GT(loopWaits_, total / 4)
        << "the command loop was seldom reached; seed " << seed_;
  }

  uint32_t seed_ = 0;
  long taken_ = 0;
  long loopWaits_ = 0;
  std::deque<con::DosKey> script_;  // the keys queued and not yet taken
  std::deque<con::DosKey> recent_;  // the keys taken last
};

TEST_F(SoakTest, RandomKeysOnLabelsAtTheEdges) {
  writeEdgeDatafile();
  soak(20261223, 200000);
}

TEST_F(SoakTest, RandomKeysFromAnEmptyTable) {
  testsupport::writeDatafile({});
  soak(4711, 100000);
}

}  // namespace
