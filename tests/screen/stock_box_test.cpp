// The stock box of the printer choice menu: the products of a small database filtered by
// the words typed, the bar moved over them, a product or "none" chosen and saved in
// printers.toml, Esc, a set-up that cannot be saved, a missing database, and the screen
// beneath given back.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "console/headless.h"
#include "screen/screen.h"
#include "stock/stock.h"
#include "support/glimmer_harness.h"

namespace {

namespace fs = std::filesystem;

constexpr uint8_t kEsc = 27, kEnter = 13, kBackspace = 8;

// The box's interior: columns 5-76 of rows 3-22; its list on rows 6-18.
constexpr int kLeft = 5, kWidth = 72, kTop = 3;
constexpr int kFindRow = kTop + 1, kFirstListRow = kTop + 3, kListRows = 13;
constexpr int kDetailRow = kTop + 17, kNoteRow = kTop + 18;

constexpr const char* kPapers = R"(<?xml version="1.0"?>
<Glabels-paper-sizes>
  <Paper-size id="A4" _name="A4" pwg_size="iso_a4" width="210mm" height="297mm"/>
  <Paper-size id="US-Letter" _name="US Letter" pwg_size="na_letter" width="8.5in" height="11in"/>
</Glabels-paper-sizes>
)";

// Acme A01-A16 (odd: address labels 3 x 10 on US Letter; even: shipping labels 2 x 5
// on A4), a round product, Bolt 5160, and a roll: 19 products, 20 entries with "none".
std::string templates() {
  std::string t = "<?xml version=\"1.0\"?>\n<Glabels-templates>\n";
  for (int n = 1; n <= 16; ++n) {
    const std::string part = (n < 10 ? "A0" : "A") + std::to_string(n);
    if (n % 2 == 1) {
      t += "<Template brand=\"Acme\" part=\"" + part +
           "\" size=\"US-Letter\" _description=\"Address Labels\"><Label-rectangle "
           "id=\"0\" width=\"2.625in\" height=\"1in\"><Layout nx=\"3\" ny=\"10\" "
           "x0=\"0.1875in\" y0=\"0.5in\" dx=\"2.75in\" dy=\"1in\"/></Label-rectangle>"
           "</Template>\n";
    } else {
      t += "<Template brand=\"Acme\" part=\"" + part +
           "\" size=\"A4\" _description=\"Shipping Labels\"><Label-rectangle id=\"0\" "
           "width=\"99.1mm\" height=\"57mm\"><Layout nx=\"2\" ny=\"5\" x0=\"4.65mm\" "
           "y0=\"6mm\" dx=\"101.6mm\" dy=\"57mm\"/></Label-rectangle></Template>\n";
    }
  }
  t += R"(<Template brand="Acme" part="Dot 40" size="A4" _description="Round stickers">
    <Label-round id="0" radius="20mm"><Layout nx="4" ny="6" x0="5mm" y0="5mm" dx="50mm" dy="48mm"/></Label-round>
  </Template>
  <Template brand="Bolt" part="5160" size="US-Letter" _description="Address Labels">
    <Label-rectangle id="0" width="2.625in" height="1in"><Layout nx="3" ny="10" x0="0.15625in" y0="0.5in" dx="2.78125in" dy="1in"/></Label-rectangle>
  </Template>
  <Template brand="Tape" part="R-89" size="Other" width="28mm" height="89mm" _description="Address roll">
    <Label-rectangle id="0" width="28mm" height="89mm"><Layout nx="1" ny="1"/></Label-rectangle>
  </Template>
</Glabels-templates>
)";
  return t;
}

// What the box shows when it waits for a key.
struct Shown {
  std::vector<std::string> rows;  // interior rows 1-20, trailing blanks removed
  int barRow = 0;                 // list row (1-13) in the bar's colours, 0 for none
  std::string find, detail, note, note2;  // note2: the row under the note
  con::Cell plain, underBar, detailCell;  // a list cell off the bar and under it; detail
  int cursorColumn = 0, cursorRow = 0;
  con::CursorShape shape = con::CursorShape::Underline;
  std::string bottomEdge;  // the frame's bottom line
};

std::string trimmedRight(std::string s) {
  s.erase(s.find_last_not_of(' ') + 1);
  return s;
}

