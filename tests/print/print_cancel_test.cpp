// What Esc and a printer error leave of an F10 run, by kind of port: a printer command
// never sees the end of a job that was stopped, a PDF file is not replaced; OUT.TXT and
// a file port keep the lines written before the stop.
#include <unistd.h>

#include <filesystem>
#include <string>

#include "print/print_fixture.h"

namespace {

using namespace printtest;
namespace fs = std::filesystem;

class PrintCancelTest : public PrintTest {
 protected:
  void TearDown() override {
    unsetenv("GLIMMER_LPT1");
    PrintTest::TearDown();
  }

  // The temporaries of staged files in the working directory.
  std::vector<std::string> temporaries() const {
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(dir_)) {
      const std::string name = entry.path().filename().string();
      if (name[0] == '.' && name.find(".new") != std::string::npos) found.push_back(name);
    }
    return found;
  }
};

constexpr char kEarlierPdf[] = "%PDF- of an earlier run";

TEST_F(PrintCancelTest, EscStopsTheJobWhereThePortAllowsIt) {
  const std::string command = "|cat > got && echo 'end of input' > seen";
  const struct Case {
    const char* what;
    std::string lpt1;  // empty: OUT.TXT
    bool esc;
    const char* seen;  // what the command says at its end; nullptr: it never ends so
    bool pdfReplaced;  // labels.pdf holds this run's PDF
    bool linesKept;    // the lines before the stop are in the output
  } cases[] = {
      {"a command, to its end", command, false, "end of input\n", false, false},
      {"a command, Esc", command, true, nullptr, false, false},
      {"a PDF command, Esc", "pdf" + command, true, nullptr, false, false},
      {"a PDF file, to its end", "pdf:labels.pdf", false, nullptr, true, false},
      {"a PDF file, Esc", "pdf:labels.pdf", true, nullptr, false, false},
      {"OUT.TXT, Esc", "", true, nullptr, false, true},
  };
  setLabel(1, {"Alice Smith", "12 Oak Lane", "Springfield"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    writeFile("labels.pdf", kEarlierPdf);
    fs::remove("seen");
    fs::remove("got");
    fs::remove("out.txt");
    if (c.lpt1.empty()) {
      screen::state().settings.printerChoice = 4;
    } else {
      setenv("GLIMMER_LPT1", c.lpt1.c_str(), 1);
      screen::state().settings.printerChoice = 1;
    }
    if (c.esc) keys.pressAfterPolls({kEsc, false}, 200);
    printRange(1, 1, 5000);
    EXPECT_EQ(screen::state().abortPrint, c.esc);
    EXPECT_EQ(keys.toString().find("Printer Error"), std::string::npos);
    EXPECT_EQ(keys.keysLeft(), 0u);
    if (c.seen != nullptr) {
      EXPECT_EQ(readFile("seen"), c.seen);
    } else {
      EXPECT_FALSE(fileExists("seen")) << "the command saw a normal end of its input";
    }
    EXPECT_EQ(readFile("labels.pdf").rfind("%PDF-1.", 0) == 0, c.pdfReplaced);
    if (!c.pdfReplaced) {
      EXPECT_EQ(readFile("labels.pdf"), kEarlierPdf);
    }
    if (c.linesKept) {
      const std::string kept = readFile(c.lpt1.empty() ? "out.txt" : "got");
      EXPECT_EQ(kept.rfind("Alice Smith\r\n12 Oak Lane\r\nSpringfield\r\n", 0), 0u)
          << kept;
    }
    EXPECT_EQ(temporaries(), std::vector<std::string>{});
  }
}

// A write to a command that fails while the command still reads is a printer error; the
// run then ends the command before its input closes, so the job never completes.
TEST_F(PrintCancelTest, APrinterErrorEndsTheJobLikeEsc) {
  setenv("GLIMMER_LPT1", "|cat > got && echo 'end of input' > seen", 1);
  screen::state().settings.printerChoice = 1;
  dos::testing::failWrites("lpt1", 1000, EIO);
  setLabel(1, {"Alice Smith", "12 Oak Lane", "Springfield"});
  pressForTheNextWait('x');
  std::string box;
  keys.beforeTakeKey = [&] {
    if (box.empty()) box = keys.toString();
  };
  printRange(1, 1, 9999);
  dos::testing::clearFaults();
  EXPECT_TRUE(screen::state().abortPrint);
  EXPECT_NE(box.find("Printer Error"), std::string::npos) << box;
  EXPECT_NE(box.find("Input/output error"), std::string::npos) << box;
  EXPECT_FALSE(fileExists("seen")) << "the command saw a normal end of its input";
  EXPECT_LE(readFile("got").size(), 1000u);
}

}  // namespace
