// The label-product database: lengths, templates with their aliases, papers, shapes and
// layouts read from small template files, the user's own products, a missing database,
// and the products of the installed glabels-data.
#include <cmath>

#include "stock/stock.h"
#include "stock/stock_fixture.h"

namespace {

using stocktest::FolderTest;

TEST(Length, UnitsAndBareNumbers) {
  struct Case {
    const char* text;
    double points;
  };
  for (Case c : {Case{"2.625in", 189}, Case{"1in", 72}, Case{" 0.0625in ", 4.5},
                 Case{"25.4mm", 72}, Case{"5", 5}, Case{"12 pt", 12},
                 Case{"1cm", 28.3465}, Case{"2pc", 24}, Case{"-1.5mm", -4.252},
                 Case{"+3", 3}, Case{"0", 0}, Case{"3.2 MM", 9.0709}}) {
    const base::Result<double> length = stock::parseLength(c.text);
    ASSERT_TRUE(length) << c.text << ": " << length.reason();
    EXPECT_NEAR(*length, c.points, 0.001) << c.text;
  }
  for (const char* bad : {"", "mm", "in5", "5 furlongs", "1.5.2mm", "--2", "1e999"}) {
    const base::Result<double> length = stock::parseLength(bad);
    ASSERT_FALSE(length) << bad;
    EXPECT_NE(length.reason().find(bad), std::string::npos) << length.reason();
  }
}

constexpr const char* kPapers = R"(<?xml version="1.0"?>
<Glabels-paper-sizes>
  <Paper-size id="A4" _name="A4" pwg_size="iso_a4" width="210mm" height="297mm"/>
  <Paper-size id="US-Letter" _name="US Letter" pwg_size="na_letter" width="8.5in" height="11in"/>
</Glabels-paper-sizes>
)";

// A sheet, an alias and an alias of an alias, shapes that are not rectangles, a roll,
// a sheet of paper "Other", two layouts, and products that cannot be printed on.
constexpr const char* kTemplates = R"(<?xml version="1.0"?>
<Glabels-templates>
  <Template brand="Acme" part="5160" size="US-Letter" _description="Address Labels">
    <Meta category="label"/>
    <Label-rectangle id="0" width="2.625in" height="1in" round="0.0625in">
      <Markup-margin size="0.0625in"/>
      <Layout nx="3" ny="10" x0="0.15625in" y0="0.5in" dx="2.78125in" dy="1in"/>
    </Label-rectangle>
  </Template>
  <Template brand="Acme" part="L5160" equiv="5160"/>
  <Template brand="Acme" part="X5160" equiv="L5160" _description="Its own words"/>
  <Template brand="Acme" part="Lost" equiv="9999"/>
  <Template brand="Acme" part="Loop1" equiv="Loop2"/>
  <Template brand="Acme" part="Loop2" equiv="Loop1"/>
  <Template brand="Acme" part="Dot 40" size="A4" _description="Round stickers">
    <Label-round id="0" radius="20mm"><Layout nx="4" ny="6" x0="5mm" y0="5mm" dx="50mm" dy="48mm"/></Label-round>
  </Template>
  <Template brand="Acme" part="Disc" size="A4" description="CD labels">
    <Label-cd id="0" radius="58.5mm" hole="20.5mm"><Layout nx="1" ny="2" x0="46.5mm" y0="20mm" dx="0" dy="140mm"/></Label-cd>
  </Template>
  <Template brand="Acme" part="Oval" size="A4">
    <Label-ellipse id="0" width="60mm" height="40mm"><Layout nx="3" ny="6" x0="10mm" y0="10mm" dx="65mm" dy="45mm"/></Label-ellipse>
  </Template>
  <Template brand="Tape" part="R-89" size="Other" width="28mm" height="89mm" _description="Address roll">
    <Label-rectangle id="0" width="28mm" height="89mm"><Markup-margin size="2mm"/><Layout nx="1" ny="1"/></Label-rectangle>
  </Template>
  <Template brand="Tape" part="Cards" size="Other" width="4in" height="6in">
    <Label-rectangle id="0" width="2in" height="3in"><Layout nx="2" ny="2" x0="0" y0="0" dx="2in" dy="3in"/></Label-rectangle>
  </Template>
  <Template brand="Acme" part="Stagger" size="A4" _description="Two grids">
    <Label-rectangle id="0" width="50mm" height="20mm">
      <Layout nx="2" ny="2" x0="10mm" y0="10mm" dx="100mm" dy="60mm"/>
      <Layout nx="2" ny="2" x0="60mm" y0="10mm" dx="100mm" dy="60mm"/>
    </Label-rectangle>
  </Template>
  <Template brand="Acme" part="Odd" size="B17" _description="Unknown paper">
    <Label-rectangle id="0" width="1in" height="1in"><Layout nx="1" ny="1"/></Label-rectangle>
  </Template>
  <Template brand="Acme" part="Bent" size="A4">
    <Label-rectangle id="0" width="1 furlong" height="1in"><Layout nx="1" ny="1"/></Label-rectangle>
  </Template>
  <Template brand="Acme" part="Empty" size="A4"/>
  <Template part="no brand" size="A4"/>
