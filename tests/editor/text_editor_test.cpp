// The label text editor on the headless console: the label table and the editing state
// are set up directly, the block of the current label is selected as the command loop
// does, and the editor's routines are called one key at a time.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "console/console.h"
#include "editor/editor.h"
#include "labels/labels.h"
#include "screen/screen.h"
#include "support/fixture.h"
#include "support/glimmer_harness.h"

namespace {

using con::scan::Down;
using con::scan::End;
using con::scan::Home;
using con::scan::PgDn;
using con::scan::PgUp;
using con::scan::Up;
screen::EditState& edit = screen::state().edit;
labels::LabelTable& table = screen::state().table;

constexpr int kYellow = 14, kCyan = 3, kBlue = 1, kBlack = 0;
constexpr uint8_t kShade = 0xB0;

std::string padded(std::string s, size_t n = 40) {
  s.resize(n, ' ');
  return s;
}

class TextEditorTest : public testsupport::GlimmerStateTest {
 protected:
  void SetUp() override {
    GlimmerStateTest::SetUp();
    screen::drawEditingArea(1);
  }

  // A label in use with the given lines (from line 1) and name.
  void putLabel(int slot, const std::vector<std::string>& lines,
                const std::string& name = "") {
    for (size_t k = 0; k < lines.size(); ++k)
      table[slot].line(int(k) + 1).assign(lines[k]);
    table[slot].labelName.assign(name);
    if (!table.inUse(slot)) {
      table.setInUse(slot, true);
      ++table.labelsInUse;
    }
  }
  void setSize(int slot, int width, int lines) {
    table[slot].width = uint16_t(width);
    table[slot].linesOfText = uint16_t(lines);
  }

  // Shows labels first..first+2 and puts the cursor in `label` as the loop would.
  void cursorOn(int label, int row, int column, int first = 0) {
    if (first == 0) first = std::min(label, 198);
    screen::drawEditingArea(first);
    edit.currentLabel = label;
    edit.cursorSlot = label - first;
    edit.cursorRow = row;
    edit.cursorColumn = column;
    reselect();
  }
  void reselect() {
    screen::selectCurrentBlock();
    con::gotoXY(edit.cursorColumn, edit.cursorRow);
  }
  void typeText(const std::string& s) {
    for (char c : s) editor::editKey(static_cast<unsigned char>(c));
  }

  // Screen position of a cell of block `slot`.
  static int screenColumn(int column) { return 12 + column; }
  static int screenRow(int slot, int row) { return 2 + 8 * slot + row - 1; }
  std::string blockText(int slot, int row, int from, int length) const {
    return keys.text(screenColumn(from), screenRow(slot, row), length);
  }
  std::string lineText(int slot, int line) {
    std::string s;
    for (int c = 1; c <= 40; ++c)
      s += char(keys.charAt(screenColumn(c), screenRow(slot, line + 1)));
    return s;
  }
  // The editing area, each row as its text and then its colours (one hex digit each for
  // foreground and background per cell).
  std::string areaText() const {
    static const char kHex[] = "0123456789abcdef";
    std::string s;
    for (int r = 2; r <= 24; ++r) {
      s += keys.text(13, r, 43) + "\n";
      for (int c = 13; c <= 55; ++c) {
        s += kHex[keys.fgAt(c, r)];
        s += kHex[keys.bgAt(c, r)];
      }
      s += "\n";
    }
    return s;
  }