class StockBoxTest : public testsupport::GlimmerStateTest {
 protected:
  void SetUp() override {
    GlimmerStateTest::SetUp();
    const fs::path folder = dir_ / "share/libglabels-3.0/templates";
    fs::create_directories(folder);
    std::ofstream(folder / "paper-sizes.xml") << kPapers;
    std::ofstream(folder / "acme-templates.xml") << templates();
    stock::SearchPath where;
    where.dataDirectories = {(dir_ / "share").string()};
    where.ownDirectory = (dir_ / "none").string();
    database =
        std::make_unique<base::Result<stock::Database>>(stock::Database::load(where));
    ASSERT_TRUE(*database) << database->reason();
    for (const char* name : {"GLIMMER_LPT1", "GLIMMER_LPT2", "GLIMMER_LPT3"})
      unsetenv(name);
    keys.beforeTakeKey = [this] { shown.push_back(look()); };
  }
  void TearDown() override {
    stock::useDestinations(stock::PrinterSetup{});
    GlimmerStateTest::TearDown();
  }

  Shown look() const {
    Shown s;
    for (int row = 1; row <= 20; ++row)
      s.rows.push_back(trimmedRight(keys.text(kLeft, kTop + row - 1, kWidth)));
    const screen::ColourPair& bar = screen::colours().indexBar;
    for (int row = 0; row < kListRows; ++row) {
      const int y = kFirstListRow + row;
      if (keys.fgAt(kLeft, y) == bar.fg && keys.bgAt(kLeft, y) == bar.bg &&
          keys.fgAt(kLeft + kWidth - 1, y) == bar.fg)
        s.barRow = row + 1;
    }
    s.find = trimmedRight(keys.text(kLeft, kFindRow, kWidth));
    s.detail = trimmedRight(keys.text(kLeft, kDetailRow, kWidth));
    s.note = trimmedRight(keys.text(kLeft, kNoteRow, kWidth));
    s.note2 = trimmedRight(keys.text(kLeft, kNoteRow + 1, kWidth));
    s.plain =
        keys.screen().at(kLeft + 3, s.barRow == 1 ? kFirstListRow + 1 : kFirstListRow);
    if (s.barRow != 0)
      s.underBar = keys.screen().at(kLeft + 3, kFirstListRow + s.barRow - 1);
    s.detailCell = keys.screen().at(kLeft, kDetailRow);
    s.cursorColumn = keys.cursorColumn();
    s.cursorRow = keys.cursorRow();
    s.shape = keys.cursorShape();
    s.bottomEdge = keys.text(kLeft - 1, kTop + 20, kWidth + 2);
    return s;
  }
  // The list row under the bar, trailing blanks removed.
  static std::string barText(const Shown& s) {
    return s.barRow == 0 ? std::string() : s.rows[static_cast<size_t>(s.barRow) + 2];
  }

  std::string setupFile() const {
    return (dir_ / ".config/glimmerquist/printers.toml").string();
  }
  void useSetup(const std::string& text) {
    fs::create_directories(dir_ / ".config/glimmerquist");
    std::ofstream(setupFile()) << text;
    screen::GlimmerState& s = screen::state();
    s.printersProblem.clear();
    if (base::Status read = s.printers.load(); !read) s.printersProblem = read.reason();
    stock::useDestinations(s.printers);
  }
  std::string readSetup() const {
    std::ifstream in(setupFile());
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
  }

  bool openBox(int port) {
    try {
      return screen::stockBox(port, *database);
    } catch (const con::KeysExhausted&) {
      ADD_FAILURE() << keys.toString();
      return false;
    }
  }

  std::unique_ptr<base::Result<stock::Database>> database;
  std::vector<Shown> shown;
};

std::string entry(const std::string& name, const std::string& description) {
  std::string text = " " + name;
  text.resize(36, ' ');
  return text + description;
}

