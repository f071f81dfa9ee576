// The printer set-up file: what it gives each port, the reasons of a file that is not
// valid (which is then never written over), and saving that keeps what the user wrote.
#include <sys/stat.h>
#include <unistd.h>

#include "stock/stock.h"
#include "stock/stock_fixture.h"

namespace {

class SetupTest : public stocktest::FolderTest {
 protected:
  std::string file() const { return path("cfg/glimmerquist/printers.toml"); }
  void writeSetup(const std::string& text) const {
    writeFile("cfg/glimmerquist/printers.toml", text);
  }
  std::string readSetup() const { return readFile("cfg/glimmerquist/printers.toml"); }
  // A second reader of the file as it now stands.
  stock::PrinterSetup reread() const {
    stock::PrinterSetup again;
    const base::Status loaded = again.load(file());
    EXPECT_TRUE(loaded) << (loaded ? "" : loaded.reason());
    return again;
  }
};

TEST_F(SetupTest, AMissingFileIsAnEmptySetUp) {
  stock::PrinterSetup setup;
  ASSERT_TRUE(setup.load(file()));
  for (int n = 1; n <= 3; ++n) EXPECT_EQ(setup.port(n), stock::PortSetup{}) << n;
  EXPECT_TRUE(setup.save()) << "nothing changed: nothing to write";
  EXPECT_FALSE(std::filesystem::exists(file()));
}

TEST_F(SetupTest, EveryKeyOfEveryPort) {
  writeSetup(R"(# my printers
[LPT1]
destination = "pdf|lp -d office -o media=$GLIMMER_MEDIA"
stock = "Avery 5160"
offset = [0.5, -1]
next_cell = 7
colour = "blue"   # not ours: kept

[lpt2]
stock = "None"

[LPT3]
destination = '/dev/usb/lp1'
offset = [2, 3.25]
)");
  stock::PrinterSetup setup;
  const base::Status loaded = setup.load(file());
  ASSERT_TRUE(loaded) << loaded.reason();
  EXPECT_EQ(setup.port(1).destination, "pdf|lp -d office -o media=$GLIMMER_MEDIA");
  EXPECT_EQ(setup.port(1).stock, "Avery 5160");
  EXPECT_DOUBLE_EQ(setup.port(1).offsetX, 0.5);
  EXPECT_DOUBLE_EQ(setup.port(1).offsetY, -1);
  EXPECT_EQ(setup.port(1).nextCell, 7);
  EXPECT_EQ(setup.port(2), stock::PortSetup{}) << "stock \"None\" is no stock";
  EXPECT_EQ(setup.port(3).destination, "/dev/usb/lp1");
  EXPECT_DOUBLE_EQ(setup.port(3).offsetY, 3.25);
  EXPECT_EQ(setup.port(3).nextCell, 1);
}

// A file that is not valid gives its reason with the line, the set-up stays empty, and
// the file is never written over.
TEST_F(SetupTest, AFileThatIsNotValidIsToldAndKept) {
  struct Case {
    const char* text;
    const char* reason;  // after "FILE line "
  };
  for (Case c : {
           Case{"[LPT1]\nstock = \"Avery 5160\n", "2: "},
           Case{"[LPT1]\nnext_cell = 0\n",
                "2: LPT1 next_cell should be a cell number from 1"},
           Case{"[LPT2]\nnext_cell = \"3\"\n", "2: LPT2 next_cell should be"},
           Case{"[LPT1]\n\noffset = [1]\n", "3: LPT1 offset should be two numbers"},
           Case{"[LPT1]\noffset = [1, 500]\n", "2: LPT1 offset should be"},
           Case{"[LPT1]\noffset = [\"a\", 1]\n", "2: LPT1 offset should be"},
           Case{"[LPT3]\nstock = 5160\n", "2: LPT3 stock should be a product in quotes"},
           Case{"[LPT1]\ndestination = 1\n", "2: LPT1 destination should be a text"},
           Case{"LPT2 = \"lp\"\n", "1: LPT2 should be a table ([LPT2])"},
           Case{"[LPT1]\nstock = \"a\"\n[LPT1]\n", "3: "},
       }) {
    SCOPED_TRACE(c.text);
    writeSetup(c.text);
    stock::PrinterSetup setup;
    const base::Status loaded = setup.load(file());
    ASSERT_FALSE(loaded);
    EXPECT_EQ(loaded.reason().rfind(file() + " line " + c.reason, 0), 0u)
        << loaded.reason();
    for (int n = 1; n <= 3; ++n) EXPECT_EQ(setup.port(n), stock::PortSetup{});
    setup.port(1).nextCell = 5;
    const base::Status saved = setup.save();
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.reason().rfind(file() + " is left as it is: ", 0), 0u)
        << saved.reason();
    EXPECT_EQ(readSetup(), c.text);
  }
}

