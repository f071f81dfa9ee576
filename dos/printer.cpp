// The printer ports LPT1-LPT3: each a device or file path, or a command that takes the
// print stream on its standard input.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "dos/dos.h"
#include "dos/internal.h"

extern char** environ;

namespace dos {
namespace {

const char* defaultDestination(int port) {
  switch (port) {
    case 1:
      return "|lp -s -o raw";  // the default CUPS queue (LPDEST, PRINTER)
    case 2:
      return "/dev/usb/lp0";
    case 3:
      return "/dev/lp0";
    default:
      return "";
  }
}

bool isBlank(std::string_view text) {
  return text.find_first_not_of(" \t") == std::string_view::npos;
}

// Opens a path destination for writing. Under /dev nothing is created: a missing
// device is a port that is not there, not a file to make. O_NONBLOCK keeps the open
// from hanging on a pipe with no reader (it fails with ENXIO instead); writes block.
int openDestinationPath(const std::string& path, int& error) {
  int flags = O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
  if (path.rfind("/dev/", 0) != 0) flags |= O_CREAT;
  int fd = ::open(path.c_str(), flags, 0666);
  if (fd < 0) {
    error = errno;
    return -1;
  }
  int status = fcntl(fd, F_GETFL);
  if (status < 0 || fcntl(fd, F_SETFL, status & ~O_NONBLOCK) < 0) {
    error = errno;
    ::close(fd);
    return -1;
  }
  return fd;
}

// Starts "/bin/sh -c command" reading from a new pipe, its output going to /dev/null
// and no other descriptor of ours open in it. Returns the pipe's write end.
int startCommand(const std::string& command, int& pid, int& error) {
  int pipeEnds[2];
  if (pipe2(pipeEnds, O_CLOEXEC) != 0) {
    error = errno;
    return -1;
  }
  int devNull = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (devNull < 0) {
    error = errno;
    ::close(pipeEnds[0]);
    ::close(pipeEnds[1]);
    return -1;
  }

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeEnds[0], 0);
  posix_spawn_file_actions_adddup2(&actions, devNull, 1);
  posix_spawn_file_actions_adddup2(&actions, devNull, 2);
  // Descriptors opened elsewhere without close-on-exec (a terminal, say) stay out too.
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);

  // The command starts with the signals as a shell would have them: SIGPIPE, which this
  // program ignores, back to its default, and nothing blocked.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults, none;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

  const char* argv[] = {"sh", "-c", command.c_str(), nullptr};
  pid_t child = -1;
  int spawned = posix_spawn(&child, "/bin/sh", &actions, &attributes,
                            const_cast<char* const*>(argv), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipeEnds[0]);
  ::close(devNull);
  if (spawned != 0) {
    error = spawned;
    ::close(pipeEnds[1]);
    return -1;
  }
  pid = child;
  return pipeEnds[1];
}

}  // namespace

namespace detail {

void ignoreBrokenPipes() {
  static bool done = false;
  if (done) return;
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, nullptr);
  done = true;
}

int finishCommand(int pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return errno;
  }
  return (WIFEXITED(status) && WEXITSTATUS(status) == 0) ? 0 : EIO;
}

}  // namespace detail

std::string printerDestination(int port) {
  if (port < 1 || port > 3) return std::string();
  std::string variable = "GLIMMER_LPT" + std::to_string(port);
  const char* value = getenv(variable.c_str());
  if (value == nullptr || *value == '\0') return defaultDestination(port);
  return value;
}

bool printerIsCommand(int port) {
  std::string destination = printerDestination(port);
  return !destination.empty() && destination[0] == '|';
}

File File::openPort(int port) {
  File file = openDestination(printerDestination(port));
  // Faults name the port, whatever its destination; and a port is a device, also when
  // its destination is a file.
  file.name_ = "lpt" + std::to_string(port);
  if (file.fd_ >= 0 && file.port_ == nullptr) file.port_ = new Port{-1};
  return file;
}

File File::openDestination(std::string_view value) {
  File file;
  const std::string destination(value);
  file.name_ = destination;
  if (destination.empty() || (destination[0] == '|' && isBlank(destination.substr(1)))) {
    file.fail(EINVAL);
    return file;
  }
  detail::ignoreBrokenPipes();
  int error = 0;
  int pid = -1;
  int fd = destination[0] == '|' ? startCommand(destination.substr(1), pid, error)
                                 : openDestinationPath(destination, error);
  if (fd < 0) {
    file.fail(error);
    return file;
  }
  file.fd_ = fd;
  if (pid > 0) file.port_ = new Port{pid};
  return file;
}

}  // namespace dos