TEST_F(StockBoxTest, OpensOnThePortsStockWithItsPaperGridAndLabelSize) {
  useSetup(
      "[LPT2]\ndestination = \"pdf:two.pdf\"\nstock = \"bolt 5160\"\nnext_cell = 4\n");
  keys.press(kEsc);
  EXPECT_FALSE(openBox(2));
  ASSERT_EQ(shown.size(), 1u);
  const Shown& s = shown[0];
  EXPECT_EQ(s.rows[0], " Label stock of parallel port #2    Now: bolt 5160");
  EXPECT_EQ(s.find, " Find:" + std::string(57, ' ') + "19 of 19");
  std::string rule;
  for (int i = 0; i < kWidth; ++i) rule += "\u2500";
  EXPECT_EQ(s.rows[2], rule);
  EXPECT_EQ(s.rows[16], rule);
  // Entries 7-19 of the 20: the list has scrolled so that the bar is on its last row.
  EXPECT_EQ(s.rows[3], entry("Acme A06", "Shipping Labels"));
  EXPECT_EQ(s.rows[14], entry("Acme Dot 40", "Round stickers"));
  EXPECT_EQ(s.barRow, 13);
  EXPECT_EQ(barText(s), entry("Bolt 5160", "Address Labels"));
  EXPECT_EQ(s.detail, " Paper US Letter   Grid 3 x 10   Label 2.625 x 1 in");
  EXPECT_EQ(s.note, "");
  // The cursor waits after "Find: ", a block.
  EXPECT_EQ(s.cursorColumn, kLeft + 7);
  EXPECT_EQ(s.cursorRow, kFindRow);
  EXPECT_EQ(s.shape, con::CursorShape::Block);
  // Colours: the dialog's, the bar's for the entry under it.
  EXPECT_EQ(s.plain.attr, con::makeAttr(1, 3));
  EXPECT_EQ(s.underBar.attr, con::makeAttr(14, 4));
  EXPECT_NE(
      s.bottomEdge.find("\u2500 Enter to choose   Esc to exit without changing \u2500"),
      std::string::npos)
      << s.bottomEdge;
  EXPECT_EQ(
      readSetup(),
      "[LPT2]\ndestination = \"pdf:two.pdf\"\nstock = \"bolt 5160\"\nnext_cell = 4\n")
      << "Esc leaves the file alone";
}

