// Address books as users have them, through the command line's import and merge: the
// exports of LibreOffice Calc, files Python's csv module writes in each dialect and
// character set, files iconv converted, contacts files; each gives the labels of the
// same addresses. The export's round trip holds through every dialect; --delimiter and
// --encoding are read and checked; messages name records as a spreadsheet numbers its
// rows and show a header's bytes escaped.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "glimmer/command_line.h"
#include "support/glimmer_harness.h"

namespace {

using glimmer::CommandLine;
using glimmer::ModeResult;
using testsupport::makeLabel;
using testsupport::trimmed;

std::string addressBook(const std::string& name) {
  const char* data = std::getenv("GLIMMER_TEST_DATA");
  std::ifstream in(
      std::string(data != nullptr ? data : "tests/data") + "/address_books/" + name,
      std::ios::binary);
  std::string bytes(std::istreambuf_iterator<char>(in), {});
  if (bytes.empty())
    ADD_FAILURE() << name << " is missing (GLIMMER_TEST_DATA is set by ctest)";
  return bytes;
}

bool haveProgram(const char* name) {
  return std::system(("command -v " + std::string(name) + " >/dev/null 2>&1").c_str()) ==
         0;
}

class AddressBookTest : public testsupport::GlimmerTest {
 protected:
  ModeResult run(const std::vector<std::string>& args) {
    CommandLine line;
    return glimmer::runCommandLine(args, line);
  }

  // The mailing-label template as label 1, and nothing else in the datafile.
  void writeTemplate(std::vector<std::string_view> lines, std::string_view name) {
    labels::LabelRecord form = makeLabel(name, {});
    for (size_t i = 0; i < lines.size(); ++i)
      form.line(static_cast<int>(i) + 1).assign(lines[i]);
    form.width = 40;
    testsupport::writeDatafile({form});
  }

