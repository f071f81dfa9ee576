// The terminal backend on a pseudo-terminal: modes taken and given back, frames sent as
// diffs, keys read through the decoder, the too-small notice, and the terminal restored
// when the process ends by a signal, exit() or a stop.
#include "console/terminal.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/pty_fixture.h"
#include "console/termcaps.h"

namespace {

using con::DosKey;
using con::TerminalBackend;
using consoletest::Pty;

bool sameModes(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && a.c_cc[VMIN] == b.c_cc[VMIN] &&
         a.c_cc[VTIME] == b.c_cc[VTIME];
}

bool isRaw(const termios& t) {
  return !(t.c_lflag & (ECHO | ICANON | ISIG | IEXTEN)) &&
         !(t.c_iflag & (IXON | ICRNL)) && !(t.c_oflag & OPOST);
}

con::Screen frameWith(const std::string& text) {
  con::Screen s;
  for (size_t i = 0; i < text.size(); ++i)
    s.at(static_cast<int>(i) + 1, 2) = con::Cell{static_cast<uint8_t>(text[i]), 0x1E};
  s.cursorColumn = 5;
  s.cursorRow = 2;
  return s;
}

class TerminalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_GE(pty.slave, 0) << "no pseudo-terminal";
    // A known, cooked starting point, like a shell's.
    termios t = pty.modes();
    t.c_lflag |= ECHO | ICANON | ISIG | IEXTEN;
    t.c_iflag |= ICRNL | IXON;
    t.c_oflag |= OPOST;
    tcsetattr(pty.slave, TCSANOW, &t);
    original = pty.modes();
    setenv("TERM", "xterm-256color", 1);
    setenv("LC_ALL", "C.UTF-8", 1);  // the character set is the locale's
    unsetenv("ESCDELAY");
    unsetenv("GLIMMER_8BIT_ALT");
  }
  Pty pty;
  termios original{};
};

// ---------------------------------------------------------------------------------------
// Taking and giving back
// ---------------------------------------------------------------------------------------

TEST_F(TerminalTest, StartNeedsATerminal) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  TerminalBackend onPipe(fds[0], fds[1]);
  EXPECT_FALSE(onPipe.start());
  close(fds[0]);
  close(fds[1]);
}

TEST_F(TerminalTest, ModesAreTakenAndGivenBack) {
  struct {
    const char* term;
    std::vector<std::string> enter, leave, never;
  } cases[] = {
      {"xterm-256color",
       {"\x1b[?1049h", "\x1b[?7l", "\x1b[?1036h"},
       {"\x1b[?1049l", "\x1b[?7h", "\x1b[?1036l", "\x1b[?25h", "\x1b[0 q", "\x1b[0m"},
       {}},
      {"linux",
       {"\x1b[?7l"},
       {"\x1b[?7h", "\x1b[?25h", "\x1b[?0c", "\x1b[2J", "\x1b[0m"},
       {"\x1b[?1049", " q"}},
  };
  for (const auto& c : cases) {
    setenv("TERM", c.term, 1);
    TerminalBackend term(pty.slave, pty.slave);
    ASSERT_TRUE(term.start()) << c.term;
    EXPECT_TRUE(isRaw(pty.modes())) << c.term;
    std::string entered = pty.readAll();
    for (const std::string& seq : c.enter)
      EXPECT_NE(entered.find(seq), std::string::npos) << c.term;
    term.present(frameWith("hello"));
    term.stop();
    EXPECT_TRUE(sameModes(pty.modes(), original)) << c.term;
    std::string all = entered + pty.readAll();
    std::string left = all.substr(all.rfind("hello"));
    for (const std::string& seq : c.leave)
      EXPECT_NE(left.find(seq), std::string::npos) << c.term;
    for (const std::string& seq : c.never)
      EXPECT_EQ(all.find(seq), std::string::npos) << c.term;
    term.stop();  // a second stop changes nothing
    EXPECT_EQ(pty.readAll(), "") << c.term;
  }
}

