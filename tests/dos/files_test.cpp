#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <utility>
#include <vector>

#include "dos/dos.h"
#include "dos_fixture.h"

namespace {

using dostest::DosTest;

std::string readAll(dos::File& file) {
  std::string out;
  char buffer[100];
  while (size_t n = file.read(buffer, sizeof buffer)) out.append(buffer, n);
  return out;
}

// ---------------------------------------------------------------------------------------
// The letter-case rule
// ---------------------------------------------------------------------------------------

TEST_F(DosTest, ExistingFileIsFoundInAnyLetterCase) {
  struct Case {
    const char* onDisk;
    const char* asked;
  };
  for (Case c : std::vector<Case>{{"GLIMMER.DAT", "glimmer.dat"},
                                  {"glimmer.dat", "GLIMMER.DAT"},
                                  {"Pagevue.Doc", "pagevue.doc"},
                                  {"gqt.996", "gqt.996"}}) {
    SCOPED_TRACE(std::string(c.onDisk) + " asked as " + c.asked);
    writeFile(c.onDisk, std::string("in ") + c.onDisk);
    dos::File file = dos::File::openRead(c.asked);
    ASSERT_TRUE(file.isOpen());
    EXPECT_EQ(readAll(file), std::string("in ") + c.onDisk);
    EXPECT_TRUE(file.close());
    std::filesystem::remove(path(c.onDisk));
  }
}

TEST_F(DosTest, NewFileIsCreatedInLowerCase) {
  dos::File file = dos::File::create("OUT.TXT");
  ASSERT_TRUE(file.isOpen());
  EXPECT_TRUE(file.writeAll("line\r\n"));
  EXPECT_TRUE(file.close());
  EXPECT_EQ(listing(), "out.txt");
  EXPECT_EQ(readFile("out.txt"), "line\r\n");
}

TEST_F(DosTest, CreateEmptiesTheExistingFileUnderItsOwnName) {
  writeFile("Out.Txt", "an older and longer print run");
  dos::File file = dos::File::create("OUT.TXT");
  ASSERT_TRUE(file.writeAll("new"));
  EXPECT_TRUE(file.close());
  EXPECT_EQ(listing(), "Out.Txt");
  EXPECT_EQ(readFile("Out.Txt"), "new");
}

TEST_F(DosTest, ExactNameWinsAndOtherwiseTheChoiceIsStable) {
  writeFile("A.DAT", "upper");
  writeFile("a.dat", "lower");
  EXPECT_EQ(dos::resolveName("a.dat"), "a.dat");
  EXPECT_EQ(dos::resolveName("A.DAT"), "A.DAT");
  EXPECT_EQ(dos::resolveName("a.DAT"), "A.DAT");  // first in byte order
  EXPECT_EQ(dos::resolveName("New.File"), "new.file");
}

// The folder read once answers as resolveName does, name by name, for every kind of
// entry (a dangling link and a directory are there too), and knows nothing made after.
TEST_F(DosTest, FolderNamesReadOnceAnswerAsTheSearchForEachName) {
  writeFile("GLIMMER.SAV", "a");
  writeFile("glimmer.s07", "b");
  writeFile("Glimmer.B99", "c");
  std::filesystem::create_directory(path("GLIMMER.S01"));
  std::filesystem::create_symlink("nowhere", path("glimmer.bak"));
  const dos::FolderNames names = dos::FolderNames::read();
  for (const char* asked :
       {"glimmer.sav", "GLIMMER.S07", "glimmer.b99", "glimmer.s01", "GLIMMER.BAK",
        "glimmer.s02", "glimmer.b01", "glimmer.sa", "glimmer.savx", "", "."}) {
    SCOPED_TRACE(asked);
    EXPECT_EQ(names.has(asked), dos::lookAt(asked).exists);
  }
  writeFile("glimmer.s02", "made after");
  EXPECT_FALSE(names.has("glimmer.s02"));
  EXPECT_TRUE(dos::FolderNames::read().has("GLIMMER.S02"));
}

TEST_F(DosTest, NameWithADirectoryFollowsTheSameRule) {
  std::filesystem::create_directory(path("Sub"));
  writeFile("Sub/Data.Txt", "x");
  EXPECT_EQ(dos::resolveName("SUB\\DATA.TXT"), path("Sub/Data.Txt"));
  EXPECT_EQ(dos::resolveName("sub/NEW.TXT"), path("Sub/new.txt"));
  EXPECT_EQ(dos::resolveName("D:\\NEW.TXT"), "");
}

// ---------------------------------------------------------------------------------------
// Failures to open
// ---------------------------------------------------------------------------------------

TEST_F(DosTest, MissingFileDoesNotOpen) {
  dos::File file = dos::File::openRead("glimmer.dat");
  EXPECT_FALSE(file.isOpen());
  EXPECT_EQ(file.lastError(), ENOENT);
  char byte;
  EXPECT_EQ(file.read(&byte, 1), 0u);
  EXPECT_FALSE(file.close());
  EXPECT_EQ(listing(), "");  // reading never creates
}

TEST_F(DosTest, DirectoryIsNoFileToRead) {
  std::filesystem::create_directory(path("glimmer.dat"));
  dos::File file = dos::File::openRead("GLIMMER.DAT");
  EXPECT_FALSE(file.isOpen());
  EXPECT_EQ(file.lastError(), EISDIR);
  EXPECT_FALSE(dos::File::create("glimmer.dat").isOpen());
}

TEST_F(DosTest, CreateInMissingDirectoryFails) {
  dos::File file = dos::File::createPath(path("missing/out.txt"));
  EXPECT_FALSE(file.isOpen());
  EXPECT_EQ(file.lastError(), ENOENT);
  EXPECT_EQ(file.write("x", 1), 0u);
  EXPECT_FALSE(file.close());
}

TEST_F(DosTest, PrinterPortIsNotOpenedForReading) {
  writeFile("lpt1", "a file that DOS could never have made");
  dos::File file = dos::File::openRead("LPT1");
  EXPECT_FALSE(file.isOpen());
  EXPECT_NE(file.lastError(), 0);
}

// ---------------------------------------------------------------------------------------
// Records
// ---------------------------------------------------------------------------------------

TEST_F(DosTest, WholeRecordsAndRaggedTail) {
  constexpr size_t kRecord = 303;
  struct Case {
    size_t bytes;
    long long whole;
  };
  for (Case c : std::vector<Case>{
           {0, 0}, {1, 0}, {302, 0}, {303, 1}, {304, 1}, {908, 2}, {909, 3}}) {
    SCOPED_TRACE(c.bytes);
    std::string data;
    for (size_t i = 0; i < c.bytes; ++i) data += static_cast<char>(i / kRecord + 'a');
    writeFile("glimmer.dat", data);

    dos::File file = dos::File::openRead("glimmer.dat");
    ASSERT_TRUE(file.isOpen());
    EXPECT_EQ(file.size(), static_cast<long long>(c.bytes));
    EXPECT_EQ(file.wholeRecords(kRecord), c.whole);
    std::vector<char> record(kRecord);
    for (long long r = 0; r < c.whole; ++r) {
      ASSERT_TRUE(file.readRecord(record.data(), kRecord));
      EXPECT_EQ(std::string(record.data(), kRecord),
                std::string(kRecord, static_cast<char>('a' + r)));
    }
    EXPECT_FALSE(file.readRecord(record.data(), kRecord));  // the tail is no record
    EXPECT_TRUE(file.close());
  }
}

TEST_F(DosTest, RecordsWrittenReadBack) {
  dos::File out = dos::File::create("GQT.996");
  const unsigned char settings[4] = {4, 0, 1, 7};
  ASSERT_EQ(out.write(settings, 4), 4u);
  EXPECT_EQ(out.size(), 4);
  EXPECT_TRUE(out.close());

  dos::File in = dos::File::openRead("gqt.996");
  unsigned char back[4] = {};
  EXPECT_EQ(in.wholeRecords(4), 1);
  ASSERT_TRUE(in.readRecord(back, 4));
  EXPECT_EQ(std::vector<unsigned char>(back, back + 4),
            std::vector<unsigned char>(settings, settings + 4));
}

// ---------------------------------------------------------------------------------------
// Writing, failures and closing
// ---------------------------------------------------------------------------------------

TEST_F(DosTest, InjectedFullDiskStopsWritesAtTheLimit) {
  dos::testing::failWrites("OUT.TXT", 10);  // matched in any case
  dos::File file = dos::File::create("out.txt");
  dos::File other = dos::File::create("other.txt");
  ASSERT_TRUE(file.isOpen());
  EXPECT_EQ(file.write("123456", 6), 6u);
  EXPECT_EQ(file.lastError(), 0);
  EXPECT_EQ(file.write("789abc", 6), 4u);
  EXPECT_EQ(file.lastError(), 28);
  EXPECT_EQ(file.write("d", 1), 0u);
  EXPECT_FALSE(file.close());
  EXPECT_EQ(readFile("out.txt"), "123456789a");

  EXPECT_TRUE(other.writeAll(std::string(100, 'x')));
  EXPECT_TRUE(other.close());

  dos::testing::clearFaults();
  dos::File again = dos::File::create("out.txt");
  EXPECT_TRUE(again.writeAll("free again"));
  EXPECT_TRUE(again.close());
}

TEST_F(DosTest, InjectedFaultFromTheFirstByteWithItsOwnError) {
  dos::testing::failWrites("glimmer", 0, EIO);
  dos::File file = dos::File::create("GLIMMER.DAT");
  ASSERT_TRUE(file.isOpen());  // the create itself works, as on a full disk
  EXPECT_FALSE(file.writeAll("x"));
  EXPECT_EQ(file.lastError(), EIO);
  EXPECT_FALSE(file.close());
}

TEST_F(DosTest, DeviceFullReportsTheFirstError) {
  dos::File file = dos::File::createPath("/dev/full");
  ASSERT_TRUE(file.isOpen());
  EXPECT_TRUE(file.isDevice());
  EXPECT_EQ(file.size(), -1);
  EXPECT_EQ(file.wholeRecords(4), 0);
  EXPECT_EQ(file.write("abc", 3), 0u);
  EXPECT_EQ(file.lastError(), ENOSPC);
  EXPECT_FALSE(file.close());
}

TEST_F(DosTest, RegularFileIsNoDevice) {
  dos::File file = dos::File::create("out.txt");
  EXPECT_FALSE(file.isDevice());
}

TEST_F(DosTest, MovedFileKeepsItsDescriptorAndState) {
  dos::File first = dos::File::create("one.txt");
  ASSERT_TRUE(first.writeAll("one"));
  dos::File second = std::move(first);
  EXPECT_FALSE(first.isOpen());  // NOLINT(bugprone-use-after-move): what a move leaves
  EXPECT_TRUE(second.writeAll("+"));

  dos::File failing = dos::File::openRead("missing");
  second = std::move(failing);  // closes one.txt first
  EXPECT_EQ(readFile("one.txt"), "one+");
  EXPECT_FALSE(second.isOpen());
  EXPECT_EQ(second.lastError(), ENOENT);
}

TEST_F(DosTest, CopyThroughNativePaths) {
  std::string data;
  for (int i = 0; i < 70000; ++i) data += static_cast<char>(i * 7);
  writeFile("glimmer", data);
  std::filesystem::create_directory(path("dest"));

  dos::File source = dos::File::openReadPath(path("glimmer"));
  dos::File copy = dos::File::createPath(path("dest/glimmer"));
  std::vector<char> buffer(32000);
  while (size_t n = source.read(buffer.data(), buffer.size())) {
    ASSERT_EQ(copy.write(buffer.data(), n), n);
  }
  EXPECT_TRUE(source.close());
  EXPECT_TRUE(copy.close());
  EXPECT_EQ(readFile("dest/glimmer"), data);
}

// ---------------------------------------------------------------------------------------
// Date and version
// ---------------------------------------------------------------------------------------

TEST_F(DosTest, TodayIsTheLocalDateUnlessFixed) {
  time_t now = time(nullptr);
  tm local{};
  localtime_r(&now, &local);
  dos::Date date = dos::today();
  EXPECT_EQ(date.year, local.tm_year + 1900);
  EXPECT_EQ(date.month, local.tm_mon + 1);
  EXPECT_EQ(date.day, local.tm_mday);

  dos::testing::setToday({1989, 7, 3});
  date = dos::today();
  EXPECT_EQ(date.year, 1989);
  EXPECT_EQ(date.month, 7);
  EXPECT_EQ(date.day, 3);

  dos::testing::clearToday();
  EXPECT_EQ(dos::today().year, local.tm_year + 1900);
}

TEST_F(DosTest, VersionIsFivePointZero) {
  EXPECT_EQ(dos::version().major, 5);
  EXPECT_EQ(dos::version().minor, 0);
}

}  // namespace
