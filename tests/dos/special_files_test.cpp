// Names that stand for something other than a regular file (a FIFO, a device, a socket,
// a directory): every way of opening a file by its name refuses them at once instead of
// waiting in the open or reading for ever, and leaves them as they are.
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "dos/dos.h"
#include "dos_fixture.h"
#include "support/child_process.h"

namespace {

using dostest::DosTest;
using testsupport::endsInTime;
namespace fs = std::filesystem;

enum class Kind { Fifo, FifoWithWriter, FifoWithReader, Zero, Null, Socket, Directory };

struct Special {
  const char* what;
  Kind kind;
  int error;  // what opening it reports
};

void PrintTo(const Special& s, std::ostream* os) { *os << s.what; }

const std::vector<Special> kSpecials = {
    {"a FIFO nobody has open", Kind::Fifo, EINVAL},
    {"a FIFO with a writer", Kind::FifoWithWriter, EINVAL},
    {"a FIFO with a reader", Kind::FifoWithReader, EINVAL},
    {"a link to /dev/zero", Kind::Zero, EINVAL},
    {"a link to /dev/null", Kind::Null, EINVAL},
    {"a socket", Kind::Socket, EINVAL},
    {"a directory", Kind::Directory, EISDIR},
};

class SpecialFile : public DosTest, public ::testing::WithParamInterface<Special> {
 protected:
  void TearDown() override {
    for (int fd : held_) close(fd);
    DosTest::TearDown();
  }

  // Makes the special entry under this name (the other end of a FIFO held open as the
  // case says, so that an open that waits for it would not wait).
  void make(const std::string& name) {
    const std::string where = path(name);
    switch (GetParam().kind) {
      case Kind::Fifo:
        ASSERT_EQ(mkfifo(where.c_str(), 0644), 0);
        break;
      case Kind::FifoWithWriter:
      case Kind::FifoWithReader: {
        ASSERT_EQ(mkfifo(where.c_str(), 0644), 0);
        // O_RDWR opens a FIFO at once on Linux and counts as both ends; the case is
        // about the end the program would meet.
        int fd = open(where.c_str(), O_RDWR | O_NONBLOCK);
        ASSERT_GE(fd, 0);
        held_.push_back(fd);
        break;
      }
      case Kind::Zero:
        fs::create_symlink("/dev/zero", where);
        break;
      case Kind::Null:
        fs::create_symlink("/dev/null", where);
        break;
      case Kind::Socket: {
        int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        ASSERT_GE(fd, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        ASSERT_LT(where.size(), sizeof address.sun_path);
        std::strcpy(address.sun_path, where.c_str());
        ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        held_.push_back(fd);
        break;
      }
      case Kind::Directory:
        fs::create_directory(where);
        break;
    }
  }

  // The entry is still what make() made.
  void expectUntouched(const std::string& name) {
    struct stat st;
    ASSERT_EQ(lstat(path(name).c_str(), &st), 0);
    switch (GetParam().kind) {
      case Kind::Fifo:
      case Kind::FifoWithWriter:
      case Kind::FifoWithReader:
        EXPECT_TRUE(S_ISFIFO(st.st_mode));
        break;
      case Kind::Zero:
      case Kind::Null:
        EXPECT_TRUE(S_ISLNK(st.st_mode));
        break;
      case Kind::Socket:
        EXPECT_TRUE(S_ISSOCK(st.st_mode));
        break;
      case Kind::Directory:
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        break;
    }
  }

 private:
  std::vector<int> held_;
};

TEST_P(SpecialFile, IsNotOpenedForReading) {
  make("GLIMMER.DAT");
  const int error = GetParam().error;
  EXPECT_TRUE(endsInTime([&] {
    dos::File file = dos::File::openRead("glimmer.dat");
    EXPECT_FALSE(file.isOpen());
    EXPECT_EQ(file.lastError(), error);
    dos::File byPath = dos::File::openReadPath(path("GLIMMER.DAT"));
    EXPECT_FALSE(byPath.isOpen());
    EXPECT_EQ(byPath.lastError(), error);
  }));
  expectUntouched("GLIMMER.DAT");
}

TEST_P(SpecialFile, IsNoDocumentToRead) {
  make("pagevue.doc");
  EXPECT_TRUE(endsInTime([&] {
    dos::TextReader reader;
    EXPECT_FALSE(reader.open("PAGEVUE.DOC"));
    EXPECT_TRUE(reader.atEnd());
    std::string line = "untouched";
    EXPECT_FALSE(reader.readLine(line, 80));
  }));
  expectUntouched("pagevue.doc");
}

TEST_P(SpecialFile, IsNotCreatedOver) {
  make("out.txt");
  const int error = GetParam().error;
  EXPECT_TRUE(endsInTime([&] {
    dos::File file = dos::File::create("OUT.TXT");
    EXPECT_FALSE(file.isOpen());
    EXPECT_EQ(file.lastError(), error);
    EXPECT_FALSE(file.writeAll("labels"));
  }));
  expectUntouched("out.txt");
}

TEST_P(SpecialFile, IsNotReplaced) {
  make("gqt.996");
  const std::string expected =
      GetParam().kind == Kind::Directory ? strerror(EISDIR) : dos::kNotRegularReason;
  EXPECT_TRUE(endsInTime([&] {
    const base::Status replaced = dos::replaceFile("GQT.996", "abcd");
    EXPECT_FALSE(replaced);
    EXPECT_EQ(replaced.reason(), expected);
  }));
  expectUntouched("gqt.996");
  EXPECT_EQ(listing(), "gqt.996");  // no temporary file left
}

INSTANTIATE_TEST_SUITE_P(Kinds, SpecialFile, ::testing::ValuesIn(kSpecials));

// A regular file reached through a link is still a regular file.
TEST_F(DosTest, LinkToARegularFileOpensAsBefore) {
  fs::create_directory(path("keep"));
  writeFile("keep/labels.dat", "labels");
  fs::create_symlink("keep/labels.dat", path("glimmer.dat"));
  dos::File in = dos::File::openRead("GLIMMER.DAT");
  ASSERT_TRUE(in.isOpen());
  char bytes[6];
  EXPECT_TRUE(in.readRecord(bytes, sizeof bytes));
  EXPECT_EQ(std::string(bytes, sizeof bytes), "labels");

  fs::create_symlink("keep/out.txt", path("out.txt"));  // dangling: its target is made
  dos::File out = dos::File::create("OUT.TXT");
  ASSERT_TRUE(out.isOpen());
  EXPECT_TRUE(out.writeAll("printed"));
  EXPECT_TRUE(out.close());
  EXPECT_EQ(readFile("keep/out.txt"), "printed");
}

// Printer ports are devices and commands on purpose: a FIFO as a port's destination is
// still written.
TEST_F(DosTest, PrinterPortMayStillBeAFifo) {
  ASSERT_EQ(mkfifo(path("port").c_str(), 0600), 0);
  int reader = open(path("port").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  dostest::ScopedEnv env("GLIMMER_LPT2", path("port").c_str());
  dos::File port = dos::File::create("LPT2");
  ASSERT_TRUE(port.isOpen());
  EXPECT_TRUE(port.writeAll("line\r\n"));
  EXPECT_TRUE(port.close());
  char got[16] = {};
  EXPECT_EQ(read(reader, got, sizeof got), 6);
  EXPECT_STREQ(got, "line\r\n");
  close(reader);
}

}  // namespace