TEST_F(TerminalTest, OnlyOneBackendHoldsTheTerminal) {
  TerminalBackend first(pty.slave, pty.slave);
  TerminalBackend second(pty.slave, pty.slave);
  ASSERT_TRUE(first.start());
  EXPECT_FALSE(second.start());
  first.stop();
  EXPECT_TRUE(second.start());
}

// ---------------------------------------------------------------------------------------
// Frames and keys
// ---------------------------------------------------------------------------------------

TEST_F(TerminalTest, FramesGoOutAsDiffs) {
  TerminalBackend term(pty.slave, pty.slave);
  ASSERT_TRUE(term.start());
  pty.readAll();
  con::Screen s = frameWith("hello");
  term.present(s);
  std::string sent = pty.readAll();
  EXPECT_GT(sent.size(), 2000u);
  EXPECT_NE(sent.find("hello"), std::string::npos);
  term.present(s);
  EXPECT_EQ(pty.readAll(), "");
  s.at(1, 2).ch = 'j';
  term.present(s);
  EXPECT_EQ(pty.readAll(), "\r\x1b[93;44mjell")
      << "back to column 1, then over to the cursor";
  term.modeSet(3);
  term.present(s);
  EXPECT_GT(pty.readAll().size(), 2000u);
}

// The SGR parameters of every "CSI ... m" in what was sent.
std::vector<int> sgrParametersSent(const std::string& sent) {
  std::vector<int> all;
  for (size_t at = sent.find("\x1b["); at != std::string::npos;
       at = sent.find("\x1b[", at + 2)) {
    const size_t end = sent.find_first_not_of("0123456789;", at + 2);
    if (end == std::string::npos || sent[end] != 'm') continue;
    std::string params = sent.substr(at + 2, end - at - 2);
    size_t from = 0;
    while (from <= params.size()) {
      size_t semi = params.find(';', from);
      if (semi == std::string::npos) semi = params.size();
      all.push_back(semi > from ? std::stoi(params.substr(from, semi - from)) : 0);
      from = semi + 1;
    }
  }
  return all;
}

// NO_COLOR set and not empty: no colour of any kind goes out, only what a terminal
// without colours gets (bold for bright text, reverse video for a coloured background).
TEST_F(TerminalTest, NoColourSendsBoldAndReverseOnly) {
  struct Case {
    const char* value;
    bool colours;
  } cases[] = {{"1", false}, {"yes please", false}, {"", true}, {nullptr, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value ? c.value : "(unset)");
    if (c.value)
      setenv("NO_COLOR", c.value, 1);
    else
      unsetenv("NO_COLOR");
    TerminalBackend term(pty.slave, pty.slave);
    ASSERT_TRUE(term.start());
    con::Screen s = frameWith("hello");  // bright yellow on blue
    s.at(1, 3) = con::Cell{'g', 0x07};   // light grey on black
    term.present(s);
    const std::vector<int> sent = sgrParametersSent(pty.readAll());
    term.stop();
    pty.readAll();
    bool anyColour = false, bold = false, reverse = false;
    for (int p : sent) {
      anyColour = anyColour || (p >= 30 && p <= 49) || (p >= 90 && p <= 107);
      bold = bold || p == 1;
      reverse = reverse || p == 7;
      if (!c.colours) {
        EXPECT_TRUE(p == 0 || p == 1 || p == 7 || p == 22 || p == 27) << p;
      }
    }
    EXPECT_EQ(anyColour, c.colours);
    if (!c.colours) {
      EXPECT_TRUE(bold) << "bright yellow is bold";
      EXPECT_TRUE(reverse) << "a blue background is reverse video";
    }
  }
  unsetenv("NO_COLOR");
}