</Glabels-templates>
)";

class DatabaseTest : public FolderTest {
 protected:
  void SetUp() override {
    FolderTest::SetUp();
    writeFile("share/libglabels-3.0/templates/paper-sizes.xml", kPapers);
    writeFile("share/libglabels-3.0/templates/acme-templates.xml", kTemplates);
    writeFile("share/libglabels-3.0/templates/categories.xml",
              "<Glabels-categories><Category id=\"label\"/></Glabels-categories>");
    where.dataDirectories = {path("share")};
    where.ownDirectory = path("config/stock");
  }

  stock::Database load() {
    base::Result<stock::Database> db = stock::Database::load(where);
    EXPECT_TRUE(db) << (db ? "" : db.reason());
    return db ? std::move(*db) : stock::Database{};
  }

  stock::SearchPath where;
};

TEST_F(DatabaseTest, ASheetWithItsPaperLabelMarginAndGrid) {
  const stock::Database db = load();
  EXPECT_TRUE(db.problems().empty()) << db.problems().front();
  const stock::Product* p = db.find("Acme 5160");
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->name(), "Acme 5160");
  EXPECT_EQ(p->description, "Address Labels");
  EXPECT_EQ(p->paperName, "US Letter");
  EXPECT_EQ(p->pwgSize, "na_letter");
  EXPECT_DOUBLE_EQ(p->paperWidth, 612);
  EXPECT_DOUBLE_EQ(p->paperHeight, 792);
  EXPECT_EQ(p->shape, stock::Shape::Rectangle);
  EXPECT_DOUBLE_EQ(p->labelWidth, 189);
  EXPECT_DOUBLE_EQ(p->labelHeight, 72);
  EXPECT_DOUBLE_EQ(p->margin, 4.5);
  EXPECT_TRUE(p->printable()) << p->fault;
  EXPECT_FALSE(p->roll());
  EXPECT_EQ(p->cellCount(), 30);
  EXPECT_EQ(p->paperText(), "US Letter");
  EXPECT_EQ(p->gridText(), "3 x 10");
  EXPECT_EQ(p->labelSizeText(), "2.625 x 1 in");
  const std::vector<stock::Cell> cells = p->cells();
  ASSERT_EQ(cells.size(), 30u);
  // Row by row: cell 2 is right of cell 1, cell 4 starts the second row.
  EXPECT_DOUBLE_EQ(cells[0].x, 11.25);
  EXPECT_DOUBLE_EQ(cells[0].y, 36);
  EXPECT_DOUBLE_EQ(cells[1].x, 11.25 + 200.25);
  EXPECT_DOUBLE_EQ(cells[1].y, 36);
  EXPECT_DOUBLE_EQ(cells[3].x, 11.25);
  EXPECT_DOUBLE_EQ(cells[3].y, 108);
  EXPECT_DOUBLE_EQ(cells[29].x, 11.25 + 2 * 200.25);
  EXPECT_DOUBLE_EQ(cells[29].y, 36 + 9 * 72);
  EXPECT_DOUBLE_EQ(cells[29].width, 189);
}

