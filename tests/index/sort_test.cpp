#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "console/headless.h"
#include "index/index.h"
#include "index_fixture.h"
#include "screen/screen.h"

namespace indextest {
namespace {

class SortTest : public IndexTest {
 protected:
  // The F6 box as the main screen shows it.
  void SetUp() override {
    IndexTest::SetUp();
    con::selectWholeScreen();
    con::setForeground(7);
    con::setBackground(0);
    con::gotoXY(67, 3);
    con::write("Sort");
  }

  // What the command loop does on F6 around these operations.
  void compactAndSort() {
    indexlist::compactLabels();
    screen::drawIndexList(1);
    if (screen::table().labelsInUse > 1)
      indexlist::sortLabels(1, screen::table().labelsInUse);
  }

  // List row r (screen row r + 1, columns 2-11) in code page 437.
  std::string screenRow(int r) const { return keys.rowBytes(r + 1).substr(1, 10); }

  std::vector<std::string> namesInUse() const {
    std::vector<std::string> names;
    for (int s = 1; s <= labels::kSlots; ++s) {
      if (screen::table().inUse(s)) names.push_back(name(s));
    }
    return names;
  }

  void expectBlankLabelValues(int slot, int32_t counterStart, int16_t interval) const {
    const labels::LabelRecord& r = screen::table()[slot];
    EXPECT_FALSE(screen::table().inUse(slot)) << slot;
    EXPECT_EQ(r.labelName.str(), std::string(29, ' ')) << slot;
    for (int k = 1; k <= labels::kLines; ++k)
      EXPECT_EQ(r.line(k).str(), std::string(40, ' '));
    EXPECT_EQ(r.dateStamp.str(), "12/23/26");
    EXPECT_EQ(r.width, 35);
    EXPECT_EQ(r.linesOfText, 5);
    EXPECT_EQ(r.topToTop, 6);
    EXPECT_EQ(r.counterOn, 0);
    EXPECT_EQ(r.counterStart, counterStart);
    EXPECT_EQ(r.counterInterval, interval);
    EXPECT_EQ(r.sizeFlags, (std::array<uint8_t, 5>{0, 1, 0, 0, 0}));
  }
};

TEST_F(SortTest, LabelsMoveTogetherAndSortIgnoringCase) {
  useLabel(3, "pear");
  useLabel(10, "Apple");
  useLabel(150, "apple tree");
  auto& apple = screen::table()[10];
  apple.width = 28;
  apple.linesOfText = 4;
  apple.topToTop = 8;
  apple.counterOn = 1;
  apple.counterStart = 1000;
  apple.counterInterval = 10;
  apple.sizeFlags = {0, 0, 0, 0, 1};
  apple.dateStamp.assign(" 7/ 3/89");
  screen::table()[150].counterStart = 42;
  screen::table()[150].counterInterval = 3;

  compactAndSort();

  EXPECT_EQ(namesInUse(), (std::vector<std::string>{"Apple", "apple tree", "pear"}));
  EXPECT_EQ(screen::table().labelsInUse, 3);
  for (int s = 1; s <= 3; ++s) EXPECT_TRUE(screen::table().inUse(s));
  const auto& moved = screen::table()[1];
  EXPECT_EQ(moved.line(1).str().substr(0, 13), "text of Apple");
  EXPECT_EQ(moved.width, 28);
  EXPECT_EQ(moved.linesOfText, 4);
  EXPECT_EQ(moved.topToTop, 8);
  EXPECT_EQ(moved.counterOn, 1);
  EXPECT_EQ(moved.counterStart, 1000);
  EXPECT_EQ(moved.counterInterval, 10);
  EXPECT_EQ(moved.sizeFlags, (std::array<uint8_t, 5>{0, 0, 0, 0, 1}));
  EXPECT_EQ(moved.dateStamp.str(), " 7/ 3/89");
  // The slots left behind keep their counter start and interval, switched off.
  expectBlankLabelValues(10, 1000, 10);
  expectBlankLabelValues(150, 42, 3);
  for (int s = 4; s <= labels::kSlots; ++s) EXPECT_FALSE(screen::table().inUse(s)) << s;
}

struct OrderCase {
  const char* what;
  std::vector<std::string> names;  // put into slots 1, 3, 5, ...
  std::vector<std::string> sorted;
};

class SortOrderTest : public SortTest, public ::testing::WithParamInterface<OrderCase> {};

TEST_P(SortOrderTest, NamesEndInKeyOrder) {
  int slot = 1;
  for (const std::string& n : GetParam().names) {
    useLabel(slot, n);
    slot += 2;
  }
  compactAndSort();
  EXPECT_EQ(namesInUse(), GetParam().sorted) << GetParam().what;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SortOrderTest,
    ::testing::Values(
        OrderCase{
            "a blank name first", {"Zoe", "Adam", "", "Mia"}, {"", "Adam", "Mia", "Zoe"}},
        OrderCase{
            "letters above 127 after ASCII letters",
            // NOLINTNEXTLINE(bugprone-suspicious-missing-comma): ends the \x escape
            {"\x8E"
             "rger",
             "zz top", "Zebra", "Otto",
             "\x81"
             "ber"},
            {"Otto", "Zebra", "zz top",
             // NOLINTNEXTLINE(bugprone-suspicious-missing-comma): ends the \x escape
             "\x81"
             "ber",
             "\x8E"
             "rger"}},
        OrderCase{"digits before letters, shorter first",
                  {"abcd", "ABC", "9 Lives", "abc d", "10 Downing"},
                  {"10 Downing", "9 Lives", "ABC", "abc d", "abcd"}},
        OrderCase{"punctuation by its code",
                  {"[bracket", "_under", "@at", "!bang", "Tilde~", "~tilde"},
                  {"!bang", "@at", "Tilde~", "[bracket", "_under", "~tilde"}},
        OrderCase{"already sorted",
                  {"a", "b", "c", "d", "e", "f"},
                  {"a", "b", "c", "d", "e", "f"}},
        OrderCase{"reversed",
                  {"h", "g", "f", "e", "d", "c", "b", "a"},
                  {"a", "b", "c", "d", "e", "f", "g", "h"}},
        OrderCase{"two", {"b", "A"}, {"A", "b"}}));

TEST_F(SortTest, ASingleLabelMovesToSlotOneWithoutSorting) {
  useLabel(57, "Alone");
  screen::table()[57].counterStart = 9;
  int frames = keys.framesPresented();
  compactAndSort();
  EXPECT_EQ(name(1), "Alone");
  EXPECT_TRUE(screen::table().inUse(1));
  EXPECT_EQ(screen::table().labelsInUse, 1);
  EXPECT_EQ(screen::table()[1].counterStart, 9);
  expectBlankLabelValues(57, 9, 1);
  EXPECT_EQ(keys.text(67, 3, 5), "Sort ");
  EXPECT_EQ(keys.framesPresented(), frames);  // nothing paused: no exchanges shown
}

TEST_F(SortTest, CompactingAnEmptyTableChangesNothing) {
  screen::table()[5].labelName.assign("not in use");
  screen::table()[5].counterOn = 1;
  labels::LabelTable before = screen::table();
  indexlist::compactLabels();
  for (int s = 1; s <= labels::kSlots; ++s) {
    EXPECT_EQ(labels::encodeRecord(screen::table()[s]), labels::encodeRecord(before[s]))
        << s;
  }
  EXPECT_EQ(screen::table().labelsInUse, 0);
}

TEST_F(SortTest, CompactingKeepsTheOrderOfTheLabels) {
  for (int s : {200, 7, 2, 99, 1, 150}) useLabel(s, "n" + std::to_string(s));
  indexlist::compactLabels();
  EXPECT_EQ(namesInUse(),
            (std::vector<std::string>{"n1", "n2", "n7", "n99", "n150", "n200"}));
  for (int s = 1; s <= 6; ++s) EXPECT_TRUE(screen::table().inUse(s));
  EXPECT_EQ(screen::table().labelsInUse, 6);
  expectBlankLabelValues(200, 0, 1);
}

TEST_F(SortTest, ResetSlotKeepsTheCounterStartAndInterval) {
  auto& r = screen::table()[12];
  r.labelName.assign("gone");
  r.line(6).assign("xxxx");
  r.width = 20;
  r.counterOn = 1;
  r.counterStart = -3;
  r.counterInterval = 250;
  r.sizeFlags = {1, 0, 0, 0, 0};
  r.dateStamp.assign("01/01/99");
  indexlist::resetSlot(12);
  expectBlankLabelValues(12, -3, 250);
}

// ---------------------------------------------------------------------------------------
// The exchange procedure against a reference run written here on plain values
// ---------------------------------------------------------------------------------------

struct Item {
  std::string key;   // the folded name
  int id;            // which label it was
  std::string name;  // as stored, blank-padded
};

// What the screen shows at one pause: the F6 box (columns 67-71 of row 3) and the 23
// list rows, in code page 437.
struct PauseView {
  std::string box;
  std::vector<std::string> rows;
  bool operator==(const PauseView&) const = default;
};

std::ostream& operator<<(std::ostream& out, const PauseView& v) {
  out << '"' << v.box << '"';
  for (const std::string& r : v.rows) out << " |" << r;
  return out;
}

struct ReferenceRun {
  std::vector<Item> items;  // [0] is slot 1 (item(slot))
  int counter = 0;          // the countdown
  int displayed = 0;        // the countdown value in the F6 box, 0 while it is blank
  std::vector<std::string> rows;   // the list rows as drawn before the sort
  std::vector<PauseView> atPause;  // the screen at each pause after a slot was shown

