// The installer's copies: which files go where, the datafile that is never replaced,
// missing and failing files, and install run in its own folder.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "install/install.h"
#include "install_fixture.h"
#include "support/child_process.h"

namespace installtest {
namespace {

constexpr uint8_t kEnter = 13;

const std::vector<std::string> kErrorLines = {
    "Error Transferring Files, Exiting.",
    "You must run install from the prompt which reflects the",
    "drive containing the diskette."};

std::string shippedBytes(const std::string& name) {
  for (const Shipped& file : kitFiles())
    if (name == file.name) return file.bytes;
  return {};
}

TEST_F(InstallTest, DestinationWithADatafileKeepsItAndReplacesTheProgram) {
  fs::path label = home / "LABEL";
  fs::create_directory(label);
  const std::string labels = pattern(size_t{5} * 303, 9);
  writeAt(label / "GLIMMER.DAT", labels);
  writeAt(label / "glimmer", "an older program");  // not executable
  keys.press(kEnter);
  keys.type("n");
  EXPECT_FALSE(run());

  EXPECT_EQ(readAt(label / "GLIMMER.DAT"), labels);
  EXPECT_EQ(entries(label), (std::vector<std::string>{"GLIMMER.DAT", "glimmer"}));
  EXPECT_EQ(readAt(label / "glimmer"), shippedBytes("glimmer"));
  EXPECT_TRUE(executable(label / "glimmer"));

  const Frame* log = copyLog();
  ASSERT_NE(log, nullptr);
  EXPECT_EQ(log->rows[2], "Enter Destination  C:\\LABEL");  // it existed: nothing made
  EXPECT_EQ(log->rows[11], "Copying... glimmer to... C:\\LABEL");
  EXPECT_FALSE(log->contains("glimmer.dat"));
  EXPECT_FALSE(log->contains("Glimmerquist program installed."));
  EXPECT_EQ(log->rows[14], "Install Documentation? (Y/N) N");
}

// The datafile already at the destination under any spelling of its name, the one an
// earlier install left among them: it is the user's, whatever its case.
class DatafileAlreadyThere : public InstallTest,
                             public ::testing::WithParamInterface<const char*> {};

TEST_P(DatafileAlreadyThere, IsKeptByteForByte) {
  fs::path label = home / "LABEL";
  fs::create_directory(label);
  const std::string labels = pattern(size_t{7} * 303, 4);
  writeAt(label / GetParam(), labels);
  keys.press(kEnter);
  keys.type("n");
  EXPECT_FALSE(run());  // at the closing note

  EXPECT_EQ(readAt(label / GetParam()), labels);
  std::vector<std::string> expected{GetParam(), "glimmer"};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(entries(label), expected);
  EXPECT_EQ(readAt(label / "glimmer"), shippedBytes("glimmer"));
  const Frame* log = copyLog();
  ASSERT_NE(log, nullptr);
  EXPECT_EQ(log->rows[11], "Copying... glimmer to... C:\\LABEL");
  EXPECT_FALSE(log->contains("glimmer.dat"));
  EXPECT_FALSE(log->contains("Glimmerquist program installed."));
}

INSTANTIATE_TEST_SUITE_P(Names, DatafileAlreadyThere,
                         ::testing::Values("glimmer.dat", "Glimmer.Dat", "GLIMMER.dat"));

// Installing a second time over a product in use keeps the labels saved since.
TEST_F(InstallTest, InstallingAgainKeepsTheLabelsOfTheFirstInstall) {
  keys.press(kEnter);
  keys.type("y");
  keys.press(' ');
  ASSERT_TRUE(run());
  fs::path label = home / "LABEL";
  ASSERT_EQ(readAt(label / "glimmer.dat"), shippedBytes("glimmer.dat"));
  const std::string saved =
      pattern(size_t{11} * 303, 8);  // labels the user saved meanwhile
  writeAt(label / "glimmer.dat", saved);

  fs::current_path(kit);
  frames.clear();
  keys.press(kEnter);
  keys.type("y");
  keys.press(' ');
  ASSERT_TRUE(run());
  EXPECT_EQ(readAt(label / "glimmer.dat"), saved);
  for (const Shipped& file : kitFiles()) {
    if (std::string(file.name) != "glimmer.dat") {
      EXPECT_EQ(readAt(label / file.name), file.bytes) << file.name;
    }
  }
  EXPECT_EQ(entries(label).size(), kitFiles().size());
  const Frame* log = copyLog();
  ASSERT_NE(log, nullptr);
  EXPECT_FALSE(log->contains("Copying... glimmer.dat"));
  EXPECT_FALSE(log->contains("Glimmerquist program installed."));
  EXPECT_TRUE(log->contains("Documentation installed"));
}

TEST_F(InstallTest, SourcesAreFoundInAnyLetterCaseAndCopiedUnderTheirOwnNames) {
  for (const Shipped& file : kitFiles()) {
    std::string upper = file.name;
    for (char& ch : upper)
      ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    fs::rename(kit / file.name, kit / upper);
  }
  keys.press(kEnter);
  keys.type("y");
  EXPECT_FALSE(run());
  for (const Shipped& file : kitFiles()) {
    EXPECT_EQ(readAt(home / "LABEL" / file.name), file.bytes) << file.name;
    EXPECT_EQ(executable(home / "LABEL" / file.name), file.program) << file.name;
  }
}

// One of the documentation files missing from the distribution folder.
struct MissingDocument {
  const char* missing;
  std::vector<std::string> copied;  // what the destination holds afterwards
  const char* message;              // the line after the copying lines, or ""
  bool installedLine;               // "Documentation installed" written
};
void PrintTo(const MissingDocument& c, std::ostream* os) {
  *os << c.missing << " missing";
}
class MissingDocumentFile : public InstallTest,
                            public ::testing::WithParamInterface<MissingDocument> {};

TEST_P(MissingDocumentFile, StopsTheDocumentationWhereTheOrderSays) {
  const MissingDocument& c = GetParam();
  fs::remove(kit / c.missing);
  keys.press(kEnter);
  keys.type("y");
  EXPECT_FALSE(run());  // at the closing note

  EXPECT_EQ(entries(home / "LABEL"), c.copied);
  const Frame* log = copyLog();
  ASSERT_NE(log, nullptr);
  EXPECT_EQ(log->contains("Cannot find Documentation files."),
            std::string(c.message) != "");
  EXPECT_EQ(log->contains("Documentation installed"), c.installedLine);
  EXPECT_EQ(keys.totalPaused(), std::string(c.message) != "" ? 1500u : 0u);
  EXPECT_EQ(row(1), "Please read:");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MissingDocumentFile,
    ::testing::Values(
        MissingDocument{"pagevue.doc",
                        {"glimmer", "glimmer.dat"},
                        "Cannot find Documentation files.",
                        false},
        MissingDocument{"pagevue", {"glimmer", "glimmer.dat", "pagevue.doc"}, "", false},
        MissingDocument{"buysheet.doc",
                        {"glimmer", "glimmer.dat", "pagevue", "pagevue.doc"},
                        "",
                        true}));

TEST_F(InstallTest, MissingProgramInTheStartDirectoryStopsWithTheErrorLines) {
  fs::remove(kit / "glimmer");
  keys.press(kEnter);
  ASSERT_TRUE(run());
  EXPECT_EQ(exitCode, 0);
  EXPECT_EQ(row(13), kErrorLines[0]);
  EXPECT_EQ(row(14), kErrorLines[1]);
  EXPECT_EQ(row(15), kErrorLines[2]);
  EXPECT_EQ(install::installState().lastWords, kErrorLines);
  EXPECT_TRUE(entries(home / "LABEL").empty());
}

// The destination disk fills up while the program is copied: the DOS lines, then what
// really went wrong; no partial program is left behind.
class FullDiskDuringProgram : public InstallTest,
                              public ::testing::WithParamInterface<long long> {};

const char kDiskFull[] = "Writing glimmer to C:\\LABEL failed: No space left on device.";

TEST_P(FullDiskDuringProgram, StopsWithTheErrorLinesAndTheReasonAndLeavesNoPartialCopy) {
  long long room = GetParam();
  dos::testing::failWrites("label/glimmer", room);
  keys.press(kEnter);
  ASSERT_TRUE(run());
  EXPECT_EQ(exitCode, 0);
  EXPECT_EQ(row(13), "Copying... glimmer to... C:\\LABEL");
  EXPECT_EQ(row(14), kErrorLines[0]);
  EXPECT_EQ(row(15), kErrorLines[1]);
  EXPECT_EQ(row(16), kErrorLines[2]);
  EXPECT_EQ(row(17), kDiskFull);
  std::vector<std::string> lastWords = kErrorLines;
  lastWords.push_back(kDiskFull);
  EXPECT_EQ(install::installState().lastWords, lastWords);
  EXPECT_TRUE(entries(home / "LABEL").empty());
}

// Nothing fits; the disk fills in the second block; it fills right at a block's end.
INSTANTIATE_TEST_SUITE_P(Cases, FullDiskDuringProgram,
                         ::testing::Values(0LL, 40000LL, 64000LL));

// A reinstall that fails part-way leaves the installed program whole and working.
TEST_F(InstallTest, FailingReinstallLeavesTheOldProgramWhole) {
  fs::path label = home / "LABEL";
  fs::create_directory(label);
  const std::string older = pattern(50000, 6);
  writeAt(label / "glimmer", older);
  fs::permissions(label / "glimmer", fs::perms(0755));
  writeAt(label / "glimmer.dat", "the user's labels");
  dos::testing::failWrites("label/glimmer", 40000);
  keys.press(kEnter);
  ASSERT_TRUE(run());
  EXPECT_EQ(row(12), "Copying... glimmer to... C:\\LABEL");  // no line made the folder
  EXPECT_EQ(row(15), kErrorLines[2]);
  EXPECT_EQ(row(16), kDiskFull);
  EXPECT_EQ(readAt(label / "glimmer"), older);
  EXPECT_TRUE(executable(label / "glimmer"));
  EXPECT_EQ(readAt(label / "glimmer.dat"), "the user's labels");
  EXPECT_EQ(entries(label), (std::vector<std::string>{"glimmer", "glimmer.dat"}));
}

// The program at the destination is running while it is installed again: it is replaced
// by a new file, and the running one goes on undisturbed.
TEST_F(InstallTest, ProgramThatIsRunningIsReplaced) {
  fs::path label = home / "LABEL";
  fs::create_directory(label);
  fs::copy_file("/bin/sleep", label / "glimmer");
  pid_t running = fork();
  if (running == 0) {
    execl((label / "glimmer").c_str(), "glimmer", "30", static_cast<char*>(nullptr));
    _exit(127);
  }
  ASSERT_GT(running, 0);
  // Until the child has the program open, writing over it would not be refused either.
  for (int i = 0; i < 200; ++i) {
    std::error_code ec;
    if (fs::read_symlink("/proc/" + std::to_string(running) + "/exe", ec) ==
        label / "glimmer")
      break;
    usleep(5000);
  }
  keys.press(kEnter);
  keys.type("n");
  EXPECT_FALSE(run());  // at the closing note
  EXPECT_EQ(readAt(label / "glimmer"), shippedBytes("glimmer"));
  EXPECT_TRUE(executable(label / "glimmer"));
  const Frame* log = copyLog();
  ASSERT_NE(log, nullptr);
  EXPECT_FALSE(log->contains(kErrorLines[0]));
  EXPECT_EQ(waitpid(running, nullptr, WNOHANG), 0) << "the running program was disturbed";
  kill(running, SIGKILL);
  waitpid(running, nullptr, 0);
}

// Links at the destination are replaced by the copies; the files they named elsewhere
// are never written. A link named like the datafile is the user's datafile.
TEST_F(InstallTest, LinksAtTheDestinationAreReplacedNotFollowed) {
  fs::path label = home / "LABEL";
  fs::path elsewhere = home / "elsewhere";
  fs::create_directories(label);
  fs::create_directories(elsewhere);
  for (const char* name : {"glimmer", "pagevue", "pagevue.doc", "buysheet.doc"}) {
    writeAt(elsewhere / name, std::string("not ours: ") + name);
    fs::create_symlink(elsewhere / name, label / name);
  }
  fs::create_symlink(elsewhere / "labels.dat", label / "glimmer.dat");  // dangling
  keys.press(kEnter);
  keys.type("y");
  EXPECT_FALSE(run());  // at the closing note

  for (const Shipped& file : kitFiles()) {
    if (std::string(file.name) == "glimmer.dat") continue;
    EXPECT_FALSE(fs::is_symlink(label / file.name)) << file.name;
    EXPECT_EQ(readAt(label / file.name), file.bytes) << file.name;
    EXPECT_EQ(executable(label / file.name), file.program) << file.name;
    EXPECT_EQ(readAt(elsewhere / file.name), std::string("not ours: ") + file.name);
  }
  EXPECT_TRUE(fs::is_symlink(label / "glimmer.dat"));
  EXPECT_FALSE(fs::exists(elsewhere / "labels.dat"));
  EXPECT_EQ(entries(label).size(), kitFiles().size());  // no temporary left
}

// A partial datafile would be kept by every later install as if it held the user's
// labels, so the one this run made is taken away.
TEST_F(InstallTest, FullDiskDuringTheDatafileGoesOnWithoutTheInstalledLine) {
  dos::testing::failWrites("label/glimmer.dat", 100);
  keys.press(kEnter);
  EXPECT_FALSE(run());  // at the documentation question
  EXPECT_EQ(row(13), "Copying... glimmer to... C:\\LABEL");
  EXPECT_EQ(row(14), "Copying... glimmer.dat to... C:\\LABEL");
  EXPECT_EQ(row(15), "");
  EXPECT_EQ(row(17), "Install Documentation? (Y/N)");
  EXPECT_EQ(readAt(home / "LABEL" / "glimmer"), shippedBytes("glimmer"));
  EXPECT_EQ(entries(home / "LABEL"), std::vector<std::string>{"glimmer"});

  // Installing again once there is room gives the whole starting datafile.
  dos::testing::clearFaults();
  frames.clear();
  keys.press(kEnter);
  EXPECT_FALSE(run());
  EXPECT_EQ(row(13), "Copying... glimmer.dat to... C:\\LABEL");
  EXPECT_EQ(row(14), "Glimmerquist program installed.");
  EXPECT_EQ(readAt(home / "LABEL" / "glimmer.dat"), shippedBytes("glimmer.dat"));
}

// A datafile that is there when the copy is put in place is the user's: it is never
// replaced, by a failing copy or by a whole one.
TEST_F(InstallTest, CopyOfTheDatafileNeverReplacesOneThatIsThere) {
  fs::create_directory(home / "LABEL");
  const std::string labels = pattern(size_t{4} * 303, 5);
  writeAt(home / "LABEL" / "glimmer.dat", labels);
  install::installState().destination = "C:\\LABEL";
  dos::testing::failWrites("label/glimmer.dat", 100);
  ASSERT_TRUE(install::openCopyPair(install::kStartingDatafile));
  EXPECT_FALSE(install::copyFileData());
  EXPECT_EQ(readAt(home / "LABEL" / "glimmer.dat"), labels);

  dos::testing::clearFaults();
  ASSERT_TRUE(install::openCopyPair(install::kStartingDatafile));
  EXPECT_FALSE(install::copyFileData());
  EXPECT_EQ(install::copyProblem(), "Writing glimmer.dat to C:\\LABEL failed: " +
                                        std::string(strerror(EEXIST)) + ".");
  EXPECT_EQ(readAt(home / "LABEL" / "glimmer.dat"), labels);
  EXPECT_EQ(entries(home / "LABEL"), std::vector<std::string>{"glimmer.dat"});
}

// A destination where the program cannot be put: the reason is told, not the diskette
// blamed alone.
TEST_F(InstallTest, DestinationWhereTheProgramCannotBePutIsNamedAsTheReason) {
  fs::create_directories(home / "LABEL" / "glimmer");  // a folder in the program's place
  keys.press(kEnter);
  ASSERT_TRUE(run());
  EXPECT_EQ(row(15), kErrorLines[2]);
  EXPECT_EQ(row(16), "Writing glimmer to C:\\LABEL failed: Is a directory.");
  EXPECT_EQ(entries(home / "LABEL"), std::vector<std::string>{"glimmer"});
}

TEST_F(InstallTest, DestinationThatMayNotBeWrittenIsNamedAsTheReason) {
  fs::create_directory(home / "LABEL");
  fs::permissions(home / "LABEL", fs::perms(0555));
  const bool superuser = geteuid() == 0;
  // The superuser may write in any folder: the run is made as another user.
  if (superuser) {
    ASSERT_EQ(chmod(dir_.c_str(), 0755), 0);
  }
  EXPECT_TRUE(testsupport::endsInTime([&] {
    if (superuser) {
      ASSERT_EQ(setgid(65534), 0);
      ASSERT_EQ(setuid(65534), 0);
    }
    keys.press(kEnter);
    ASSERT_TRUE(run());
    EXPECT_EQ(row(12), kErrorLines[0]);  // no copy was begun
    EXPECT_EQ(row(14), kErrorLines[2]);
    EXPECT_EQ(row(15), "Writing glimmer to C:\\LABEL failed: Permission denied.");
  }));
  fs::permissions(home / "LABEL", fs::perms(0755));
  EXPECT_TRUE(entries(home / "LABEL").empty());
}

// The documentation's message names a full disk as well.
TEST_F(InstallTest, FullDiskDuringTheManualGivesTheReasonAfterTheMessage) {
  dos::testing::failWrites("label/pagevue.doc", 10);
  keys.press(kEnter);
  keys.type("y");
  EXPECT_FALSE(run());  // at the closing note
  const Frame* log = copyLog();
  ASSERT_NE(log, nullptr);
  EXPECT_EQ(log->rows[18], "Copying... pagevue.doc to... C:\\LABEL");
  EXPECT_EQ(log->rows[19], "Cannot find Documentation files.");
  EXPECT_EQ(log->rows[20],
            "Writing pagevue.doc to C:\\LABEL failed: No space left on device.");
  EXPECT_EQ(keys.totalPaused(), 1500u);
  EXPECT_EQ(entries(home / "LABEL"),
            (std::vector<std::string>{"glimmer", "glimmer.dat"}));
}

// A source that is there but cannot be read is named too; a missing one is the
// diskette's business, which the lines already say.
TEST_F(InstallTest, UnreadableProgramIsNamedAsTheReason) {
  fs::remove(kit / "glimmer");
  ASSERT_EQ(mkfifo((kit / "glimmer").c_str(), 0644), 0);  // never opened: no waiting
  keys.press(kEnter);
  ASSERT_TRUE(run());
  EXPECT_EQ(row(13), kErrorLines[0]);
  EXPECT_EQ(row(16), "Reading glimmer failed: Invalid argument.");
  EXPECT_TRUE(entries(home / "LABEL").empty());
}

// The start directory is entered again by its native name, which may hold a '\'.
TEST_F(InstallTest, StartDirectoryWithABackslashInItsNameIsTheSourceAgain) {
  fs::path odd = home / "my\\kit";
  fs::rename(kit, odd);
  fs::current_path(odd);
  fs::create_directory(home / "LABEL");  // entered, so install has to come back
  keys.press(kEnter);
  keys.type("y");
  EXPECT_FALSE(run());  // at the closing note
  for (const Shipped& file : kitFiles())
    EXPECT_EQ(readAt(home / "LABEL" / file.name), file.bytes) << file.name;
  EXPECT_EQ(row(1), "Please read:");
}

TEST_F(InstallTest, DestinationGoneBeforeTheEndStopsWithTheErrorLine) {
  keys.beforeTakeKey = [this] {
    if (keys.rowText(18).find("Install Documentation? (Y/N)") != std::string::npos)
      fs::remove_all(home / "LABEL");
  };
  keys.press(kEnter);
  keys.type("n");
  ASSERT_TRUE(run());
  keys.beforeTakeKey = nullptr;
  EXPECT_EQ(exitCode, 0);
  EXPECT_EQ(row(18), "Install Documentation? (Y/N) N");
  EXPECT_EQ(row(19), "An error occured, installation may not be complete.");
  EXPECT_EQ(
      install::installState().lastWords,
      std::vector<std::string>{"An error occured, installation may not be complete."});
  EXPECT_EQ(fs::current_path(), kit);
}

TEST_F(InstallTest, UnreadableSourceCountsAsMissing) {
  fs::remove(kit / "pagevue.doc");
  fs::create_directory(kit / "pagevue.doc");  // a directory is no file to copy
  keys.press(kEnter);
  keys.type("y");
  EXPECT_FALSE(run());
  EXPECT_TRUE(copyLog()->contains("Cannot find Documentation files."));
  EXPECT_FALSE(fs::exists(home / "LABEL" / "pagevue.doc"));
}

// install started in the folder it is told to install into, directly or through a link:
// no file is emptied by copying it onto itself.
class InstallIntoItsOwnFolder : public InstallTest,
                                public ::testing::WithParamInterface<const char*> {};

TEST_P(InstallIntoItsOwnFolder, LeavesEveryFileAsItWas) {
  fs::create_directory_symlink(kit, home / "link");
  std::string typed = GetParam();
  keys.type(typed);
  keys.press(kEnter);
  keys.type("y");
  EXPECT_FALSE(run());  // at the closing note

  for (const Shipped& file : kitFiles()) {
    EXPECT_EQ(readAt(kit / file.name), file.bytes) << file.name;
    EXPECT_EQ(executable(kit / file.name), file.program) << file.name;
  }
  const Frame* log = copyLog();
  ASSERT_NE(log, nullptr);
  std::string shown = typed;
  for (char& ch : shown)
    ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  EXPECT_EQ(log->rows[11], "Keeping... glimmer, already in " + shown);
  EXPECT_EQ(log->rows[14], "Install Documentation? (Y/N) Y");
  EXPECT_EQ(log->rows[15], "Keeping... pagevue.doc, already in " + shown);
  EXPECT_EQ(log->rows[16], "Keeping... pagevue, already in " + shown);
  EXPECT_EQ(log->rows[17], "Keeping... buysheet.doc, already in " + shown);
  EXPECT_EQ(log->rows[18], "Documentation installed");
  EXPECT_FALSE(log->contains("Copying..."));
  EXPECT_EQ(install::installState().lastWords[2],
            "Glimmerquist is now in the " + kit.string() + " directory.  To run");
}

INSTANTIATE_TEST_SUITE_P(Cases, InstallIntoItsOwnFolder,
                         ::testing::Values("c:\\kit", "c:\\link", "c:/kit/"));

}  // namespace
}  // namespace installtest