  // The datafile an import of the file through the template leaves.
  std::string importThrough(const std::string& file,
                            std::vector<std::string> options = {},
                            ModeResult* result = nullptr) {
    writeTemplate({"{First Name} {Last Name}", "{Street}", "{ZIP} {City}", "{Country}"},
                  "{Last Name}");
    std::vector<std::string> args = {"--import", file, "--template", "1"};
    args.insert(args.end(), options.begin(), options.end());
    const ModeResult out = run(args);
    if (result != nullptr) *result = out;
    EXPECT_EQ(out.status, 0) << file << ": " << out.err;
    return readFile("glimmer.dat");
  }
};

// ---------------------------------------------------------------------------------------
// Files from other programs
// ---------------------------------------------------------------------------------------

TEST_F(AddressBookTest, EveryExportOfTheCalcSheetGivesTheSameLabels) {
  writeFile("calc-comma.csv", addressBook("calc-comma.csv"));
  ModeResult out;
  const std::string labels = importThrough("calc-comma.csv", {}, &out);
  EXPECT_EQ(out.out, "glimmer: 5 labels imported as labels 2-6; 6 in use\n")
      << "the row with nothing in it is passed over";
  const auto saved = testsupport::readDatafile();
  ASSERT_EQ(saved.size(), 6u);
  EXPECT_EQ(trimmed(saved[1].labelName), "M\x81ller");
  EXPECT_EQ(trimmed(saved[1].line(1)), "J\x81rgen M\x81ller");
  EXPECT_EQ(trimmed(saved[1].line(2)),
            "Hauptstra\xE1"
            "e 1");
  EXPECT_EQ(trimmed(saved[1].line(3)), "50667 K\x94ln");
  EXPECT_EQ(trimmed(saved[2].line(2)), "12 Oak Lane; Apt 4");
  EXPECT_EQ(trimmed(saved[2].line(3)),
            "90-001 L\xA2"
            "dz");
  EXPECT_EQ(trimmed(saved[4].line(1)), "Bjorn \x8Fstr\x94m")
      << "\xC3\xB8 is its close form";

  for (const char* file : {"calc-semicolon.csv", "calc-tab-utf16.csv"}) {
    writeFile(file, addressBook(file));
    EXPECT_EQ(importThrough(file), labels) << file;
  }
  // Windows-1252 has no \xC5\x81: Calc wrote '?'.
  writeFile("cp1252.csv", addressBook("calc-semicolon-cp1252.csv"));
  std::string expected = labels;
  const size_t lodz = expected.find(
      "90-001 L\xA2"
      "dz");
  ASSERT_NE(lodz, std::string::npos);
  expected.replace(lodz, 11,
                   "90-001 ?\xA2"
                   "d?");
  EXPECT_EQ(importThrough("cp1252.csv", {"--encoding", "cp1252"}), expected);
}

TEST_F(AddressBookTest, PythonsCsvInEachDialectAndCharacterSetGivesTheSameLabels) {
  if (!haveProgram("python3")) GTEST_SKIP() << "python3 is not installed";
  writeFile("write.py", R"PY(
import csv, unicodedata
rows = [["First Name", "Last Name", "Street", "City", "ZIP", "Country"],
        ["J\u00fcrgen", "M\u00fcller", "Hauptstra\u00dfe 1", "K\u00f6ln", "50667", "Germany"],
        ["Zo\u00eb", "O'Neil, Jr.", "12 \"Oak\" Lane; Apt 4", "Cork", "", "Ireland"],
        ["Ana", "N\u00fa\u00f1ez", "Calle Mayor 5", "M\u00e1laga", "29001", "Espa\u00f1a"],
        ["", "", "", "", "", ""],
        ["S\u00f8ren", "\u00c5berg", "Torvet 1, 2. sal", "\u00c6r\u00f8", "5970", "Danmark"]]
csv.register_dialect("semicolon", delimiter=";", quoting=csv.QUOTE_ALL, lineterminator="\n")
files = {"excel-utf8.csv": ("excel", "utf-8"), "excel-tab-utf16.csv": ("excel-tab", "utf-16"),
         "semicolon-bom.csv": ("semicolon", "utf-8-sig"), "unix-utf8.csv": ("unix", "utf-8"),
         "excel-cp1252.csv": ("excel", "cp1252"), "semicolon-latin1.csv": ("semicolon", "latin-1"),
         "excel-tab-utf16be.csv": ("excel-tab", "utf-16-be")}
for name, (dialect, encoding) in files.items():
    with open(name, "w", newline="", encoding=encoding) as f:
        if encoding == "utf-16-be":
            f.write("\ufeff")
        csv.writer(f, dialect=dialect).writerows(rows)
# Accents written as combining marks, as macOS writes them.
with open("decomposed.csv", "w", newline="", encoding="utf-8") as f:
    csv.writer(f).writerows([[unicodedata.normalize("NFD", v) for v in r] for r in rows])
)PY");
  ASSERT_EQ(std::system("python3 write.py"), 0);
  const std::string labels = importThrough("excel-utf8.csv");
  const auto saved = testsupport::readDatafile();
  ASSERT_EQ(saved.size(), 5u);
  EXPECT_EQ(trimmed(saved[2].line(2)), "12 \"Oak\" Lane; Apt 4");
  EXPECT_EQ(trimmed(saved[4].line(1)),
            "Soren \x8F"
            "berg");
  const struct {
    const char* file;
    std::vector<std::string> options;
  } cases[] = {
      {"excel-tab-utf16.csv", {}},
      {"semicolon-bom.csv", {}},
      {"unix-utf8.csv", {}},
      {"excel-cp1252.csv", {"--encoding", "cp1252"}},
      {"semicolon-latin1.csv", {"--encoding", "latin1"}},
      {"excel-tab-utf16be.csv", {}},
      {"decomposed.csv", {}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(importThrough(c.file, c.options), labels) << c.file;
}

TEST_F(AddressBookTest, FilesIconvConvertedImportWithTheirEncoding) {
  if (!haveProgram("iconv")) GTEST_SKIP() << "iconv is not installed";
  writeFile("utf8.csv",
            "First Name;Last Name;Street;City;ZIP;Country\r\n"
            "J\xC3\xBCrgen;M\xC3\xBCller;Hauptstra\xC3\x9F"
            "e 1;K\xC3\xB6ln;50667;Germany\r\n"
            "\"Zo\xC3\xAB\";\"O'Neil; Jr.\";Stra\xC3\x9F"
            "e 2;Z\xC3\xBCrich;8001;CH\r\n");
  const std::string labels = importThrough("utf8.csv");
  const struct {
    const char* set;
    std::vector<std::string> options;
  } cases[] = {
      {"CP1252", {"--encoding", "cp1252"}},
      {"ISO-8859-15", {"--encoding", "ISO-8859-15"}},
      {"CP850", {"--encoding", "cp850"}},
      {"UTF-16BE", {"--encoding", "UTF-16BE"}},
      {"UTF-16", {}},  // with its byte-order mark
  };
  for (const auto& c : cases) {
    const std::string file = std::string("converted-") + c.set + ".csv";
    ASSERT_EQ(
        std::system(
            ("iconv -f UTF-8 -t " + std::string(c.set) + " utf8.csv > " + file).c_str()),
        0)
        << c.set;
    EXPECT_EQ(importThrough(file, c.options), labels) << c.set;
  }
  // Without the set, the file says what it is not, and where.
  writeTemplate({"{Last Name}"}, "x");
  const std::string before = readFile("glimmer.dat");
  ModeResult out = run({"--import", "converted-CP1252.csv", "--template", "1"});
  EXPECT_EQ(out.status, 1);
  EXPECT_EQ(
      out.err,
      "glimmer: converted-CP1252.csv: row 2, column \"Last Name\": is not UTF-8 text "
      "(--encoding names the file's character set, such as --encoding cp1252); "
      "nothing was imported\n");
  out = run({"--import", "converted-UTF-16BE.csv", "--template", "1"});
  EXPECT_EQ(out.status, 1);
  EXPECT_NE(out.err.find("give --encoding UTF-16LE or UTF-16BE"), std::string::npos)
      << out.err;
  EXPECT_EQ(readFile("glimmer.dat"), before);
}

TEST_F(AddressBookTest, ContactsFilesImportAndPrintThroughATemplate) {
  writeFile("abook.vcf", addressBook("abook.vcf"));
  writeTemplate({"{Full Name}", "{Extended Address}", "{Street}",
                 "{Postal Code} {Locality}", "{Country}"},
                "{Family Name}");
  ModeResult out = run({"--import", "abook.vcf", "--template", "1"});
  ASSERT_EQ(out.status, 0) << out.err;
  auto saved = testsupport::readDatafile();
  ASSERT_EQ(saved.size(), 3u);
  EXPECT_EQ(trimmed(saved[1].labelName), "\x8Fstr\x94m");
  EXPECT_EQ(trimmed(saved[1].line(2)), "2. sal");
  EXPECT_EQ(trimmed(saved[1].line(4)), "5970 \x92roskobing");
  EXPECT_EQ(trimmed(saved[2].line(1)),
            "Ana N\xA3\xA4"
            "ez");

  // The cards of Python's vobject printed as they are read, through a template of
  // single-line columns.
  writeFile("vobject.vcf", addressBook("vobject.vcf"));
  writeTemplate({"{Given Name} {Family Name}", "{Organization}",
                 "{Postal Code} {Locality}", "{Phone}"},
                "x");
  out = run({"--merge", "vobject.vcf", "--template", "1", "--to", "OUT.TXT"});
  ASSERT_EQ(out.status, 0) << out.err;
  EXPECT_EQ(
      readFile("out.txt"),
      "J\x81rgen M\x81ller\r\nM\x81ller & S\x94hne, GmbH, Vertrieb\r\n50667 K\x94ln\r\n"
      "+49 221 1234\r\n\r\n\r\n"
      "Zo\x89 O'Neil\r\nCaf\x82; Bar\r\n90-001 L\xA2"
      "dz\r\n+48 1\r\n\r\n\r\n");
}

// ---------------------------------------------------------------------------------------
// The round trip
// ---------------------------------------------------------------------------------------

TEST_F(AddressBookTest, AnExportComesBackThroughEveryDialect) {
  if (!haveProgram("python3")) GTEST_SKIP() << "python3 is not installed";
  // NOLINTBEGIN(bugprone-suspicious-missing-comma): "Stra\xE1" "e 1" ends the \x escape
  labels::LabelRecord a = makeLabel("M\x81ller; Co", {"J\x81rgen, \"Hans\"",
                                                      "Stra\xE1"
                                                      "e 1",
                                                      "  indented", "", "\xC4\xC4 end"});
  // NOLINTEND(bugprone-suspicious-missing-comma)
  labels::LabelRecord b = makeLabel("Tab", {"a;b,c", "\x01 \xAB"});
  b.counterOn = 1;
  b.counterStart = -3;
  testsupport::writeDatafile({a, b});
  ASSERT_EQ(run({"--export", "labels.csv"}).status, 0);
  ASSERT_EQ(run({"--import", "labels.csv", "--replace"}).status, 0);
  const std::string direct = readFile("glimmer.dat");
  writeFile("rewrite.py", R"PY(
import csv
rows = list(csv.reader(open("labels.csv", newline="", encoding="utf-8")))
for name, dialect, encoding in (("semicolon.csv", "semicolon", "utf-8-sig"),
                                ("tab.csv", "excel-tab", "utf-16")):
    csv.register_dialect("semicolon", delimiter=";", quoting=csv.QUOTE_ALL)
    with open(name, "w", newline="", encoding=encoding) as f:
        csv.writer(f, dialect=dialect).writerows(rows)
)PY");
  ASSERT_EQ(std::system("python3 rewrite.py"), 0);
  for (const char* file : {"semicolon.csv", "tab.csv"}) {
    const ModeResult out = run({"--import", file, "--replace"});
    EXPECT_EQ(out.status, 0) << file << ": " << out.err;
    EXPECT_EQ(readFile("glimmer.dat"), direct) << file;
  }
}

// ---------------------------------------------------------------------------------------
// Options and messages
// ---------------------------------------------------------------------------------------

TEST_F(AddressBookTest, DelimiterAndEncodingAreReadAndChecked) {
  const struct {
    std::vector<std::string> args;
    char delimiter;
    const char* encoding;
  } good[] = {
      {{"--import", "a.csv", "--delimiter", ";"}, ';', ""},
      {{"--import", "a.csv", "--delimiter", "tab"}, '\t', ""},
      {{"--import", "a.csv", "--delimiter", "\t", "--encoding", "cp1252"},
       '\t',
       "cp1252"},
      {{"--merge", "a.csv", "--template", "1", "--delimiter=|", "--encoding=UTF-16LE"},
       '|',
       "UTF-16LE"},
  };
  for (const auto& g : good) {
    CommandLine line;
    ModeResult error;
    ASSERT_TRUE(glimmer::parseCommandLine(g.args, line, error)) << error.err;
    EXPECT_EQ(line.delimiter, g.delimiter) << g.args.back();
    EXPECT_EQ(line.encoding, g.encoding) << g.args.back();
  }
  const struct {
    std::vector<std::string> args;
    const char* says;
  } bad[] = {
      {{"--print", "1", "--delimiter", ";"}, "--delimiter goes with --import or --merge"},
      {{"--export", "a.csv", "--encoding", "cp1252"},
       "--encoding goes with --import or --merge"},
      {{"--import", "a.csv", "--delimiter", ";;"},
       "--delimiter: \";;\" is not one character such as ';' or the word tab"},
      {{"--import", "a.csv", "--delimiter", "\""},
       "--delimiter: \"\"\" is not one character"},
      {{"--import", "a.csv", "--delimiter", ""},
       "--delimiter: \"\" is not one character"},
      {{"--import", "a.csv", "--encoding", "klingon"},
       "--encoding: \"klingon\" is not a character set this system knows (iconv -l lists "
       "them)"},
  };
  for (const auto& b : bad) {
    const ModeResult out = run(b.args);
    EXPECT_EQ(out.status, 2) << b.says;
    EXPECT_NE(out.err.find(b.says), std::string::npos) << out.err;
  }
  const ModeResult help = run({"--help"});
  for (const char* word : {"--delimiter C", "--encoding NAME", "vCard", "Postal Code"})
    EXPECT_NE(help.out.find(word), std::string::npos) << word;
}

TEST_F(AddressBookTest, MessagesNameRowsAsASpreadsheetAndShowHeaderBytesEscaped) {
  testsupport::writeDatafile({makeLabel("x", {"{City}"})});
  const std::string before = readFile("glimmer.dat");
  const struct {
    const char* what;
    std::string csv;
    std::vector<std::string> extra;
    const char* says;
  } cases[] = {
      {"a row after cells of several lines",
       "City,Notes\nOslo,\"one\ntwo\nthree\"\nBergen,\"a\r\nb\"\n\xD0\x96,x\n",
       {"--template", "1"},
       "glimmer: in.csv: row 4, column \"City\": holds \xD0\x96 (U+0416), which code "
       "page "
       "437 has no form of; nothing was imported\n"},
      {"an escape sequence in the header",
       "na\x1B[2Jme,line1\n",
       {},
       "glimmer: in.csv: column 1 of the header, \"na\\x1B[2Jme\", is not a label column "
       "(to "
       "fill a label from any columns, give --template)\n"},
      {"the header's name in a row's message",
       "City,\x07"
       "bell\nOslo,x,y\n",
       {"--template", "1"},
       "glimmer: in.csv: row 2 has a value in column 3, but the header names only 2 "
       "columns; nothing was imported\n"},
      {"a semicolon header read with commas",
       "name;line1\nA;B\n",
       {"--delimiter", ","},
       "glimmer: in.csv: column 1 of the header, \"name;line1\", is not a label column "
       "(to "
       "fill a label from any columns, give --template) (the columns were split at ','; "
       "--delimiter ';' splits them at ';')\n"},
  };
  for (const auto& c : cases) {
    writeFile("in.csv", c.csv);
    std::vector<std::string> args = {"--import", "in.csv"};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    const ModeResult out = run(args);
    EXPECT_EQ(out.status, 1) << c.what;
    EXPECT_EQ(out.err, c.says) << c.what;
    EXPECT_EQ(readFile("glimmer.dat"), before) << c.what;
  }
}

}  // namespace