TEST_F(StockBoxTest, TypingFiltersByBrandPartAndWordsOfTheDescription) {
  struct Case {
    std::string typed;
    std::string count;                   // "N of 19"
    std::vector<std::string> firstRows;  // the list's first rows
    int barRow;  // the first product, or "none" when none holds it
  };
  const Case cases[] = {
      {"bolt", "1 of 19", {" none", entry("Bolt 5160", "Address Labels"), ""}, 2},
      {"SHIP", "8 of 19", {" none", entry("Acme A02", "Shipping Labels")}, 2},
      {"a1", "7 of 19", {" none", entry("Acme A10", "Shipping Labels")}, 2},
      {"address 51", "1 of 19", {" none", entry("Bolt 5160", "Address Labels")}, 2},
      {"acme  roll", "0 of 19", {" none", ""}, 1},
      {"roll", "1 of 19", {" none", entry("Tape R-89", "Address roll")}, 2},
      // Backspace takes back the last character: "rol" + "x" - x.
      {std::string("rolx") + static_cast<char>(kBackspace),
       "1 of 19",
       {" none", entry("Tape R-89", "Address roll")},
       2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    shown.clear();
    keys.type(c.typed);
    keys.press(kEsc);
    EXPECT_FALSE(openBox(1));
    ASSERT_EQ(shown.size(), c.typed.size() + 1);
    const Shown& s = shown.back();
    std::string words = c.typed;
    if (words.back() == kBackspace) words.resize(words.size() - 2);
    EXPECT_EQ(s.find.substr(0, 7 + words.size()), " Find: " + words);
    EXPECT_EQ(s.find.substr(s.find.size() - c.count.size()), c.count);
    for (size_t i = 0; i < c.firstRows.size(); ++i)
      EXPECT_EQ(s.rows[3 + i], c.firstRows[i]) << "list row " << i + 1;
    EXPECT_EQ(s.barRow, c.barRow);
  }
  EXPECT_FALSE(fs::exists(setupFile()));
}

TEST_F(StockBoxTest, TheBarMovesAndTheListScrolls) {
  struct Case {
    std::vector<uint8_t> moves;  // extended keys, from "none" on a port without stock
    int barRow;
    std::string firstRow, underBar;
  };
  using namespace con::scan;
  const Case cases[] = {
      {{}, 1, " none", " none"},
      {{Down, Down}, 3, " none", entry("Acme A02", "Shipping Labels")},
      {{Up}, 1, " none", " none"},  // not above the first
      // A page on: the list stops where its last entry is on the last row.
      {{PgDn},
       7,
       entry("Acme A07", "Address Labels"),
       entry("Acme A13", "Address Labels")},
      {{PgDn, PgUp}, 1, " none", " none"},
      {{End},
       13,
       entry("Acme A07", "Address Labels"),
       entry("Tape R-89", "Address roll")},
      {{End, Down},
       13,
       entry("Acme A07", "Address Labels"),
       entry("Tape R-89", "Address roll")},
      {{End, Home}, 1, " none", " none"},
      // Down past the last row scrolls the list by one.
      {std::vector<uint8_t>(14, Down), 13, entry("Acme A02", "Shipping Labels"),
       entry("Acme A14", "Shipping Labels")},
      {{PgDn, Up, Up},
       5,
       entry("Acme A07", "Address Labels"),
       entry("Acme A11", "Address Labels")},
  };
  for (const Case& c : cases) {
    shown.clear();
    for (uint8_t key : c.moves) keys.pressExtended(key);
    keys.press(kEsc);
    EXPECT_FALSE(openBox(3));
    const Shown& s = shown.back();
    SCOPED_TRACE(testing::Message() << c.moves.size() << " moves to " << c.underBar);
    EXPECT_EQ(s.barRow, c.barRow);
    EXPECT_EQ(s.rows[3], c.firstRow);
    EXPECT_EQ(barText(s), c.underBar);
  }
  // The detail follows the bar: a round product says why it is not printed on.
  shown.clear();
  keys.type("dot");
  keys.press(kEsc);
  EXPECT_FALSE(openBox(1));
  EXPECT_EQ(shown.back().detail, " Paper A4   Grid 4 x 6   Label 40 mm round");
  // Why, over two rows.
  EXPECT_EQ(shown.back().note + shown.back().note2,
            " Not printed on: it is a round label, and labels are printed on"
            " rectangular cells only");
  EXPECT_EQ(shown.front().detail,
            " No product: text lines, or a PDF page per row of labels");
}

TEST_F(StockBoxTest, EnterChoosesAndSavesANewProductFromItsFirstCell) {
  useSetup(
      "# the office\n[LPT1]\ndestination = \"pdf:one.pdf\"  # laser\n"
      "stock = \"Acme A01\"\nnext_cell = 17\n");
  keys.type("bolt");
  keys.press(kEnter);
  EXPECT_TRUE(openBox(1));
  EXPECT_EQ(readSetup(),
            "# the office\n[LPT1]\ndestination = \"pdf:one.pdf\"  # laser\n"
            "stock = \"Bolt 5160\"\nnext_cell = 1\n");
  EXPECT_EQ(screen::state().printers.port(1).stock, "Bolt 5160");

  // The same product again changes nothing: the next cell stays.
  useSetup(
      "[LPT1]\ndestination = \"pdf:one.pdf\"\nstock = \"BOLT 5160\"\nnext_cell = 9\n");
  keys.press(kEnter);
  EXPECT_FALSE(openBox(1));
  EXPECT_EQ(
      readSetup(),
      "[LPT1]\ndestination = \"pdf:one.pdf\"\nstock = \"BOLT 5160\"\nnext_cell = 9\n");

  // "none" gives the port back its text lines (or a page per row).
  keys.pressExtended(con::scan::Home);
  keys.press(kEnter);
  EXPECT_TRUE(openBox(1));
  EXPECT_EQ(readSetup(),
            "[LPT1]\ndestination = \"pdf:one.pdf\"\nstock = \"none\"\nnext_cell = 9\n");

  // A port the file does not have yet gets a table of its own.
  shown.clear();
  keys.type("a03");
  keys.press(kEnter);
  EXPECT_TRUE(openBox(3));
  EXPECT_EQ(readSetup(),
            "[LPT1]\ndestination = \"pdf:one.pdf\"\nstock = \"none\"\nnext_cell = 9\n"
            "\n[LPT3]\nstock = \"Acme A03\"\n");
  // LPT3 prints text (/dev/lp0): the box said that a product needs pages.
  EXPECT_EQ(shown.back().note,
            " Its pages need a destination pdf:FILE, pdf|command or png:FILE");
}

TEST_F(StockBoxTest, EnterOnAProductThatCannotBePrintedOnAndEscChangeNothing) {
  useSetup("[LPT1]\nstock = \"Acme A01\"\n");
  const std::string before = readSetup();
  keys.type("dot");
  keys.press(kEnter);  // a round product: the note says why, the box stays
  keys.pressExtended(con::scan::Home);
  keys.press(kEsc);  // "none" under the bar, then Esc
  EXPECT_FALSE(openBox(1));
  EXPECT_EQ(shown.size(), 6u) << "the box stayed after Enter";
  EXPECT_EQ(readSetup(), before);
  EXPECT_EQ(screen::state().printers.port(1).stock, "Acme A01");
}

TEST_F(StockBoxTest, ASetUpThatCannotBeSavedIsToldAndTheStockStays) {
  useSetup("[LPT1]\nstock = \"Acme A01\nnext_cell = 3\n");  // no closing quote
  ASSERT_FALSE(screen::state().printersProblem.empty());
  const std::string before = readSetup();
  keys.type("bolt");
  keys.press(kEnter);
  keys.press(kEsc);
  EXPECT_FALSE(openBox(1));
  const Shown& s = shown.back();
  EXPECT_EQ(s.detail.rfind(" printers.toml is left as it is: printers.toml line 2", 0),
            0u)
      << s.detail;
  EXPECT_EQ(s.detailCell.attr,
            con::makeAttr(screen::colours().alert.fg, screen::colours().alert.bg));
  EXPECT_EQ(readSetup(), before);
  EXPECT_FALSE(stock::namesStock(screen::state().printers.port(1).stock));
}

TEST_F(StockBoxTest, WithoutTheDatabaseOnlyNoneIsThereAndTheReasonIsShown) {
  const base::Result<stock::Database> missing =
      stock::Database::load(stock::SearchPath{{(dir_ / "nowhere").string()}, ""});
  ASSERT_FALSE(missing);
  keys.type("avery");  // nothing to filter
  keys.press(kEnter);
  EXPECT_FALSE(screen::stockBox(1, missing)) << "none was the port's stock already";
  const Shown& s = shown.front();
  EXPECT_EQ(s.rows[3], " none");
  std::string why;  // the rows under "none"
  for (size_t row = 4; row < 17 && !s.rows[row].empty(); ++row) why += s.rows[row] + "\n";
  EXPECT_NE(why.find("glabels-data"), std::string::npos) << why;
  EXPECT_EQ(shown.back().find, " Find:");
  EXPECT_FALSE(fs::exists(setupFile()));
}

// S in the printer choice menu: the box of the port typed, else of the current choice;
// the menu is itself again after it, and the screen after the menu.
TEST_F(StockBoxTest, TheMenusKeyOpensTheBoxAndEverythingBeneathComesBack) {
  con::selectWholeScreen();
  for (int row = 1; row <= 25; ++row) {
    con::setForeground(row % 15 + 1);
    con::setBackground(row % 8);
    con::gotoXY(1, row);
    con::writeGlyphs(std::string(80, static_cast<char>('a' + row % 26)));
  }
  const con::Screen before = con::screen();
  con::Screen menu, afterBox;
  std::vector<std::string> boxes;  // the first row of each stock box shown
  int waits = 0;
  keys.beforeTakeKey = [&] {
    ++waits;
    const std::string first = trimmedRight(keys.text(kLeft, kTop, kWidth));
    if (first.rfind(" Label stock of", 0) == 0) boxes.push_back(first);
    if (waits == 2) menu = con::screen();  // "2" typed
    if (waits == 4) afterBox = con::screen();
  };
  // The menu's own keys: a digit, S (the box), Esc (back in the menu), s, Esc, Enter.
  screen::state().settings.printerChoice = 3;
  keys.type("2S\x1bs\x1b\r");
  screen::printerChoiceMenu();
  EXPECT_EQ(screen::state().settings.printerChoice, 2);
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].rfind(" Label stock of parallel port #2", 0), 0u) << boxes[0];
  for (int row = 1; row <= 25; ++row)
    for (int column = 1; column <= 80; ++column) {
      ASSERT_EQ(afterBox.at(column, row), menu.at(column, row))
          << "after the box: column " << column << " row " << row;
      ASSERT_EQ(con::screen().at(column, row), before.at(column, row))
          << "after the menu: column " << column << " row " << row;
    }
  EXPECT_EQ(afterBox.cursorColumn, menu.cursorColumn);
  EXPECT_EQ(afterBox.cursorRow, menu.cursorRow);

  // Without a digit typed: the current choice; OUT.TXT has no stock, S does nothing.
  boxes.clear();
  screen::state().settings.printerChoice = 3;
  keys.type("S\x1b\x1b");
  screen::printerChoiceMenu();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].rfind(" Label stock of parallel port #3", 0), 0u) << boxes[0];
  boxes.clear();
  screen::state().settings.printerChoice = 4;
  keys.type("S\x1b");
  screen::printerChoiceMenu();
  EXPECT_TRUE(boxes.empty()) << "no box for OUT.TXT";
}

}  // namespace