  Item& item(int slot) { return items[static_cast<size_t>(slot - 1)]; }

  static int cmp(const std::string& a, const std::string& b) {
    size_t n = std::min(a.size(), b.size());
    for (size_t k = 0; k < n; ++k) {
      int x = static_cast<unsigned char>(a[k]), y = static_cast<unsigned char>(b[k]);
      if (x != y) return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
  }

  // The F6 box: blank, or the countdown right-aligned in columns 68-70.
  std::string box() const {
    if (displayed == 0) return "     ";
    std::string number = std::to_string(displayed);
    return " " + std::string(3 - number.size(), ' ') + number + " ";
  }

  void show(int slot) {
    if (slot > 23) return;
    std::string number = std::to_string(slot);
    std::string row =
        std::string(3 - number.size(), ' ') + number + ' ' + item(slot).name;
    rows[static_cast<size_t>(slot - 1)] = row.substr(0, 10);
    atPause.push_back({box(), rows});
  }

  void run(int lo, int hi) {
    const std::string pivot = item((lo + hi) / 2).key;
    int i = lo, j = hi;
    while (i < j) {
      while (cmp(item(i).key, pivot) < 0) i++;
      while (cmp(item(j).key, pivot) > 0) j--;
      if (i > j) continue;
      std::swap(item(i), item(j));
      show(i);
      show(j);
      i++;
      j--;
      if (counter > 1) displayed = counter--;
    }
    if (lo < j) run(lo, j);
    if (i < hi) run(i, hi);
  }
};

std::string fold(const std::string& name) {
  std::string key = name;
  for (char& c : key) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  }
  return key;
}

// A deterministic spread of names with many equal keys (differing only in case or
// identical).
std::vector<std::string> manyEqualNames(int count, uint32_t seed) {
  static const char* const kStems[] = {"smith", "SMITH", "Smith", "jones",     "Jones",
                                       "",      "a",     "A",     "\x84hnlich"};
  std::vector<std::string> names;
  for (int k = 0; k < count; ++k) {
    seed = seed * 1103515245u + 12345u;
    names.push_back(kStems[(seed >> 16) % 9]);
  }
  return names;
}

class SortReferenceTest : public SortTest,
                          public ::testing::WithParamInterface<std::pair<int, uint32_t>> {
};

TEST_P(SortReferenceTest, EqualKeysEndWhereTheExchangesLeaveThem) {
  auto [count, seed] = GetParam();
  std::vector<std::string> names = manyEqualNames(count, seed);
  ReferenceRun ref;
  for (int k = 0; k < count; ++k) {
    useLabel(k + 1, names[static_cast<size_t>(k)]);
    screen::table()[k + 1].counterStart = k + 1;  // the label's identity
    const std::string stored = screen::table()[k + 1].labelName.str();
    ref.items.push_back({fold(stored), k + 1, stored});
  }
  screen::drawIndexList(1);
  for (int r = 1; r <= screen::kListRows; ++r) ref.rows.push_back(screenRow(r));
  ref.counter = count;
  ref.run(1, count);

  std::vector<PauseView> atPause;
  keys.onPresent = [&](const con::Screen&) {
    PauseView view{keys.rowBytes(3).substr(66, 5), {}};
    for (int r = 1; r <= screen::kListRows; ++r) view.rows.push_back(screenRow(r));
    atPause.push_back(view);
  };
  uint64_t pausedBefore = keys.totalPaused();
  indexlist::sortLabels(1, count);
  keys.onPresent = nullptr;

  for (int k = 0; k < count; ++k) {
    EXPECT_EQ(screen::table()[k + 1].counterStart, ref.item(k + 1).id)
        << "slot " << k + 1;
  }
  EXPECT_EQ(keys.totalPaused() - pausedBefore, 25u * ref.atPause.size());
  ASSERT_EQ(atPause.size(), ref.atPause.size());
  for (size_t k = 0; k < atPause.size(); ++k)
    ASSERT_EQ(atPause[k], ref.atPause[k]) << "pause " << k;
  // Each list row shows the slot's number and the name last exchanged into it.
  for (int r = 1; r <= std::min(count, 23); ++r) {
    EXPECT_EQ(listRow(r), con::cp437ToUtf8(screen::indexEntryText(r))) << "row " << r;
  }
  EXPECT_EQ(keys.text(67, 3, 5), "Sort ");
  EXPECT_EQ(keys.fgAt(67, 3), 7);
}

INSTANTIATE_TEST_SUITE_P(Tables, SortReferenceTest,
                         ::testing::Values(std::make_pair(200, 1u),
                                           std::make_pair(150, 7u),
                                           std::make_pair(23, 99u), std::make_pair(9, 5u),
                                           std::make_pair(3, 11u)));

// Keys typed ahead do not wait for the exchanges to be shown: with a key waiting the
// sort goes without its pauses, to the same screen and the same order.
TEST_F(SortTest, WithAKeyWaitingTheExchangesAreNotPaused) {
  auto fill = [] {
    screen::table().startEmpty();
    for (int s = 1; s <= 30; ++s)
      useLabel(s, std::string(1, static_cast<char>('z' - s % 26)) + std::to_string(s));
  };
  fill();
  const uint64_t slowStart = keys.totalPaused();
  compactAndSort();
  ASSERT_GT(keys.totalPaused() - slowStart, 0u);
  const std::string slowScreen = keys.toString();
  std::vector<std::string> slowOrder;
  for (int s = 1; s <= 30; ++s) slowOrder.push_back(name(s));

  fill();
  keys.press(' ');
  const uint64_t fastStart = keys.totalPaused();
  compactAndSort();
  EXPECT_EQ(keys.totalPaused() - fastStart, 0u);
  EXPECT_EQ(keys.toString(), slowScreen);
  for (int s = 1; s <= 30; ++s)
    EXPECT_EQ(name(s), slowOrder[static_cast<size_t>(s - 1)]) << s;
  EXPECT_EQ(keys.keysLeft(), 1u);
}

TEST_F(SortTest, TheCountdownRunsOutInTheSortBox) {
  for (int s = 1; s <= 12; ++s) useLabel(s, std::string(1, static_cast<char>('z' - s)));
  std::vector<std::string> boxSeen;
  keys.onPresent = [&](const con::Screen&) { boxSeen.push_back(keys.text(67, 3, 5)); };
  compactAndSort();
  keys.onPresent = nullptr;
  ASSERT_FALSE(boxSeen.empty());
  EXPECT_EQ(boxSeen.front(), "     ");  // the caption is cleared first
  for (const std::string& seen : boxSeen) EXPECT_EQ(seen.find("Sort"), std::string::npos);
  EXPECT_EQ(keys.text(67, 3, 5), "Sort ");
  EXPECT_EQ(keys.fgAt(67, 3), 7);
  EXPECT_EQ(keys.bgAt(67, 3), 0);
}

}  // namespace
}  // namespace indextest
