// The ending hook on the terminal backend: every signal that asks the program to end
// (HUP, INT, QUIT, TERM, USR1, USR2, ALRM, VTALRM, PROF, PWR, XCPU) and a terminal that
// goes away run the program's last words outside the signal handler, then end the
// program as the signal would, with the terminal given back; a signal repeated later
// (the program is stuck) ends it at once; a crash never runs them.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "console/backend.h"
#include "console/console.h"
#include "console/pty_fixture.h"
#include "console/terminal.h"

namespace {

using con::TerminalBackend;

// A pseudo-terminal pair at 80 x 25.
using consoletest::Pty;

con::Screen frameWith(const std::string& text) {
  con::Screen s;
  for (size_t i = 0; i < text.size(); ++i)
    s.at(static_cast<int>(i) + 1, 2) = con::Cell{static_cast<uint8_t>(text[i]), 0x1E};
  return s;
}

class EndingHookTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_GE(pty.slave, 0) << "no pseudo-terminal";
    setenv("TERM", "xterm-256color", 1);
    char tmpl[] = "/tmp/glimmer-ending-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
    words = dir + "/last-words";
  }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  std::string lastWords() const {
    std::ifstream in(words);
    std::string text;
    std::getline(in, text);
    return text;
  }
  Pty pty;
  std::string dir, words;
};

// Written by the hook in the child: proof that it ran, and where. A handler could not
// do this safely (stdio, the heap); the terminal is still ours while it runs.
std::string wordsPath;
void writeLastWords() {
  FILE* f = std::fopen(wordsPath.c_str(), "w");
  if (f == nullptr) return;
  std::fprintf(f, "written while the terminal was %s\n", "held");
  std::fclose(f);
}

enum class Wait { Key, Pause, Poll };

TEST_F(EndingHookTest, EverySignalAskingToEndRunsTheHookAtTheNextWaitThenEndsAsItWould) {
  struct Case {
    int signal;
    Wait wait;
    bool hookRuns;  // false: a crash, which ends the program in the handler
  } cases[] = {{SIGTERM, Wait::Key, true},   {SIGHUP, Wait::Key, true},
               {SIGTERM, Wait::Pause, true}, {SIGTERM, Wait::Poll, true},
               {SIGHUP, Wait::Pause, true},  {SIGINT, Wait::Key, true},
               {SIGQUIT, Wait::Pause, true}, {SIGUSR1, Wait::Key, true},
               {SIGUSR2, Wait::Poll, true},  {SIGALRM, Wait::Key, true},
               {SIGVTALRM, Wait::Key, true}, {SIGPROF, Wait::Pause, true},
               {SIGPWR, Wait::Key, true},    {SIGXCPU, Wait::Key, true},
               {SIGABRT, Wait::Key, false},  {SIGSEGV, Wait::Key, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "signal " << c.signal << " (" << strsignal(c.signal) << ") wait "
                 << static_cast<int>(c.wait));
    std::filesystem::remove(words);
    wordsPath = words;
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      const rlimit noCore{0, 0};  // SIGQUIT, SIGXCPU and the crashes leave no core
      setrlimit(RLIMIT_CORE, &noCore);
      TerminalBackend term(pty.slave, pty.slave);
      if (!term.start()) _exit(99);
      con::setEndingHook(writeLastWords);
      term.present(frameWith("drawn"));
      raise(c.signal);  // noted only: the program goes on to its next wait
      if (std::filesystem::exists(wordsPath)) _exit(97);  // not in the handler
      term.present(frameWith("still"));
      switch (c.wait) {
        case Wait::Key:
          term.takeKey();
          break;
        case Wait::Pause:
          term.sleep(10000);
          break;
        case Wait::Poll:
          term.keyWaiting();
          break;
      }
      _exit(98);  // the signal did not end the program
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    if (c.hookRuns) {
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal) << status;
    } else {
      // Under AddressSanitizer its own handler reports the crash and exits.
      EXPECT_TRUE(WIFSIGNALED(status) || (WIFEXITED(status) && WEXITSTATUS(status) != 0 &&
                                          WEXITSTATUS(status) < 96))
          << status;
    }
    const std::string sent = pty.readUntil("\x1b[?1049l");
    EXPECT_NE(sent.find("\x1b[?1049l"), std::string::npos) << "terminal given back";
    if (!c.hookRuns) {
      EXPECT_EQ(lastWords(), "");
      EXPECT_EQ(sent.find("still"), std::string::npos) << "ended in the handler";
      continue;
    }
    EXPECT_EQ(lastWords(), "written while the terminal was held");
    const size_t still = sent.find("still");
    ASSERT_NE(still, std::string::npos) << "drawing went on after the signal";
    EXPECT_NE(sent.find("\x1b[?1049l", still), std::string::npos)
        << "terminal given back";
  }
}

