// The installer's run on the headless console: the screen, the destination field, making
// the destination, the documentation question and the closing note.
#include "install/install.h"

#include <gtest/gtest.h>

#include "install_fixture.h"

namespace installtest {
namespace {

constexpr uint8_t kEnter = 13;
constexpr uint8_t kBackspace = 8;
constexpr uint8_t kEsc = 27;

const std::string kFieldLabel = "Enter Destination  ";

TEST_F(InstallTest, ShowsTheScreenWithTheDefaultDestinationAndWaitsInTheField) {
  EXPECT_FALSE(run());
  std::vector<std::string> expected = {
      "  - Glimmerquist Hard Disk Installation Program -",
      "",
      "Enter Destination  C:\\LABEL",
      "",
      "Above is the destination for the program files.  The destination",
      "is made up of a drive letter, \"C\" for hard disk, and \"\\LABEL\" which",
      "is the subdirectory.  If the subdirectory does not exist then it",
      "will be automatically created for you.  If you want to install to",
      "a diffent destination then merely type in a new one. As soon as you",
      "are ready press <Enter>."};
  for (size_t r = 0; r < expected.size(); ++r)
    EXPECT_EQ(row(static_cast<int>(r) + 1), expected[r]) << "row " << r + 1;
  EXPECT_EQ(keys.cursorColumn(), 20);
  EXPECT_EQ(keys.cursorRow(), 3);
  EXPECT_EQ(keys.fgAt(1, 1), 7);
  EXPECT_EQ(keys.bgAt(1, 1), 0);
}

TEST_F(InstallTest, EnterAsFirstKeyInstallsEverythingIntoLabelInTheHomeDirectory) {
  keys.press(kEnter);
  keys.type("y");
  keys.press(' ');
  ASSERT_TRUE(run());
  EXPECT_EQ(exitCode, 0);

  const Frame* log = copyLog();
  ASSERT_NE(log, nullptr);
  EXPECT_EQ(log->rows[2], "Enter Destination   Creating... C:\\LABEL");
  std::vector<std::string> expected = {"Copying... glimmer to... C:\\LABEL",
                                       "Copying... glimmer.dat to... C:\\LABEL",
                                       "Glimmerquist program installed.",
                                       "",
                                       "",
                                       "Install Documentation? (Y/N) Y",
                                       "Copying... pagevue.doc to... C:\\LABEL",
                                       "Copying... pagevue to... C:\\LABEL",
                                       "Copying... buysheet.doc to... C:\\LABEL",
                                       "Documentation installed"};
  for (size_t i = 0; i < expected.size(); ++i)
    EXPECT_EQ(log->rows[12 + i], expected[i]) << "row " << 13 + i;

  fs::path label = home / "LABEL";
  for (const Shipped& file : kitFiles()) {
    EXPECT_EQ(readAt(label / file.name), file.bytes) << file.name;
    EXPECT_EQ(executable(label / file.name), file.program) << file.name;
  }
  EXPECT_EQ(entries(label).size(), 5u);
  // The distribution folder is only read.
  for (const Shipped& file : kitFiles()) EXPECT_EQ(readAt(kit / file.name), file.bytes);

  std::string dir = label.string();
  std::vector<std::string> note = {
      "Please read:",
      "",
      "Glimmerquist is now in the " + dir + " directory.  To run",
      "Glimmerquist you must first get in this directory by typing",
      "cd " + dir,
      "and pressing Enter, then run by typing ./glimmer and pressing Enter."};
  EXPECT_EQ(install::installState().lastWords, note);
  EXPECT_EQ(row(1), "Please read:");
  for (const std::string& line : note)
    EXPECT_NE(screenText().find(line), std::string::npos);
  EXPECT_NE(screenText().find("Press any key when finished."), std::string::npos);
  EXPECT_EQ(screenText().find("Copying"), std::string::npos);
  EXPECT_EQ(fs::current_path(), label);
}

TEST_F(InstallTest, ExistingComponentsAreFoundInAnyLetterCase) {
  fs::create_directory(home / "label");
  keys.press(kEnter);
  keys.type("n");
  EXPECT_FALSE(run());  // at the closing note
  EXPECT_EQ(entries(home), (std::vector<std::string>{"kit", "label"}));
  EXPECT_EQ(readAt(home / "label" / "glimmer"), kitFiles()[0].bytes);
  EXPECT_FALSE(copyLog()->contains("Creating"));
}

TEST_F(InstallTest, FirstKeyOtherThanEnterStartsTheFieldAfreshAndLettersAreUpperCased) {
  keys.type("d:\\apps");
  EXPECT_FALSE(run());
  EXPECT_EQ(row(3), "Enter Destination  D:\\APPS");
  EXPECT_EQ(install::installState().destination, "D:\\APPS" + std::string(63, ' '));
  EXPECT_EQ(keys.cursorColumn(), 27);
  EXPECT_EQ(keys.cursorRow(), 3);
}

// Destinations that can be neither entered nor made: the creating line stands after the
// typed text, nothing is made, and the field is edited again; its first key wipes it.
struct Unmakeable {
  const char* what;
  const char* typed;
  const char* shown;
};
void PrintTo(const Unmakeable& c, std::ostream* os) { *os << c.what; }
class DestinationNotMade : public InstallTest,
                           public ::testing::WithParamInterface<Unmakeable> {};

TEST_P(DestinationNotMade, IsEditedAgainWithTheCreatingLineShownUntilTheFirstKey) {
  const Unmakeable& c = GetParam();
  keys.type(c.typed);
  keys.press(kEnter);
  keys.type("x");
  EXPECT_FALSE(run());

  std::string typed = c.shown;
  ASSERT_GE(frames.size(), typed.size() + 2);
  const Frame& again = frames[typed.size() + 1];  // waiting for the first key again
  EXPECT_EQ(again.rows[2], kFieldLabel + typed + " Creating... " + typed);
  EXPECT_EQ(again.cursorColumn, 20);
  EXPECT_EQ(again.cursorRow, 3);
  EXPECT_EQ(row(3), kFieldLabel + "X");
  EXPECT_EQ(row(4), "");

  EXPECT_EQ(entries(home), std::vector<std::string>{"kit"});
  EXPECT_EQ(entries(kit).size(), kitFiles().size());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DestinationNotMade,
    ::testing::Values(Unmakeable{"an unmapped drive", "d:\\apps", "D:\\APPS"},
                      Unmakeable{"a missing parent", "c:\\a\\b", "C:\\A\\B"},
                      Unmakeable{"a file of that name", "C:/KIT/GLIMMER",
                                 "C:/KIT/GLIMMER"}));

TEST_F(InstallTest, BackspaceAsFirstKeyEmptiesTheField) {
  keys.press(kBackspace);
  EXPECT_FALSE(run());
  EXPECT_EQ(row(3), "Enter Destination");
  EXPECT_EQ(row(4), "");
  EXPECT_EQ(keys.cursorColumn(), 20);
  EXPECT_EQ(keys.cursorRow(), 3);
}

TEST_F(InstallTest, EnterOnAnAllBlankFieldIsIgnored) {
  keys.type("a");
  keys.press(kBackspace);
  keys.press(kEnter);
  keys.press(kEnter);
  EXPECT_FALSE(run());
  EXPECT_EQ(row(3), "Enter Destination");
  EXPECT_EQ(install::installState().destination, std::string(70, ' '));
  EXPECT_EQ(entries(home), std::vector<std::string>{"kit"});
}

TEST_F(InstallTest, BackspaceTakesBackTheLastCharacter) {
  keys.type("c:\\labx");
  keys.press(kBackspace);
  keys.type("el");
  EXPECT_FALSE(run());
  EXPECT_EQ(row(3), "Enter Destination  C:\\LABEL");
  EXPECT_EQ(keys.cursorColumn(), 28);
}

// An extended key is a 0, which is ignored, and its scan code judged as a typed key.
struct ExtendedKey {
  const char* what;
  uint8_t scan;
  const char* typed;
};
void PrintTo(const ExtendedKey& c, std::ostream* os) { *os << c.what; }
class ExtendedKeyInField : public InstallTest,
                           public ::testing::WithParamInterface<ExtendedKey> {};

TEST_P(ExtendedKeyInField, TypesItsScanCode) {
  keys.type("a");
  keys.pressExtended(GetParam().scan);
  EXPECT_FALSE(run());
  EXPECT_EQ(row(3), kFieldLabel + "A" + GetParam().typed);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ExtendedKeyInField,
    ::testing::Values(ExtendedKey{"Up types H", con::scan::Up, "H"},
                      ExtendedKey{"Left types K", con::scan::Left, "K"},
                      ExtendedKey{"Home types G", con::scan::Home, "G"},
                      ExtendedKey{"PgDn types Q", con::scan::PgDn, "Q"},
                      ExtendedKey{"Del types S", con::scan::Del, "S"},
                      ExtendedKey{"F8 types B", con::scan::F8, "B"},
                      ExtendedKey{"F10 types D", con::scan::F10, "D"},
                      ExtendedKey{"F1 is a semicolon, not taken", con::scan::F1, ""},
                      ExtendedKey{"F11 is 85h, not taken", con::scan::F11, ""}));

TEST_F(InstallTest, UpAsFirstKeyTypesHOnAFreshField) {
  keys.pressExtended(con::scan::Up);
  EXPECT_FALSE(run());
  EXPECT_EQ(row(3), kFieldLabel + "H");
  EXPECT_EQ(keys.cursorColumn(), 21);
}

// Every byte of a range typed into the field: only the accepted ones are kept.
struct TypedRange {
  int from, to;
  const char* kept;
};
void PrintTo(const TypedRange& c, std::ostream* os) {
  *os << "codes " << c.from << " to " << c.to;
}
class AcceptedCharacters : public InstallTest,
                           public ::testing::WithParamInterface<TypedRange> {};

TEST_P(AcceptedCharacters, AreTheOnlyOnesStored) {
  keys.press('x');  // the first key starts the field afresh
  keys.press(kBackspace);
  for (int ch = GetParam().from; ch <= GetParam().to; ++ch) {
    if (ch != kEnter && ch != kEsc && ch != kBackspace && ch != 0)
      keys.press(static_cast<uint8_t>(ch));
  }
  EXPECT_FALSE(run());
  EXPECT_EQ(trimmed(install::installState().destination), GetParam().kept);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AcceptedCharacters,
    ::testing::Values(TypedRange{1, 90,
                                 "!\"#$%&()-/0123456789:@ABCDEFGHIJKLMNOPQRSTUVWXYZ"},
                      TypedRange{91, 255, "\\_ABCDEFGHIJKLMNOPQRSTUVWXYZ{}"}));

TEST_F(InstallTest, FieldHoldsSeventyPositionsOverTwoRows) {
  std::string typed;
  for (int i = 0; i < 80; ++i) typed += static_cast<char>('A' + i % 26);
  keys.type(typed);
  EXPECT_FALSE(run());
  EXPECT_EQ(install::installState().destination, typed.substr(0, 70));
  EXPECT_EQ(row(3), kFieldLabel + typed.substr(0, 61));
  EXPECT_EQ(row(4), typed.substr(61, 9));
  EXPECT_EQ(keys.cursorColumn(), 10);
  EXPECT_EQ(keys.cursorRow(), 4);
}

TEST_F(InstallTest, BackspaceAtTheLastPositionGoesBackToTheRowAbove) {
  std::string typed(70, 'Q');
  keys.type(typed);
  for (int i = 0; i < 10; ++i) keys.press(kBackspace);
  EXPECT_FALSE(run());
  EXPECT_EQ(row(3), kFieldLabel + std::string(60, 'Q'));
  EXPECT_EQ(row(4), "");
  EXPECT_EQ(keys.cursorColumn(), 80);
  EXPECT_EQ(keys.cursorRow(), 3);
}

TEST_F(InstallTest, EscInTheFieldEndsAtOnceWithNothingMade) {
  keys.type("c:\\new");
  keys.press(kEsc);
  ASSERT_TRUE(run());
  EXPECT_EQ(exitCode, 0);
  EXPECT_EQ(entries(home), std::vector<std::string>{"kit"});
  EXPECT_TRUE(install::installState().lastWords.empty());
  EXPECT_EQ(fs::current_path(), kit);
}

// --- the documentation question ---

TEST_F(InstallTest, NoAtTheDocumentationQuestionCopiesNothingMore) {
  keys.press(kEnter);
  keys.type("x1?");  // not answers
  keys.type("n");
  keys.press(' ');
  ASSERT_TRUE(run());
  EXPECT_EQ(exitCode, 0);
  EXPECT_EQ(entries(home / "LABEL"),
            (std::vector<std::string>{"glimmer", "glimmer.dat"}));
  EXPECT_EQ(copyLog()->rows[17], "Install Documentation? (Y/N) N");
  EXPECT_EQ(row(1), "Please read:");
}

TEST_F(InstallTest, EscAtTheDocumentationQuestionEndsInTheStartDirectory) {
  keys.press(kEnter);
  keys.press(kEsc);
  ASSERT_TRUE(run());
  EXPECT_EQ(exitCode, 0);
  EXPECT_EQ(entries(home / "LABEL"),
            (std::vector<std::string>{"glimmer", "glimmer.dat"}));
  EXPECT_EQ(row(18), "Install Documentation? (Y/N)");
  EXPECT_EQ(fs::current_path(), kit);
  EXPECT_TRUE(install::installState().lastWords.empty());
}

TEST_F(InstallTest, ExtendedKeyAtTheQuestionIsJudgedByItsScanCode) {
  keys.press(kEnter);
  keys.pressExtended(con::scan::Up);  // 'H': ignored
  keys.pressExtended(0x4E);           // keypad '+', scan code 'N'
  EXPECT_FALSE(run());
  EXPECT_EQ(copyLog()->rows[17], "Install Documentation? (Y/N) N");
  EXPECT_FALSE(fs::exists(home / "LABEL" / "pagevue.doc"));
}

// --- the closing note ---

struct NoteCase {
  const char* what;
  const char* typed;
  const char* dir;  // under the home directory; "" for the home directory itself
  bool shortNote;
};
void PrintTo(const NoteCase& c, std::ostream* os) { *os << c.what; }
class ClosingNote : public InstallTest, public ::testing::WithParamInterface<NoteCase> {};

TEST_P(ClosingNote, NamesTheRealDirectoryAndTheCommandsThatStartTheProgram) {
  const NoteCase& c = GetParam();
  keys.type(c.typed);
  keys.press(kEnter);
  keys.type("n");
  EXPECT_FALSE(run());  // waiting for the last key
  fs::path where = std::string(c.dir).empty() ? home : home / c.dir;
  EXPECT_EQ(readAt(where / "glimmer"), kitFiles()[0].bytes);
  EXPECT_EQ(fs::current_path(), where);

  std::string dir = where.string();
  std::vector<std::string> note;
  if (c.shortNote) {
    note = {"Glimmerquist is now in the C drive, your home directory " + dir + ".",
            "Run Glimmerquist there by typing", "cd " + dir,
            "and pressing Enter, then typing ./glimmer and pressing Enter."};
  } else {
    note = {"Please read:",
            "",
            "Glimmerquist is now in the " + dir + " directory.  To run",
            "Glimmerquist you must first get in this directory by typing",
            "cd " + dir,
            "and pressing Enter, then run by typing ./glimmer and pressing Enter."};
  }
  EXPECT_EQ(install::installState().lastWords, note);
  EXPECT_EQ(row(1), trimmed(note[0].substr(0, 80)));
  for (const std::string& line : note)
    EXPECT_NE(screenText().find(line), std::string::npos);
  EXPECT_NE(screenText().find("Press any key when finished."), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ClosingNote,
    ::testing::Values(
        NoteCase{"the root of drive C", "c:\\", "", true},
        NoteCase{"drive C on its own", "c:", "", true},
        NoteCase{"the root of C with a slash", "C:/", "", true},
        NoteCase{"a folder of the start directory", "abc", "kit/ABC", false},
        NoteCase{"a folder with a separator after it", "c:\\x\\", "X", false}));

TEST_F(InstallTest, ClosingNoteQuotesADirectoryTheShellWouldReadOtherwise) {
  keys.type("c:\\a&(b)");
  keys.press(kEnter);
  keys.type("n");
  EXPECT_FALSE(run());
  ASSERT_TRUE(fs::is_directory(home / "A&(B)"));
  std::string dir = (home / "A&(B)").string();
  EXPECT_EQ(install::installState().lastWords[4], "cd '" + dir + "'");
}

// --- helpers ---

TEST(TrimBlanks, RemovesBlanksFromTheEndAndControlsFromTheFront) {
  struct Case {
    const char* in;
    const char* out;
  };
  for (const Case& c : {Case{"C:\\LABEL  ", "C:\\LABEL"}, Case{"  \t\x01X Y ", "X Y"},
                        Case{"X\t ", "X\t"}, Case{"     ", ""}, Case{"", ""}}) {
    EXPECT_EQ(install::trimBlanks(c.in), c.out) << '"' << c.in << '"';
  }
}

TEST(WithBackslash, AddsOneUnlessEmptyOrEndingInColonOrBackslash) {
  struct Case {
    const char* in;
    const char* out;
  };
  for (const Case& c : {Case{"C:\\LABEL", "C:\\LABEL\\"}, Case{"C:", "C:"},
                        Case{"C:\\", "C:\\"}, Case{"", ""}, Case{"/TMP/X", "/TMP/X\\"}}) {
    EXPECT_EQ(install::withBackslash(c.in), c.out) << '"' << c.in << '"';
  }
}

TEST(IsDriveRoot, IsADriveLetterAndColonWithAtMostASeparator) {
  for (const char* yes : {"C:", "C:\\", "D:/", "z:"})
    EXPECT_TRUE(install::isDriveRoot(yes)) << yes;
  for (const char* no : {"ABC", "/", "C:\\A", "1:\\", "::", "C"})
    EXPECT_FALSE(install::isDriveRoot(no)) << no;
}

TEST(ShellWord, QuotesOnlyWhatTheShellWouldChange) {
  struct Case {
    const char* in;
    const char* out;
  };
  for (const Case& c :
       {Case{"/home/me/LABEL", "/home/me/LABEL"}, Case{"/home/me/A B", "'/home/me/A B'"},
        Case{"/x/$HOME!", "'/x/$HOME!'"}, Case{"/x/it's", "'/x/it'\\''s'"}}) {
    EXPECT_EQ(install::shellWord(c.in), c.out) << c.in;
  }
}

}  // namespace
}  // namespace installtest
