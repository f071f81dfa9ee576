// The print stream over the printer ports and OUT.TXT: the destinations, the error
// state, and the printer-error box a failing destination brings up.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <string>

#include "console/headless.h"
#include "print/print_fixture.h"

namespace {

using namespace printtest;

class PrintStreamTest : public PrintTest {
 protected:
  void TearDown() override {
    for (const char* name : {"GLIMMER_LPT1", "GLIMMER_LPT2", "GLIMMER_LPT3"})
      unsetenv(name);
    PrintTest::TearDown();
  }
  void setPort(int port, const std::string& destination) {
    std::string name = "GLIMMER_LPT" + std::to_string(port);
    setenv(name.c_str(), destination.c_str(), 1);
  }
  // The screen as it stood when the program first waited for a key.
  void snapshotAtFirstWait() {
    keys.beforeTakeKey = [this] {
      if (snapshot.empty()) snapshot = keys.toString();
    };
  }
  std::string snapshot;
  printrun::PrintStream stream;
};

TEST_F(PrintStreamTest, EachChoiceWritesToItsPort) {
  for (int choice = 1; choice <= 3; ++choice) {
    setPort(choice, path("port" + std::to_string(choice)).string());
    screen::state().settings.printerChoice = static_cast<uint8_t>(choice);
    print::openPrintStream(stream);
    stream.writeText("port ");
    stream.writeText(std::to_string(choice));
    stream.writeLineEnd();
    EXPECT_EQ(stream.readError(), 0);
    EXPECT_TRUE(stream.close());
    EXPECT_EQ(readFile("port" + std::to_string(choice)),
              "port " + std::to_string(choice) + "\r\n");
  }
  EXPECT_FALSE(fileExists("out.txt"));
}

TEST_F(PrintStreamTest, ChoiceOutsideTheMenuPrintsOnTheFirstPortAndBecomesOne) {
  setPort(1, path("port1").string());
  for (int choice : {0, 5, 255}) {
    screen::state().settings.printerChoice = static_cast<uint8_t>(choice);
    print::openPrintStream(stream);
    EXPECT_EQ(screen::state().settings.printerChoice, 1);
    stream.writeText("x");
    stream.writeLineEnd();
    EXPECT_TRUE(stream.close());
    EXPECT_EQ(readFile("port1"), "x\r\n");
  }
}

TEST_F(PrintStreamTest, ErrorIsKeptUntilReadAndLaterWritesDoNothing) {
  setPort(1, "/dev/full");
  screen::state().settings.printerChoice = 1;
  print::openPrintStream(stream);
  stream.writeText("first");
  stream.writeLineEnd();
  stream.writeText("second");
  stream.writeLineEnd();
  EXPECT_EQ(stream.readError(), ENOSPC);
  EXPECT_EQ(stream.readError(), 0) << "reading clears the error";
  stream.writeText("third");
  stream.writeLineEnd();
  EXPECT_EQ(stream.readError(), ENOSPC) << "the device still fails";
  EXPECT_FALSE(stream.close());
}

TEST_F(PrintStreamTest, DestinationThatCannotBeOpenedFailsAtTheFirstLine) {
  setPort(2, path("no such dir/port").string());
  screen::state().settings.printerChoice = 2;
  print::openPrintStream(stream);
  stream.writeText("x");
  stream.writeLineEnd();
  EXPECT_NE(stream.readError(), 0);
  EXPECT_FALSE(stream.close());
}

TEST_F(PrintStreamTest, DiskFileIsBufferedAndWrittenOutAtClosing) {
  print::openPrintStream(stream);
  stream.writeText("held back");
  stream.writeLineEnd();
  EXPECT_EQ(out(), "") << "nothing reaches the disk before the buffer fills";
  EXPECT_TRUE(stream.close());
  EXPECT_EQ(out(), "held back\r\n");
}

TEST_F(PrintStreamTest, CommandDestinationReadsTheStream) {
  setPort(3, "|cat > " + path("captured").string());
  screen::state().settings.printerChoice = 3;
  setLabel(1, {"to the command"}, 35, 1, 1);
  printRange(1, 1, 2);
  EXPECT_EQ(readFile("captured"), lines({"to the command", "to the command"}));
  EXPECT_FALSE(screen::state().abortPrint);
}

TEST_F(PrintStreamTest, CommandOutputNeverReachesTheTerminal) {
  setPort(1, "|echo leaked-out; echo leaked-err >&2; cat >/dev/null");
  screen::state().settings.printerChoice = 1;
  setLabel(1, {"x"}, 35, 1, 1);
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  printRange(1, 1);
  std::string shownOut = testing::internal::GetCapturedStdout();
  std::string shownErr = testing::internal::GetCapturedStderr();
  EXPECT_EQ(shownOut.find("leaked"), std::string::npos);
  EXPECT_EQ(shownErr.find("leaked"), std::string::npos);
  EXPECT_EQ(keys.toString().find("leaked"), std::string::npos);
}

// The printer-error box
// ------------------------------------------------------------------

// The box as it stands once its 20 lines are written: the line end after the last one
// has scrolled it up by a row.
const char* const kBoxRows[] = {
    "           Printer Error",
    "",
    "  An error occurred when attempting",
    "  to print.  Check your printer to ",
    "  make sure it is connected and has",
    "  paper.  If so, test it by pressing",
    "  <Shift><PrtSc>.  If your printer ",
    "  responds then Glimmerquist may not",
    "  be talking to the correct printer",
    "  connector.",
    "",
    "  Glimmerquist assumes your printer",
    nullptr,
    "  This is a connector on the back of",
    "  your computer. If this is an incor-",
    "  rect assumption press <Ctrl><P> to ",
    "  view the printer choice menu.  From",
    "  there you can make the necessary   ",
    "  changes.",
    "",
};

std::string pad38(const std::string& s) { return s + std::string(38 - s.size(), ' '); }

TEST_F(PrintStreamTest, FailingPrinterBringsUpTheErrorBoxAfterTheFirstLine) {
  setPort(1, "/dev/full");
  screen::state().settings.printerChoice = 1;
  for (int slot = 1; slot <= 3; ++slot) setLabel(slot, {"label"}, 35, 2, 3);
  pressForTheNextWait('x');
  std::vector<std::string> box;
  int linesPolled = 0;
  keys.onPoll = [&] { ++linesPolled; };
  keys.beforeTakeKey = [&] {
    if (!box.empty()) return;
    for (int row = 4; row <= 23; ++row) box.push_back(keys.text(19, row, 38));
    box.push_back(keys.rowText(24));
  };
  printRange(1, 3);
  keys.beforeTakeKey = nullptr;
  keys.onPoll = nullptr;

  ASSERT_EQ(box.size(), 21u);
  for (size_t i = 0; i < 20; ++i) {
    std::string expected =
        kBoxRows[i] ? kBoxRows[i] : "  is connected to parallel port #1.";
    // The two rows the DOS text leaves empty tell where the output went and why.
    if (i == 1) expected = "  /dev/full";
    if (i == 19) expected = "  No space left on device";
    EXPECT_EQ(box[i], pad38(expected)) << "interior row " << i + 1;
  }
  EXPECT_NE(box[20].find(" Press any key to continue "), std::string::npos);
  EXPECT_EQ(linesPolled, 1) << "the run stops after the line that failed";
  EXPECT_TRUE(screen::state().abortPrint);
  EXPECT_EQ(keys.keysLeft(), 0u);
  EXPECT_EQ(keys.rowText(12).find("Printer"), std::string::npos) << "the box is gone";
}

TEST_F(PrintStreamTest, ErrorBoxNamesTheDestinationAndUsesTheAlertColours) {
  const std::pair<int, std::string> cases[] = {{2, "parallel port #2."},
                                               {3, "parallel port #3."}};
  for (const auto& [choice, named] : cases) {
    setPort(choice, "/dev/full");
    screen::state().settings.printerChoice = static_cast<uint8_t>(choice);
    setLabel(1, {"x"}, 35, 1, 1);
    pressForTheNextWait(kEnter);
    std::string row16;
    int fg = -1, bg = -1;
    keys.beforeTakeKey = [&] {
      if (!row16.empty()) return;
      row16 = keys.text(19, 16, 38);
      fg = keys.fgAt(19, 16);
      bg = keys.bgAt(19, 16);
    };
    printRange(1, 1);
    keys.beforeTakeKey = nullptr;
    EXPECT_EQ(row16, pad38("  is connected to " + named));
    EXPECT_EQ(fg, 7);
    EXPECT_EQ(bg, 4);
  }
}

TEST_F(PrintStreamTest, CtrlPInTheErrorBoxChangesTheChoiceForTheNextRun) {
  setPort(1, "/dev/full");
  screen::state().settings.printerChoice = 1;
  setLabel(1, {"x"}, 35, 1, 1);
  pressForTheNextWait(kCtrlP);
  keys.type("4");
  keys.press(kEnter);
  printRange(1, 1);
  EXPECT_EQ(screen::state().settings.printerChoice, 4);
  EXPECT_FALSE(fileExists("out.txt")) << "the stopped run is not redone";
  printRange(1, 1);
  EXPECT_EQ(out(), "x\r\n");
}

TEST_F(PrintStreamTest, OutputFileThatCannotBeCreatedIsAPrinterError) {
  std::filesystem::create_directory(path("OUT.TXT"));  // fails even with root's rights
  setLabel(1, {"x"}, 35, 1, 1);
  pressForTheNextWait('x');
  snapshotAtFirstWait();
  printRange(1, 1);
  EXPECT_NE(snapshot.find("disk file: OUT.TXT"), std::string::npos);
  EXPECT_TRUE(screen::state().abortPrint);
  EXPECT_TRUE(std::filesystem::is_directory(path("OUT.TXT")));
}

TEST_F(PrintStreamTest, NothingToPrintOnAFailingPrinterShowsNothing) {
  setPort(1, "/dev/full");
  screen::state().settings.printerChoice = 1;
  printRange(1, 200);  // no label in use; a key wait would throw
  EXPECT_FALSE(screen::state().abortPrint);
}

TEST_F(PrintStreamTest, DiskFullPartWayIsReportedAndWhatWasWrittenStays) {
  // Enough labels that the disk file's buffer is written out during the run.
  for (int slot = 1; slot <= 200; ++slot)
    setLabel(slot, {std::string(35, 'x')}, 35, 1, 1);
  dos::testing::failWrites("out.txt", 3000000);
  pressForTheNextWait('x');
  snapshotAtFirstWait();
  printRange(1, 200, 1000);
  EXPECT_NE(snapshot.find("Printer Error"), std::string::npos);
  EXPECT_TRUE(screen::state().abortPrint);
  std::string written = out();
  EXPECT_EQ(written.size(), 3000000u);
  EXPECT_EQ(written.substr(0, 37), std::string(35, 'x') + "\r\n");
}

// A disk file is written in blocks: the one that fails stops the run there (the error
// comes with labels still to compose), it does not wait for the run's end.
TEST_F(PrintStreamTest, DiskFullPartWayStopsTheRunAtTheBlockThatFailed) {
  struct Errors : printrun::RunObserver {
    std::vector<int32_t> remaining;
    void printerError(int32_t left) override { remaining.push_back(left); }
  } observer;
  labels::LabelTable table;
  for (int slot = 1; slot <= 200; ++slot) {
    table[slot].line(1).assign(std::string(35, 'x'));
    table[slot].linesOfText = 1;
    table[slot].topToTop = 1;
    table.setInUse(slot, true);
  }
  dos::testing::failWrites("out.txt", 3000000);
  stream.open(4);
  const printrun::RunResult result =
      printrun::printLabels(table, {1, 200, 1000, 1, 0}, stream, observer);
  EXPECT_TRUE(result.stopped);
  ASSERT_EQ(observer.remaining.size(), 1u);
  // 200 000 labels of 37 bytes; the failure shows within a block or two of 3 000 000.
  EXPECT_GT(observer.remaining[0], 200000 - 5000000 / 37);
  EXPECT_EQ(out().size(), 3000000u);
}

// The stream's own rule, whoever calls it: a choice outside 1-4 is the first port.
TEST_F(PrintStreamTest, OpenTakesAChoiceOutsideOneToFourAsTheFirstPort) {
  setPort(1, path("port1").string());
  for (int choice : {0, 5, 255, -1}) {
    SCOPED_TRACE(choice);
    stream.open(choice);
    stream.writeLine("x");
    EXPECT_TRUE(stream.close());
    EXPECT_EQ(readFile("port1"), "x\r\n");
  }
  EXPECT_FALSE(fileExists("out.txt"));
}

TEST_F(PrintStreamTest, DiskFullAtClosingIsReported) {
  setLabel(1, {"short"}, 35, 1, 1);
  dos::testing::failWrites("out.txt", 4);
  pressForTheNextWait('x');
  snapshotAtFirstWait();
  printRange(1, 1);
  EXPECT_NE(snapshot.find("disk file: OUT.TXT"), std::string::npos);
  EXPECT_TRUE(screen::state().abortPrint);
  EXPECT_EQ(out(), "shor");
}

TEST_F(PrintStreamTest, CommandEndingWithAFailureIsAPrinterErrorAfterTheRun) {
  setPort(1, "|cat > " + path("captured").string() + "; exit 3");
  screen::state().settings.printerChoice = 1;
  setLabel(1, {"a"}, 35, 1, 1);
  setLabel(2, {"b"}, 35, 1, 1);
  pressForTheNextWait('x');
  snapshotAtFirstWait();
  printRange(1, 2);
  EXPECT_EQ(readFile("captured"), lines({"a", "b"})) << "the whole run went out first";
  EXPECT_NE(snapshot.find("parallel port #1."), std::string::npos);
  EXPECT_TRUE(screen::state().abortPrint);
  EXPECT_EQ(keys.keysLeft(), 0u);
}

TEST_F(PrintStreamTest, FailingCommandShowsTheBoxOnlyOnce) {
  setPort(1, "|exit 1");
  screen::state().settings.printerChoice = 1;
  for (int slot = 1; slot <= 50; ++slot) setLabel(slot, {std::string(35, 'y')}, 35, 5, 6);
  pressForTheNextWait('x');
  printRange(1, 50, 100);  // a second box would wait for a key the script lacks
  EXPECT_TRUE(screen::state().abortPrint);
}

}  // namespace