// The read finds the terminal gone; the SIGHUP of the hang-up that comes while the hook
// runs belongs to the same ending and lets it finish.
TEST_F(EndingHookTest, ATerminalThatGoesAwayRunsTheHookToo) {
  wordsPath = words;
  int started[2];
  ASSERT_EQ(pipe(started), 0);
  static int startedFd = -1;
  startedFd = started[1];
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(pty.master);
    close(started[0]);
    TerminalBackend term(pty.slave, pty.slave);
    if (!term.start()) _exit(99);
    con::setEndingHook([] {
      if (write(startedFd, "s", 1) != 1) _exit(96);
      usleep(300000);
      writeLastWords();
    });
    term.present(frameWith("waiting"));
    term.takeKey();
    _exit(98);
  }
  close(started[1]);
  pty.readUntil("waiting");
  close(pty.master);
  pty.master = -1;
  char got = 0;
  ASSERT_EQ(read(started[0], &got, 1), 1) << "the hook began";
  close(started[0]);
  kill(child, SIGHUP);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGHUP) << status;
  EXPECT_EQ(lastWords(), "written while the terminal was held");
}

// A closed terminal sends SIGHUP more than once, and a service manager sends SIGHUP
// after SIGTERM: a signal soon after the first belongs to the same ending and lets the
// hook finish. One that comes later finds the program stuck and ends it at once.
TEST_F(EndingHookTest, ARepeatSoonAfterLetsTheHookFinishALaterOneEndsAtOnce) {
  struct Case {
    int first, repeat;
    int repeatAfterMs;  // after the hook has begun
    bool hookFinishes;
  } cases[] = {{SIGHUP, SIGHUP, 0, true},
               {SIGTERM, SIGHUP, 100, true},
               {SIGTERM, SIGTERM, 2300, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.first << " then " << c.repeat << " after "
                                    << c.repeatAfterMs << " ms");
    std::filesystem::remove(words);
    wordsPath = words;
    int started[2];
    ASSERT_EQ(pipe(started), 0);
    static int startedFd = -1;
    static bool finishes = true;
    startedFd = started[1];
    finishes = c.hookFinishes;
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      close(started[0]);
      TerminalBackend term(pty.slave, pty.slave);
      if (!term.start()) _exit(99);
      con::setEndingHook([] {
        if (write(startedFd, "s", 1) != 1) _exit(96);
        if (!finishes) {
          for (;;) pause();  // stuck, as on a disk that does not answer
        }
        usleep(400000);  // a slow disk
        writeLastWords();
      });
      term.present(frameWith("drawn"));
      raise(c.first);
      term.takeKey();
      _exit(98);
    }
    close(started[1]);
    char got = 0;
    ASSERT_EQ(read(started[0], &got, 1), 1) << "the hook began";
    close(started[0]);
    usleep(static_cast<useconds_t>(c.repeatAfterMs) * 1000);
    kill(child, c.repeat);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), c.hookFinishes ? c.first : c.repeat);
    EXPECT_EQ(lastWords(), c.hookFinishes ? "written while the terminal was held" : "");
    const std::string sent = pty.readUntil("\x1b[?1049l");
    EXPECT_NE(sent.find("\x1b[?1049l"), std::string::npos) << "terminal given back";
  }
}

// Without a hook, nothing changes: the handler gives the terminal back and the signal
// ends the program there and then.
TEST_F(EndingHookTest, WithoutAHookTheSignalEndsTheProgramInTheHandler) {
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    TerminalBackend term(pty.slave, pty.slave);
    if (!term.start()) _exit(99);
    con::setEndingHook(writeLastWords);
    con::setEndingHook(nullptr);
    raise(SIGTERM);
    _exit(98);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
}

}  // namespace