TEST_F(TerminalTest, KeysAreDecodedInRawMode) {
  TerminalBackend term(pty.slave, pty.slave);
  ASSERT_TRUE(term.start());
  EXPECT_FALSE(term.keyWaiting());
  // Ctrl-C, Ctrl-S, Ctrl-Q and Ctrl-Z are keys; CR stays Enter.
  pty.type("\x1bOP\x03\x13\x11\x1a\r\xc3\xa9\x1b[1;5A");
  const DosKey expected[] = {{0x3B, true},  {0x03, false}, {0x13, false}, {0x11, false},
                             {0x1A, false}, {13, false},   {0x82, false}, {0x48, true}};
  for (const DosKey& k : expected) {
    DosKey got = term.takeKey();
    EXPECT_EQ(got.code, k.code);
    EXPECT_EQ(got.extended, k.extended);
  }
  pty.type("x");
  while (!term.keyWaiting()) {
  }
  EXPECT_EQ(term.takeKey().code, 'x');
  pty.type("\x1b");  // a lone Esc: comes out once the delay is over
  EXPECT_EQ(term.takeKey(), (DosKey{27, false}));
}

TEST_F(TerminalTest, SmallTerminalShowsANoticeUntilResized) {
  pty.resize(60, 20);
  TerminalBackend term(pty.slave, pty.slave);
  ASSERT_TRUE(term.start());
  pty.readAll();
  con::Screen s = frameWith("hello");
  term.present(s);
  std::string notice = pty.readAll();
  EXPECT_NE(notice.find("80 x 24 (it is 60 x 20)"), std::string::npos);
  EXPECT_EQ(notice.find("hello"), std::string::npos);
  s.at(1, 3).ch = 'Z';
  term.present(s);
  EXPECT_EQ(pty.readAll(), "") << "the notice stays, sent once";

  pty.resize(80, 25);
  raise(SIGWINCH);  // the pty is not our controlling terminal: tell ourselves
  term.keyWaiting();
  std::string repaint = pty.readAll();
  EXPECT_NE(repaint.find("hello"), std::string::npos);
  EXPECT_NE(repaint.find('Z'), std::string::npos);
}

// ---------------------------------------------------------------------------------------
// Terminal types, locale, 24 rows
// ---------------------------------------------------------------------------------------

bool haveEntry(const char* term) {
  std::string why;
  return con::capsFromTerminfo(term, why).has_value();
}

TEST_F(TerminalTest, EachTerminalTypeGetsItsOwnModes) {
  struct {
    const char* term;
    std::vector<std::string> enter, leave, never;
  } cases[] = {
      // xterm saves the modes it changes and gets them back as found.
      {"xterm-256color",
       {"\x1b[?7;1036s\x1b[?1049h", "\x1b[?1036h"},
       {"\x1b[?1036l\x1b[?7h\x1b[?7;1036r\x1b[?1049l"},
       {}},
      {"screen",
       {"\x1b[?1049h", "\x1b[?7l"},
       {"\x1b[?1049l", "\x1b[?7h"},
       {"1036", " q"}},
      // No alternate screen, no colours, no cursor visibility or shape.
      {"vt100",
       {"\x1b[?7l"},
       {"\x1b[?7h", "\x1b[2J"},
       {"\x1b[?1049", "?25", " q", "\x1b[3", "\x1b[4", "1036"}},
  };
  for (const auto& c : cases) {
    if (!haveEntry(c.term)) continue;
    setenv("TERM", c.term, 1);
    TerminalBackend term(pty.slave, pty.slave);
    ASSERT_TRUE(term.start()) << c.term;
    std::string entered = pty.readAll();
    for (const std::string& seq : c.enter)
      EXPECT_NE(entered.find(seq), std::string::npos) << c.term;
    con::Screen s = frameWith("hello");
    s.cursorShape = con::CursorShape::Block;
    term.present(s);
    term.stop();
    EXPECT_TRUE(sameModes(pty.modes(), original)) << c.term;
    std::string all = entered + pty.readAll();
    std::string left = all.substr(all.rfind("hello"));
    for (const std::string& seq : c.leave)
      EXPECT_NE(left.find(seq), std::string::npos) << c.term;
    for (const std::string& seq : c.never)
      EXPECT_EQ(all.find(seq), std::string::npos) << c.term << ": " << seq;
  }
}