TEST_F(DatabaseTest, NamesAreFoundInAnyCaseAndSpacing) {
  const stock::Database db = load();
  for (const char* name : {"Acme 5160", "acme 5160", "  ACME   5160 ", "Acme\t5160"}) {
    const stock::Product* p = db.find(name);
    ASSERT_NE(p, nullptr) << name;
    EXPECT_EQ(p->part, "5160");
  }
  for (const char* name : {"Acme 516", "Acme5160", "5160", "", "Tape R 89"})
    EXPECT_EQ(db.find(name), nullptr) << name;
  EXPECT_NE(db.find("acme dot 40"), nullptr) << "a part with a blank in it";
}

TEST_F(DatabaseTest, AliasesTakeTheGeometryOfWhatTheyAreTheSameAs) {
  const stock::Database db = load();
  const stock::Product* base = db.find("Acme 5160");
  for (const char* name : {"Acme L5160", "Acme X5160"}) {
    const stock::Product* p = db.find(name);
    ASSERT_NE(p, nullptr) << name;
    EXPECT_TRUE(p->printable()) << name << ": " << p->fault;
    EXPECT_EQ(p->paperName, "US Letter");
    EXPECT_EQ(p->labelWidth, base->labelWidth);
    EXPECT_EQ(p->margin, base->margin);
    EXPECT_EQ(p->cellCount(), 30);
    EXPECT_EQ(p->cells()[4].x, base->cells()[4].x);
  }
  EXPECT_EQ(db.find("Acme L5160")->description, "Address Labels");
  EXPECT_EQ(db.find("Acme L5160")->equivOf, "5160");
  EXPECT_EQ(db.find("Acme X5160")->description, "Its own words");
  for (const char* broken : {"Acme Lost", "Acme Loop1", "Acme Loop2"}) {
    const stock::Product* p = db.find(broken);
    ASSERT_NE(p, nullptr) << broken;
    EXPECT_FALSE(p->printable()) << broken;
    EXPECT_NE(p->fault.find("does not describe"), std::string::npos) << p->fault;
  }
}

TEST_F(DatabaseTest, OnlyRectanglesOfAKnownSizeArePrintedOn) {
  const stock::Database db = load();
  struct Case {
    const char* name;
    const char* fault;  // a word of the reason
    const char* size;   // as a listing shows it
  };
  for (Case c :
       {Case{"Acme Dot 40", "round", "40 mm round"}, Case{"Acme Disc", "CD", "117 mm CD"},
        Case{"Acme Oval", "oval", "60 x 40 mm"}, Case{"Acme Odd", "B17", "1 x 1 in"},
        Case{"Acme Bent", "furlong", ""}, Case{"Acme Empty", "no label", "-"}}) {
    const stock::Product* p = db.find(c.name);
    ASSERT_NE(p, nullptr) << c.name;
    EXPECT_FALSE(p->printable()) << c.name;
    EXPECT_NE(p->fault.find(c.fault), std::string::npos) << c.name << ": " << p->fault;
    const base::Result<const stock::Product*> chosen = db.printableProduct(c.name);
    ASSERT_FALSE(chosen) << c.name;
    EXPECT_EQ(chosen.reason(), p->name() + " cannot be printed on: " + p->fault);
    if (*c.size != '\0') {
      EXPECT_EQ(p->labelSizeText(), c.size) << c.name;
    }
  }
  EXPECT_EQ(db.find("Acme Disc")->description, "CD labels") << "description= also counts";
  EXPECT_EQ(db.find("no brand"), nullptr);
}

