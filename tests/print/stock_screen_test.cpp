// Label stock on the full screen, in the whole program with the installed label-product
// database: a port's stock chosen in the printer choice menu's stock box and saved in
// printers.toml, then F10 through the sheet map (the starting cell moved, Enter, Esc back
// to the print panel), the next cell saved after a complete run and not after a
// cancelled one, a roll printed without a map.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "console/headless.h"
#include "screen/screen.h"
#include "support/glimmer_harness.h"

namespace {

namespace fs = std::filesystem;
using testsupport::makeLabel;

constexpr uint8_t kEsc = 27, kEnter = 13, kCtrlP = 16;

class StockScreenTest : public testsupport::GlimmerTest {
 protected:
  void SetUp() override {
    GlimmerTest::SetUp();
    if (!fs::exists("/usr/share/libglabels-3.0/templates/paper-sizes.xml"))
      GTEST_SKIP() << "glabels-data is not installed";
    for (const char* name : {"GLIMMER_LPT1", "GLIMMER_LPT2", "GLIMMER_LPT3"})
      unsetenv(name);
    writeFile("gqt.996", std::string{2, 0, 0, 3});  // LPT2
    fs::create_directories(dir_ / ".config/glimmerquist");
    writeSetup("[LPT2]\ndestination = \"pdf:sheet.pdf\"\n");
    keys.beforeTakeKey = [this] { screens.push_back(keys.toString()); };
  }
  std::string setupFile() const {
    return (dir_ / ".config/glimmerquist/printers.toml").string();
  }
  void writeSetup(const std::string& text) const { std::ofstream(setupFile()) << text; }
  std::string readSetup() const {
    std::ifstream in(setupFile());
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
  }
  std::vector<labels::LabelRecord> twoLabels() const {
    return {makeLabel("Alice", {"Alice Smith", "12 Oak Lane"}),
            makeLabel("Bob", {"Bob Jones", "9 Elm St"})};
  }
  // The last screen on which the text stood, or empty.
  std::string lastWith(const std::string& text) const {
    for (auto it = screens.rbegin(); it != screens.rend(); ++it)
      if (it->find(text) != std::string::npos) return *it;
    return {};
  }
  // A key that the print run's keyboard polls do not see: it answers the next wait.
  void later(con::DosKey key) { keys.pressAfterPolls(key, 1 << 30); }