  // Text rows of block `slot` as a label of this size shows them with blank lines:
  // blanks in yellow within the label, shading in the ruler colour outside it.
  void expectBlankRows(int slot, int width, int lines) {
    for (int line = 1; line <= 6; ++line)
      for (int c = 1; c <= 40; ++c) {
        const int x = screenColumn(c), y = screenRow(slot, line + 1);
        const bool inside = c <= width && line <= lines;
        SCOPED_TRACE("line " + std::to_string(line) + " column " + std::to_string(c));
        EXPECT_EQ(keys.charAt(x, y), inside ? ' ' : kShade);
        EXPECT_EQ(keys.fgAt(x, y), inside ? kYellow : kCyan);
        EXPECT_EQ(keys.bgAt(x, y), kBlack);
      }
  }
};

// ---------------------------------------------------------------------------------------
// Typing and deleting in text lines
// ---------------------------------------------------------------------------------------

struct LineCase {
  const char* what;
  bool insert;
  int width;
  std::string before;
  int column;
  std::string typed;
  std::string after;
  int columnAfter;
};
void PrintTo(const LineCase& c, std::ostream* os) { *os << c.what; }

class TypeInLineTest : public TextEditorTest,
                       public ::testing::WithParamInterface<LineCase> {};

TEST_P(TypeInLineTest, StoresShowsAndMoves) {
  const LineCase& c = GetParam();
  putLabel(1, {"", c.before});
  setSize(1, c.width, 5);
  edit.insertMode = c.insert;
  cursorOn(1, 3, c.column);
  typeText(c.typed);

  EXPECT_EQ(table[1].line(2).str(), padded(c.after));
  EXPECT_EQ(edit.cursorColumn, c.columnAfter);
  // The usable columns show the line, the rest stays shaded.
  const std::string shown = lineText(0, 2);
  const auto width = static_cast<size_t>(c.width);
  EXPECT_EQ(shown.substr(0, width), padded(c.after).substr(0, width));
  EXPECT_EQ(shown.substr(width), std::string(40 - width, char(kShade)));
  EXPECT_EQ(keys.fgAt(screenColumn(c.column), screenRow(0, 3)), kYellow);
}

const std::string kFull = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789abcd";

INSTANTIATE_TEST_SUITE_P(
    Cases, TypeInLineTest,
    ::testing::Values(
        LineCase{"typing moves right", false, 35, "", 1, "Hi", "Hi", 3},
        LineCase{"overwrite replaces", false, 35, "abcd", 2, "XY", "aXYd", 4},
        LineCase{"insert pushes right", true, 35, "ACD", 2, "B", "ABCD", 3},
        LineCase{"overwrite at the last column repeats", false, 35, "", 35, "XYZ",
                 std::string(34, ' ') + "Z", 35},
        LineCase{"insert at the last column pushes past the width", true, 35,
                 std::string(34, ' ') + "ab", 35, "X", std::string(34, ' ') + "Xab", 35},
        LineCase{"insert at the last column twice", true, 35, std::string(34, ' ') + "a",
                 35, "XY", std::string(34, ' ') + "YXa", 35},
        LineCase{"insert on a full line loses the 40th", true, 40, kFull, 1, "*",
                 "*" + kFull.substr(0, 39), 2},
        LineCase{"insert at column 40 of a full line", true, 40, kFull, 40, "!",
                 kFull.substr(0, 39) + "!", 40},
        LineCase{"overwrite at column 40 of a full line", false, 40, kFull, 40, "!?",
                 kFull.substr(0, 39) + "?", 40},
        LineCase{"one column wide", false, 1, "", 1, "ab", "b", 1}),
    [](const auto& tested) {
      std::string n = tested.param.what;
      for (char& ch : n)
        if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return n;
    });

TEST_F(TextEditorTest, TypedCharacterClaimsTheLabelButABlankDoesNot) {
  cursorOn(2, 2, 1, 1);
  editor::editKey(' ');
  EXPECT_FALSE(table.inUse(2));
  EXPECT_EQ(table.labelsInUse, 0);
  EXPECT_EQ(edit.cursorColumn, 2);
  editor::editKey('Q');
  EXPECT_TRUE(table.inUse(2));
  EXPECT_EQ(table.labelsInUse, 1);
  EXPECT_EQ(table[2].line(1).str(), padded(" Q"));
}

TEST_F(TextEditorTest, InternationalLettersAreStoredAsTheirCodes) {
  cursorOn(1, 2, 1);
  typeText("\x82\xA4\x81\x80");  // é ñ ü Ç
  EXPECT_EQ(table[1].line(1).str(), padded("\x82\xA4\x81\x80"));
  EXPECT_EQ(blockText(0, 2, 1, 4), "éñüÇ");
}

TEST_F(TextEditorTest, CodesOutsideTheTypedRangeDoNothing) {
  cursorOn(1, 2, 1);
  for (int code : {0, 1, 7, 9, 13, 27, 31, 127 + 39, 200, 255})
    editor::editKey(uint8_t(code));
  EXPECT_FALSE(table.inUse(1));
  EXPECT_EQ(table[1].line(1).str(), padded(""));
  EXPECT_EQ(edit.cursorColumn, 1);
}

struct DeleteCase {
  const char* what;
  int width;
  std::string before;
  int column;
  uint8_t key;
  std::string after;
  int columnAfter;
};
void PrintTo(const DeleteCase& c, std::ostream* os) { *os << c.what; }

class DeleteInLineTest : public TextEditorTest,
                         public ::testing::WithParamInterface<DeleteCase> {};

TEST_P(DeleteInLineTest, RemovesAndShows) {
  const DeleteCase& c = GetParam();
  putLabel(1, {c.before});
  setSize(1, c.width, 5);
  cursorOn(1, 2, c.column);
  editor::editKey(c.key);
  EXPECT_EQ(table[1].line(1).str(), padded(c.after));
  EXPECT_EQ(edit.cursorColumn, c.columnAfter);
  const auto width = static_cast<size_t>(c.width);
  EXPECT_EQ(lineText(0, 1).substr(0, width), padded(c.after).substr(0, width));
  EXPECT_TRUE(keys.cursorVisible());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DeleteInLineTest,
    ::testing::Values(
        DeleteCase{"del at the cursor", 35, "ABC", 2, 12, "AC", 2},
        DeleteCase{"backspace removes the one before", 35, "ABC", 3, 8, "AC", 2},
        DeleteCase{"backspace at column 1 does nothing", 35, "ABC", 1, 8, "ABC", 1},
        DeleteCase{"del pulls text beyond the width into view", 5, "ABCDEFG", 1, 12,
                   "BCDEFG", 1},
        DeleteCase{"del on column 40 of a full line", 40, kFull, 40, 12,
                   kFull.substr(0, 39), 40},
        DeleteCase{"backspace at the width", 35, std::string(35, 'x'), 35, 8,
                   std::string(33, 'x') + "x", 34}));

TEST_F(TextEditorTest, DeleteInALabelNotInUseChangesNothing) {
  table[2].line(1).assign("hidden");  // not in use: shown blank, left as it is
  cursorOn(2, 2, 3, 1);
  editor::editKey(12);
  editor::editKey(8);
  EXPECT_EQ(table[2].line(1).str(), padded("hidden"));
  EXPECT_EQ(edit.cursorColumn, 2);
  EXPECT_EQ(lineText(1, 1).substr(0, 35), std::string(35, ' '));
}

// ---------------------------------------------------------------------------------------
// The name and the date
// ---------------------------------------------------------------------------------------

TEST_F(TextEditorTest, TypingIntoABlankNameTakesTheWordNameAway) {
  cursorOn(1, 1, 5);
  EXPECT_EQ(blockText(0, 1, 5, 28), padded("Name", 28));
  editor::editKey('J');
  EXPECT_EQ(blockText(0, 1, 5, 28), padded("J", 28));
  for (int c = 5; c <= 32; ++c) {
    EXPECT_EQ(keys.fgAt(screenColumn(c), 2), kBlue);
    EXPECT_EQ(keys.bgAt(screenColumn(c), 2), kCyan);
  }
  EXPECT_EQ(table[1].labelName.str(), padded("J", 29));
  EXPECT_EQ(edit.cursorColumn, 6);
  EXPECT_TRUE(table.inUse(1));
}

TEST_F(TextEditorTest, NameColumn32RunsIntoTheDate) {
  putLabel(1, {}, "n");
  const std::string date = table[1].dateStamp.str();
  cursorOn(1, 1, 32);
  editor::editKey('X');
  EXPECT_EQ(edit.cursorColumn, 33);
  editor::editKey('Y');
  EXPECT_EQ(edit.cursorColumn, 34);
  EXPECT_EQ(table[1].labelName[28], 'X');
  EXPECT_EQ(table[1].labelName[29], ' ');
  EXPECT_EQ(table[1].dateStamp.str(), "Y" + date.substr(1));
  EXPECT_EQ(blockText(0, 1, 32, 9), "XY" + date.substr(1));
}

TEST_F(TextEditorTest, InsertInTheNameCutsItToTwentyEightCharacters) {
  const std::string name = "abcdefghijklmnopqrstuvwxyz12";  // 28
  putLabel(1, {}, name);
  edit.insertMode = true;
  cursorOn(1, 1, 5);
  editor::editKey('*');
  EXPECT_EQ(table[1].labelName.str(), "*" + name.substr(0, 27) + " ");
  EXPECT_EQ(blockText(0, 1, 5, 28), "*" + name.substr(0, 27));
  EXPECT_EQ(edit.cursorColumn, 6);
}

TEST_F(TextEditorTest, DateStopsAtItsLastColumnAndInsertCutsIt) {
  putLabel(1, {}, "n");
  table[1].dateStamp.assign("12/23/26");
  cursorOn(1, 1, 40);
  typeText("AB");
  EXPECT_EQ(table[1].dateStamp.str(), "12/23/2B");
  EXPECT_EQ(edit.cursorColumn, 40);
  edit.insertMode = true;
  edit.cursorColumn = 33;
  editor::editKey('X');
  EXPECT_EQ(table[1].dateStamp.str(), "X12/23/2");
  EXPECT_EQ(blockText(0, 1, 33, 8), "X12/23/2");
  EXPECT_EQ(edit.cursorColumn, 34);
}

TEST_F(TextEditorTest, BackspaceAtColumn33DeletesThe28thNameCharacter) {
  const std::string name = "abcdefghijklmnopqrstuvwxyz12";
  putLabel(1, {}, name + "Q");  // a 29th character from a datafile moves into view
  const std::string date = table[1].dateStamp.str();
  cursorOn(1, 1, 33);
  editor::editKey(8);
  EXPECT_EQ(edit.cursorColumn, 32);
  EXPECT_EQ(table[1].labelName.str(), name.substr(0, 27) + "Q ");
  EXPECT_EQ(table[1].dateStamp.str(), date);
  EXPECT_EQ(blockText(0, 1, 5, 36), name.substr(0, 27) + "Q" + date);
}

TEST_F(TextEditorTest, BackspaceOnTheFirstNameColumnDoesNothing) {
  putLabel(1, {}, "Bob");
  cursorOn(1, 1, 5);
  editor::editKey(8);
  EXPECT_EQ(table[1].labelName.str(), padded("Bob", 29));
  EXPECT_EQ(edit.cursorColumn, 5);
}

TEST_F(TextEditorTest, DeletingTheLastNameCharacterShowsName) {
  putLabel(1, {"x"}, "A");
  cursorOn(1, 1, 5);
  editor::editKey(12);
  EXPECT_TRUE(table[1].labelName.isBlank());
  EXPECT_EQ(blockText(0, 1, 5, 28), padded("Name", 28));
}

TEST_F(TextEditorTest, DelInTheDateRemovesOneCharacter) {
  putLabel(1, {}, "n");
  table[1].dateStamp.assign("12/23/26");
  cursorOn(1, 1, 35);
  editor::editKey(12);
  EXPECT_EQ(table[1].dateStamp.str(), "1223/26 ");
  EXPECT_EQ(blockText(0, 1, 33, 8), "1223/26 ");
}

// ---------------------------------------------------------------------------------------
// Moving the cursor
// ---------------------------------------------------------------------------------------

struct MoveCase {
  const char* what;
  int lines, width;
  int row, column;
  uint8_t key;
  int rowAfter, columnAfter;
  uint8_t keyAfter;
};
void PrintTo(const MoveCase& c, std::ostream* os) { *os << c.what; }

class MoveCursorTest : public TextEditorTest,
                       public ::testing::WithParamInterface<MoveCase> {};

TEST_P(MoveCursorTest, Moves) {
  const MoveCase& c = GetParam();
  setSize(1, c.width, c.lines);
  cursorOn(1, c.row, c.column);
  edit.key = c.key;
  editor::moveCursor();
  EXPECT_EQ(edit.cursorRow, c.rowAfter);
  EXPECT_EQ(edit.cursorColumn, c.columnAfter);
  EXPECT_EQ(edit.key, c.keyAfter);
}

constexpr uint8_t kEnter = 13;
using con::scan::Left;
using con::scan::Right;

INSTANTIATE_TEST_SUITE_P(
    Cases, MoveCursorTest,
    ::testing::Values(
        MoveCase{"up from the header pages", 5, 35, 1, 9, Up, 1, 9, PgUp},
        MoveCase{"up onto the header raises to 5", 5, 35, 2, 2, Up, 1, 5, Up},
        MoveCase{"up keeps a wider column", 5, 35, 3, 20, Up, 2, 20, Up},
        MoveCase{"down from the header", 5, 35, 1, 20, Down, 2, 20, Down},
        MoveCase{"down inside", 5, 35, 3, 7, Down, 4, 7, Down},
        MoveCase{"down on the last usable line pages", 5, 35, 6, 7, Down, 6, 7, PgDn},
        MoveCase{"down on line 6 pages", 6, 35, 7, 7, Down, 7, 7, PgDn},
        MoveCase{"down on a one-line label pages", 1, 35, 2, 7, Down, 2, 7, PgDn},
        MoveCase{"left on the header stops at 5", 5, 35, 1, 5, Left, 1, 5, Left},
        MoveCase{"left on a line", 5, 35, 2, 2, Left, 2, 1, Left},
        MoveCase{"right on the header stops at 40", 5, 35, 1, 40, Right, 1, 40, Right},
        MoveCase{"right stops at the width", 5, 35, 2, 35, Right, 2, 35, Right},
        MoveCase{"right on width 0", 5, 0, 2, 0, Right, 2, 0, Right},
        MoveCase{"enter on the header", 5, 35, 1, 12, kEnter, 2, 1, kEnter},
        MoveCase{"enter inside", 5, 35, 2, 12, kEnter, 3, 1, kEnter},
        MoveCase{"enter on the last usable line pages", 3, 35, 4, 12, kEnter, 4, 1,
                 PgDn}),
    [](const auto& tested) {
      std::string n = tested.param.what;
      for (char& ch : n)
        if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return n;
    });

// ---------------------------------------------------------------------------------------
// Stepping between labels
// ---------------------------------------------------------------------------------------

TEST_F(TextEditorTest, DownPastTheLastLineIntoALabelNotInUseInheritsAndRepaints) {
  putLabel(5, {"a", "b", "c"}, "five");
  setSize(5, 20, 3);
  table[5].topToTop = 4;
  table[5].sizeFlags = {0, 0, 0, 0, 1};
  cursorOn(5, 4, 2, 4);  // label 5 in the middle block, on its last usable line
  edit.key = Down;
  editor::moveCursor();
  ASSERT_EQ(edit.key, PgDn);
  edit.pagedByKey = false;
  editor::pageLabel(edit.key);

  EXPECT_EQ(edit.currentLabel, 6);
  EXPECT_EQ(edit.cursorSlot, 2);
  EXPECT_EQ(edit.firstShown, 4);
  EXPECT_EQ(edit.cursorRow, 1);
  EXPECT_EQ(edit.cursorColumn, 5);  // kept, raised to the first name column
  EXPECT_EQ(table[6].width, 20);
  EXPECT_EQ(table[6].linesOfText, 3);
  EXPECT_EQ(table[6].topToTop, 4);
  EXPECT_EQ((table[6].sizeFlags), (std::array<uint8_t, 5>{0, 0, 0, 0, 1}));
  EXPECT_FALSE(table.inUse(6));
  expectBlankRows(2, 20, 3);
  EXPECT_EQ(blockText(2, 2, 41, 2), " 1");  // line numbers stay
  EXPECT_TRUE(keys.cursorVisible());
}

TEST_F(TextEditorTest, SteppingIntoALabelInUseOrBackwardNeverInherits) {
  putLabel(1, {"a"});
  setSize(1, 12, 2);
  putLabel(2, {"b"});  // in use: keeps 35 x 5
  cursorOn(1, 1, 5, 1);
  edit.pagedByKey = true;
  editor::pageLabel(PgDn);
  EXPECT_EQ(edit.currentLabel, 2);
  EXPECT_EQ(table[2].width, 35);
  setSize(1, 35, 5);
  setSize(2, 9, 1);
  editor::pageLabel(PgUp);
  EXPECT_EQ(edit.currentLabel, 1);
  EXPECT_EQ(table[1].width, 35);
  EXPECT_EQ(table[1].linesOfText, 5);
}

TEST_F(TextEditorTest, ArrivalPlaceDependsOnHowTheLabelWasLeft) {
  setSize(1, 30, 4);
  putLabel(1, {"x"});
  putLabel(2, {"y"});
  // Up from the header: the last usable line of the label before, column kept.
  cursorOn(2, 1, 20, 1);
  edit.key = Up;
  editor::moveCursor();
  edit.pagedByKey = false;
  editor::pageLabel(edit.key);
  EXPECT_EQ(edit.currentLabel, 1);
  EXPECT_EQ(edit.cursorRow, 5);
  EXPECT_EQ(edit.cursorColumn, 20);
  // PgDn pressed as a key: header row, column 5.
  edit.pagedByKey = true;
  edit.cursorRow = 3;
  edit.cursorColumn = 17;
  editor::pageLabel(PgDn);
  EXPECT_EQ(edit.currentLabel, 2);
  EXPECT_EQ(edit.cursorRow, 1);
  EXPECT_EQ(edit.cursorColumn, 5);
  // Up from the header of a six-line label lands on row 7.
  setSize(1, 30, 6);
  edit.pagedByKey = false;
  editor::pageLabel(PgUp);
  EXPECT_EQ(edit.cursorRow, 7);
}

TEST_F(TextEditorTest, UpOnTheHeaderOfLabel1DoesNothing) {
  putLabel(1, {"one"}, "first");
  cursorOn(1, 1, 9);
  const std::string before = keys.toString();
  edit.key = Up;
  editor::moveCursor();
  edit.pagedByKey = false;
  editor::pageLabel(edit.key);
  EXPECT_EQ(edit.currentLabel, 1);
  EXPECT_EQ(edit.firstShown, 1);
  EXPECT_EQ(edit.cursorSlot, 0);
  EXPECT_EQ(edit.cursorRow, 1);
  EXPECT_EQ(edit.cursorColumn, 9);
  EXPECT_EQ(keys.toString(), before);
}

TEST_F(TextEditorTest, PgDnOnLabel200DoesNothing) {
  putLabel(200, {"last"});
  cursorOn(200, 3, 4, 198);
  const std::string before = keys.toString();
  edit.pagedByKey = true;
  editor::pageLabel(PgDn);
  EXPECT_EQ(edit.currentLabel, 200);
  EXPECT_EQ(edit.firstShown, 198);
  EXPECT_EQ(edit.cursorSlot, 2);
  EXPECT_EQ(edit.cursorRow, 3);
  EXPECT_EQ(keys.toString(), before);
}

// The slide: after every one of its eight steps a frame is shown in which the old rows
// have moved by one more row and one new row has come into view.
struct SlideCase {
  bool forward;
  int firstBefore, labelBefore;
};
void PrintTo(const SlideCase& c, std::ostream* os) {
  *os << (c.forward ? "forward from " : "backward from ") << c.labelBefore;
}

class SlideTest : public TextEditorTest,
                  public ::testing::WithParamInterface<SlideCase> {};

TEST_P(SlideTest, MovesOneRowAtATimeAndEndsAsAFreshDraw) {
  const SlideCase& c = GetParam();
  for (int s = 1; s <= 6; ++s)
    putLabel(s, {"line one of " + std::to_string(s), "two"}, "L" + std::to_string(s));
  setSize(4, 22, 3);
  const int firstAfter = c.forward ? c.firstBefore + 1 : c.firstBefore - 1;
  screen::drawEditingArea(firstAfter);
  const std::string expected = areaText();
  cursorOn(c.labelBefore, 1, 5, c.firstBefore);

  std::vector<std::string> before;
  for (int r = 2; r <= 24; ++r) before.push_back(keys.text(13, r, 43));
  std::vector<std::vector<std::string>> frames;
  keys.onPresent = [&](const con::Screen&) {
    std::vector<std::string> rows;
    for (int r = 2; r <= 24; ++r) rows.push_back(keys.text(13, r, 43));
    frames.push_back(rows);
  };
  edit.pagedByKey = true;
  editor::pageLabel(c.forward ? PgDn : PgUp);
  keys.onPresent = nullptr;

  EXPECT_EQ(edit.currentLabel, c.forward ? c.labelBefore + 1 : c.labelBefore - 1);
  EXPECT_EQ(edit.firstShown, firstAfter);
  EXPECT_EQ(edit.cursorSlot, c.forward ? 2 : 0);
  EXPECT_EQ(edit.currentLabel, edit.firstShown + edit.cursorSlot);
  EXPECT_EQ(areaText(), expected);

  std::vector<std::string> after;
  for (int r = 2; r <= 24; ++r) after.push_back(keys.text(13, r, 43));
  ASSERT_GE(frames.size(), 8u);
  for (size_t step = 1; step <= 8; ++step) {
    const auto& f = frames[step - 1];
    SCOPED_TRACE("step " + std::to_string(step));
    for (size_t r = 0; r + step < 23; ++r) {
      if (c.forward) {
        EXPECT_EQ(f[r], before[r + step]);  // the old rows moved up
        if (r + step >= 23 - 8) continue;
      } else {
        EXPECT_EQ(f[r + step], before[r]);  // the old rows moved down
      }
    }
    // The rows that have come in are the final rows.
    for (size_t k = 0; k < step; ++k) {
      if (c.forward)
        EXPECT_EQ(f[23 - step + k], after[15 + k]);
      else
        EXPECT_EQ(f[k], after[8 - step + k]);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Both, SlideTest,
                         ::testing::Values(SlideCase{true, 1, 3}, SlideCase{false, 3, 3},
                                           SlideCase{true, 197, 199},
                                           SlideCase{false, 2, 2}));

// Keys typed ahead (PgDn held down) do not wait for slides: with a key waiting the
// slide is drawn at once, without its steps' pauses and frames, and the screen ends the
// same as after the slow slide.
TEST_P(SlideTest, WithAKeyWaitingGoesAtOnceToTheSameScreen) {
  const SlideCase& c = GetParam();
  for (int s = 1; s <= 6; ++s)
    putLabel(s, {"line one of " + std::to_string(s), "two"}, "L" + std::to_string(s));
  setSize(4, 22, 3);
  edit.pagedByKey = true;

  cursorOn(c.labelBefore, 1, 5, c.firstBefore);
  const uint64_t slowStart = keys.totalPaused();
  editor::pageLabel(c.forward ? PgDn : PgUp);
  const uint64_t slowPauses = keys.totalPaused() - slowStart;
  const std::string slowScreen = keys.toString();
  const int slowFirst = edit.firstShown, slowSlot = edit.cursorSlot;

  cursorOn(c.labelBefore, 1, 5, c.firstBefore);
  keys.press('x');  // waiting, not taken
  const int framesBefore = keys.framesPresented();
  const uint64_t fastStart = keys.totalPaused();
  editor::pageLabel(c.forward ? PgDn : PgUp);
  EXPECT_EQ(keys.totalPaused() - fastStart, 0u);
  EXPECT_EQ(keys.framesPresented(), framesBefore) << "no frame of its own";
  EXPECT_EQ(keys.keysLeft(), 1u);
  EXPECT_EQ(slowPauses, 8u * 15u);
  EXPECT_EQ(keys.toString(), slowScreen);
  EXPECT_EQ(edit.firstShown, slowFirst);
  EXPECT_EQ(edit.cursorSlot, slowSlot);
}

// A key that comes while the slide runs cuts the rest of its pauses.
TEST_F(TextEditorTest, AKeyThatComesDuringASlideCutsTheRestOfItsSteps) {
  for (int s = 1; s <= 4; ++s) putLabel(s, {"line of " + std::to_string(s)});
  cursorOn(3, 1, 5, 1);
  edit.pagedByKey = true;
  keys.pressAt({'x', false},
               keys.virtualNow() + uint64_t{3} * 15);  // during the fourth step
  const uint64_t start = keys.totalPaused();
  editor::pageLabel(PgDn);
  EXPECT_EQ(keys.totalPaused() - start, 3u * 15u);
  EXPECT_EQ(edit.firstShown, 2);
}

TEST_F(TextEditorTest, ForwardSlideIntoALabelNotInUseShowsTheInheritedSize) {
  putLabel(3, {"third"});
  setSize(3, 18, 2);
  cursorOn(3, 1, 5, 1);
  edit.pagedByKey = true;
  editor::pageLabel(PgDn);
  EXPECT_EQ(edit.firstShown, 2);
  EXPECT_EQ(table[4].width, 18);
  expectBlankRows(2, 18, 2);
  EXPECT_EQ(blockText(2, 1, 1, 8), "  4 Name");
}

// ---------------------------------------------------------------------------------------
// Home and End
// ---------------------------------------------------------------------------------------

struct EndCase {
  const char* what;
  int row;
  std::string text;  // the line, or the name on the header row
  int width;
  int columnAfter;
};
void PrintTo(const EndCase& c, std::ostream* os) { *os << c.what; }

class EndOfTextTest : public TextEditorTest,
                      public ::testing::WithParamInterface<EndCase> {};

TEST_P(EndOfTextTest, PutsTheCursor) {
  const EndCase& c = GetParam();
  if (c.row == 1)
    putLabel(1, {"x"}, c.text);
  else
    putLabel(1, {c.text});
  setSize(1, c.width, 5);
  cursorOn(1, c.row, c.row == 1 ? 20 : 1);
  keys.press(27);  // a plain key that is dropped
  editor::homeEnd(End);
  EXPECT_EQ(edit.cursorColumn, c.columnAfter);
  EXPECT_FALSE(edit.pendingKey);
  EXPECT_EQ(keys.keysLeft(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EndOfTextTest,
    ::testing::Values(EndCase{"AB", 2, "AB", 35, 3}, EndCase{"blank line", 2, "", 35, 1},
                      EndCase{"full to the width", 2, std::string(35, 'w'), 35, 35},
                      EndCase{"one before the width", 2, std::string(34, 'w'), 35, 35},
                      // Nothing within the width, but the line is not blank: the
                      // cursor goes just after position 1.
                      EndCase{"text only beyond the width", 2,
                              std::string(36, ' ') + "zz", 35, 2},
                      EndCase{"text only beyond a width of 1", 2, " zz", 1, 1},
                      EndCase{"only a blank within a width of 2", 2, "  z", 2, 2},
                      EndCase{"inner blanks", 2, "a b  c", 35, 7},
                      EndCase{"width 0", 2, "abc", 0, 1},
                      EndCase{"name AB sits on its last letter", 1, "AB", 35, 6},
                      EndCase{"blank name", 1, "", 35, 5},
                      EndCase{"28 character name", 1, std::string(28, 'n'), 35, 31},
                      EndCase{"27 character name", 1, std::string(27, 'n'), 35, 31}),
    [](const auto& tested) {
      std::string n = tested.param.what;
      for (char& ch : n)
        if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return n;
    });

TEST_F(TextEditorTest, HomeThenALetterTypesItOnceAtTheStart) {
  putLabel(1, {"abc"});
  cursorOn(1, 2, 3);
  keys.type("ZQ");
  editor::homeEnd(Home);
  EXPECT_EQ(table[1].line(1).str(), padded("Zbc"));
  EXPECT_EQ(edit.cursorColumn, 2);
  EXPECT_EQ(keys.keysLeft(), 1u);  // Q is the loop's next key
  EXPECT_EQ(lineText(0, 1).substr(0, 3), "Zbc");
}

TEST_F(TextEditorTest, HomeOnTheHeaderThenBackspaceDoesNothing) {
  putLabel(1, {"abc"}, "Name here");
  cursorOn(1, 1, 12);
  keys.press(8);
  editor::homeEnd(Home);
  EXPECT_EQ(edit.cursorColumn, 5);
  EXPECT_EQ(table[1].labelName.str(), padded("Name here", 29));
}

TEST_F(TextEditorTest, HomeThenAnotherExtendedKeyIsHandedToTheLoop) {
  cursorOn(1, 3, 9);
  keys.pressExtended(Down);
  editor::homeEnd(Home);
  EXPECT_EQ(edit.cursorColumn, 1);
  EXPECT_TRUE(edit.pendingKey);
  EXPECT_EQ(edit.key, Down);
  EXPECT_EQ(edit.currentLabel, 1);
}

TEST_F(TextEditorTest, HomeHomeJumpsToLabel1) {
  for (int s : {1, 2, 50, 51}) putLabel(s, {"text " + std::to_string(s)});
  screen::drawEditingArea(1);
  const std::string expected = areaText();
  cursorOn(51, 1, 8, 50);
  keys.pressExtended(Home);
  editor::homeEnd(Home);
  EXPECT_EQ(edit.currentLabel, 1);
  EXPECT_EQ(edit.firstShown, 1);
  EXPECT_EQ(edit.cursorSlot, 0);
  EXPECT_EQ(edit.cursorRow, 2);
  EXPECT_EQ(edit.cursorColumn, 1);
  EXPECT_FALSE(edit.pendingKey);
  EXPECT_EQ(areaText(), expected);
}

struct EndEndCase {
  const char* what;
  std::vector<int> inUse;
  int startLabel, startFirst;
  int labelAfter, firstAfter, slotAfter;
  bool moved;
};
void PrintTo(const EndEndCase& c, std::ostream* os) { *os << c.what; }

class EndEndTest : public TextEditorTest,
                   public ::testing::WithParamInterface<EndEndCase> {};

TEST_P(EndEndTest, JumpsToTheLastLabelInUse) {
  const EndEndCase& c = GetParam();
  for (int s : c.inUse) putLabel(s, {"label " + std::to_string(s)});
  screen::drawEditingArea(c.firstAfter);
  const std::string expected = areaText();
  cursorOn(c.startLabel, 1, 9, c.startFirst);
  const std::string before = areaText();
  keys.pressExtended(End);
  editor::homeEnd(End);
  EXPECT_EQ(edit.currentLabel, c.labelAfter);
  EXPECT_EQ(edit.firstShown, c.firstAfter);
  EXPECT_EQ(edit.cursorSlot, c.slotAfter);
  EXPECT_EQ(edit.currentLabel, edit.firstShown + edit.cursorSlot);
  if (c.moved) {
    EXPECT_EQ(edit.cursorRow, 2);
    EXPECT_EQ(edit.cursorColumn, 1);
    EXPECT_EQ(areaText(), expected);
  } else {
    EXPECT_EQ(edit.cursorRow, 1);
    EXPECT_EQ(areaText(), before);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EndEndTest,
    ::testing::Values(EndEndCase{"label 200", {1, 200}, 1, 1, 200, 198, 2, true},
                      EndEndCase{"label 199", {3, 199}, 1, 1, 200, 198, 2, true},
                      EndEndCase{"label 198", {198}, 2, 1, 198, 198, 0, true},
                      EndEndCase{"label 50", {7, 50}, 3, 2, 50, 50, 0, true},
                      EndEndCase{"nothing in use from label 5", {}, 5, 4, 1, 1, 0, true},
                      EndEndCase{"already there", {1, 9}, 9, 8, 9, 8, 1, false},
                      EndEndCase{"nothing in use on label 1", {}, 1, 1, 1, 1, 0, false}),
    [](const auto& tested) {
      std::string n = tested.param.what;
      for (char& ch : n)
        if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return n;
    });

// ---------------------------------------------------------------------------------------
// Erase and centre
// ---------------------------------------------------------------------------------------

TEST_F(TextEditorTest, EraseClearsTheLabelKeepsItsSizeAndRedraws) {
  putLabel(1, {"one", "two", "three", "four"}, "erase me");
  putLabel(2, {"other"});
  setSize(2, 20, 4);
  table[2].topToTop = 5;
  table[2].sizeFlags = {0, 0, 0, 0, 1};
  table[2].counterOn = 1;
  table[2].counterStart = 77;
  table[2].counterInterval = -3;
  table[2].dateStamp.assign("01/02/03");
  cursorOn(2, 3, 4, 1);
  editor::eraseLabel();

  EXPECT_FALSE(table.inUse(2));
  EXPECT_EQ(table.labelsInUse, 1);
  EXPECT_TRUE(screen::table().isBlankLabel(2));
  EXPECT_EQ(table[2].dateStamp.str(), screen::table().todayStamp.str());
  EXPECT_EQ(table[2].counterOn, 0);
  EXPECT_EQ(table[2].counterStart, 77);
  EXPECT_EQ(table[2].counterInterval, -3);
  EXPECT_EQ(table[2].width, 20);
  EXPECT_EQ(table[2].linesOfText, 4);
  EXPECT_EQ(table[2].topToTop, 5);
  EXPECT_EQ((table[2].sizeFlags), (std::array<uint8_t, 5>{0, 0, 0, 0, 1}));
  EXPECT_EQ(edit.cursorRow, 3);
  EXPECT_EQ(edit.cursorColumn, 4);
  EXPECT_EQ(blockText(1, 1, 5, 36),
            padded("Name", 28) + screen::table().todayStamp.str());
  expectBlankRows(1, 20, 4);
}

TEST_F(TextEditorTest, EraseOnALabelNotInUseLeavesTheCount) {
  putLabel(1, {"keep"});
  table[3].line(1).assign("stale");
  cursorOn(3, 2, 1, 1);
  editor::eraseLabel();
  EXPECT_EQ(table.labelsInUse, 1);
  EXPECT_TRUE(table.inUse(1));
  EXPECT_FALSE(table.inUse(3));
  EXPECT_TRUE(screen::table().isBlankLabel(3));
}

struct CentreCase {
  const char* what;
  int width, lines, line;
  std::string before, after;
};
void PrintTo(const CentreCase& c, std::ostream* os) { *os << c.what; }

class CentreLineTest : public TextEditorTest,
                       public ::testing::WithParamInterface<CentreCase> {};

TEST_P(CentreLineTest, CentresWithinTheWidth) {
  const CentreCase& c = GetParam();
  std::vector<std::string> lines(6, "");
  lines[static_cast<size_t>(c.line - 1)] = c.before;
  putLabel(1, lines, "name");
  setSize(1, c.width, c.lines);
  cursorOn(1, 2, 1);
  editor::centreLabel();
  EXPECT_EQ(table[1].line(c.line).str(), padded(c.after));
  EXPECT_TRUE(table.inUse(1));
  EXPECT_EQ(table.labelsInUse, 1);
  if (c.line <= c.lines && c.width > 0) {
    const auto width = static_cast<size_t>(c.width);
    EXPECT_EQ(lineText(0, c.line).substr(0, width), padded(c.after).substr(0, width));
    EXPECT_EQ(keys.fgAt(screenColumn(1), screenRow(0, c.line + 1)), kYellow);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CentreLineTest,
    ::testing::Values(
        CentreCase{"AB in 35", 35, 5, 1, "  AB", std::string(16, ' ') + "AB"},
        CentreCase{"odd blank goes right", 35, 5, 2, "ABC", std::string(16, ' ') + "ABC"},
        CentreCase{"already full", 10, 5, 1, "0123456789", "0123456789"},
        CentreCase{"inner blanks kept", 12, 5, 3, "a  b", std::string(4, ' ') + "a  b"},
        CentreCase{"text beyond the width is lost", 10, 5, 1,
                   "  ab" + std::string(10, ' ') + "zz", std::string(4, ' ') + "ab"},
        CentreCase{"only text beyond the width blanks it", 35, 5, 4,
                   std::string(36, ' ') + "zz", ""},
        CentreCase{"lines beyond the label are left", 35, 2, 3, "x", "x"},
        CentreCase{"width 1", 1, 5, 1, "q", "q"},
        CentreCase{"width 0 blanks the line", 0, 5, 1, "abc", ""},
        CentreCase{"sixth line", 40, 6, 6, "mid", std::string(18, ' ') + "mid"}),
    [](const auto& tested) {
      std::string n = tested.param.what;
      for (char& ch : n)
        if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return n;
    });

// ---------------------------------------------------------------------------------------
// Limits: whatever the record holds and wherever the cursor stands, every key keeps the
// texts at their lengths (the sanitizer build catches any index outside them).
// ---------------------------------------------------------------------------------------

TEST_F(TextEditorTest, EveryKeyAtEveryPositionOfOddSizesStaysInRange) {
  struct Size {
    int width, lines;
  };
  const Size sizes[] = {{0, 1}, {0, 0}, {1, 1}, {40, 6}, {41, 7}, {300, 100}};
  const std::string full(40, 'f');
  for (const Size& size : sizes) {
    for (bool insert : {false, true}) {
      for (int row = 0; row <= 8; ++row) {
        for (int column = -1; column <= 42; ++column) {
          SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.lines) +
                       " row " + std::to_string(row) + " column " +
                       std::to_string(column));
          putLabel(2, {full, full, full, full, full, full}, std::string(29, 'n'));
          setSize(2, size.width, size.lines);
          edit.insertMode = insert;
          auto at = [&] {
            cursorOn(2, 1, 5, 1);
            edit.cursorRow = row;
            edit.cursorColumn = column;
          };
          for (uint8_t code : {uint8_t('x'), uint8_t(' '), uint8_t(8), uint8_t(12)}) {
            at();
            editor::editKey(code);
          }
          for (uint8_t key : {Up, Down, Left, Right, kEnter}) {
            at();
            edit.key = key;
            editor::moveCursor();
          }
          for (uint8_t key : {Home, End}) {
            at();
            keys.press('y');
            editor::homeEnd(key);
          }
          at();
          editor::centreLabel();
          at();
          editor::eraseLabel();
          for (int k = 1; k <= 6; ++k) EXPECT_EQ(table[2].line(k).str().size(), 40u);
          EXPECT_EQ(table[2].labelName.str().size(), 29u);
          EXPECT_EQ(table[2].dateStamp.str().size(), 8u);
          EXPECT_EQ(table.labelsInUse, table.inUse(2) ? 1 : 0);
        }
      }
    }
  }
}

// ---------------------------------------------------------------------------------------
// Through the whole program: the command loop hands the keys to the editor, F2 saves.
// ---------------------------------------------------------------------------------------

class TextEditorProgramTest : public testsupport::GlimmerTest {};

using con::scan::F2;
using testsupport::makeLabel;
using testsupport::trimmed;

TEST_F(TextEditorProgramTest, TwoTypedLabelsAreSaved) {
  testsupport::writeDatafile({});
  keys.type("Alpha");
  keys.press(13);
  keys.type("line one");
  keys.press(13);
  keys.type("line two");
  keys.pressExtended(PgDn);
  keys.type("Beta");
  keys.pressExtended(Down);  // keeps the column: line 1, column 9
  keys.type("b1");
  keys.pressExtended(F2);
  EXPECT_FALSE(run().ended);

  EXPECT_EQ(readFile("glimmer.dat").size(), 2u * 303);
  const auto records = testsupport::readDatafile();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].labelName.str(), padded("Alpha", 29));
  EXPECT_EQ(records[0].line(1).str(), padded("line one"));
  EXPECT_EQ(records[0].line(2).str(), padded("line two"));
  EXPECT_EQ(records[0].line(3).str(), padded(""));
  EXPECT_EQ(records[0].dateStamp.str(), "12/23/26");
  EXPECT_EQ(records[1].labelName.str(), padded("Beta", 29));
  EXPECT_EQ(records[1].line(1).str(), padded("        b1"));
  EXPECT_EQ(records[1].width, 35);
  EXPECT_EQ(records[1].linesOfText, 5);
  EXPECT_EQ(keys.text(58, 1, 10), "  2 Labels");
  EXPECT_EQ(keys.text(13, 10, 42), "  2 Beta                        12/23/26  ");
}

TEST_F(TextEditorProgramTest, Utf8LettersAreTypedAsCodePage437) {
  testsupport::writeDatafile({makeLabel("Intl")});
  keys.press(13);
  keys.typeUtf8("Café ñ ü Ç");
  keys.pressExtended(F2);
  EXPECT_FALSE(run().ended);
  const auto records = testsupport::readDatafile();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].line(1).str(), padded("Caf\x82 \xA4 \x81 \x80"));
  EXPECT_EQ(keys.text(13, 3, 10), "Café ñ ü Ç");
}

TEST_F(TextEditorProgramTest, ALabelEmptiedByAKeyShowsTodaysDate) {
  testsupport::writeDatafile({makeLabel("A"), makeLabel("B")});
  keys.pressExtended(con::scan::Del);
  EXPECT_FALSE(run().ended);
  EXPECT_FALSE(table.inUse(1));
  EXPECT_EQ(table.labelsInUse, 1);
  EXPECT_EQ(keys.text(13, 2, 42), "  1 Name                        12/23/26  ");
  EXPECT_EQ(keys.text(58, 1, 10), "  1 Label ");
}

TEST_F(TextEditorProgramTest, DownPastTheLastLineIntoANewLabelKeepsTheSizeWhenSaved) {
  auto narrow = makeLabel("Narrow", {"a", "b"});
  narrow.width = 20;
  narrow.linesOfText = 2;
  narrow.topToTop = 3;
  narrow.sizeFlags = {0, 0, 0, 0, 1};
  testsupport::writeDatafile({narrow});
  keys.pressExtended(Down);  // line 1
  keys.pressExtended(Down);  // line 2, the last usable one
  keys.pressExtended(Down);  // on to label 2's header
  keys.type("New");
  keys.pressExtended(F2);
  EXPECT_FALSE(run().ended);
  EXPECT_EQ(edit.currentLabel, 2);
  const auto records = testsupport::readDatafile();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(trimmed(records[1].labelName), "New");
  EXPECT_EQ(records[1].width, 20);
  EXPECT_EQ(records[1].linesOfText, 2);
  EXPECT_EQ(records[1].topToTop, 3);
  EXPECT_EQ(records[1].sizeFlags[4], 1);
}

TEST_F(TextEditorProgramTest, EraseThenSaveDropsTheLabel) {
  testsupport::writeDatafile({makeLabel("Keep", {"k"}), makeLabel("Gone", {"g"})});
  keys.pressExtended(PgDn);
  keys.pressExtended(con::scan::AltE);
  keys.pressExtended(F2);
  EXPECT_FALSE(run().ended);
  const auto records = testsupport::readDatafile();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(trimmed(records[0].labelName), "Keep");
  EXPECT_EQ(keys.text(58, 1, 10), "  1 Label ");
}

TEST_F(TextEditorProgramTest, EraseOnALabelNotInUseKeepsTheCountAndTheCursor) {
  testsupport::writeDatafile({makeLabel("Keep", {"k"})});
  keys.pressExtended(PgDn);  // label 2, not in use
  keys.pressExtended(con::scan::AltE);
  keys.pressExtended(F2);
  std::vector<std::pair<int, int>> cursorAtKeys;
  keys.beforeTakeKey = [&] {
    cursorAtKeys.push_back({keys.cursorColumn(), keys.cursorRow()});
  };
  EXPECT_FALSE(run().ended);
  keys.beforeTakeKey = nullptr;
  EXPECT_EQ(table.labelsInUse, 1);
  EXPECT_TRUE(table.inUse(1));
  EXPECT_FALSE(table.inUse(2));
  EXPECT_EQ(edit.currentLabel, 2);
  ASSERT_GE(cursorAtKeys.size(), 3u);
  EXPECT_EQ(cursorAtKeys[2], cursorAtKeys[1]) << "Alt-E does not move the cursor";
  EXPECT_EQ(keys.text(58, 1, 10), "  1 Label ");
  EXPECT_EQ(keys.text(13, 10, 42), "  2 Name                        12/23/26  ");
  const auto records = testsupport::readDatafile();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(trimmed(records[0].labelName), "Keep");
  EXPECT_EQ(records[0].line(1).str(), padded("k"));
}

TEST_F(TextEditorProgramTest, CentredLineIsSaved) {
  testsupport::writeDatafile({makeLabel("C", {"  AB"})});
  keys.pressExtended(con::scan::AltC);
  keys.pressExtended(F2);
  EXPECT_FALSE(run().ended);
  const auto records = testsupport::readDatafile();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].line(1).str(), padded(std::string(16, ' ') + "AB"));
}

}  // namespace
