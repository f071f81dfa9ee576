// The command-line modes as safe as the screen: no output onto the label store's own
// files, stale temporaries removed at the start, a merge that fails part-way replaces
// nothing it cannot take back; and, in runs of the program itself, an ending signal
// stops a mode and its printer job at once, a file past the size limit is a write error,
// and a printer that takes nothing is said on standard error.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "glimmer/command_line.h"
#include "support/child_process.h"
#include "support/glimmer_harness.h"

namespace {

namespace fs = std::filesystem;
using glimmer::CommandLine;
using glimmer::ModeResult;
using testsupport::makeLabel;

class ModeGuardTest : public testsupport::GlimmerTest {
 protected:
  void TearDown() override {
    unsetenv("GLIMMER_LPT2");
    GlimmerTest::TearDown();
  }

  ModeResult run(const std::vector<std::string>& args) {
    CommandLine line;
    return glimmer::runCommandLine(args, line);
  }

  // Every name in the working directory with its bytes (a link as where it leads).
  std::string snapshot() const {
    std::string all;
    for (const auto& entry : fs::recursive_directory_iterator(dir_)) {
      all += entry.path().lexically_relative(dir_).string();
      if (fs::is_symlink(entry.symlink_status())) {
        all += " -> " + fs::read_symlink(entry.path()).string();
      } else if (fs::is_regular_file(entry.status())) {
        all += " = " + readFile(entry.path().lexically_relative(dir_).string());
      }
      all += "\n";
    }
    return all;
  }

  // The temporaries of replacements and staged files in the working directory.
  std::vector<std::string> temporaries() const {
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(dir_)) {
      const std::string name = entry.path().filename().string();
      if (name[0] == '.' && name.find(".new") != std::string::npos) found.push_back(name);
    }
    return found;
  }
};

// ---------------------------------------------------------------------------------------
// No output onto the store
// ---------------------------------------------------------------------------------------

TEST_F(ModeGuardTest, AnOutputOntoTheLabelsOwnFilesIsRefusedAndNothingIsWritten) {
  testsupport::writeDatafile({makeLabel("A", {"{City}"})});
  writeFile("gqt.996", std::string("\x02\0\0\x03", 4));  // LPT2
  writeFile("glimmer.sav", testsupport::datafileBytes({makeLabel("Unsaved")}));
  writeFile("list.csv", "City\nOslo\n");
  fs::create_directory("sub");
  fs::create_symlink("glimmer.dat", "labels.csv");
  fs::create_hard_link("gqt.996", "sub/settings.csv");
  const std::string here = dir_.string();
  const std::string datafile = "is GLIMMER.DAT, one of the labels' own files";
  const struct Case {
    std::vector<std::string> args;
    std::string lpt2;  // GLIMMER_LPT2, when set
    std::string says;  // after "glimmer: "
  } cases[] = {
      {{"--export", "glimmer.dat"}, "", "glimmer.dat " + datafile},
      {{"--export", "GLIMMER.DAT"}, "", "GLIMMER.DAT " + datafile},
      {{"--export", "./Glimmer.Dat"}, "", "./Glimmer.Dat " + datafile},
      {{"--export", "sub/../glimmer.dat"}, "", "sub/../glimmer.dat " + datafile},
      {{"--export", here + "/glimmer.dat"}, "", here + "/glimmer.dat " + datafile},
      {{"--export", "labels.csv"}, "", "labels.csv " + datafile},
      {{"--export", "sub/settings.csv"},
       "",
       "sub/settings.csv is GQT.996, one of the labels' own files"},
      {{"--export", "GQT.996"}, "", "GQT.996 is GQT.996, one of the labels' own files"},
      {{"--export", "Glimmer.SAV"},
       "",
       "Glimmer.SAV is GLIMMER.SAV, one of the labels' own files"},
      {{"--export", "glimmer.bak"},
       "",
       "glimmer.bak is GLIMMER.BAK, one of the labels' own files"},
      {{"--print", "1", "--to", "glimmer.dat"}, "", "glimmer.dat " + datafile},
      {{"--print", "1", "--to", "pdf:GLIMMER.DAT"}, "", "pdf:GLIMMER.DAT " + datafile},
      {{"--merge", "list.csv", "--template", "1", "--to", "gqt.996"},
       "",
       "gqt.996 is GQT.996, one of the labels' own files"},
      {{"--print", "1", "--to", "LPT2"},
       here + "/glimmer.dat",
       "LPT2 (" + here + "/glimmer.dat) " + datafile},
      {{"--print", "1"},
       "pdf:glimmer.sav",
       "LPT2 (pdf:glimmer.sav) is GLIMMER.SAV, one of the labels' own files"},
  };
  const std::string before = snapshot();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[1] + " " + (c.args.size() > 3 ? c.args.back() : ""));
    if (c.lpt2.empty()) {
      unsetenv("GLIMMER_LPT2");
    } else {
      setenv("GLIMMER_LPT2", c.lpt2.c_str(), 1);
    }
    const ModeResult out = run(c.args);
    EXPECT_EQ(out.status, 1);
    EXPECT_EQ(out.err, "glimmer: " + c.says + "; nothing was written\n");
    EXPECT_EQ(snapshot(), before);
  }
}