TEST_F(DatabaseTest, ARollIsOneCellOnPaperOther) {
  const stock::Database db = load();
  const stock::Product* roll = db.find("Tape R-89");
  ASSERT_NE(roll, nullptr);
  EXPECT_TRUE(roll->roll());
  EXPECT_TRUE(roll->printable()) << roll->fault;
  EXPECT_EQ(roll->paperText(), "roll");
  EXPECT_EQ(roll->gridText(), "1 x 1");
  EXPECT_EQ(roll->labelSizeText(), "28 x 89 mm");
  EXPECT_NEAR(roll->margin, 2 * 72 / 25.4, 1e-9);
  const stock::Product* cards = db.find("Tape Cards");
  ASSERT_NE(cards, nullptr);
  EXPECT_FALSE(cards->roll()) << "four cells on paper Other are a sheet";
  EXPECT_EQ(cards->paperText(), "Other");
  EXPECT_DOUBLE_EQ(cards->paperWidth, 288);
  EXPECT_DOUBLE_EQ(cards->paperHeight, 432);
}

// Where the text goes in a cell: the markup margin on every side, else the box around
// the template's markup rectangles (a roll printer's edges it cannot print on), kept
// inside the label; an alias has its product's.
TEST_F(DatabaseTest, TheTextAreaIsTheMarkupMarginOrTheMarkupRectangles) {
  writeFile("share/libglabels-3.0/templates/markup-templates.xml",
            R"(<?xml version="1.0"?>
<Glabels-templates>
  <Template brand="Mark" part="Margin" size="A4">
    <Label-rectangle id="0" width="60pt" height="40pt"><Markup-margin size="3pt"/><Layout nx="1" ny="1"/></Label-rectangle>
  </Template>
  <Template brand="Mark" part="Rect" size="Other" width="82pt" height="255pt">
    <Label-rectangle id="0" width="82pt" height="255pt"><Markup-rect x1="4.25pt" y1="8.5pt" w="73.5pt" h="238pt" r="0"/><Layout nx="1" ny="1"/></Label-rectangle>
  </Template>
  <Template brand="Mark" part="Alias" equiv="Rect"/>
  <Template brand="Mark" part="Halves" size="A4">
    <Label-rectangle id="0" width="180pt" height="50pt">
      <Markup-rect x1="3pt" y1="4pt" w="80pt" h="40pt"/>
      <Markup-rect x1="93pt" y1="5pt" w="80pt" h="42pt"/>
      <Layout nx="1" ny="1"/>
    </Label-rectangle>
  </Template>
  <Template brand="Mark" part="Bleed" size="Other" width="26pt" height="84pt">
    <Label-rectangle id="0" width="26pt" height="84pt"><Markup-rect x1="-4pt" y1="-8pt" w="34pt" h="100pt"/><Layout nx="1" ny="1"/></Label-rectangle>
  </Template>
  <Template brand="Mark" part="Bare" size="A4">
    <Label-rectangle id="0" width="60pt" height="40pt"><Markup-rect x1="1pt" y1="1pt" w="0" h="5pt"/><Layout nx="1" ny="1"/></Label-rectangle>
  </Template>
</Glabels-templates>
)");
  const stock::Database db = load();
  struct Case {
    const char* name;
    double left, top, right, bottom;
  };
  for (Case c :
       {Case{"Mark Margin", 3, 3, 3, 3}, Case{"Mark Rect", 4.25, 8.5, 4.25, 8.5},
        Case{"Mark Alias", 4.25, 8.5, 4.25, 8.5}, Case{"Mark Halves", 3, 4, 7, 3},
        Case{"Mark Bleed", 0, 0, 0, 0}, Case{"Mark Bare", 0, 0, 0, 0}}) {
    const stock::Product* p = db.find(c.name);
    ASSERT_NE(p, nullptr) << c.name;
    EXPECT_TRUE(p->printable()) << c.name << ": " << p->fault;
    EXPECT_NEAR(p->markup.left, c.left, 1e-9) << c.name;
    EXPECT_NEAR(p->markup.top, c.top, 1e-9) << c.name;
    EXPECT_NEAR(p->markup.right, c.right, 1e-9) << c.name;
    EXPECT_NEAR(p->markup.bottom, c.bottom, 1e-9) << c.name;
  }
}

