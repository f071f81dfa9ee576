// Runs part of a test in a child process with a time limit, for code that might wait for
// ever (an open of a FIFO, a read of /dev/zero): a hang then fails the test instead of
// stopping the whole suite.
//
//   EXPECT_TRUE(testsupport::endsInTime([&] {
//     EXPECT_FALSE(dos::File::openRead("fifo").isOpen());
//   }));
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>

namespace testsupport {

// Runs body in a forked child and waits up to `seconds` for it. True when the child
// ended by itself without a failed expectation (the child prints its failures as any
// test does); false when it failed, or when it was still running and was killed.
// Files the child wrote are there for the parent to read afterwards.
inline bool endsInTime(const std::function<void()>& body, int seconds = 10) {
  std::fflush(stdout);
  std::fflush(stderr);
  pid_t child = fork();
  if (child < 0) {
    ADD_FAILURE() << "fork failed";
    return false;
  }
  if (child == 0) {
    body();
    std::fflush(stdout);
    std::fflush(stderr);
    _exit(::testing::Test::HasFailure() ? 1 : 0);
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  int status = 0;
  for (;;) {
    pid_t done = waitpid(child, &status, WNOHANG);
    if (done == child) break;
    if (done < 0) {
      ADD_FAILURE() << "waitpid failed";
      return false;
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
      ADD_FAILURE() << "still running after " << seconds << " s: it hangs";
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Whether a process of the group still runs (a zombie does not count).
inline bool groupRuns(pid_t group) {
  namespace fs = std::filesystem;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream in(entry.path() / "stat");
    std::string stat;
    std::getline(in, stat);
    // pid (comm) state ppid pgrp ...: comm may hold blanks and brackets.
    const size_t close = stat.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(stat.substr(close + 1));
    char state = 0;
    long ppid = 0, pgrp = 0;
    rest >> state >> ppid >> pgrp;
    if (pgrp == group && state != 'Z' && state != 'X') return true;
  }
  return false;
}

// Waits (up to ten seconds) until no process of the group runs. False if one does.
inline bool groupEnds(pid_t group) {
  for (int i = 0; i < 1000; ++i) {
    if (!groupRuns(group)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

}  // namespace testsupport