TEST_F(ModeGuardTest, OutputsBesideTheStoreAreWritten) {
  testsupport::writeDatafile({makeLabel("A", {"Alpha"})});
  fs::create_directory("sub");
  fs::create_directory("elsewhere");
  // A datafile that is a link: the file it leads to is the store's, not its folder.
  fs::rename("glimmer.dat", "elsewhere/labels.dat");
  fs::create_symlink("elsewhere/labels.dat", "glimmer.dat");
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"--export", "sub/glimmer.dat"},
                                             {"--export", "glimmer.dat.csv"},
                                             {"--export", "elsewhere/glimmer.sav"},
                                             {"--print", "1", "--to", "out.txt"},
                                             {"--print", "1", "--to", "sub/gqt.996"}}) {
    SCOPED_TRACE(args.back());
    const ModeResult out = run(args);
    EXPECT_EQ(out.status, 0) << out.err;
  }
  const ModeResult onto = run({"--export", "elsewhere/labels.dat"});
  EXPECT_EQ(onto.status, 1);
  EXPECT_EQ(onto.err,
            "glimmer: elsewhere/labels.dat is GLIMMER.DAT, one of the labels' own files; "
            "nothing was written\n");
}

// ---------------------------------------------------------------------------------------
// Stale temporaries
// ---------------------------------------------------------------------------------------

// A process id that has gone: a child that has ended and been reaped.
pid_t goneProcess() {
  const pid_t child = fork();
  if (child == 0) _exit(0);
  waitpid(child, nullptr, 0);
  return child;
}

TEST_F(ModeGuardTest, EveryModeRemovesTheStaleTemporariesFirst) {
  testsupport::writeDatafile({makeLabel("A", {"Alpha"})});
  writeFile("list.csv", "Name\nB\n");
  const std::string gone = std::to_string(goneProcess());
  const std::string alive = std::to_string(getpid());
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"--export", "-"},
           {"--import", "list.csv"},
           {"--print", "1", "--to", "out.txt"},
           {"--merge", "list.csv", "--template", "1"}}) {
    SCOPED_TRACE(args[0]);
    writeFile(".glimmer.dat.new" + gone + "-1", "half a save");
    writeFile(".labels.pdf.new" + gone + "-7", "half a PDF");
    writeFile(".glimmer.dat.new" + alive + "-99", "a save at work");
    testing::internal::CaptureStdout();
    run(args);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(temporaries(),
              std::vector<std::string>{".glimmer.dat.new" + alive + "-99"});
  }
}

// ---------------------------------------------------------------------------------------
// A merge that fails part-way
// ---------------------------------------------------------------------------------------