TEST_F(DatabaseTest, CellsOfSeveralLayoutsGoRowByRow) {
  const stock::Database db = load();
  const stock::Product* p = db.find("Acme Stagger");
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->gridText(), "2 x 2 + 2 x 2");
  const std::vector<stock::Cell> cells = p->cells();
  ASSERT_EQ(cells.size(), 8u);
  const double mm = 72 / 25.4;
  const double xs[] = {10, 60, 110, 160, 10, 60, 110, 160};
  for (size_t i = 0; i < 8; ++i) {
    EXPECT_NEAR(cells[i].x, xs[i] * mm, 1e-9) << i;
    EXPECT_NEAR(cells[i].y, (i < 4 ? 10 : 70) * mm, 1e-9) << i;
  }
}

TEST_F(DatabaseTest, FilteringByWordsOfBrandPartOrDescription) {
  const stock::Database db = load();
  auto names = [&](const char* words) {
    std::string out;
    for (const stock::Product* p : db.filter(words)) out += p->name() + ";";
    return out;
  };
  EXPECT_EQ(names("address"), "Acme 5160;Acme L5160;Tape R-89;");
  EXPECT_EQ(names("ACME 5160"), "Acme 5160;Acme L5160;Acme X5160;");
  EXPECT_EQ(names("tape roll"), "Tape R-89;");
  EXPECT_EQ(names("stickers round"), "Acme Dot 40;");
  EXPECT_EQ(names("nothing-like-this"), "");
  EXPECT_EQ(db.filter("").size(), db.products().size());
}

TEST_F(DatabaseTest, ProductsAreSortedByBrandThenPartNumbersAsNumbers) {
  writeFile("share/libglabels-3.0/templates/numbers.xml", R"(<Glabels-templates>
  <Template brand="Num" part="L10" size="A4"><Label-rectangle id="0" width="1in" height="1in"><Layout nx="1" ny="1"/></Label-rectangle></Template>
  <Template brand="num" part="L9" size="A4"><Label-rectangle id="0" width="1in" height="1in"><Layout nx="1" ny="1"/></Label-rectangle></Template>
  <Template brand="Num" part="L009a" size="A4"><Label-rectangle id="0" width="1in" height="1in"><Layout nx="1" ny="1"/></Label-rectangle></Template>
  <Template brand="Num" part="K200" size="A4"><Label-rectangle id="0" width="1in" height="1in"><Layout nx="1" ny="1"/></Label-rectangle></Template>
</Glabels-templates>)");
  const stock::Database db = load();
  std::string parts;
  for (const stock::Product* p : db.filter("num")) parts += p->part + " ";
  EXPECT_EQ(parts, "K200 L9 L009a L10 ");
}

TEST_F(DatabaseTest, UnknownNamesGetTheNearestOnes) {
  const stock::Database db = load();
  base::Result<const stock::Product*> p = db.printableProduct("Acme 516");
  ASSERT_FALSE(p);
  EXPECT_EQ(
      p.reason(),
      "\"Acme 516\" is not a product of the label-product database; perhaps Acme 5160, "
      "Acme L5160, Acme X5160");
  p = db.printableProduct("Nobody 5160");
  ASSERT_FALSE(p);
  EXPECT_NE(p.reason().find("perhaps Acme 5160"), std::string::npos) << p.reason();
  p = db.printableProduct("Nobody Nothing");
  ASSERT_FALSE(p);
  EXPECT_EQ(p.reason().find("perhaps"), std::string::npos) << p.reason();
  p = db.printableProduct("ACME l5160");
  ASSERT_TRUE(p) << p.reason();
  EXPECT_EQ((*p)->name(), "Acme L5160");
}