TEST_F(SetupTest, SavingChangesValuesWhereTheyStandAndKeepsTheRest) {
  const std::string original = R"(# my printers, by hand
[LPT1]   # the office laser
destination = "pdf:sheets.pdf"   # for now
stock = "Avery 5160"
next_cell = 4
colour = "blue"

[LPT1.notes]
text = "kept"

[tools]
x = 1
)";
  writeSetup(original);
  stock::PrinterSetup setup;
  ASSERT_TRUE(setup.load(file()));
  setup.port(1).nextCell = 12;
  setup.port(1).stock = "Avery L7160";
  setup.port(1).offsetX = 0.25;        // a new key of LPT1
  setup.port(3).stock = "Dymo 99010";  // a new table
  const base::Status saved = setup.save();
  ASSERT_TRUE(saved) << saved.reason();
  EXPECT_EQ(readSetup(), R"(# my printers, by hand
[LPT1]   # the office laser
destination = "pdf:sheets.pdf"   # for now
stock = "Avery L7160"
next_cell = 12
colour = "blue"
offset = [0.25, 0.0]

[LPT1.notes]
text = "kept"

[tools]
x = 1

[LPT3]
stock = "Dymo 99010"
)");
  const stock::PrinterSetup again = reread();
  EXPECT_EQ(again.port(1), setup.port(1));
  EXPECT_EQ(again.port(3), setup.port(3));
}

TEST_F(SetupTest, ANewFileWithItsFoldersAndAHeading) {
  stock::PrinterSetup setup;
  ASSERT_TRUE(setup.load(file()));
  setup.port(2).destination = "pdf|lp -d \"My Queue\" -o 'x=\\y'";
  setup.port(2).stock = "Avery 5160";
  setup.port(2).offsetX = -1.5;
  setup.port(2).offsetY = 2;
  setup.port(2).nextCell = 30;
  const base::Status saved = setup.save();
  ASSERT_TRUE(saved) << saved.reason();
  const std::string text = readSetup();
  EXPECT_EQ(text.rfind("# ", 0), 0u) << text;
  EXPECT_NE(
      text.find("\n[LPT2]\ndestination = \"pdf|lp -d \\\"My Queue\\\" -o 'x=\\\\y'\"\n"
                "stock = \"Avery 5160\"\noffset = [-1.5, 2.0]\nnext_cell = 30\n"),
      std::string::npos)
      << text;
  EXPECT_EQ(reread().port(2), setup.port(2));
  EXPECT_EQ(reread().port(1), stock::PortSetup{});
}

// Someone edits the file between our reading and our saving: their edit stays, ours
// goes in; taking a stock away writes "none".
TEST_F(SetupTest, AnEditMadeMeanwhileIsKept) {
  writeSetup("[LPT1]\nstock = \"Avery 5160\"\nnext_cell = 2\n");
  stock::PrinterSetup setup;
  ASSERT_TRUE(setup.load(file()));
  writeSetup(
      "[LPT1]\nstock = \"Avery 5160\"\nnext_cell = 2\ndestination = \"pdf:new.pdf\"\n");
  setup.port(1).nextCell = 9;
  setup.port(1).stock.clear();
  ASSERT_TRUE(setup.save());
  EXPECT_EQ(readSetup(),
            "[LPT1]\nstock = \"none\"\nnext_cell = 9\ndestination = \"pdf:new.pdf\"\n");
  // The edit made meanwhile is not undone by a later save of ours either.
  setup.port(1).nextCell = 10;
  ASSERT_TRUE(setup.save());
  EXPECT_EQ(reread().port(1).destination, "pdf:new.pdf");
  EXPECT_EQ(reread().port(1).nextCell, 10);
}

