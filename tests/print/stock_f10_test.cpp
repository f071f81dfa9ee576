// F10 onto the label stock printers.toml gives the current printer port: the sheets
// made, the next starting cell saved after a complete run (not after Esc), and the
// reasons the printer-error box gives when the stock cannot be printed on.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "print/print_fixture.h"

namespace {

using namespace printtest;
namespace fs = std::filesystem;

class StockF10Test : public PrintTest {
 protected:
  void SetUp() override {
    PrintTest::SetUp();
    if (!fs::exists("/usr/share/libglabels-3.0/templates/paper-sizes.xml"))
      GTEST_SKIP() << "glabels-data is not installed";
    unsetenv("GLIMMER_LPT1");
    screen::state().settings.printerChoice = 1;
  }
  void TearDown() override {
    stock::useDestinations(stock::PrinterSetup{});
    PrintTest::TearDown();
  }
  std::string setupFile() const {
    return path(".config/glimmerquist/printers.toml").string();
  }
  // Writes printers.toml and reads it as start-up does.
  void useSetup(const std::string& text) {
    fs::create_directories(path(".config/glimmerquist"));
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
  // The printer-error box as it stands when it waits for its key; empty when none came.
  std::string printShowingBox(int first, int last) {
    std::string box;
    keys.beforeTakeKey = [&] {
      if (box.empty()) box = keys.toString();
    };
    pressForTheNextWait('x');
    printRange(first, last);
    keys.beforeTakeKey = nullptr;
    return box.find("Printer Error") != std::string::npos ? box : std::string();
  }
};

TEST_F(StockF10Test, ThePortsStockFromItsNextCellWhichIsSavedAfterwards) {
  useSetup(
      "[LPT1]\ndestination = \"pdf:sheet.pdf\"  # the laser\nstock = \"Avery 5160\"\n"
      "next_cell = 29\n");
  for (int slot = 1; slot <= 3; ++slot)
    setLabel(slot, {"Label " + std::to_string(slot)}, 20, 2);
  printRange(1, 3);
  EXPECT_FALSE(screen::state().abortPrint);
  if (std::system("command -v pdfinfo >/dev/null 2>&1") == 0) {
    const std::string info = testsupport::commandOutput("pdfinfo sheet.pdf");
    EXPECT_NE(info.find("612 x 792 pts"), std::string::npos) << info;
    EXPECT_NE(info.find("Pages:           2"), std::string::npos)
        << "cells 29, 30, then 1";
  }
  EXPECT_EQ(readSetup(),
            "[LPT1]\ndestination = \"pdf:sheet.pdf\"  # the laser\n"
            "stock = \"Avery 5160\"\nnext_cell = 2\n");
  EXPECT_EQ(screen::state().printers.port(1).nextCell, 2);

  // Esc stops the run: the next cell stays where it was.
  keys.pressAfterPolls({kEsc, false}, 1);
  printRange(1, 3);
  EXPECT_TRUE(screen::state().abortPrint);
  EXPECT_NE(readSetup().find("next_cell = 2\n"), std::string::npos) << readSetup();
}

// Esc onto stock ends the output as cancelled, as for a page a row: a printer command
// never sees the end of its input, the earlier PDF file and pictures stay as they were,
// no temporary is left, the next cell is not saved.
TEST_F(StockF10Test, EscOntoStockLeavesNothingPrinted) {
  const char* command = "|cat > got.pdf && echo 'end of input' > seen";
  for (const std::string& destination :
       {std::string("pdf:sheet.pdf"), "pdf" + std::string(command),
        std::string("png:sheet")}) {
    SCOPED_TRACE(destination);
    writeFile("sheet.pdf", "%PDF- of an earlier run");
    writeFile("sheet-1.png", "an earlier picture");
    fs::remove("seen");
    useSetup("[LPT1]\ndestination = \"" + destination +
             "\"\nstock = \"Avery 5160\"\nnext_cell = 5\n");
    for (int slot = 1; slot <= 3; ++slot)
      setLabel(slot, {"Label " + std::to_string(slot)}, 20, 2);
    keys.pressAfterPolls({kEsc, false}, 2);
    printRange(1, 3, 500);
    EXPECT_TRUE(screen::state().abortPrint);
    EXPECT_FALSE(fileExists("seen")) << "the command saw a normal end of its input";
    EXPECT_EQ(readFile("sheet.pdf"), "%PDF- of an earlier run");
    EXPECT_EQ(readFile("sheet-1.png"), "an earlier picture");
    EXPECT_FALSE(fileExists("sheet-2.png"));
    for (const auto& entry : fs::directory_iterator(dir_))
      EXPECT_EQ(entry.path().filename().string().find(".new"), std::string::npos)
          << "a temporary is left: " << entry.path();
    EXPECT_NE(readSetup().find("next_cell = 5\n"), std::string::npos) << readSetup();
  }
}

TEST_F(StockF10Test, StockThatCannotBePrintedOnIsToldInThePrinterErrorBox) {
  struct Case {
    const char* setup;
    int width;           // of the label printed
    const char* reason;  // on the box's last row
  };
  for (Case c : {
           Case{"[LPT1]\nstock = \"Avery 5160\nnext_cell = 3\n", 20,
                "printers.toml line 2"},
           Case{"[LPT1]\ndestination = \"pdf:x.pdf\"\nstock = \"Acme 1\"\n", 20,
                "\"Acme 1\" is not"},
           Case{"[LPT1]\ndestination = \"|cat >x.txt\"\nstock = \"Avery 5160\"\n", 20,
                "Avery 5160 is printed as pages"},
           Case{"[LPT1]\ndestination = \"pdf:x.pdf\"\nstock = \"Avery 5167\"\n", 40,
                "label 1 is too big for Avery 5167"},
       }) {
    SCOPED_TRACE(c.setup);
    useSetup(c.setup);
    setLabel(1, {"Label 1"}, c.width, 5);
    const std::string box = printShowingBox(1, 1);
    ASSERT_FALSE(box.empty()) << "no printer-error box";
    EXPECT_NE(box.find(c.reason), std::string::npos) << box;
    EXPECT_TRUE(screen::state().abortPrint);
    EXPECT_FALSE(fileExists("x.pdf"));
    EXPECT_FALSE(fileExists("x.txt"));
  }
}

// A port without stock prints as it always has: its destination from printers.toml.
TEST_F(StockF10Test, APortWithoutStockPrintsAsBefore) {
  useSetup("[LPT1]\ndestination = \"" + path("port1.txt").string() +
           "\"\nstock = \"none\"\n");
  setLabel(1, {"Plain"}, 20, 1, 1);
  printRange(1, 1);
  EXPECT_EQ(readFile("port1.txt"), "Plain\r\n");
}

}  // namespace