TEST_F(DatabaseTest, TheUsersOwnProductsComeFirstAndABrokenFileIsLeftOut) {
  writeFile("config/stock/mine.xml", R"(<?xml version="1.0"?>
<Glabels-templates>
  <Template brand="ACME" part="5160" size="A4" _description="My own 5160">
    <Label-rectangle id="0" width="70mm" height="37mm">
      <Layout nx="3" ny="8" x0="0" y0="0" dx="70mm" dy="37mm"/>
    </Label-rectangle>
  </Template>
  <Template brand="Home" part="Jar" size="A4" _description="Jam jar lids">
    <Label-rectangle id="0" width="50mm" height="50mm"><Layout nx="4" ny="5" x0="5mm" y0="5mm" dx="50mm" dy="55mm"/></Label-rectangle>
  </Template>
</Glabels-templates>
)");
  writeFile("config/stock/broken.xml", "<Glabels-templates>\n<Template brand=\"x\"\n");
  writeFile("config/stock/notes.txt", "not a template");
  const stock::Database db = load();
  const stock::Product* mine = db.find("acme 5160");
  ASSERT_NE(mine, nullptr);
  EXPECT_EQ(mine->description, "My own 5160");
  EXPECT_TRUE(mine->own);
  EXPECT_EQ(mine->paperName, "A4");
  EXPECT_EQ(mine->cellCount(), 24);
  EXPECT_EQ(db.filter("acme 5160").size(), 3u) << "one Acme 5160, not two";
  ASSERT_NE(db.find("Home Jar"), nullptr);
  // The alias of the system's 5160 is now the same as the user's.
  EXPECT_EQ(db.find("Acme L5160")->cellCount(), 24);
  ASSERT_EQ(db.problems().size(), 1u);
  EXPECT_NE(db.problems()[0].find(path("config/stock/broken.xml") + ": line 2: "),
            std::string::npos)
      << db.problems()[0];
}

TEST_F(DatabaseTest, AMissingDatabaseNamesThePackage) {
  where.dataDirectories = {path("nowhere"), path("share-empty")};
  base::Result<stock::Database> db = stock::Database::load(where);
  ASSERT_FALSE(db);
  EXPECT_NE(db.reason().find("install the package glabels-data"), std::string::npos)
      << db.reason();
  EXPECT_NE(db.reason().find(path("nowhere") + "/libglabels-3.0/templates"),
            std::string::npos)
      << db.reason();
  // The user's own products alone still make a database, with the note.
  writeFile("config/stock/mine.xml", R"(<Glabels-templates>
  <Template brand="Home" part="Jar" size="Other" width="50mm" height="50mm">
    <Label-rectangle id="0" width="50mm" height="50mm"><Layout nx="1" ny="1"/></Label-rectangle>
  </Template></Glabels-templates>)");
  db = stock::Database::load(where);
  ASSERT_TRUE(db) << db.reason();
  EXPECT_NE(db->find("Home Jar"), nullptr);
  ASSERT_EQ(db->problems().size(), 1u);
  EXPECT_NE(db->problems()[0].find("glabels-data"), std::string::npos);
}

TEST_F(DatabaseTest, AListingHasOneProductALineInColumns) {
  const stock::Database db = load();
  const std::string text = stock::listing(db.filter("acme 5160"));
  EXPECT_EQ(text,
            "Acme  5160   US Letter  3 x 10  2.625 x 1 in  Address Labels\n"
            "Acme  L5160  US Letter  3 x 10  2.625 x 1 in  Address Labels\n"
            "Acme  X5160  US Letter  3 x 10  2.625 x 1 in  Its own words\n");
  const std::string refused = stock::listing(db.filter("stickers"));
  EXPECT_EQ(
      refused,
      "Acme  Dot 40  A4  4 x 6  40 mm round  Round stickers (not printed on: it is a "
      "round label, and labels are printed on rectangular cells only)\n");
}