// Shapes the edits cannot reach (an inline table, dotted keys) get the file made afresh
// from its table: the values are right and the keys the program does not know stay.
TEST_F(SetupTest, InlineTablesAndDottedKeysAreWrittenAfresh) {
  for (const char* text : {"LPT1 = { stock = \"Avery 5160\", colour = \"red\" }\n",
                           "LPT1.stock = \"Avery 5160\"\nLPT1.colour = \"red\"\n"}) {
    SCOPED_TRACE(text);
    writeSetup(text);
    stock::PrinterSetup setup;
    ASSERT_TRUE(setup.load(file()));
    EXPECT_EQ(setup.port(1).stock, "Avery 5160");
    setup.port(1).nextCell = 3;
    const base::Status saved = setup.save();
    ASSERT_TRUE(saved) << saved.reason();
    const stock::PrinterSetup again = reread();
    EXPECT_EQ(again.port(1).stock, "Avery 5160");
    EXPECT_EQ(again.port(1).nextCell, 3);
    EXPECT_NE(readSetup().find("red"), std::string::npos) << readSetup();
  }
}

// A value changed in place of an inline table's key is still an edit where it stands.
TEST_F(SetupTest, AValueInAnInlineTableIsChangedInPlace) {
  writeSetup(
      "# one line a port\nLPT1 = { stock = \"Avery 5160\", next_cell = 2 } # mine\n");
  stock::PrinterSetup setup;
  ASSERT_TRUE(setup.load(file()));
  setup.port(1).nextCell = 17;
  ASSERT_TRUE(setup.save());
  EXPECT_EQ(
      readSetup(),
      "# one line a port\nLPT1 = { stock = \"Avery 5160\", next_cell = 17 } # mine\n");
}

TEST_F(SetupTest, AFailedWriteLeavesTheFileAsItWas) {
  const std::string original = "[LPT1]\nnext_cell = 2\n";
  writeSetup(original);
  stock::PrinterSetup setup;
  ASSERT_TRUE(setup.load(file()));
  setup.port(1).nextCell = 3;
  dos::testing::failWrites("printers.toml", 4);
  const base::Status saved = setup.save();
  ASSERT_FALSE(saved);
  EXPECT_NE(saved.reason().find("No space left on device"), std::string::npos)
      << saved.reason();
  EXPECT_EQ(readSetup(), original);
  dos::testing::clearFaults();
  // Nothing was saved, so the change is still to be saved.
  ASSERT_TRUE(setup.save());
  EXPECT_EQ(reread().port(1).nextCell, 3);
}

TEST_F(SetupTest, ALinkedFileIsWrittenWhereTheLinkLeads) {
  writeFile("dotfiles/printers.toml", "[LPT1]\nnext_cell = 2\n");
  std::filesystem::create_directories(path("cfg/glimmerquist"));
  std::filesystem::create_symlink(path("dotfiles/printers.toml"), file());
  stock::PrinterSetup setup;
  ASSERT_TRUE(setup.load(file()));
  setup.port(1).nextCell = 8;
  ASSERT_TRUE(setup.save());
  EXPECT_TRUE(std::filesystem::is_symlink(file()));
  EXPECT_EQ(readFile("dotfiles/printers.toml"), "[LPT1]\nnext_cell = 8\n");
}

TEST_F(SetupTest, AFileThatCannotBeReadIsTold) {
  std::filesystem::create_directories(file());  // a folder of that name
  stock::PrinterSetup setup;
  const base::Status loaded = setup.load(file());
  ASSERT_FALSE(loaded);
  EXPECT_EQ(loaded.reason(), file() + ": Is a directory");
}

// The destinations of the set-up become the ports'; GLIMMER_LPTn still wins.
TEST_F(SetupTest, DestinationsReachThePrinterPorts) {
  writeSetup("[LPT2]\ndestination = \"pdf:from-setup.pdf\"\n");
  stock::PrinterSetup setup;
  ASSERT_TRUE(setup.load(file()));
  unsetenv("GLIMMER_LPT2");
  unsetenv("GLIMMER_LPT3");
  stock::useDestinations(setup);
  EXPECT_EQ(dos::printerDestination(2), "pdf:from-setup.pdf");
  EXPECT_EQ(dos::printerDestination(3), "/dev/lp0") << "the default where none is given";
  setenv("GLIMMER_LPT2", "|cat", 1);
  EXPECT_EQ(dos::printerDestination(2), "|cat");
  unsetenv("GLIMMER_LPT2");
  stock::useDestinations(stock::PrinterSetup{});
  EXPECT_EQ(dos::printerDestination(2), "/dev/usb/lp0");
}

}  // namespace
