// GLIMMER's command line: the words and options it takes and refuses, and the modes
// without the screen run in the test's directory: export and import with their round
// trip, import through a template, --print against the F10 run of the same labels, and
// printing a CSV through a template.
#include "glimmer/command_line.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "console/headless.h"
#include "csv/csv.h"
#include "dos/dos.h"
#include "install_paths.h"
#include "support/glimmer_harness.h"

namespace {

using glimmer::CommandLine;
using glimmer::ModeResult;
using testsupport::makeLabel;
using testsupport::trimmed;

constexpr uint8_t kEnter = 13;

// ---------------------------------------------------------------------------------------
// Reading the command line
// ---------------------------------------------------------------------------------------

TEST(CommandLineTest, DisplayWordsStayTheFullScreensAsTheyAre) {
  for (const std::vector<std::string>& words :
       std::vector<std::vector<std::string>>{{},
                                             {"MONO"},
                                             {"cga"},
                                             {"COLOR", "VGA"},
                                             {"\xC3\xA9"
                                              "cran"}}) {
    CommandLine line;
    ModeResult error;
    ASSERT_TRUE(glimmer::parseCommandLine(words, line, error)) << error.err;
    EXPECT_EQ(line.mode, CommandLine::FullScreen);
    EXPECT_EQ(line.words, words);
  }
}

TEST(CommandLineTest, OptionsAreReadIntoTheirMode) {
  CommandLine line;
  ModeResult error;
  ASSERT_TRUE(
      glimmer::parseCommandLine({"--print", " 3-$A", "--quantity", "12", "--across=2",
                                 "--margin", "+4", "--to", "|lp -d labels"},
                                line, error))
      << error.err;
  EXPECT_EQ(line.mode, CommandLine::Print);
  EXPECT_EQ(line.firstLabel, 3);
  EXPECT_EQ(line.lastLabel, 10) << "'$' reads hexadecimal, as in the panel";
  EXPECT_EQ(line.quantity, 12);
  EXPECT_EQ(line.labelsAcross, 2);
  EXPECT_EQ(line.leftMargin, 4);
  EXPECT_EQ(line.destination, "|lp -d labels");

  // The range as the panel brings it within the table; FIRST alone is that label.
  const struct {
    const char* range;
    int first, last;
  } ranges[] = {{"7", 7, 7},     {"0-200", 1, 200}, {"200", 200, 200},
                {"+2-+3", 2, 3}, {"1 -2", 1, 2},    {"3-3", 3, 3}};
  for (const auto& r : ranges) {
    ASSERT_TRUE(glimmer::parseCommandLine({"--print", r.range}, line, error)) << r.range;
    EXPECT_EQ(line.firstLabel, r.first) << r.range;
    EXPECT_EQ(line.lastLabel, r.last) << r.range;
  }

  ASSERT_TRUE(glimmer::parseCommandLine(
      {"--import", "list.csv", "--template", "4", "--replace", "--cut"}, line, error));
  EXPECT_EQ(line.mode, CommandLine::Import);
  EXPECT_EQ(line.file, "list.csv");
  EXPECT_EQ(line.templateLabel, 4);
  EXPECT_TRUE(line.replace);
  EXPECT_TRUE(line.cut);
  ASSERT_TRUE(glimmer::parseCommandLine({"--export", "-"}, line, error));
  EXPECT_EQ(line.mode, CommandLine::Export);
  EXPECT_EQ(line.file, "-");
  EXPECT_EQ(line.folder, "");

  // The labels folder goes with the full screen and with every mode.
  const struct {
    std::vector<std::string> args;
    CommandLine::Mode mode;
    std::vector<std::string> words;
  } folders[] = {
      {{"--dir", "my labels"}, CommandLine::FullScreen, {}},
      {{"-C", "my labels", "MONO"}, CommandLine::FullScreen, {"MONO"}},
      {{"CGA", "--dir=my labels"}, CommandLine::FullScreen, {"CGA"}},
      {{"--export", "x.csv", "-C", "my labels"}, CommandLine::Export, {}},
      {{"--dir", "my labels", "--print", "1"}, CommandLine::Print, {}},
  };
  for (const auto& f : folders) {
    ASSERT_TRUE(glimmer::parseCommandLine(f.args, line, error)) << error.err;
    EXPECT_EQ(line.folder, "my labels") << f.args[0];
    EXPECT_EQ(line.mode, f.mode) << f.args[0];
    EXPECT_EQ(line.words, f.words) << f.args[0];
  }
}

TEST(CommandLineTest, UsageErrorsAreOneLineAndStatusTwo) {
  const struct {
    std::vector<std::string> args;
    const char* says;
  } cases[] = {
      {{"--bogus"}, "--bogus is not an option of glimmer"},
      {{"-x"}, "-x is not an option of glimmer"},
      {{"--export=a.csv", "--bogus=3"}, "--bogus is not an option of glimmer"},
      {{"--export"}, "--export needs FILE.csv after it"},
      {{"--print", "1", "--to"}, "--to needs DEST after it"},
      {{"--print", "1", "--to="}, "--to needs DEST after it"},
      {{"--export", "a", "--export", "b"}, "--export is given more than once"},
      {{"--print", "1", "--to", "OUT.TXT", "--to=LPT1"}, "--to is given more than once"},
      {{"--import", "a", "--replace=yes"}, "--replace takes no value"},
      {{"--export", "a.csv", "--import", "b.csv"}, "go one at a time"},
      {{"MONO", "--export", "a.csv"},
       "\"MONO\": a display word goes with the full screen"},
      {{"--replace"}, "--replace goes with --import"},
      {{"--print", "1", "--replace"}, "--replace goes with --import"},
      {{"--export", "a", "--template", "1"}, "--template goes with --import or --merge"},
      {{"--import", "a", "--to", "LPT1"}, "--to goes with --print or --merge"},
      {{"--quantity", "2"}, "--quantity goes with --print or --merge"},
      {{"--merge", "a.csv"}, "--merge needs --template N"},
      {{"--merge", "a.csv", "--template", "201"},
       "--template: \"201\" is not a label number"},
      {{"--import", "a.csv", "--template", "x"},
       "--template: \"x\" is not a label number"},
      {{"--print", "1-2-3"}, "--print: \"1-2-3\" is not a range"},
      {{"--print", ""}, "--print: \"\" is not a range"},
      {{"--print", "-1"}, "--print: \"-1\" is not a range"},
      {{"--print", "1 2"}, "--print: \"1 2\" is not a range"},
      {{"--print", "1", "--quantity", "10000"},
       "--quantity: \"10000\" is not a number 0-9999"},
      {{"--print", "1", "--across", "100"}, "--across: \"100\" is not a number 0-99"},
      {{"--print", "1", "--margin", "-1"}, "--margin: \"-1\" is not a number 0-99"},
      {{"--print", "1", "--to", ""}, "--to: the destination is empty"},
      {{"--import", ""}, "the file name is empty"},
      // Ranges that would print nothing, or less than they say.
      {{"--print", "3-1"}, "--print: \"3-1\" ends before it starts"},
      {{"--print", "5-0"}, "--print: \"5-0\" names no label (the labels are 1-200)"},
      {{"--print", "0"}, "--print: \"0\" names no label"},
      {{"--print", "0-250"}, "--print: \"0-250\" goes past label 200"},
      {{"--print", "250"}, "--print: \"250\" goes past label 200"},
      {{"--print", "1-$C9"}, "--print: \"1-$C9\" goes past label 200"},
      // Destinations that would not print where they were meant to.
      {{"--print", "1", "--to", "pdf"},
       "--to: \"pdf\" would be a file of that name; a PDF is pdf:FILE or pdf|COMMAND"},
      {{"--print", "1", "--to", "PDF"}, "--to: \"PDF\" would be a file of that name"},
      {{"--print", "1", "--to", "pdf:"}, "--to: \"pdf:\" names no file"},
      {{"--print", "1", "--to", "pdf|"}, "--to: \"pdf|\" names no command"},
      {{"--print", "1", "--to", "| "}, "--to: \"| \" names no command"},
      {{"--print", "1", "--to", "  "}, "--to: the destination is empty"},
      {{"--print", "1", "--to", "png"},
       "--to: \"png\" would be a file of that name; PNG pictures are png:FILE"},
      {{"--print", "1", "--to", "PNG"}, "--to: \"PNG\" would be a file of that name"},
      {{"--print", "1", "--to", "PDF:labels.pdf"},
       "--to: \"PDF:labels.pdf\" would be a file of that name; a PDF is pdf:FILE or "
       "pdf|COMMAND, in small letters"},
      {{"--print", "1", "--to", "Pdf|lp -d office"},
       "--to: \"Pdf|lp -d office\" would be a file of that name"},
      {{"--print", "1", "--to", "PNG:preview"},
       "--to: \"PNG:preview\" would be a file of that name; PNG pictures are png:FILE, "
       "in small letters"},
      {{"--print", "1", "--to", "pdf:-"},
       "--to: \"pdf:-\" would be a file named \"-\"; a PDF is pdf:FILE or pdf|COMMAND"},
      {{"--print", "1", "--to", "png:-"},
       "--to: \"png:-\" would be pictures named --1.png ...; PNG pictures are png:FILE"},
      {{"--print", "1", "--to", "png|display"},
       "--to: \"png|display\" would be a file of that name; PNG pictures are png:FILE"},
      // The row options.
      {{"--merge", "a", "--template", "1", "--rows", "5-2"},
       "--rows: the range 5-2 ends before it starts"},
      {{"--import", "a", "--rows", "two"},
       "--rows: \"two\" is not a row number or a range of them such as 2-50"},
      {{"--print", "1", "--rows", "2"}, "--rows goes with --import or --merge"},
      {{"--print", "1", "--skip-bad-rows"},
       "--skip-bad-rows goes with --import or --merge"},
      {{"--import", "a", "--keep-blank-lines"},
       "--keep-blank-lines goes with --template"},
      {{"--import", "a", "--dry-run"}, "--dry-run goes with --print or --merge"},
      {{"--quiet"}, "--quiet goes with --export, --import, --merge or --print"},
      {{"--dir", ""}, "--dir: the folder is empty"},
      {{"-C"}, "-C needs DIR after it"},
      {{"--dir", "a", "-C", "b"}, "--dir is given more than once"},
  };
  for (const auto& c : cases) {
    CommandLine line;
    const ModeResult got = glimmer::runCommandLine(c.args, line);
    EXPECT_EQ(got.status, 2) << c.says;
    EXPECT_NE(got.err.find(c.says), std::string::npos) << got.err;
    EXPECT_EQ(got.err.rfind("glimmer: ", 0), 0u) << got.err;
    EXPECT_EQ(std::count(got.err.begin(), got.err.end(), '\n'), 1) << got.err;
    EXPECT_EQ(got.out, "");
  }
}

TEST(CommandLineTest, HelpListsTheModesAndTheDisplayWords) {
  CommandLine line;
  const ModeResult help = glimmer::runCommandLine({"--help"}, line);
  EXPECT_EQ(help.status, 0);
  for (const char* word :
       {"MONO",          "CGA, VGA",      "any other",         "--export",
        "--import",      "--replace",     "--template",        "--cut",
        "--merge",       "--print",       "--quantity",        "--across",
        "--margin",      "--to",          "--version",         "GLIMMER_LPT1",
        "Exit status",   "--stock",       "--start-at",        "--offset",
        "--outline",     "--list-stock",  "png:FILE",          "printers.toml",
        "GLIMMER_MEDIA", "Ctrl-P then S", "--dir DIR, -C DIR", "GLIMMER_LABELS"})
    EXPECT_NE(help.out.find(word), std::string::npos) << word;
  for (size_t at = 0, next; at < help.out.size(); at = next + 1) {
    next = help.out.find('\n', at);
    EXPECT_LE(next - at, 79u) << help.out.substr(at, next - at);
  }
  EXPECT_EQ(glimmer::runCommandLine({"--version"}, line).out, "Glimmerquist 1.5.3\n");
}

// ---------------------------------------------------------------------------------------
// The modes
// ---------------------------------------------------------------------------------------

class CommandLineModeTest : public testsupport::GlimmerTest {
 protected:
  void TearDown() override {
    unsetenv("GLIMMER_LPT1");
    unsetenv("GLIMMER_LPT2");
    GlimmerTest::TearDown();
  }