// The search path: $XDG_DATA_DIRS in its order, then /usr/share and /usr/local/share,
// each once; the user's own products under $XDG_CONFIG_HOME, else ~/.config.
TEST(SearchPath, FromTheEnvironment) {
  const char* oldData = std::getenv("XDG_DATA_DIRS");
  const char* oldConfig = std::getenv("XDG_CONFIG_HOME");
  const char* oldHome = std::getenv("HOME");
  const std::string savedData = oldData ? oldData : "",
                    savedConfig = oldConfig ? oldConfig : "",
                    savedHome = oldHome ? oldHome : "";
  setenv("XDG_DATA_DIRS", "/opt/a:relative/b::/usr/share:/opt/c/", 1);
  setenv("XDG_CONFIG_HOME", "/tmp/cfg", 1);
  stock::SearchPath where = stock::defaultSearchPath();
  EXPECT_EQ(
      where.dataDirectories,
      (std::vector<std::string>{"/opt/a", "/usr/share", "/opt/c/", "/usr/local/share"}));
  EXPECT_EQ(where.ownDirectory, "/tmp/cfg/glimmerquist/stock");
  EXPECT_EQ(stock::templatesFolder("/opt/c/"), "/opt/c/libglabels-3.0/templates");
  unsetenv("XDG_DATA_DIRS");
  setenv("XDG_CONFIG_HOME", "not/absolute", 1);
  setenv("HOME", "/home/someone", 1);
  where = stock::defaultSearchPath();
  EXPECT_EQ(where.dataDirectories,
            (std::vector<std::string>{"/usr/share", "/usr/local/share"}));
  EXPECT_EQ(where.ownDirectory, "/home/someone/.config/glimmerquist/stock");
  EXPECT_EQ(stock::PrinterSetup::defaultPath(),
            "/home/someone/.config/glimmerquist/printers.toml");
  auto restore = [](const char* name, const char* old, const std::string& saved) {
    if (old) {
      setenv(name, saved.c_str(), 1);
    } else {
      unsetenv(name);
    }
  };
  restore("XDG_DATA_DIRS", oldData, savedData);
  restore("XDG_CONFIG_HOME", oldConfig, savedConfig);
  restore("HOME", oldHome, savedHome);
}

// The database this machine has installed (glabels-data), when it is there.
TEST(InstalledDatabase, HoldsTheProductsPeopleBuy) {
  stock::SearchPath where;
  where.dataDirectories = {"/usr/share"};
  if (!std::filesystem::exists(stock::templatesFolder("/usr/share") + "/paper-sizes.xml"))
    GTEST_SKIP() << "glabels-data is not installed";
  base::Result<stock::Database> db = stock::Database::load(where);
  ASSERT_TRUE(db) << db.reason();
  EXPECT_TRUE(db->problems().empty()) << db->problems().front();
  struct Case {
    const char* name;
    const char* paper;
    const char* grid;
    const char* size;
    bool roll;
  };
  for (Case c : {Case{"Avery 5160", "US Letter", "3 x 10", "2.625 x 1 in", false},
                 Case{"Avery L7160", "A4", "3 x 7", "64 x 38.1 mm", false},
                 Case{"Dymo 99010", "roll", "1 x 1", "28 x 89 mm", true},
                 Case{"Brother DK-1201", "roll", "1 x 1", "28.9 x 90 mm", true}}) {
    base::Result<const stock::Product*> p = db->printableProduct(c.name);
    ASSERT_TRUE(p) << p.reason();
    EXPECT_EQ((*p)->paperText(), c.paper) << c.name;
    EXPECT_EQ((*p)->gridText(), c.grid) << c.name;
    EXPECT_EQ((*p)->labelSizeText(), c.size) << c.name;
    EXPECT_EQ((*p)->roll(), c.roll) << c.name;
  }
  int refused = 0;
  for (const stock::Product& p : db->products()) {
    if (!p.printable()) {
      ++refused;
      EXPECT_TRUE(p.shape == stock::Shape::Round || p.shape == stock::Shape::Cd ||
                  p.shape == stock::Shape::Ellipse)
          << p.name() << ": " << p.fault;
    }
  }
  EXPECT_GT(refused, 0) << "round and CD products are listed, refused";
}

}  // namespace
