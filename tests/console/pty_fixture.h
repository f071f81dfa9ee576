// A pseudo-terminal for tests of the terminal backend: the program's side (slave) and
// the terminal's side (master), with its size and what the program sent.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <string>

namespace consoletest {

struct Pty {
  int master = -1;
  int slave = -1;
  Pty(int columns = 80, int rows = 25) {
    master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return;
    slave = open(ptsname(master), O_RDWR | O_NOCTTY);
    resize(columns, rows);
  }
  ~Pty() {
    if (slave >= 0) close(slave);
    if (master >= 0) close(master);
  }
  void resize(int columns, int rows) {
    winsize size{};
    size.ws_col = static_cast<unsigned short>(columns);
    size.ws_row = static_cast<unsigned short>(rows);
    ioctl(master, TIOCSWINSZ, &size);
  }
  termios modes() const {
    termios t{};
    tcgetattr(slave, &t);
    return t;
  }
  // Reads what the program sent until `marker` has come (at most ten seconds of
  // silence: a safety net, not a measurement). Returns everything read.
  std::string readUntil(const std::string& marker) {
    std::string got;
    while (got.find(marker) == std::string::npos) {
      pollfd p{master, POLLIN, 0};
      if (poll(&p, 1, 10000) <= 0) break;
      char buf[4096];
      ssize_t n = read(master, buf, sizeof buf);
      if (n <= 0) break;
      got.append(buf, static_cast<size_t>(n));
    }
    return got;
  }
  // What the program sent up to now: a marker is written behind it on the same line.
  std::string readAll() {
    const std::string marker = "#MARK#";
    if (write(slave, marker.data(), marker.size()) < 0) return {};
    std::string got = readUntil(marker);
    size_t at = got.find(marker);
    return at == std::string::npos ? got : got.substr(0, at);
  }
  void type(const std::string& bytes) {
    ASSERT_EQ(write(master, bytes.data(), bytes.size()),
              static_cast<ssize_t>(bytes.size()));
  }
};

}  // namespace consoletest