TEST_F(TerminalTest, TerminalThatCannotMoveTheCursorIsRefusedWithAMessage) {
  for (const char* term : {"dumb", "no-such-terminal-anywhere"}) {
    setenv("TERM", term, 1);
    int errors[2];
    ASSERT_EQ(pipe(errors), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      dup2(pty.slave, 0);
      dup2(pty.slave, 1);
      dup2(errors[1], 2);
      _exit(con::runOnTerminal([] { return 42; }));
    }
    close(errors[1]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    std::string message;
    char buf[512];
    for (ssize_t n; (n = read(errors[0], buf, sizeof buf)) > 0;)
      message.append(buf, static_cast<size_t>(n));
    close(errors[0]);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << term << " " << status;
    EXPECT_NE(message.find(std::string("TERM=") + term), std::string::npos) << message;
    EXPECT_EQ(message.find('\n'), message.size() - 1) << "one line: " << message;
    EXPECT_LE(message.size(), 81u + std::strlen(term)) << message;
    EXPECT_EQ(pty.readAll(), "") << term << ": nothing sent to the terminal";
    EXPECT_TRUE(sameModes(pty.modes(), original)) << term;
  }
}

TEST_F(TerminalTest, NonUtf8LocaleSendsNoUtf8) {
  setenv("LC_ALL", "C", 1);
  TerminalBackend term(pty.slave, pty.slave);
  ASSERT_TRUE(term.start());
  con::Screen s = frameWith("Caf\x82 \xC9\xCD\xBB \xB1");
  term.present(s);
  std::string sent = pty.readAll();
  for (char c : sent)
    ASSERT_LT(static_cast<unsigned char>(c), 0x80) << "a byte of UTF-8 was sent";
  // Box lines through the line-drawing set; a blank needs no switch back.
  EXPECT_NE(sent.find("Cafe \x1b(0lqk a"), std::string::npos) << "line drawing";
  // Alt-E from a terminal that sets the eighth bit: nothing, as 8-bit meta is off
  // unless GLIMMER_8BIT_ALT turns it on; a UTF-8 letter is a letter in any locale.
  pty.type("\xE5x\xC3\xA9");
  EXPECT_EQ(term.takeKey(), (DosKey{'x', false}));
  EXPECT_EQ(term.takeKey(), (DosKey{0x82, false}));
  term.stop();
  setenv("GLIMMER_8BIT_ALT", "1", 1);
  ASSERT_TRUE(term.start());
  pty.type("\xE5");
  EXPECT_EQ(term.takeKey(), (DosKey{0x12, true}));
  term.stop();
}

TEST_F(TerminalTest, TwentyFourRowsShowTheRowsAroundTheCursor) {
  pty.resize(80, 24);
  TerminalBackend term(pty.slave, pty.slave);
  ASSERT_TRUE(term.start());
  pty.readAll();
  con::Screen s = frameWith("hello");
  for (int c = 1; c <= 8; ++c)
    s.at(c, 25) = con::Cell{static_cast<uint8_t>("BOTTOM25"[c - 1]), 0x70};
  term.present(s);
  std::string sent = pty.readAll();
  EXPECT_NE(sent.find("hello"), std::string::npos);
  EXPECT_EQ(sent.find("BOTTOM25"), std::string::npos) << "row 25 is out of view";
  EXPECT_EQ(sent.find("Please make the terminal"), std::string::npos)
      << "no notice at 80 x 24";

  s.cursorRow = 25;  // a prompt on the bottom row
  term.present(s);
  sent = pty.readAll();
  EXPECT_NE(sent.find("BOTTOM25"), std::string::npos) << "rows 2-25 in view";
  EXPECT_NE(sent.find("\x1b[S"), std::string::npos) << "the terminal scrolled by one row";
  EXPECT_LT(sent.size(), 200u);

  s.cursorVisible = false;  // hidden: the view stays
  s.cursorRow = 3;
  term.present(s);
  EXPECT_EQ(pty.readAll().find("\x1b[T"), std::string::npos);
  s.cursorVisible = true;
  term.present(s);
  sent = pty.readAll();
  EXPECT_NE(sent.find("\x1b[T"), std::string::npos) << "rows 1-24 again";

  pty.resize(80, 23);
  raise(SIGWINCH);
  term.present(s);
  EXPECT_NE(pty.readAll().find("(it is 80 x 23)"), std::string::npos);
}

TEST_F(TerminalTest, KeysTypedWhileTheNoticeIsUpAreDropped) {
  pty.resize(60, 20);
  TerminalBackend term(pty.slave, pty.slave);
  ASSERT_TRUE(term.start());
  term.present(frameWith("hello"));
  pty.readAll();
  pty.type("W\x1b[19~");  // W and F8: neither may be carried out unseen
  usleep(20000);
  EXPECT_FALSE(term.keyWaiting());
  pty.type("Q");  // typed while small, read only after the resize
  usleep(20000);
  pty.resize(80, 25);
  raise(SIGWINCH);
  EXPECT_FALSE(term.keyWaiting());
  EXPECT_NE(pty.readAll().find("hello"), std::string::npos) << "the screen is back";
  pty.type("x");
  EXPECT_EQ(term.takeKey(), (DosKey{'x', false}));
}

TEST(LinuxConsole, ItsPictureBeforeTheProgramIsDrawnAgain) {
  con::GlyphTable utf8 = con::makeGlyphTable("UTF-8", con::TerminalCaps::linuxConsole());
  // 2 rows of 4, the cursor at column 3 of row 2 (0-based 2, 1).
  std::string vcsa("\x02\x04\x02\x01", 4);
  vcsa += std::string("$\x07 \x07 \x07 \x07", 8);        // "$" then the usual blanks
  vcsa += std::string("\x82\x1e\xcd\x1e \x07x\x4f", 8);  // é ═ in yellow on blue; x
  EXPECT_EQ(con::redrawLinuxConsole(vcsa, "", utf8),
            "\x1b[1H\x1b[0;37;40m$"
            "\x1b[2H\x1b[0;1;33;44m\xc3\xa9\xe2\x95\x90\x1b[0;37;40m \x1b[0;1;37;41mx"
            "\x1b[0m\x1b[2;3H");
  // With /dev/vcsu the characters are Unicode: one the code page lacks becomes '?'.
  std::string vcsu;
  for (char32_t cp : {U'$', U' ', U' ', U' ', U'\u00e9', U'\u0100', U' ', U'x'})
    for (int k = 0; k < 4; ++k) vcsu += static_cast<char>((cp >> (8 * k)) & 0xFF);
  std::string redrawn = con::redrawLinuxConsole(vcsa, vcsu, utf8);
  EXPECT_NE(redrawn.find("\xc3\xa9?"), std::string::npos) << redrawn;
  // Not a picture: nothing.
  EXPECT_EQ(con::redrawLinuxConsole(vcsa.substr(0, 10), "", utf8), "");
  EXPECT_EQ(con::redrawLinuxConsole(std::string("\0\x50\0\0", 4), "", utf8), "");
}

// ---------------------------------------------------------------------------------------
// The other ending signals, and SIGXFSZ
// ---------------------------------------------------------------------------------------

TEST_F(TerminalTest, EverySignalThatEndsTheProgramRestoresTheTerminal) {
  for (int sig : {SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU}) {
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      TerminalBackend term(pty.slave, pty.slave);
      if (!term.start()) _exit(99);
      term.present(frameWith("drawn"));
      raise(sig);
      _exit(98);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    std::string sent = pty.readAll();
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << sig << " " << status;
    EXPECT_TRUE(sameModes(pty.modes(), original)) << sig;
    size_t drawn = sent.find("drawn");
    ASSERT_NE(drawn, std::string::npos) << sig;
    EXPECT_NE(sent.find("\x1b[?1049l", drawn), std::string::npos) << sig;
  }
}

TEST_F(TerminalTest, FileSizeLimitMakesAWriteFailInsteadOfEndingTheProgram) {
  char path[] = "/tmp/glimmer-xfsz-XXXXXX";
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    TerminalBackend term(pty.slave, pty.slave);
    if (!term.start()) _exit(99);
    rlimit limit{100, 100};
    setrlimit(RLIMIT_FSIZE, &limit);
    char data[300] = {};
    ssize_t first = write(fd, data, sizeof data);   // cut short at the limit
    ssize_t second = write(fd, data, sizeof data);  // fails with EFBIG
    int err = errno;
    term.stop();
    _exit(first == 100 && second < 0 && err == EFBIG ? 0 : 97);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  close(fd);
  unlink(path);
  pty.readAll();
}

// ---------------------------------------------------------------------------------------
// Every way out
// ---------------------------------------------------------------------------------------

enum class Ending { Term, Hup, Int, Segv, Abrt, Exit };

TEST_F(TerminalTest, TerminalIsRestoredOnEveryWayOut) {
  struct {
    const char* what;
    Ending ending;
    int signal;  // 0: exits with status 3
  } cases[] = {{"SIGTERM", Ending::Term, SIGTERM}, {"SIGHUP", Ending::Hup, SIGHUP},
               {"SIGINT", Ending::Int, SIGINT},    {"SIGSEGV", Ending::Segv, SIGSEGV},
               {"SIGABRT", Ending::Abrt, SIGABRT}, {"exit()", Ending::Exit, 0}};
  for (const auto& c : cases) {
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      TerminalBackend term(pty.slave, pty.slave);
      if (!term.start()) _exit(99);
      term.present(frameWith("drawn"));
      switch (c.ending) {
        case Ending::Term:
          raise(SIGTERM);
          break;
        case Ending::Hup:
          raise(SIGHUP);
          break;
        case Ending::Int:
          raise(SIGINT);
          break;
        case Ending::Segv:
          raise(SIGSEGV);
          break;
        case Ending::Abrt:
          std::abort();
        case Ending::Exit:
          std::exit(3);
      }
      _exit(98);  // the signal did not end the process
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    std::string sent = pty.readAll();
    EXPECT_TRUE(sameModes(pty.modes(), original)) << c.what;
    size_t drawn = sent.find("drawn");
    ASSERT_NE(drawn, std::string::npos) << c.what;
    EXPECT_NE(sent.find("\x1b[?1049l", drawn), std::string::npos) << c.what;
    if (c.signal == 0) {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 3) << c.what;
    } else if (c.signal == SIGSEGV || c.signal == SIGABRT) {
      // Under AddressSanitizer its own handler reports the crash and exits.
      EXPECT_TRUE(WIFSIGNALED(status) || (WIFEXITED(status) && WEXITSTATUS(status) != 0 &&
                                          WEXITSTATUS(status) < 98))
          << c.what;
    } else {
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal) << c.what;
    }
  }
}