namespace {

using namespace printtest;

class PrinterWaitTest : public PrintTest {
 protected:
  void TearDown() override {
    unsetenv("GLIMMER_LPT1");
    PrintTest::TearDown();
  }
};

TEST_F(PrinterWaitTest, TheErrorBoxSaysWhereTheOutputWentAndWhy) {
  setenv("GLIMMER_LPT1",
         "|cat >/dev/null; echo 'lp: Error - The printer or class does not exist.' >&2; "
         "exit 1",
         1);
  screen::state().settings.printerChoice = 1;
  setLabel(1, {"x"});
  pressForTheNextWait('x');
  std::string row2, row11, row20;
  keys.beforeTakeKey = [&] {
    row2 = keys.text(19, 5, 38);
    row11 = keys.text(19, 14, 38);
    row20 = keys.text(19, 23, 38);
  };
  printRange(1, 1);
  EXPECT_EQ(row2, "|cat >/dev/null; echo 'lp: Error - The");
  EXPECT_EQ(row20, "  The printer or class does not exist.")
      << "whole, without lp's own prefix, which is what makes it fit the row";
  EXPECT_EQ(row11, std::string(38, ' '));
  EXPECT_TRUE(screen::state().abortPrint);
}

// Reasons of every length in the box: one row when it will do (lp's prefix dropped if
// that is what it takes), else over the two rows the DOS text leaves empty; the DOS
// text stays as it is.
TEST_F(PrinterWaitTest, TheErrorBoxShowsTheWholeReasonOverTheRowsItHas) {
  struct Case {
    const char* reason;
    const char* row11;
    const char* row20;
  } cases[] = {
      {"lp: Error - No default destination.", "",
       "  lp: Error - No default destination."},
      {"lp: Error - The printer or class does not exist.", "",
       "  The printer or class does not exist."},
      {"lp: Error - unable to access \"/tmp/labels.ps\" - No such file or directory",
       "  unable to access \"/tmp/labels.ps\" -", "  No such file or directory"},
      {"sh: 1: lpx: not found", "", "  sh: 1: lpx: not found"},
      {"lpr: Error - the printer at the front desk has been stopped by the administrator "
       "and takes no jobs",
       "the printer at the front desk has been", "stopped by the administrator and ..."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    setenv("GLIMMER_LPT1",
           ("|cat >/dev/null; echo '" + std::string(c.reason) + "' >&2; exit 1").c_str(),
           1);
    screen::state().settings.printerChoice = 1;
    setLabel(1, {"x"});
    pressForTheNextWait('x');
    std::vector<std::string> box;
    keys.beforeTakeKey = [&] {
      box.clear();
      for (int row = 4; row <= 23; ++row) box.push_back(keys.text(19, row, 38));
    };
    printRange(1, 1);
    ASSERT_EQ(box.size(), 20u);
    EXPECT_EQ(box[10], pad38(c.row11));
    EXPECT_EQ(box[19], pad38(c.row20));
    for (int i = 0; i < 19; ++i) {
      if (i == 1 || i == 10) continue;
      const std::string dos =
          kBoxRows[i] ? kBoxRows[i] : "  is connected to parallel port #1.";
      EXPECT_EQ(box[static_cast<size_t>(i)], pad38(dos)) << "interior row " << i + 1;
    }
  }
}

// A command that never reads: the pipe fills, the run waits for it with the keyboard
// watched, says so after half a second, and Esc gives up (no printer error).
TEST_F(PrinterWaitTest, EscWhileThePrinterTakesNothingStopsTheRunAndTheCommand) {
  // The sleep carries this process's id: a run of the same tests beside this one has
  // one of its own.
  const std::string sleep = "sleep 6061" + std::to_string(getpid());
  setenv("GLIMMER_LPT1", ("|" + sleep).c_str(), 1);
  screen::state().settings.printerChoice = 1;
  for (int slot = 1; slot <= 200; ++slot)
    setLabel(slot, {std::string(35, 'w')}, 35, 5, 6);
  keys.pressAt({'x', false}, 300);    // dropped while waiting
  keys.pressAt({kEsc, false}, 2000);  // gives up
  std::string during;
  keys.onPresent = [&](const con::Screen&) {
    if (during.empty() && keys.virtualNow() >= 1000) during = keys.toString();
  };
  printRange(1, 200, 100);
  keys.onPresent = nullptr;
  EXPECT_NE(during.find("Labels to print"), std::string::npos) << during;
  EXPECT_NE(during.find("Waiting for the printer"), std::string::npos) << during;
  EXPECT_TRUE(screen::state().abortPrint);
  EXPECT_EQ(keys.keysLeft(), 0u) << "both keys were taken while waiting";
  EXPECT_EQ(keys.toString().find("Printer Error"), std::string::npos);
  EXPECT_EQ(keys.toString().find("Waiting"), std::string::npos) << "the notice is gone";
  EXPECT_NE(
      std::system(("pgrep -f '^(sh -c )?[s]" + sleep.substr(1) + "' >/dev/null").c_str()),
      0)
      << "the command was stopped";
}

// Every line has gone, the command has not ended: closing waits with a box of its own.
TEST_F(PrinterWaitTest, EscWhileTheCommandIsFinishingGivesUpWaiting) {
  setenv("GLIMMER_LPT1",
         ("|cat > " + path("got").string() + "; sleep 6062" + std::to_string(getpid()))
             .c_str(),
         1);
  screen::state().settings.printerChoice = 1;
  setLabel(1, {"all of it"}, 35, 1, 1);
  keys.pressAt({kEsc, false}, 1500);
  std::string during;
  keys.onPresent = [&](const con::Screen&) {
    if (during.empty() && keys.virtualNow() >= 1000) during = keys.toString();
  };
  printRange(1, 1);
  keys.onPresent = nullptr;
  EXPECT_NE(during.find("Waiting for the printer"), std::string::npos) << during;
  EXPECT_EQ(during.find("Labels to print"), std::string::npos) << during;
  EXPECT_TRUE(screen::state().abortPrint);
  EXPECT_EQ(readFile("got"), "all of it\r\n");
  EXPECT_EQ(keys.toString().find("Waiting"), std::string::npos);
}

}  // namespace