  std::vector<std::string> screens;  // at every wait for a key
};

TEST_F(StockScreenTest, ChosenInTheStockBoxPrintedFromTheCellMovedToOnTheMap) {
  // Ctrl-P, S: the stock box of LPT2; "avery 5160" typed; Enter; Esc out of the menu.
  keys.press(kCtrlP);
  keys.type("S");
  keys.type("avery 5160");
  keys.press(kEnter);
  keys.press(kEsc);
  // F3, labels 1 thru 2, F10: the map; Right, Right, Down: cell 6; Enter prints.
  keys.pressExtended(con::scan::F3);
  keys.type("1");
  keys.press(kEnter);
  keys.type("2");
  keys.pressExtended(con::scan::F10);
  for (uint8_t move : {con::scan::Right, con::scan::Right, con::scan::Down})
    keys.pressExtended(move);
  keys.press(kEnter);
  EXPECT_FALSE(runWith(twoLabels()).ended);

  const std::string box = lastWith("Label stock of parallel port #2");
  ASSERT_FALSE(box.empty());
  EXPECT_NE(box.find("Find: avery 5160"), std::string::npos) << box;
  EXPECT_NE(box.find("Paper US Letter   Grid 3 x 10   Label 2.625 x 1 in"),
            std::string::npos)
      << box;
  EXPECT_EQ(readSetup(),
            "[LPT2]\ndestination = \"pdf:sheet.pdf\"\n"
            "stock = \"Avery 5160\"\nnext_cell = 8\n");
  const std::string map = lastWith("Start cell    6");
  ASSERT_FALSE(map.empty()) << screens.back();
  EXPECT_NE(map.find("Avery 5160  Address Labels"), std::string::npos) << map;
  // Cells 1-5 used, 6 and 7 this run's; the print panel stays beside the map.
  EXPECT_NE(
      map.find("\u2502 \u2591\u2591\u2591\u2591\u2591\u2591 \u2591\u2591\u2591\u2591"
               "\u2591\u2591 \u2591\u2591\u2591\u2591\u2591\u2591 \u2502"),
      std::string::npos)
      << map;
  EXPECT_NE(
      map.find("\u2502 \u2591\u2591\u2591\u2591\u2591\u2591 \u2591\u2591\u2591\u2591"
               "\u2591\u2591 \u2588\u2588\u2588\u2588\u2588\u2588 \u2502"),
      std::string::npos)
      << map;
  EXPECT_NE(map.find("F10 to Print"), std::string::npos) << map;
  ASSERT_TRUE(fileExists("sheet.pdf"));
  if (std::system("command -v pdftotext >/dev/null 2>&1") == 0) {
    // Cell 6 is the third column of the second row; cell 7 the first of the third.
    const std::string words =
        testsupport::commandOutput("pdftotext -bbox sheet.pdf - | grep -E 'Alice|Bob'");
    EXPECT_NE(words.find(">Alice<"), std::string::npos) << words;
    EXPECT_NE(words.find(">Bob<"), std::string::npos) << words;
    const size_t alice = words.find("xMin=\"");
    ASSERT_NE(alice, std::string::npos);
    EXPECT_GT(std::stod(words.substr(alice + 6)), 400) << "cell 6 is on the right";
  }
}

TEST_F(StockScreenTest, EscOnTheMapGoesBackToThePanelAndACancelledRunSavesNoCell) {
  writeSetup(
      "[LPT2]\ndestination = \"pdf:sheet.pdf\"\nstock = \"Avery 5160\"\n"
      "next_cell = 8\n");
  const std::string before = readSetup();
  // F3, F10: the map from cell 8; Right; Esc: back in the panel, where the quantity
  // becomes 2; F10 again: the map from cell 8 again; Enter; Esc stops the run.
  keys.pressExtended(con::scan::F3);
  keys.pressExtended(con::scan::F10);
  keys.pressExtended(con::scan::Right);
  keys.press(kEsc);
  keys.pressExtended(con::scan::Down);
  keys.type("2");
  keys.pressExtended(con::scan::F10);
  keys.press(kEnter);
  keys.pressAfterPolls({kEsc, false}, 1);
  EXPECT_FALSE(runWith(twoLabels()).ended);

  const std::string back = lastWith("F10 to Print");
  EXPECT_EQ(back.find("Enter to Print"), std::string::npos) << "the map is gone:\n"
                                                            << back;
  int maps = 0;
  for (const std::string& s : screens)
    if (s.find("Start cell    8") != std::string::npos) ++maps;
  EXPECT_EQ(maps, 2) << "both maps start from the saved cell";
  EXPECT_FALSE(lastWith("Labels        1").empty()) << "label 1, once";
  EXPECT_FALSE(lastWith("Labels        2").empty()) << "then twice";
  EXPECT_TRUE(screen::state().abortPrint);
  EXPECT_EQ(readSetup(), before);
  EXPECT_EQ(screen::state().printFields.quantityText, "2   ") << "typed into the panel";
}

// Labels too big for the product are told at F10, before any starting cell is chosen on
// a map that would lead nowhere.
TEST_F(StockScreenTest, LabelsTooBigForTheSheetsAreToldBeforeTheMap) {
  writeSetup("[LPT2]\ndestination = \"pdf:sheet.pdf\"\nstock = \"Avery 5167\"\n");
  keys.pressExtended(con::scan::F3);
  keys.type("1");
  keys.press(kEnter);
  keys.type("2");
  keys.pressExtended(con::scan::F10);
  keys.type("x");  // the printer-error box's key
  later({con::scan::F8, true});
  EXPECT_TRUE(runWith(twoLabels()).ended);  // 35 columns: below 6-point type there
  EXPECT_TRUE(lastWith("Enter to Print").empty()) << "no map:\n"
                                                  << lastWith("Start cell");
  const std::string box = lastWith("Printer Error");
  ASSERT_FALSE(box.empty()) << screens.back();
  EXPECT_NE(box.find("labels 1 and 2 are too big for Avery"), std::string::npos) << box;
  EXPECT_FALSE(fileExists("sheet.pdf"));
}

TEST_F(StockScreenTest, ARollIsPrintedWithoutAMapAndPortsWithoutStockAsBefore) {
  writeSetup("[LPT2]\ndestination = \"pdf:roll.pdf\"\nstock = \"Dymo 99010\"\n");
  keys.pressExtended(con::scan::F3);
  keys.pressExtended(con::scan::F10);
  later({con::scan::F8, true});
  EXPECT_TRUE(runWith(twoLabels()).ended);
  EXPECT_TRUE(fileExists("roll.pdf"));
  EXPECT_TRUE(lastWith("Enter to Print").empty());
  EXPECT_EQ(readSetup(),
            "[LPT2]\ndestination = \"pdf:roll.pdf\"\nstock = \"Dymo 99010\"\n");

  // No stock: F10 prints at once, as it always has.
  screens.clear();
  writeSetup("[LPT2]\ndestination = \"" + path("port2.txt").string() + "\"\n");
  keys.pressExtended(con::scan::F3);
  keys.pressExtended(con::scan::F10);
  later({con::scan::F8, true});
  EXPECT_TRUE(run().ended);
  EXPECT_EQ(readFile("port2.txt"), "Alice Smith\r\n12 Oak Lane\r\n\r\n\r\n\r\n\r\n");
  EXPECT_TRUE(lastWith("Enter to Print").empty());
}

}  // namespace