TEST_F(TerminalTest, SignalsIgnoredAtTheStartStayIgnored) {
  // A shell without job control starts a background job with SIGINT and SIGQUIT
  // ignored: such a signal must neither give the terminal back nor end the program.
  for (int sig : {SIGINT, SIGQUIT}) {
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      signal(sig, SIG_IGN);
      TerminalBackend term(pty.slave, pty.slave);
      if (!term.start()) _exit(99);
      term.present(frameWith("before"));
      raise(sig);
      bool raw = isRaw(pty.modes());
      term.present(frameWith("LATER!"));
      term.stop();
      _exit(raw ? 0 : 97);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    std::string sent = pty.readAll();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "signal " << sig << ", status " << status;
    size_t before = sent.find("before"), after = sent.find("LATER!");
    ASSERT_NE(before, std::string::npos) << "signal " << sig;
    ASSERT_NE(after, std::string::npos) << "signal " << sig;
    EXPECT_EQ(sent.substr(before, after - before).find("\x1b[?1049l"), std::string::npos)
        << "signal " << sig << ": the terminal was given back in between";
    EXPECT_TRUE(sameModes(pty.modes(), original)) << "signal " << sig;
  }
}

TEST_F(TerminalTest, HangUpWhileWaitingForAKeyEndsTheProgram) {
  // The terminal goes away under a program waiting for a key: it must end as a hang-up
  // ends a program, not wait (or spin) for keys that cannot come.
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(pty.master);
    TerminalBackend term(pty.slave, pty.slave);
    if (!term.start()) _exit(99);
    term.present(frameWith("waiting"));
    term.takeKey();
    _exit(98);
  }
  pty.readUntil("waiting");
  close(pty.master);
  pty.master = -1;
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGHUP) << status;
}