  ModeResult run(const std::vector<std::string>& args) {
    CommandLine line;
    return glimmer::runCommandLine(args, line);
  }

  // Labels with everything a record carries: sizes, counters, code page letters and
  // graphics, a name and a date of their own, and one with a blank date.
  std::vector<labels::LabelRecord> varied() {
    labels::LabelRecord a = makeLabel("Alice Smith", {"Alice Smith", "12 Oak Lane, Apt 4",
                                                      "Springfield", "", "IL 62701"});
    labels::LabelRecord b =
        makeLabel("Lot", {"No. ###", "Caf\x82 \"Ren\x82\"", "\xC4\xC4 end"});
    b.counterOn = 1;
    b.counterStart = 7;
    b.counterInterval = 3;
    b.width = 25;
    b.sizeFlags = {1, 0, 0, 0, 0};
    b.dateStamp.assign(" 7/ 3/89");
    labels::LabelRecord c = makeLabel("", {"Custom", "three lines", "x", "not shown"});
    c.width = 20;
    c.linesOfText = 3;
    c.topToTop = 4;
    c.sizeFlags = {0, 0, 0, 0, 1};
    c.dateStamp.fillBlank();
    labels::LabelRecord d = makeLabel("Tall", {"1", "2", "3", "4", "5", "6"});
    d.linesOfText = 6;
    d.topToTop = 12;
    d.sizeFlags = {0, 0, 0, 1, 0};
    d.counterStart = -40;  // kept while the counter is off
    labels::LabelRecord e = makeLabel("Last", {"  Indented", "trailing   "});
    return {a, b, c, d, e};
  }
};

TEST_F(CommandLineModeTest, ExportThenImportReplaceGivesBackTheSameDatafile) {
  testsupport::writeDatafile(varied());
  writeFile("gqt.996", std::string("\x02\x01\x01\x07", 4));
  const std::string before = readFile("glimmer.dat");
  ModeResult out = run({"--export", "labels.csv"});
  ASSERT_EQ(out.status, 0) << out.err;
  EXPECT_EQ(out.err, "");
  out = run({"--import", "labels.csv", "--replace"});
  ASSERT_EQ(out.status, 0) << out.err;
  EXPECT_EQ(out.out, "glimmer: 5 labels imported as labels 1-5; 5 in use\n");
  const std::string after = readFile("glimmer.dat");
  ASSERT_EQ(after.size(), before.size());
  // Only the blank date of the third label has become today's.
  std::string expected = before;
  expected.replace(2 * labels::kRecordSize + 277, 8, "12/23/26");
  EXPECT_EQ(after, expected);
  EXPECT_EQ(readFile("gqt.996"), std::string("\x02\x01\x01\x07", 4)) << "left as it is";
}

TEST_F(CommandLineModeTest, ExportWritesUtf8CsvWithTheHeader) {
  testsupport::writeDatafile({varied()[1]});
  ASSERT_EQ(run({"--export", "out.csv"}).status, 0);
  EXPECT_EQ(readFile("out.csv"),
            "label,name,date,line1,line2,line3,line4,line5,line6,size,width,lines,"
            "top_to_top,counter_on,counter_start,counter_interval\r\n"
            "1,Lot,\" 7/ 3/89\",No. ###,\"Caf\xC3\xA9 \"\"Ren\xC3\xA9\"\"\",\xE2\x94\x80"
            "\xE2\x94\x80 end,,,,1,25,5,6,1,7,3\r\n");
  EXPECT_FALSE(fileExists("gqt.996")) << "no settings file is made";
}

TEST_F(CommandLineModeTest, ImportAddsRowsToTheFreeSlotsFromOne) {
  std::vector<labels::LabelRecord> records = {makeLabel("One", {"1"}), makeLabel("", {}),
                                              makeLabel("Three", {"3"})};
  testsupport::writeDatafile(records);  // the blank second record is a free slot
  writeFile("in.csv",
            "\xEF\xBB\xBF"
            "line1,Name\r\nfirst line,Neu\r\n,\r\n\"a, b\",Zwei\r\n");
  const ModeResult out = run({"--import", "in.csv"});
  ASSERT_EQ(out.status, 0) << out.err;
  EXPECT_EQ(out.out, "glimmer: 2 labels imported as labels 2-4; 4 in use\n");
  const auto saved = testsupport::readDatafile();
  ASSERT_EQ(saved.size(), 4u);
  EXPECT_EQ(trimmed(saved[0].labelName), "One");
  EXPECT_EQ(trimmed(saved[1].labelName), "Neu");
  EXPECT_EQ(trimmed(saved[1].line(1)), "first line");
  EXPECT_EQ(saved[1].dateStamp.str(), "12/23/26");
  EXPECT_EQ(trimmed(saved[2].labelName), "Three");
  EXPECT_EQ(trimmed(saved[3].line(1)), "a, b");
}

TEST_F(CommandLineModeTest, ImportIntoAMissingDatafileStartsOne) {
  writeFile("in.csv", "name\nA\nB\n");
  ASSERT_EQ(run({"--import", "in.csv"}).status, 0);
  EXPECT_EQ(testsupport::readDatafile().size(), 2u);
  writeFile("header.csv", "name,line1\r\n");
  EXPECT_EQ(run({"--import", "header.csv", "--replace"}).out,
            "glimmer: 0 labels imported; 0 in use\n");
  EXPECT_EQ(readFile("glimmer.dat"), "") << "the table was emptied";
}

TEST_F(CommandLineModeTest, OnAnyErrorNothingIsWritten) {
  std::string full = "name\n";
  for (int i = 1; i <= 199; ++i) full += "L" + std::to_string(i) + "\n";
  const struct {
    const char* what;
    std::string csv;
    std::vector<std::string> extra;
    const char* says;
  } cases[] = {
      {"more rows than free slots",
       full,
       {},
       "in.csv has 199 labels, but only 198 fit (2 of the 200 slots are in use); nothing "
       "was imported"},
      {"too many with --replace",
       full + "x\ny\n",
       {"--replace"},
       "in.csv has 201 labels, but only 200 fit (the table holds 200); nothing was "
       "imported"},
      {"a value too long",
       "name,line1\nok,fine\nbad," + std::string(41, 'x') + "\n",
       {},
       "in.csv: row 3, column \"line1\": 41 characters, more than the 40 it holds (--cut "
       "cuts it); nothing was imported"},
      {"text the code page lacks",
       "name\n\xD0\x9C\xD0\xB8\xD1\x80\n",
       {},
       "in.csv: row 2, column \"name\": holds \xD0\x9C (U+041C), which code page 437 has "
       "no "
       "form of; nothing was imported"},
      {"an unknown column",
       "name,First Name\n",
       {},
       "in.csv: column 2 of the header, \"First Name\", is not a label column"},
      {"an empty file", "", {}, "in.csv is empty: a header row is needed"},
      {"a quote not closed",
       "name\n\"open\n",
       {},
       "in.csv: row 2, column 1: a quoted field is not closed before the end of the "
       "file; "
       "nothing was imported"},
      {"a template field without a column",
       "City\nOslo\n",
       {"--template", "1"},
       "in.csv: {Street} in \"{Street}\" names a column the file does not have"},
      {"a template label not in use",
       "City\nOslo\n",
       {"--template", "3"},
       "label 3 is not in use, so it cannot be the template"},
  };
  for (const auto& c : cases) {
    testsupport::writeDatafile({makeLabel("Keep", {"{Street}"}), makeLabel("Me", {})});
    const std::string before = readFile("glimmer.dat");
    writeFile("in.csv", c.csv);
    std::vector<std::string> args = {"--import", "in.csv"};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    const ModeResult out = run(args);
    EXPECT_EQ(out.status, 1) << c.what;
    EXPECT_NE(out.err.find(c.says), std::string::npos) << c.what << ": " << out.err;
    EXPECT_EQ(readFile("glimmer.dat"), before) << c.what;
    EXPECT_FALSE(fileExists("gqt.996")) << c.what;
  }
}

TEST_F(CommandLineModeTest, ImportWaitsForNoOtherGlimmerButTheOthersReadTheSavedLabels) {
  testsupport::writeDatafile({makeLabel("Saved", {"Alpha"})});
  const std::string before = readFile("glimmer.dat");
  writeFile("in.csv", "name\nNew\n");
  // Another program holds the folder's lock, as a running GLIMMER does; it says so
  // through a pipe once it has it.
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t other = fork();
  if (other == 0) {
    dos::DirectoryLock lock;
    const bool taken = labels::lockDatafile(lock) == dos::DirectoryLock::Outcome::Taken;
    const char said = taken ? 'y' : 'n';
    if (write(ready[1], &said, 1) != 1) _exit(1);
    pause();
    _exit(0);
  }
  struct Ending {
    pid_t pid;
    ~Ending() {
      if (pid <= 0) return;
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
  } ending{other};
  close(ready[1]);
  char said = 0;
  ASSERT_EQ(read(ready[0], &said, 1), 1);
  close(ready[0]);
  ASSERT_EQ(said, 'y');
  const ModeResult out = run({"--import", "in.csv"});
  EXPECT_EQ(out.status, 1);
  EXPECT_NE(out.err.find("GLIMMER.DAT in this folder is in use by another Glimmerquist"),
            std::string::npos)
      << out.err;
  EXPECT_EQ(readFile("glimmer.dat"), before);
  EXPECT_EQ(run({"--print", "1", "--to", "OUT.TXT"}).status, 0);
  EXPECT_EQ(readFile("out.txt"), "Alpha\r\n\r\n\r\n\r\n\r\n\r\n");
  kill(other, SIGKILL);
  waitpid(other, nullptr, 0);
  ending.pid = -1;
  EXPECT_EQ(run({"--import", "in.csv"}).status, 0) << "once it has ended";
}

TEST_F(CommandLineModeTest, CutBringsTooLongValuesIn) {
  writeFile("in.csv",
            "name,line1\n" + std::string(30, 'n') + "," + std::string(45, 'x') + "\n");
  ASSERT_EQ(run({"--import", "in.csv", "--cut"}).status, 0);
  const auto saved = testsupport::readDatafile();
  ASSERT_EQ(saved.size(), 1u);
  EXPECT_EQ(trimmed(saved[0].labelName), std::string(28, 'n'));
  EXPECT_EQ(saved[0].line(1).str(), std::string(40, 'x'));
}

TEST_F(CommandLineModeTest, ImportThroughATemplateMakesCopiesOfTheLabel) {
  labels::LabelRecord form =
      makeLabel("{Last Name}",
                {"{First Name} {Last Name}", "{Street}", "{City}  {ZIP}", "Lot ###"});
  form.width = 30;
  form.sizeFlags = {0, 0, 0, 0, 1};
  form.counterOn = 1;
  form.counterStart = 5;
  testsupport::writeDatafile({form});
  writeFile("list.csv",
            "First Name,Last Name,Street,City,ZIP,Phone\n"
            "Jan,Kowalski,ul. D\xC5\x82uga 5,\xC5\x81\xC3\xB3"
            "d\xC5\xBA,90-001,555\n"
            ",,,,,\n"
            "Mary,\"O'Neil, Jr.\",\"1 \"\"The\"\" Row\",Cork,,\n");
  const ModeResult out = run({"--import", "list.csv", "--template", "1"});
  ASSERT_EQ(out.status, 0) << out.err;
  const auto saved = testsupport::readDatafile();
  ASSERT_EQ(saved.size(), 3u);
  EXPECT_EQ(trimmed(saved[1].labelName), "Kowalski");
  EXPECT_EQ(trimmed(saved[1].line(1)), "Jan Kowalski");
  EXPECT_EQ(trimmed(saved[1].line(2)), "ul. Dluga 5");
  EXPECT_EQ(trimmed(saved[1].line(3)),
            "L\xA2"
            "dz  90-001");
  EXPECT_EQ(trimmed(saved[1].line(4)), "Lot ###");
  EXPECT_EQ(trimmed(saved[2].labelName), "O'Neil, Jr.");
  EXPECT_EQ(trimmed(saved[2].line(2)), "1 \"The\" Row");
  for (size_t i : {1u, 2u}) {
    EXPECT_EQ(saved[i].width, 30);
    EXPECT_EQ(saved[i].sizeFlags, form.sizeFlags);
    EXPECT_EQ(saved[i].counterOn, 1);
    EXPECT_EQ(saved[i].counterStart, 5);
    EXPECT_EQ(saved[i].dateStamp.str(), "12/23/26");
  }
}

// The print panel's fields typed as a user would, then F10; what OUT.TXT got.
std::string printWithF10(testsupport::GlimmerTest& test, con::HeadlessBackend& keys,
                         const std::vector<std::string>& fields) {
  keys.pressExtended(con::scan::F3);
  for (size_t i = 0; i < fields.size(); ++i) {
    keys.type(fields[i]);
    if (i + 1 < fields.size()) keys.press(kEnter);
  }
  keys.pressExtended(con::scan::F10);
  (void)test;
  testsupport::runGlimmer();
  std::ifstream in("out.txt", std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST_F(CommandLineModeTest, PrintWritesTheBytesOfTheF10Run) {
  std::vector<labels::LabelRecord> records = varied();
  records.insert(records.begin() + 2, makeLabel("", {}));  // a blank record: not in use
  const struct {
    std::vector<std::string> fields;  // first, last, quantity, across, margin
    const char* range;
  } cases[] = {
      {{"1", "6", "1", "1", "0"}, "1-6"}, {{"1", "6", "2", "2", "3"}, "1-6"},
      {{"2", "4", "3", "3", "0"}, "2-4"}, {{"1", "200", "2", "4", "12"}, "1-200"},
      {{"4", "4", "0", "1", "0"}, "4"},   {{"0", "99", "5", "0", "0"}, "0-99"},
  };
  for (const auto& c : cases) {
    testsupport::writeDatafile(records);
    writeFile("gqt.996", std::string("\x04\x00\x00\x03", 4));  // OUT.TXT
    const std::string f10 = printWithF10(*this, keys, c.fields);
    std::remove("out.txt");
    const ModeResult out = run({"--print", c.range, "--quantity", c.fields[2], "--across",
                                c.fields[3], "--margin", c.fields[4]});
    ASSERT_EQ(out.status, 0) << out.err;
    EXPECT_EQ(readFile("out.txt"), f10) << c.range << " q" << c.fields[2];
    EXPECT_EQ(readFile("gqt.996"), std::string("\x04\x00\x00\x03", 4));
  }
  EXPECT_NE(readFile("out.txt"), "") << "the cases print something";
}

TEST_F(CommandLineModeTest, PrintGoesWhereToSays) {
  testsupport::writeDatafile({makeLabel("A", {"Alpha"})});
  const std::string alpha = "Alpha\r\n\r\n\r\n\r\n\r\n\r\n";
  ASSERT_EQ(run({"--print", "1", "--to", "out.TXT"}).status, 0);
  EXPECT_EQ(readFile("out.txt"), alpha);
  ASSERT_EQ(run({"--print", "1", "--to", path("file.prn").string()}).status, 0);
  EXPECT_EQ(readFile("file.prn"), alpha);
  ASSERT_EQ(run({"--print", "1", "--to", "|cat > piped.prn"}).status, 0);
  EXPECT_EQ(readFile("piped.prn"), alpha);
  setenv("GLIMMER_LPT2", path("port2.prn").c_str(), 1);
  ASSERT_EQ(run({"--print", "1", "--to", "lpt2"}).status, 0);
  EXPECT_EQ(readFile("port2.prn"), alpha);
  // Without --to, the saved printer choice.
  writeFile("gqt.996", std::string("\x02\x00\x00\x03", 4));
  std::remove("port2.prn");
  ASSERT_EQ(run({"--print", "1"}).status, 0);
  EXPECT_EQ(readFile("port2.prn"), alpha);
}

TEST_F(CommandLineModeTest, APdfDestinationGetsAPdf) {
  testsupport::writeDatafile({makeLabel("", {"{City}"})});
  writeFile("rows.csv", "City\nOslo\nBergen\n");
  ModeResult out = run({"--print", "1", "--to", "pdf:" + path("label.pdf").string()});
  ASSERT_EQ(out.status, 0) << out.err;
  EXPECT_EQ(readFile("label.pdf").substr(0, 5), "%PDF-");
  out = run({"--merge", "rows.csv", "--template", "1", "--across", "2", "--to",
             "pdf:" + path("merge.pdf").string()});
  ASSERT_EQ(out.status, 0) << out.err;
  EXPECT_EQ(readFile("merge.pdf").substr(0, 5), "%PDF-");
  if (std::system("command -v pdftotext >/dev/null 2>&1") == 0) {
    ASSERT_EQ(std::system("pdftotext -layout merge.pdf merge.txt"), 0);
    EXPECT_NE(readFile("merge.txt").find("Oslo"), std::string::npos);
    EXPECT_NE(readFile("merge.txt").find("Bergen"), std::string::npos);
  }
}

// The pages of a PDF as pdfinfo gives them ("Page 1 size: 252 x 72 pts" ...), one line
// each.
std::string pdfPageSizes(const std::string& pdf) {
  std::string sizes;
  std::istringstream info(
      testsupport::commandOutput("pdfinfo -f 1 -l 100000 '" + pdf + "' 2>&1"));
  for (std::string line; std::getline(info, line);)
    if (line.rfind("Page ", 0) == 0 && line.find(" size:") != std::string::npos)
      sizes += line + "\n";
  return sizes;
}

// A PDF file is staged, so a merge into one goes in one pass: rows from a pipe need no
// temporary copy, and its pages are those of the same merge counted first (through a
// PDF printer command), however few rows there are.
TEST_F(CommandLineModeTest, AMergeIntoAPdfFileGoesInOnePass) {
  if (std::system("command -v pdfinfo >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "poppler-utils (pdfinfo) not installed";
  testsupport::writeDatafile({makeLabel("", {"{City}"})});
  const char* tmpdir = std::getenv("TMPDIR");
  const std::string oldTmpdir = tmpdir != nullptr ? tmpdir : "";
  auto restoreTmpdir = [&] {
    if (tmpdir == nullptr) {
      unsetenv("TMPDIR");
    } else {
      setenv("TMPDIR", oldTmpdir.c_str(), 1);
    }
  };
  for (const char* rows : {"City\nOslo\n", "City\nOslo\nBergen\nTromso\nBodo\n"}) {
    SCOPED_TRACE(rows);
    // No temporary file can be made: a merge that needs one fails.
    setenv("TMPDIR", path("no-such-dir").c_str(), 1);
    for (const std::string to : {"pdf:merge.pdf", "pdf|cat > piped.pdf"}) {
      std::remove("rows.fifo");
      ASSERT_EQ(mkfifo("rows.fifo", 0600), 0);
      std::thread writer([rows] {
        std::ofstream fifo("rows.fifo", std::ios::binary);
        fifo << rows;
      });
      const ModeResult out = run({"--merge", "rows.fifo", "--template", "1", "--across",
                                  "3", "--to", to, "--quiet"});
      writer.join();
      if (to[3] == '|') {
        EXPECT_EQ(out.status, 1) << "checked first, through a copy it cannot make";
        EXPECT_NE(out.err.find("a temporary file to hold rows.fifo cannot be made"),
                  std::string::npos)
            << out.err;
      } else {
        EXPECT_EQ(out.status, 0) << out.err;
      }
    }
    restoreTmpdir();
    writeFile("rows.csv", rows);
    ASSERT_EQ(run({"--merge", "rows.csv", "--template", "1", "--across", "3", "--to",
                   "pdf|cat > piped.pdf", "--quiet"})
                  .status,
              0);
    EXPECT_NE(pdfPageSizes("merge.pdf"), "");
    EXPECT_EQ(pdfPageSizes("merge.pdf"), pdfPageSizes("piped.pdf"));
  }
}

TEST_F(CommandLineModeTest, PrinterAndFileErrorsAreStatusOneWithTheReason) {
  testsupport::writeDatafile({makeLabel("A", {"Alpha"})});
  ModeResult out = run({"--print", "1", "--to", "/nonexistent/dir/x.prn"});
  EXPECT_EQ(out.status, 1);
  EXPECT_EQ(out.err,
            "glimmer: printing to /nonexistent/dir/x.prn failed (No such file or "
            "directory)\n");
  out = run({"--print", "1", "--to", "|cat >/dev/null; exit 3"});
  EXPECT_EQ(out.status, 1);
  EXPECT_EQ(out.err,
            "glimmer: printing to |cat >/dev/null; exit 3 failed (exited with "
            "status 3)\n");
  std::remove("glimmer.dat");
  out = run({"--print", "1"});
  EXPECT_EQ(out.status, 1);
  EXPECT_EQ(out.err, "glimmer: there is no GLIMMER.DAT in this directory\n");
  out = run({"--export", "x.csv"});
  EXPECT_EQ(out.status, 1);
  testsupport::writeDatafile({makeLabel("A", {"Alpha"})});
  out = run({"--export", "/nonexistent/dir/x.csv"});
  EXPECT_EQ(out.status, 1);
  EXPECT_EQ(out.err,
            "glimmer: /nonexistent/dir/x.csv cannot be written (No such file or "
            "directory)\n");
  out = run({"--import", "missing.csv"});
  EXPECT_EQ(out.status, 1);
  EXPECT_EQ(out.err, "glimmer: missing.csv cannot be read (No such file or directory)\n");
}

TEST_F(CommandLineModeTest, MergePrintsEveryRowThroughTheTemplateAndItsCounterRunsOn) {
  labels::LabelRecord form = makeLabel("", {"{Name} No. ###"});
  form.linesOfText = 1;
  form.topToTop = 2;
  form.counterOn = 1;
  form.counterStart = 5;
  form.counterInterval = 10;
  testsupport::writeDatafile({makeLabel("Other", {"x"}), form});
  writeFile("rows.csv", "Name\nAnn\n\nBo\n,\nCy\n");
  ModeResult out = run(
      {"--merge", "rows.csv", "--template", "2", "--quantity", "2", "--to", "OUT.TXT"});
  ASSERT_EQ(out.status, 0) << out.err;
  EXPECT_EQ(readFile("out.txt"),
            "Ann No.   5\r\n\r\nAnn No.  15\r\n\r\nBo No.  25\r\n\r\nBo No.  35\r\n\r\n"
            "Cy No.  45\r\n\r\nCy No.  55\r\n\r\n");
  EXPECT_EQ(testsupport::readDatafile().size(), 2u) << "no row is stored";
  EXPECT_EQ(testsupport::readDatafile()[1].counterStart, 5);

  out = run({"--merge", "rows.csv", "--template", "2", "--across", "2", "--margin", "1",
             "--to", "OUT.TXT"});
  ASSERT_EQ(out.status, 0) << out.err;
  // Each label takes its width and the blank column of a stock size.
  const std::string ann = "Ann No.   5";
  EXPECT_EQ(readFile("out.txt"), " " + ann + std::string(36 - ann.size(), ' ') +
                                     "Bo No.  15\r\n\r\n Cy No.  25\r\n\r\n");
}

TEST_F(CommandLineModeTest, MergeIsTheF10RunOfTheLabelsTheRowsWouldMake) {
  labels::LabelRecord form =
      makeLabel("{Last}", {"{First} {Last}", "{Street}", "", "{City}"});
  form.width = 28;
  testsupport::writeDatafile({form});
  std::string rows = "First,Last,Street,City\n";
  for (int i = 0; i < 40; ++i)
    rows += "F" + std::to_string(i) + ",L" + std::to_string(i) + "," +
            std::to_string(i * 7) + " Main St,Town " + std::to_string(i % 5) + "\n";
  writeFile("rows.csv", rows);
  for (const char* across : {"1", "3"}) {
    ModeResult out = run({"--merge", "rows.csv", "--template", "1", "--across", across,
                          "--margin", "2", "--to", "OUT.TXT"});
    ASSERT_EQ(out.status, 0) << out.err;
    const std::string merged = readFile("out.txt");
    testsupport::writeDatafile({form});
    ASSERT_EQ(run({"--import", "rows.csv", "--template", "1", "--replace"}).status, 0);
    ASSERT_EQ(
        run({"--print", "1-200", "--across", across, "--margin", "2", "--to", "OUT.TXT"})
            .status,
        0);
    EXPECT_EQ(merged, readFile("out.txt")) << "across " << across;
    testsupport::writeDatafile({form});
  }
}

TEST_F(CommandLineModeTest, AMergeWithABadRowPrintsNothing) {
  testsupport::writeDatafile({makeLabel("", {"{City}"})});
  writeFile("out.txt", "earlier run");
  writeFile("rows.csv", "City\nOslo\nBergen\n" + std::string(36, 'x') + "\nTromso\n");
  ModeResult out = run({"--merge", "rows.csv", "--template", "1", "--to", "OUT.TXT"});
  EXPECT_EQ(out.status, 1);
  EXPECT_EQ(out.err,
            "glimmer: rows.csv: row 4: line 1 (\"{City}\") would be 36 characters, "
            "more than the 35 the label is wide (--cut cuts it); nothing was "
            "printed\n");
  EXPECT_EQ(readFile("out.txt"), "earlier run") << "the output was not even opened";
  out = run({"--merge", "rows.csv", "--template", "1", "--to", "OUT.TXT", "--cut"});
  EXPECT_EQ(out.status, 0);
  EXPECT_NE(readFile("out.txt").find(std::string(35, 'x') + "\r\n"), std::string::npos);
}

TEST_F(CommandLineModeTest, AMergeFromAPipeWithABadRowPrintsNothingAnywhere) {
  testsupport::writeDatafile({makeLabel("", {"{City}"})});
  const std::string label = "\r\n\r\n\r\n\r\n\r\n";
  // A file it replaces whole, a command (the rows are kept in a temporary file for the
  // print after the check) and standard input.
  const std::vector<std::string> destinations = {"OUT.TXT", "|cat > piped.txt"};
  for (const std::string& to : destinations) {
    for (const bool bad : {true, false}) {
      std::remove("out.txt");
      std::remove("piped.txt");
      std::remove("rows.fifo");
      ASSERT_EQ(mkfifo("rows.fifo", 0600), 0);
      std::thread writer([bad] {
        std::ofstream fifo("rows.fifo", std::ios::binary);
        fifo << "City\nOslo\nBergen\n" << (bad ? "\xD0\x96\n" : "") << "Tromso\n";
      });
      const ModeResult out =
          run({"--merge", "rows.fifo", "--template", "1", "--to", to, "--quiet"});
      writer.join();
      const std::string printed = readFile(to == "OUT.TXT" ? "out.txt" : "piped.txt");
      if (bad) {
        EXPECT_EQ(out.status, 1) << to;
        EXPECT_EQ(out.err,
                  "glimmer: rows.fifo: row 4, column \"City\": holds \xD0\x96 (U+0416), "
                  "which code page 437 has no form of; nothing was printed\n")
            << to;
        EXPECT_FALSE(fileExists(to == "OUT.TXT" ? "out.txt" : "piped.txt"))
            << to << ": not even opened";
      } else {
        EXPECT_EQ(out.status, 0) << to << out.err;
        EXPECT_EQ(printed,
                  "Oslo" + label + "\r\nBergen" + label + "\r\nTromso" + label + "\r\n")
            << to;
      }
    }
  }
}

// ---------------------------------------------------------------------------------------
// The program itself
// ---------------------------------------------------------------------------------------

// Runs the glimmer binary with no terminal: standard input from /dev/null, the outputs
// to files. Its exit status.
// ---------------------------------------------------------------------------------------
// The labels folder
// ---------------------------------------------------------------------------------------

class LabelsFolderTest : public CommandLineModeTest {
 protected:
  void SetUp() override {
    CommandLineModeTest::SetUp();
    unsetenv("GLIMMER_LABELS");
    if (const char* home = std::getenv("HOME")) savedHome_ = home;
  }
  void TearDown() override {
    unsetenv("GLIMMER_LABELS");
    if (savedHome_.empty())
      unsetenv("HOME");
    else
      setenv("HOME", savedHome_.c_str(), 1);
    dos::testing::setProgramDirectory("");
    CommandLineModeTest::TearDown();
  }
  std::string current() const { return std::filesystem::current_path().string(); }

 private:
  std::string savedHome_;
};

// Every mode works in the folder as if started there: the datafile and the settings
// file are read there, OUT.TXT and the names on the command line are written there.
TEST_F(LabelsFolderTest, EveryModeWorksInTheFolderItIsGiven) {
  for (const char* folder : {"shop", "home"}) {
    std::filesystem::create_directory(path(folder));
    std::filesystem::current_path(path(folder));
    testsupport::writeDatafile({makeLabel(folder, {folder})});
    writeFile(std::string(folder) + "/gqt.996", std::string("\x04\x00\x00\x03", 4));
    std::filesystem::current_path(dir_);
  }
  struct Case {
    const char* what;
    std::vector<std::string> args;
    const char* environment;  // GLIMMER_LABELS, or nullptr
    const char* folder;       // where the run works
  } cases[] = {
      {"--dir", {"--dir", "shop", "--export", "out.csv"}, nullptr, "shop"},
      {"-C", {"-C", "home", "--export", "out.csv"}, nullptr, "home"},
      {"GLIMMER_LABELS", {"--export", "out.csv"}, "home", "home"},
      {"--dir before GLIMMER_LABELS",
       {"--dir", "shop", "--export", "out.csv"},
       "home",
       "shop"},
      {"an empty GLIMMER_LABELS", {"--export", "out.csv"}, "", "."},
  };
  testsupport::writeDatafile({makeLabel(".", {"here"})});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::current_path(dir_);
    if (c.environment)
      setenv("GLIMMER_LABELS", c.environment, 1);
    else
      unsetenv("GLIMMER_LABELS");
    const ModeResult got = run(c.args);
    ASSERT_EQ(got.status, 0) << got.err;
    EXPECT_EQ(current(),
              std::string(c.folder) == "." ? dir_.string() : path(c.folder).string());
    const std::string csv = readFile(std::string(c.folder) + "/out.csv");
    EXPECT_NE(csv.find(std::string(",") + c.folder + ","), std::string::npos) << csv;
    std::filesystem::remove(dir_ / c.folder / "out.csv");
  }

  // The printer choice of the folder's GQT.996 (OUT.TXT) is written there too.
  std::filesystem::current_path(dir_);
  unsetenv("GLIMMER_LABELS");
  ASSERT_EQ(run({"--dir", "shop", "--print", "1"}).status, 0);
  EXPECT_EQ(readFile("shop/out.txt"), "shop\r\n\r\n\r\n\r\n\r\n\r\n");
  EXPECT_FALSE(fileExists("out.txt"));
}

TEST_F(LabelsFolderTest, AFolderThatCannotBeEnteredIsStatusOneAndMakesNothing) {
  writeFile("plain", "a file");
  const struct {
    std::vector<std::string> args;
    const char* environment;
    const char* says;
  } cases[] = {
      {{"--dir", "nowhere", "--export", "x.csv"},
       nullptr,
       "glimmer: nowhere: No such file or directory\n"},
      {{"--export", "x.csv"}, "nowhere", "glimmer: nowhere: No such file or directory\n"},
      {{"--dir", "plain", "--print", "1"}, nullptr, "glimmer: plain: Not a directory\n"},
      {{"--dir", "plain"}, nullptr, "glimmer: plain: Not a directory\n"},
      {{"--dir", "no/such/parent"},
       nullptr,
       "glimmer: no/such/parent: No such file or directory\n"},
  };
  for (const auto& c : cases) {
    if (c.environment)
      setenv("GLIMMER_LABELS", c.environment, 1);
    else
      unsetenv("GLIMMER_LABELS");
    const ModeResult got = run(c.args);
    EXPECT_EQ(got.status, 1) << c.says;
    EXPECT_EQ(got.err, c.says);
    EXPECT_EQ(got.out, "");
    EXPECT_EQ(current(), dir_.string());
  }
  EXPECT_FALSE(fileExists("nowhere"));
  EXPECT_FALSE(fileExists("no"));
  EXPECT_FALSE(fileExists("x.csv"));
}

// The full screen makes a folder that is missing, with the starting datafile of the
// installation in it (the desktop entry runs glimmer --dir ~/glimmer-labels); a folder
// that is there is only entered.
TEST_F(LabelsFolderTest, TheFullScreenMakesAMissingFolderWithTheStartingDatafile) {
  const std::filesystem::path programDir = path("inst") / "bin";
  const std::filesystem::path starting =
      (programDir / glimmerquist::kInstalledDataDir / "glimmer.dat").lexically_normal();
  std::filesystem::create_directories(starting.parent_path());
  const std::string sample = testsupport::datafileBytes(
      {makeLabel("Sample", {"A sample label"}), makeLabel("Two", {"Second"})});
  writeFile(std::filesystem::relative(starting, dir_).string(), sample);
  dos::testing::setProgramDirectory(programDir.string());
  std::filesystem::create_directory(path("home"));
  setenv("HOME", path("home").c_str(), 1);

  ModeResult got = run({"--dir", "~/glimmer-labels"});
  ASSERT_EQ(got.status, 0) << got.err;
  EXPECT_EQ(current(), path("home/glimmer-labels").string());
  EXPECT_EQ(readFile("home/glimmer-labels/glimmer.dat"), sample);

  // The run itself: the sample labels are loaded; F8 saves them there.
  keys.pressExtended(con::scan::F8);
  EXPECT_TRUE(testsupport::runGlimmer().ended);
  EXPECT_EQ(trimmed(testsupport::readDatafile()[1].labelName), "Two");
  EXPECT_TRUE(fileExists("home/glimmer-labels/gqt.996"));
  EXPECT_FALSE(fileExists("glimmer.dat"));

  // Entered again, the folder keeps its labels: nothing is copied over them.
  std::filesystem::current_path(dir_);
  testsupport::writeDatafile({makeLabel("Mine", {"my own"})},
                             "home/glimmer-labels/glimmer.dat");
  const std::string mine = readFile("home/glimmer-labels/glimmer.dat");
  setenv("GLIMMER_LABELS", "~/glimmer-labels", 1);
  ASSERT_EQ(run({}).status, 0);
  EXPECT_EQ(current(), path("home/glimmer-labels").string());
  EXPECT_EQ(readFile("home/glimmer-labels/glimmer.dat"), mine);

  // Without an installation the new folder is made empty; the program then asks the
  // missing-datafile question there.
  std::filesystem::current_path(dir_);
  dos::testing::setProgramDirectory(path("elsewhere").string());
  ASSERT_EQ(run({"-C", "fresh"}).status, 0);
  EXPECT_EQ(current(), path("fresh").string());
  EXPECT_TRUE(std::filesystem::is_empty(path("fresh")));
}

int runBinary(const std::string& args) {
  const std::string command =
      "TERM= '" GLIMMER_BINARY "' " + args + " </dev/null >stdout.txt 2>stderr.txt";
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(CommandLineModeTest, TheProgramNeedsNoTerminalForItsModes) {
  EXPECT_EQ(runBinary("--no-such-option"), 2);
  EXPECT_EQ(readFile("stdout.txt"), "");
  EXPECT_EQ(readFile("stderr.txt"),
            "glimmer: --no-such-option is not an option of glimmer (glimmer --help tells "
            "more)\n");
  EXPECT_EQ(runBinary("--help"), 0);
  EXPECT_EQ(readFile("stdout.txt").rfind("Usage: glimmer [MONO | CGA | VGA | word]", 0),
            0u);

  testsupport::writeDatafile({makeLabel("A", {"Alpha"})});
  EXPECT_EQ(runBinary("--export -"), 0);
  EXPECT_NE(readFile("stdout.txt").find("\r\n1,A,\" 1/ 2/26\",Alpha,"),
            std::string::npos);
  EXPECT_EQ(runBinary("--print 1 --to OUT.TXT"), 0);
  EXPECT_EQ(readFile("out.txt"), "Alpha\r\n\r\n\r\n\r\n\r\n\r\n");
  EXPECT_EQ(readFile("stderr.txt"), "");
  writeFile("in.csv", "name\nB\n");
  EXPECT_EQ(runBinary("--import in.csv"), 0);
  EXPECT_EQ(readFile("stdout.txt"), "glimmer: 1 label imported as label 2; 2 in use\n");
  EXPECT_EQ(runBinary("--import missing.csv"), 1);
}

// The program run through the shell with these redirections (TERM unset, standard
// input from /dev/null unless they say otherwise). Its exit status.
int runBinaryWith(const std::string& args, const std::string& redirections) {
  const std::string command = "TERM= LC_ALL=C.UTF-8 '" GLIMMER_BINARY "' </dev/null " +
                              args + " " + redirections + " 2>stderr.txt";
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(CommandLineModeTest, WhatTheProgramSaysAndItsExitStatus) {
  labels::LabelRecord form = makeLabel("", {"{Name}", "{City}"});
  form.linesOfText = 2;
  form.topToTop = 3;
  testsupport::writeDatafile({makeLabel("A", {"Alpha \x82"}), form});
  writeFile("rows.csv", "Name,City\nAnn,Oslo\nBo,\n");
  writeFile("in.csv", "name\nNew\n");
  const std::string merged = "Ann\r\nOslo\r\n\r\nBo\r\n\r\n\r\n";
  const std::string full = "glimmer: standard output: No space left on device\n";
  const struct {
    std::string args, redirect;
    int status;
    std::string out, err;
  } cases[] = {
      {"--version", ">stdout.txt", 0, "Glimmerquist 1.5.3\n", ""},
      {"--version", ">/dev/full", 1, "", full},
      {"--help", ">/dev/full", 1, "", full},
      {"--export -", ">/dev/full", 1, "", full},
      {"", ">stdout.txt", 1, "",
       "glimmer: This program needs a terminal (standard input and output).\n"},
      {"--merge rows.csv --template 2 --to OUT.TXT", ">stdout.txt", 0,
       "glimmer: 2 labels printed from 2 rows to OUT.TXT\n", ""},
      {"--merge rows.csv --template 2 --quantity 3 --rows 3 --to OUT.TXT", ">stdout.txt",
       0, "glimmer: 3 labels printed from 1 row to OUT.TXT\n", ""},
      {"--merge rows.csv --template 2 --to OUT.TXT --quiet", ">stdout.txt", 0, "", ""},
      {"--merge rows.csv --template 2 --to OUT.TXT", ">/dev/full", 1, "", full},
      {"--import in.csv --quiet", ">stdout.txt", 0, "", ""},
      // The labels on standard output, the summary beside them.
      {"--print 1 --to -", ">stdout.txt", 0, "Alpha \x82\r\n\r\n\r\n\r\n\r\n\r\n", ""},
      {"--merge rows.csv --template 2 --to -", ">stdout.txt", 0, merged,
       "glimmer: 2 labels printed from 2 rows to standard output\n"},
      {"--merge - --template 2 --to - <rows.csv", ">stdout.txt", 0, merged,
       "glimmer: 2 labels printed from 2 rows to standard output\n"},
      {"--print 1 --to -", ">/dev/full", 1, "",
       "glimmer: printing to standard output failed (No space left on device)\n"},
      {"--print 1 --dry-run", ">stdout.txt", 0, "Alpha \xC3\xA9\n\n\n\n\n\n", ""},
      {"--merge rows.csv --template 2 --dry-run --quiet", ">stdout.txt", 0,
       "Ann\nOslo\n\nBo\n\n\n", ""},
      {"--bogus", ">stdout.txt", 2, "",
       "glimmer: --bogus is not an option of glimmer (glimmer --help tells more)\n"},
      {"--print 3-1", ">stdout.txt", 2, "",
       "glimmer: --print: \"3-1\" ends before it starts (glimmer --help tells more)\n"},
  };
  for (const auto& c : cases) {
    std::remove("stdout.txt");
    EXPECT_EQ(runBinaryWith(c.args, c.redirect), c.status) << c.args << " " << c.redirect;
    EXPECT_EQ(readFile("stdout.txt"), c.out) << c.args << " " << c.redirect;
    EXPECT_EQ(readFile("stderr.txt"), c.err) << c.args << " " << c.redirect;
  }
}

TEST_F(CommandLineModeTest, ADryRunShowsThePrintedLinesAndTouchesNothing) {
  labels::LabelRecord form =
      makeLabel("", {"{Name}", "{Company}", "{City}, {State} {ZIP}", "\xAB No. ##"});
  form.counterOn = 1;
  form.counterStart = 7;
  testsupport::writeDatafile({form, makeLabel("B", {"Caf\x82"})});
  writeFile("gqt.996", std::string("\x01\x00\x00\x03", 4));
  writeFile("rows.csv", "Name,Company,City,State,ZIP\nAnn,,Leeds,,LS1\nBo,Acme,,CA,\n");
  // The printer of the saved choice leaves a mark if it is ever started. Its stock, a
  // sheet its text destination could not print on, is no matter to a look.
  setenv("GLIMMER_LPT1", "|touch started", 1);
  std::filesystem::create_directories(".config/glimmerquist");
  writeFile(".config/glimmerquist/printers.toml",
            "[LPT1]\nstock = \"Avery 5160\"\nnext_cell = 4\n");
  const std::string setup = readFile(".config/glimmerquist/printers.toml");
  const std::string datafile = readFile("glimmer.dat");
  // Two labels side by side: each 35 columns and a blank one.
  auto across = [](const std::string& left, const std::string& right) {
    const size_t shown = left.size() - (left.rfind("\xC2\xBD", 0) == 0 ? 1 : 0);
    return (left + std::string(36 - shown, ' ') + right) + "\n";
  };
  const struct {
    std::string args, locale, expected;
  } cases[] = {
      {"--merge rows.csv --template 1 --across 2 --margin 1", "C.UTF-8",
       " " + across("Ann", "Bo") + " " + across("Leeds, LS1", "Acme") + " " +
           across("\xC2\xBD No.  7", "CA") + " " + across("", "\xC2\xBD No.  8") +
           " \n\n"},
      {"--merge rows.csv --template 1 --keep-blank-lines", "C.UTF-8",
       "Ann\n\nLeeds,  LS1\n\xC2\xBD No.  7\n\n\n"
       "Bo\nAcme\n, CA\n\xC2\xBD No.  8\n\n\n"},
      {"--print 2", "C.UTF-8", "Caf\xC3\xA9\n\n\n\n\n\n"},
      {"--print 2", "C", "Cafe\n\n\n\n\n\n"},
  };
  for (const auto& c : cases) {
    const std::string command = "TERM= LC_ALL=" + c.locale + " '" GLIMMER_BINARY "' " +
                                c.args + " --dry-run </dev/null >stdout.txt 2>stderr.txt";
    ASSERT_EQ(std::system(command.c_str()), 0)
        << c.args << ": " << readFile("stderr.txt");
    EXPECT_EQ(readFile("stdout.txt"), c.expected) << c.args << " " << c.locale;
  }
  EXPECT_FALSE(fileExists("started")) << "no printer was started";
  EXPECT_FALSE(fileExists("out.txt"));
  EXPECT_EQ(readFile("glimmer.dat"), datafile);
  EXPECT_EQ(readFile("gqt.996"), std::string("\x01\x00\x00\x03", 4));
  EXPECT_EQ(readFile(".config/glimmerquist/printers.toml"), setup);
  unsetenv("GLIMMER_LPT1");
  std::filesystem::remove(".config/glimmerquist/printers.toml");

  // What it shows is what OUT.TXT gets, but for the characters and the line ends.
  ASSERT_EQ(run({"--merge", "rows.csv", "--template", "1", "--to", "OUT.TXT"}).status, 0);
  std::string printed = readFile("out.txt");
  std::string shown;
  for (size_t i = 0; i < printed.size(); ++i) {
    if (printed.compare(i, 2, "\r\n") == 0) {
      shown += "\n";
      ++i;
    } else {
      shown += csv::toUtf8(printed.substr(i, 1));
    }
  }
  ASSERT_EQ(
      std::system("TERM= LC_ALL=C.UTF-8 '" GLIMMER_BINARY
                  "' --merge rows.csv --template 1 --dry-run </dev/null >stdout.txt "
                  "2>stderr.txt"),
      0);
  EXPECT_EQ(readFile("stdout.txt"), shown);
  EXPECT_EQ(readFile("stderr.txt"),
            "glimmer: 2 labels shown from 2 rows to standard output\n");
}

// A run that would print no label opens no destination: a file, OUT.TXT and a PDF stay
// as they were (no empty file, no PDF of no page), a printer command is not started. A
// range of empty slots is said to be one; a merge of no row says where nothing went.
TEST_F(CommandLineModeTest, ARunOfNoLabelLeavesItsDestinationAsItWas) {
  testsupport::writeDatafile({makeLabel("", {"{City}"}), makeLabel("B", {"Bo"})});
  writeFile("rows.csv", "City\nOslo\nBergen\n");
  writeFile("header.csv", "City\n");
  const struct {
    std::vector<std::string> args;
    int status;
    std::string out, err;
  } cases[] = {
      {{"--print", "3", "--to", "pdf:keep.pdf"},
       1,
       "",
       "glimmer: label 3 is not in use; nothing was printed\n"},
      {{"--print", "3-200", "--to", "OUT.TXT"},
       1,
       "",
       "glimmer: none of labels 3-200 is in use; nothing was printed\n"},
      {{"--print", "5-$C8", "--to", "|touch started", "--dry-run"},
       1,
       "",
       "glimmer: none of labels 5-200 is in use; nothing was printed\n"},
      {{"--merge", "rows.csv", "--template", "1", "--rows", "9", "--to", "pdf:keep.pdf"},
       0,
       "glimmer: 0 labels printed from 0 rows; nothing was sent to pdf:keep.pdf\n",
       ""},
      {{"--merge", "rows.csv", "--template", "1", "--quantity", "0", "--to",
        "|touch started"},
       0,
       "glimmer: 0 labels printed from 2 rows; nothing was sent to |touch started\n",
       ""},
      {{"--merge", "header.csv", "--template", "1", "--to", "keep.txt"},
       0,
       "glimmer: 0 labels printed from 0 rows; keep.txt is left as it was\n",
       ""},
      {{"--merge", "rows.csv", "--template", "1", "--rows", "1", "--to", "OUT.TXT",
        "--quiet"},
       0,
       "",
       ""},
  };
  // A printer leaves a mark if it is ever started; the files are an earlier run's.
  for (const auto& c : cases) {
    std::string all;
    for (const std::string& a : c.args) all += a + " ";
    writeFile("keep.pdf", "%PDF of an earlier run");
    writeFile("keep.txt", "earlier");
    writeFile("out.txt", "earlier");
    const ModeResult got = run(c.args);
    EXPECT_EQ(got.status, c.status) << all << got.err;
    EXPECT_EQ(got.out, c.out) << all;
    EXPECT_EQ(got.err, c.err) << all;
    EXPECT_EQ(readFile("keep.pdf"), "%PDF of an earlier run") << all;
    EXPECT_EQ(readFile("keep.txt"), "earlier") << all;
    EXPECT_EQ(readFile("out.txt"), "earlier") << all;
    EXPECT_FALSE(fileExists("started")) << all;
  }
  // One label in use is enough for the range to print.
  EXPECT_EQ(run({"--print", "2-200", "--to", "pdf:keep.pdf"}).status, 0);
  EXPECT_EQ(readFile("keep.pdf").rfind("%PDF-", 0), 0u);
}

TEST_F(CommandLineModeTest, AMergeIntoAFileReplacesItOnlyWhenEveryRowWasGood) {
  testsupport::writeDatafile({makeLabel("", {"{City}"})});
  writeFile("good.csv", "City\nOslo\nBergen\n");
  writeFile("bad.csv", "City\nOslo\n" + std::string(36, 'x') + "\nBergen\n");
  const std::string printed =
      "Oslo\r\n\r\n\r\n\r\n\r\n\r\nBergen\r\n\r\n\r\n\r\n\r\n\r\n";
  ASSERT_EQ(mkdir("sub", 0700), 0);
  writeFile("sub/target.txt", "earlier");
  ASSERT_EQ(symlink("sub/target.txt", "link.txt"), 0);
  const struct {
    const char* what;
    std::vector<std::string> to;  // --to, or nothing for LPT2
    const char* file;             // what the merge writes
  } cases[] = {
      {"OUT.TXT", {"--to", "OUT.TXT"}, "out.txt"},
      {"a path", {"--to", "sub/labels.txt"}, "sub/labels.txt"},
      {"a port that is a file", {"--to", "LPT2"}, "sub/port.txt"},
      {"a link to a file", {"--to", "link.txt"}, "sub/target.txt"},
  };
  setenv("GLIMMER_LPT2", "sub/port.txt", 1);
  for (const auto& c : cases) {
    writeFile(c.file, "earlier");
    ASSERT_EQ(chmod(path(c.file).c_str(), 0640), 0);
    std::vector<std::string> args = {"--merge", "bad.csv", "--template", "1"};
    args.insert(args.end(), c.to.begin(), c.to.end());
    ModeResult out = run(args);
    EXPECT_EQ(out.status, 1) << c.what;
    EXPECT_NE(out.err.find("; nothing was printed"), std::string::npos) << out.err;
    EXPECT_EQ(readFile(c.file), "earlier") << c.what;
    args[1] = "good.csv";
    out = run(args);
    EXPECT_EQ(out.status, 0) << c.what << ": " << out.err;
    EXPECT_EQ(readFile(c.file), printed) << c.what;
    struct stat st;
    ASSERT_EQ(stat(path(c.file).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u) << c.what << ": the file keeps its mode";
  }
  struct stat st;
  ASSERT_EQ(lstat("link.txt", &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link stays a link";
  // A disk that fills up half-way leaves the earlier file too.
  writeFile("out.txt", "earlier");
  dos::testing::failWrites("out.txt", 10);
  const ModeResult full =
      run({"--merge", "good.csv", "--template", "1", "--to", "OUT.TXT"});
  dos::testing::clearFaults();
  EXPECT_EQ(full.status, 1);
  EXPECT_EQ(full.err, "glimmer: printing to OUT.TXT failed (No space left on device)\n");
  EXPECT_EQ(readFile("out.txt"), "earlier");
  // No temporary is left beside any of them.
  for (const char* dir : {".", "sub"}) {
    for (const auto& entry : std::filesystem::directory_iterator(path(dir)))
      EXPECT_EQ(entry.path().filename().string().find(".new"), std::string::npos)
          << entry.path();
  }
  // A device and a FIFO are written as they are, after the check.
  EXPECT_EQ(run({"--merge", "good.csv", "--template", "1", "--to", "/dev/null"}).status,
            0);
  ASSERT_EQ(mkfifo("printer.fifo", 0600), 0);
  // Its reader is there first; the few labels wait in the pipe for it.
  const int fifo = open("printer.fifo", O_RDONLY | O_NONBLOCK);
  ASSERT_GE(fifo, 0);
  const ModeResult out =
      run({"--merge", "good.csv", "--template", "1", "--to", "printer.fifo"});
  EXPECT_EQ(out.status, 0) << out.err;
  std::string got(4096, '\0');
  const ssize_t n = read(fifo, got.data(), got.size());
  close(fifo);
  got.resize(n > 0 ? static_cast<size_t>(n) : 0);
  EXPECT_EQ(got, printed);
  ASSERT_EQ(lstat("printer.fifo", &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode)) << "the FIFO is not replaced";
}

TEST_F(CommandLineModeTest, RowsAreChosenAndBadRowsSkippedOnRequest) {
  testsupport::writeDatafile({makeLabel("{City}", {"{City}"})});
  writeFile("rows.csv", "City\nOslo\n\xF0\x9F\x98\x80 Bergen\n\nTromso\n" +
                            std::string(36, 'x') + "\nMolde\n");
  const std::string label = "\r\n\r\n\r\n\r\n\r\n";
  const struct {
    std::vector<std::string> args;
    int status;
    std::string printed, out, err;
  } cases[] = {
      {{"--rows", "2,5"},
       0,
       "Oslo" + label + "\r\nTromso" + label + "\r\n",
       "glimmer: 2 labels printed from 2 rows to OUT.TXT\n",
       ""},
      {{"--rows", "3"},
       1,
       "",
       "",
       "glimmer: rows.csv: row 3, column \"City\": holds \xF0\x9F\x98\x80 (U+1F600), "
       "which code page 437 has no form of; nothing was printed\n"},
      {{"--skip-bad-rows"},
       0,
       "Oslo" + label + "\r\nTromso" + label + "\r\nMolde" + label + "\r\n",
       "glimmer: 3 labels printed from 3 rows to OUT.TXT; 2 rows skipped\n",
       "glimmer: rows.csv: row 3, column \"City\": holds \xF0\x9F\x98\x80 (U+1F600), "
       "which code page 437 has no form of; skipped\n"
       "glimmer: rows.csv: row 6: line 1 (\"{City}\") would be 36 characters, more than "
       "the 35 the label is wide (--cut cuts it); skipped\n"},
      {{"--skip-bad-rows", "--rows", "6-7", "--to", "|cat > piped.txt"},
       0,
       "Molde" + label + "\r\n",
       "glimmer: 1 label printed from 1 row to |cat > piped.txt; 1 row skipped\n",
       "glimmer: rows.csv: row 6: line 1 (\"{City}\") would be 36 characters, more than "
       "the 35 the label is wide (--cut cuts it); skipped\n"},
  };
  for (const auto& c : cases) {
    std::remove("out.txt");
    std::remove("piped.txt");
    std::vector<std::string> args = {"--merge", "rows.csv", "--template", "1"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    if (std::find(args.begin(), args.end(), "--to") == args.end()) {
      args.push_back("--to");
      args.push_back("OUT.TXT");
    }
    const ModeResult out = run(args);
    const std::string what = c.args.front() + " " + c.args.back();
    EXPECT_EQ(out.status, c.status) << what;
    EXPECT_EQ(out.out, c.out) << what;
    EXPECT_EQ(out.err, c.err) << what;
    EXPECT_EQ(readFile(fileExists("piped.txt") ? "piped.txt" : "out.txt"), c.printed)
        << what;
  }

  // An import takes the same choice.
  const ModeResult out = run(
      {"--import", "rows.csv", "--template", "1", "--skip-bad-rows", "--rows", "3-6"});
  EXPECT_EQ(out.status, 0) << out.err;
  EXPECT_EQ(out.out, "glimmer: 1 label imported as label 2; 2 in use; 2 rows skipped\n");
  EXPECT_EQ(std::count(out.err.begin(), out.err.end(), '\n'), 2) << out.err;
  const auto saved = testsupport::readDatafile();
  ASSERT_EQ(saved.size(), 2u);
  EXPECT_EQ(trimmed(saved[1].labelName), "Tromso");

  // Rows after the last one chosen are not read: a broken tail does not matter.
  writeFile("tail.csv", "City\nOslo\nBergen\n\"never closed\n");
  for (const char* mode : {"--merge", "--import"}) {
    std::vector<std::string> args = {mode, "tail.csv", "--template",
                                     "1",  "--rows",   "2-3"};
    if (std::string(mode) == "--merge") args.insert(args.end(), {"--to", "OUT.TXT"});
    const ModeResult got = run(args);
    EXPECT_EQ(got.status, 0) << mode << ": " << got.err;
  }
  EXPECT_EQ(
      run({"--merge", "tail.csv", "--template", "1", "--rows", "2-4", "--to", "OUT.TXT"})
          .status,
      1);
}

TEST_F(CommandLineModeTest, AFullLengthNameComesBackAndCountsAreSaidRight) {
  labels::LabelRecord full = makeLabel("", {"line"});
  full.labelName.assign(std::string(29, 'N'));  // as the datafile holds it
  testsupport::writeDatafile({full, makeLabel("Other", {"x"})});
  const std::string before = readFile("glimmer.dat");
  ASSERT_EQ(run({"--export", "labels.csv"}).status, 0);
  ModeResult out = run({"--import", "labels.csv", "--replace"});
  ASSERT_EQ(out.status, 0) << out.err;
  EXPECT_EQ(readFile("glimmer.dat"), before);

  // One label, one free slot: the counts in the message.
  std::vector<labels::LabelRecord> many;
  for (int i = 1; i <= 199; ++i)
    many.push_back(makeLabel("L" + std::to_string(i), {"x"}));
  testsupport::writeDatafile(many);
  writeFile("two.csv", "name\nA\nB\n");
  out = run({"--import", "two.csv"});
  EXPECT_EQ(out.err,
            "glimmer: two.csv has 2 labels, but only 1 fits (199 of the 200 slots are in "
            "use); nothing was imported\n");
  many.resize(1);
  many.push_back(makeLabel("", {}));
  testsupport::writeDatafile(many);
  writeFile("one.csv", "name\nA\n");
  out = run({"--import", "one.csv"});
  EXPECT_EQ(out.out, "glimmer: 1 label imported as label 2; 2 in use\n");
}

}  // namespace