// Rows from a pipe, the fourth of which cannot be a label: a PDF file and OUT.TXT are
// written in one pass as the rows come and put in place only when complete; a printer
// command gets no row before every row is known good.
TEST_F(ModeGuardTest, AMergeThatFailsPartWayLeavesNoPdfAndNoJob) {
  testsupport::writeDatafile({makeLabel("", {"{City}"})});
  writeFile("labels.pdf", "%PDF- of an earlier run");
  writeFile("out.txt", "an earlier run\r\n");
  const std::string badRow =
      "glimmer: rows.fifo: row 4, column \"City\": holds \xD0\x96 "
      "(U+0416), which code page 437 has no form of; ";
  const struct Case {
    std::string to;
    std::string says;
  } cases[] = {
      {"pdf:labels.pdf", badRow + "nothing was printed\n"},
      {"|cat > got && echo 'end of input' > seen", badRow + "nothing was printed\n"},
      {"OUT.TXT", badRow + "nothing was printed\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.to);
    fs::remove("rows.fifo");
    ASSERT_EQ(mkfifo("rows.fifo", 0600), 0);
    std::thread writer([] {
      std::ofstream fifo("rows.fifo", std::ios::binary);
      fifo << "City\nOslo\nBergen\n\xD0\x96\nTromso\n";
    });
    const ModeResult out = run({"--merge", "rows.fifo", "--template", "1", "--to", c.to});
    writer.join();
    EXPECT_EQ(out.status, 1);
    EXPECT_EQ(out.err, c.says);
  }
  EXPECT_EQ(readFile("labels.pdf"), "%PDF- of an earlier run");
  EXPECT_FALSE(fileExists("seen")) << "the command saw a normal end of its input";
  EXPECT_EQ(readFile("out.txt"), "an earlier run\r\n");
  EXPECT_EQ(temporaries(), std::vector<std::string>{});
}

// ---------------------------------------------------------------------------------------
// The program itself
// ---------------------------------------------------------------------------------------

// glimmer run with its standard input and error on pipes of the test's, every signal at
// its default, and (when given) a file-size limit.
class Program {
 public:
  Program(const std::vector<std::string>& args, rlim_t fileSizeLimit = RLIM_INFINITY) {
    int in[2], err[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(in[0], 0);
      dup2(err[1], 2);
      const int out =
          ::open("stdout.txt", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
      dup2(out, 1);
      sigset_t none;
      sigemptyset(&none);
      sigprocmask(SIG_SETMASK, &none, nullptr);
      for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGXFSZ, SIGPIPE}) ::signal(sig, SIG_DFL);
      const rlimit limit{fileSizeLimit, fileSizeLimit};
      setrlimit(RLIMIT_FSIZE, &limit);
      std::vector<char*> argv{const_cast<char*>(GLIMMER_BINARY)};
      for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      unsetenv("TERM");
      execv(GLIMMER_BINARY, argv.data());
      _exit(127);
    }
    ::close(in[0]);
    ::close(err[1]);
    input_ = in[1];
    errors_ = err[0];
  }
  ~Program() {
    if (pid_ > 0 && !waited_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (input_ >= 0) ::close(input_);
    if (errors_ >= 0) ::close(errors_);
  }

  void send(const std::string& bytes) {
    (void)!::write(input_, bytes.data(), bytes.size());
  }
  void endInput() {
    ::close(input_);
    input_ = -1;
  }
  // Reads standard error until it holds text (or ten seconds pass); true if it does.
  bool saysSoon(const std::string& text) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (err_.find(text) == std::string::npos) {
      if (std::chrono::steady_clock::now() >= until) return false;
      pollfd p{errors_, POLLIN, 0};
      if (poll(&p, 1, 100) <= 0) continue;
      char buffer[512];
      const ssize_t n = ::read(errors_, buffer, sizeof buffer);
      if (n <= 0) return err_.find(text) != std::string::npos;
      err_.append(buffer, static_cast<size_t>(n));
    }
    return true;
  }
  void signal(int sig) { kill(pid_, sig); }
  // Waits for it to end; its exit status (-signal when a signal ended it).
  int status() {
    int status = 0;
    waitpid(pid_, &status, 0);
    waited_ = true;
    saysSoon(std::string(1, '\0'));  // the rest of standard error, to its end
    return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
  }
  const std::string& err() const { return err_; }

 private:
  pid_t pid_ = -1;
  int input_ = -1;
  int errors_ = -1;
  std::string err_;
  bool waited_ = false;
};