char processState(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(stat, line);
  size_t close = line.rfind(')');
  return close == std::string::npos || close + 2 >= line.size() ? '?' : line[close + 2];
}

TEST_F(TerminalTest, StopFromOutsideRestoresAndContinueTakesBack) {
  // A session of its own with the pty as controlling terminal, and the program as a
  // foreground job of it, as a shell with job control would run it.
  int pidPipe[2], goPipe[2];
  ASSERT_EQ(pipe(pidPipe), 0);
  ASSERT_EQ(pipe(goPipe), 0);
  pid_t leader = fork();
  ASSERT_GE(leader, 0);
  if (leader == 0) {
    setsid();
    if (ioctl(pty.slave, TIOCSCTTY, 0) != 0) _exit(90);
    pid_t job = fork();
    if (job == 0) {
      setpgid(0, 0);
      char go;
      if (read(goPipe[0], &go, 1) != 1) _exit(91);
      TerminalBackend term(pty.slave, pty.slave);
      if (!term.start()) _exit(92);
      term.present(frameWith("before-stop"));
      for (;;) term.takeKey();
    }
    setpgid(job, job);
    signal(SIGTTOU, SIG_IGN);
    tcsetpgrp(pty.slave, job);
    if (write(goPipe[1], "g", 1) != 1 ||
        write(pidPipe[1], &job, sizeof job) != sizeof job)
      _exit(93);
    int status = 0;
    waitpid(job, &status, 0);
    _exit(WIFSIGNALED(status) ? 100 + WTERMSIG(status) : WEXITSTATUS(status));
  }
  pid_t job = 0;
  ASSERT_EQ(read(pidPipe[0], &job, sizeof job), static_cast<ssize_t>(sizeof job));

  std::string sent = pty.readUntil("before-stop");
  ASSERT_NE(sent.find("before-stop"), std::string::npos);
  EXPECT_TRUE(isRaw(pty.modes()));

  kill(job, SIGTSTP);
  sent = pty.readUntil("\x1b[?1049l");
  EXPECT_NE(sent.find("\x1b[?1049l"), std::string::npos);
  EXPECT_TRUE(sameModes(pty.modes(), original));
  for (int i = 0; i < 1000 && processState(job) != 'T'; ++i) usleep(10000);
  EXPECT_EQ(processState(job), 'T') << "stopped";

  kill(job, SIGCONT);
  sent = pty.readUntil("before-stop");
  EXPECT_NE(sent.find("\x1b[?1049h"), std::string::npos);
  EXPECT_NE(sent.find("before-stop"), std::string::npos) << "repainted";
  EXPECT_TRUE(isRaw(pty.modes()));

  kill(job, SIGTERM);
  int status = 0;
  ASSERT_EQ(waitpid(leader, &status, 0), leader);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 100 + SIGTERM) << status;
}

}  // namespace