// Waits (up to ten seconds) until the file holds something; its first line.
std::string awaitFile(const std::string& name) {
  for (int i = 0; i < 1000; ++i) {
    std::error_code ec;
    if (fs::file_size(name, ec) > 0 && !ec) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  std::ifstream in(name);
  std::string line;
  std::getline(in, line);
  return line;
}

constexpr char kWaiting[] = "glimmer: waiting for the printer (Ctrl-C cancels)\n";

struct EndingCase {
  int signal;
  const char* name;
  int status;
};
const EndingCase kEndings[] = {
    {SIGINT, "SIGINT", 130}, {SIGTERM, "SIGTERM", 143}, {SIGHUP, "SIGHUP", 129}};

// A printer command that takes nothing, or that has taken everything and does not end:
// the print waits, says so once, and an ending signal stops it and its command.
TEST_F(ModeGuardTest, AnEndingSignalStopsAWaitingPrintAndItsCommand) {
  const std::string line(35, 'w');
  testsupport::writeDatafile({makeLabel("A", {line, line, line, line, line})});
  const struct Case {
    const EndingCase& ending;
    const char* to;
    const char* copies;  // far more than the pipe holds, or one
  } cases[] = {
      {kEndings[0], "|cut -d' ' -f5 /proc/$$/stat > group; exec sleep 7141", "9999"},
      {kEndings[1], "|cut -d' ' -f5 /proc/$$/stat > group; exec sleep 7141", "9999"},
      {kEndings[2], "|cut -d' ' -f5 /proc/$$/stat > group; exec sleep 7141", "9999"},
      {kEndings[1],
       "|cut -d' ' -f5 /proc/$$/stat > group; cat > /dev/null; exec sleep 7142", "1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.ending.name) + " " + c.to);
    fs::remove("group");
    Program glimmer({"--print", "1", "--quantity", c.copies, "--to", c.to});
    ASSERT_TRUE(glimmer.saysSoon(kWaiting)) << glimmer.err();
    const pid_t group = std::stoi(awaitFile("group"));
    glimmer.signal(c.ending.signal);
    EXPECT_EQ(glimmer.status(), c.ending.status);
    EXPECT_EQ(glimmer.err(),
              kWaiting + std::string("glimmer: stopped by ") + c.ending.name + "\n");
    EXPECT_TRUE(testsupport::groupEnds(group)) << "the command outlived the program";
  }
}

// A printer that reads keeps the program waiting for nothing: no notice.
TEST_F(ModeGuardTest, APrinterThatReadsIsNotWaitedFor) {
  testsupport::writeDatafile({makeLabel("A", {"Alpha", "Beta", "Gamma"})});
  Program glimmer({"--print", "1", "--quantity", "9999", "--to", "|cat > got"});
  glimmer.endInput();
  EXPECT_EQ(glimmer.status(), 0);
  EXPECT_EQ(glimmer.err(), "");
  std::string copies;
  for (int i = 0; i < 9999; ++i) copies += "Alpha\r\nBeta\r\nGamma\r\n\r\n\r\n\r\n";
  EXPECT_EQ(readFile("got"), copies);
}

// A merge stopped half-way through a long list: the earlier PDF stays, the printer
// command never sees the end of its input.
TEST_F(ModeGuardTest, AnEndingSignalCancelsAMergeUnderWay) {
  testsupport::writeDatafile({makeLabel("", {"{City}"})});
  writeFile("labels.pdf", "%PDF- of an earlier run");
  // Text goes out some fifty times faster than PDF pages: a list of its own that takes
  // a good part of a second, so that the signal comes while it is still going out.
  std::string rows = "City\n";
  for (int row = 0; row < 50000; ++row) rows += "Oslo\nBergen\n";
  writeFile("rows.csv", rows);
  std::string longRows = "City\n";
  for (int row = 0; row < 1000000; ++row) longRows += "Oslo\nBergen\n";
  writeFile("long.csv", longRows);
  const struct Case {
    const EndingCase& ending;
    std::string to;
    const char* underWay;  // a file there once the merge is under way
    const char* list;
  } cases[] = {
      {kEndings[1], "pdf:labels.pdf", nullptr, "rows.csv"},
      {kEndings[0],
       "|cut -d' ' -f5 /proc/$$/stat > group; cat > got && echo 'end of input' > seen",
       "got", "long.csv"},
      {kEndings[2],
       "pdf|cut -d' ' -f5 /proc/$$/stat > group; cat > got.pdf && echo 'end of input' > "
       "seen",
       "got.pdf", "rows.csv"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.to);
    fs::remove("group");
    fs::remove("seen");
    Program glimmer({"--merge", c.list, "--template", "1", "--to", c.to});
    glimmer.endInput();
    if (c.underWay != nullptr) {
      awaitFile(c.underWay);
    } else {
      for (int i = 0; i < 1000 && temporaries().empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      ASSERT_EQ(temporaries().size(), 1u) << "the PDF is staged beside labels.pdf";
    }
    glimmer.signal(c.ending.signal);
    EXPECT_EQ(glimmer.status(), c.ending.status);
    EXPECT_EQ(glimmer.err(), std::string("glimmer: stopped by ") + c.ending.name + "\n");
    if (fileExists("group")) {
      EXPECT_TRUE(testsupport::groupEnds(std::stoi(awaitFile("group"))));
    }
    EXPECT_FALSE(fileExists("seen")) << "the command saw the end of its input";
    EXPECT_EQ(readFile("labels.pdf"), "%PDF- of an earlier run");
    EXPECT_EQ(temporaries(), std::vector<std::string>{});
  }
}

// Past the file-size limit a write fails with its reason: the program goes on to tell
// it, the earlier file stays, no temporary is left.
TEST_F(ModeGuardTest, AWritePastTheFileSizeLimitIsAnErrorWithItsReason) {
  std::vector<labels::LabelRecord> many;
  many.reserve(20);
  for (int i = 0; i < 20; ++i)
    many.push_back(makeLabel("Label " + std::to_string(i), {std::string(40, 'x')}));
  testsupport::writeDatafile(many);
  writeFile("labels.csv", "an earlier export");
  writeFile("labels.pdf", "%PDF- of an earlier run");
  std::string rows = "Name\n";
  for (int i = 0; i < 20; ++i) rows += "Imported " + std::to_string(i) + "\n";
  writeFile("rows.csv", rows);
  const std::string datafile = readFile("glimmer.dat");
  const struct Case {
    std::vector<std::string> args;
    const char* says;
  } cases[] = {
      {{"--export", "labels.csv"},
       "glimmer: labels.csv cannot be written (File too large)\n"},
      {{"--print", "1-20", "--to", "pdf:labels.pdf"},
       "glimmer: printing to pdf:labels.pdf failed (File too large)\n"},
      {{"--print", "1-20", "--quantity", "50", "--to", "out.txt"},
       "glimmer: printing to OUT.TXT failed (File too large)\n"},
      {{"--import", "rows.csv"},
       "glimmer: GLIMMER.DAT cannot be written (File too large); nothing was imported\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args[1]);
    Program glimmer(c.args, 1000);
    glimmer.endInput();
    EXPECT_EQ(glimmer.status(), 1);
    EXPECT_EQ(glimmer.err(), c.says);
    EXPECT_EQ(temporaries(), std::vector<std::string>{});
  }
  EXPECT_EQ(readFile("labels.csv"), "an earlier export");
  EXPECT_EQ(readFile("labels.pdf"), "%PDF- of an earlier run");
  EXPECT_EQ(readFile("glimmer.dat"), datafile);
}

}  // namespace
