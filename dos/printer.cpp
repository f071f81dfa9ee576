// The printer ports LPT1-LPT3: each a device or file path, or a command that takes the
// print stream on its standard input; either may take a PDF instead of text. Writes never
// block: a destination that takes nothing is waited for in poll(), through the waiter
// the caller gave, which may give up.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "dos/dos.h"
#include "dos/internal.h"

extern char** environ;

namespace dos {
namespace {

// How long one wait lasts before the waiter is asked again (it may show that the
// printer keeps the program waiting); a key or the destination wakes it sooner.
constexpr int kWaitSliceMs = 100;
// A stopped command that is still there this long after SIGTERM gets SIGKILL.
constexpr int kTermGraceMs = 1000;
// How much of a command's standard error is kept (its last line is what counts).
constexpr size_t kErrorTailBytes = 4096;
// The pipe into a command holds this much, so it is fed in large blocks.
constexpr int kPipeBytes = 256 << 10;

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

// What a printer set-up gives the ports, and the variables printer commands get.
std::string configuredDestinations[3];
std::vector<std::string> commandVariables;  // "NAME=value"

// The program's environment with the command variables in place of any of their names.
std::vector<char*> commandEnvironment() {
  std::vector<char*> list;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string_view entry(*e);
    const std::string_view name = entry.substr(0, entry.find('=') + 1);  // "NAME="
    const bool replaced = std::any_of(
        commandVariables.begin(), commandVariables.end(),
        [&](const std::string& v) { return !name.empty() && v.rfind(name, 0) == 0; });
    if (!replaced) list.push_back(*e);
  }
  for (std::string& v : commandVariables) list.push_back(v.data());
  list.push_back(nullptr);
  return list;
}

bool isBlank(std::string_view text) {
  return text.find_first_not_of(" \t") == std::string_view::npos;
}

long long monotonicMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

bool setNonBlocking(int fd) {
  int status = fcntl(fd, F_GETFL);
  return status >= 0 && fcntl(fd, F_SETFL, status | O_NONBLOCK) == 0;
}

// Opens a path destination for writing, non-blocking. Under /dev nothing is created: a
// missing device is a port that is not there, not a file to make. O_NONBLOCK also keeps
// the open from hanging on a pipe with no reader (it fails with ENXIO instead).
int openDestinationPath(const std::string& path, int& error) {
  int flags = O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
  if (path.rfind("/dev/", 0) != 0) flags |= O_CREAT;
  int fd = ::open(path.c_str(), flags, 0666);
  if (fd < 0) error = errno;
  return fd;
}

// The guard of a command: a small process, started before the command, that leads the
// command's process group, holds a copy of the command's input and reads a line from
// this program. kCommand and a process id there name the command once it runs;
// kEndInput closes the guard's copy of the input (the job is complete: the command may
// see its end); kDismiss sends it away (the command has been reaped). The line's end
// before kDismiss means that this program has gone without seeing the command to its
// end, however it went (SIGKILL and crashes too): the guard then stops the group as
// Port::stop does (SIGTERM; SIGKILL once the command has ended or a second later, which
// ends the guard too) while its copy of the input is still open when the job was not
// complete, so that the command never sees a normal end of a job that was stopped and
// never outlives the program. Leading the group, the guard keeps its id from going to
// another process while it may still send it a signal.

// The guard's descriptors, as startGuard hands them over.
constexpr int kGuardLine = 3;
constexpr int kGuardInput = 4;
constexpr char kCommand = 'p';
constexpr char kEndInput = 'e';
constexpr char kDismiss = 'd';

// Reads exactly count bytes from the guard's line; false at its end.
bool readLine(void* to, size_t count) {
  char* at = static_cast<char*>(to);
  while (count > 0) {
    const ssize_t n = ::read(kGuardLine, at, count);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    at += n;
    count -= static_cast<size_t>(n);
  }
  return true;
}

// Runs in the forked guard: only async-signal-safe calls (the program may have threads).
[[noreturn]] void runGuard(int line, int input, int devNull) {
  setpgid(0, 0);  // the group the command joins; no terminal's signals reach it
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  for (int sig = 1; sig < NSIG; ++sig)
    if (sig != SIGKILL && sig != SIGSTOP && sig != SIGCHLD)
      sigaction(sig, &ignore, nullptr);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  // Above every descriptor the program may have, then down to their places.
  const int kHigh = 64;
  line = fcntl(line, F_DUPFD, kHigh);
  input = fcntl(input, F_DUPFD, kHigh);
  for (int fd = 0; fd <= 2; ++fd) dup2(devNull, fd);
  dup2(line, kGuardLine);
  dup2(input, kGuardInput);
  if (syscall(SYS_close_range, kGuardInput + 1, ~0U, 0) != 0)
    for (int fd = kGuardInput + 1; fd < 1024; ++fd) ::close(fd);

  int commandEnds = -1;  // readable once the command has ended
  bool known = false;    // the command's process id came
  for (;;) {
    char byte = 0;
    if (!readLine(&byte, 1)) break;  // the program has gone
    if (byte == kDismiss) _exit(0);
    if (byte == kEndInput) ::close(kGuardInput);
    pid_t command = 0;
    if (byte == kCommand && readLine(&command, sizeof command)) {
      known = true;
      commandEnds = static_cast<int>(syscall(SYS_pidfd_open, command, 0));
    }
  }

  kill(0, SIGTERM);  // the group; the guard ignores it
  pollfd ended{commandEnds, POLLIN, 0};
  // Without the command's id, or without pidfd, the whole second is waited.
  while (poll(&ended, known && commandEnds >= 0 ? 1 : 0, kTermGraceMs) < 0 &&
         errno == EINTR) {
  }
  kill(0, SIGKILL);  // what the command started may ignore SIGTERM; the guard goes too
  _exit(0);
}

// Starts the guard of a command still to be started, whose input is the pipe's write
// end `input`; the command is to join the guard's process group. False (no guard) when
// it cannot be started: the command then runs unguarded, as a command always did.
bool startGuard(int input, int& guardPid, int& guardFd) {
  int line[2];
  if (pipe2(line, O_CLOEXEC) != 0) return false;
  int devNull = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  pid_t child = devNull >= 0 ? fork() : -1;
  if (child == 0) runGuard(line[0], input, devNull);
  ::close(line[0]);
  if (devNull >= 0) ::close(devNull);
  if (child < 0) {
    ::close(line[1]);
    return false;
  }
  setpgid(child, child);  // at once, so that the command can join it (as it does itself)
  guardPid = child;
  guardFd = line[1];
  return true;
}

// Tells the guard which process the command is.
void nameCommand(int guardFd, pid_t command) {
  char message[1 + sizeof command];
  message[0] = kCommand;
  std::memcpy(message + 1, &command, sizeof command);
  while (::write(guardFd, message, sizeof message) < 0 && errno == EINTR) {
  }
}

// A PDF to a path: written beside the file it replaces when that is a regular file (or
// nothing yet), so that a run that stops or fails leaves the earlier file as it was; a
// device or a FIFO is written in place. The new file keeps the old one's permissions; a
// file this user may not write is refused as opening it would be.
int openStaged(const std::string& path, std::string& tempPath, std::string& target,
               int& error) {
  target = path;
  if (int failed = detail::followLinks(target); failed != 0) {
    error = failed;
    return -1;
  }
  struct stat old;
  const bool hadOld = stat(target.c_str(), &old) == 0;
  if (hadOld && S_ISDIR(old.st_mode)) {
    error = EISDIR;
    return -1;
  }
  if (hadOld && !S_ISREG(old.st_mode)) {
    target.clear();
    return openDestinationPath(path, error);
  }
  if (hadOld && faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) {
    error = errno;
    return -1;
  }
  int fd = detail::createTemporary(target, tempPath, error);
  if (fd < 0) {
    tempPath.clear();
    return -1;
  }
  // Should that fail, the umask's permissions stand: the output is still the user's.
  if (hadOld) fchmod(fd, old.st_mode & 0777);
  return fd;
}

// Starts "/bin/sh -c command" in a process group of its own, reading from a new pipe,
// its output going to /dev/null, its standard error to a second pipe, and no other
// descriptor of ours open in it. Returns the pipe's write end (non-blocking).
int startCommand(const std::string& command, int& pid, int& group, int& pidFd,
                 int& errorFd, int& guardPid, int& guardFd, int& error) {
  int input[2], errors[2];
  if (pipe2(input, O_CLOEXEC) != 0) {
    error = errno;
    return -1;
  }
  if (pipe2(errors, O_CLOEXEC) != 0) {
    error = errno;
    ::close(input[0]);
    ::close(input[1]);
    return -1;
  }
  int devNull = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (devNull < 0) {
    error = errno;
    for (int fd : {input[0], input[1], errors[0], errors[1]}) ::close(fd);
    return -1;
  }

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, input[0], 0);
  posix_spawn_file_actions_adddup2(&actions, devNull, 1);
  posix_spawn_file_actions_adddup2(&actions, errors[1], 2);
  // Descriptors opened elsewhere without close-on-exec (a terminal, say) stay out too.
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);

  // The command starts with the signals as a shell would have them: SIGPIPE, which this
  // program ignores, back to its default, and nothing blocked. A process group of its
  // own (its guard's, led by the guard) lets a command that is given up be stopped with
  // everything it started.
  const bool guarded = startGuard(input[1], guardPid, guardFd);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults, none;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setpgroup(&attributes, guarded ? guardPid : 0);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK |
                                            POSIX_SPAWN_SETPGROUP);

  const char* argv[] = {"sh", "-c", command.c_str(), nullptr};
  const std::vector<char*> environment = commandEnvironment();
  pid_t child = -1;
  int spawned = posix_spawn(&child, "/bin/sh", &actions, &attributes,
                            const_cast<char* const*>(argv), environment.data());
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  ::close(input[0]);
  ::close(errors[1]);
  ::close(devNull);
  if (spawned != 0) {
    error = spawned;
    ::close(input[1]);
    ::close(errors[0]);
    if (guarded) {  // nothing to guard: it goes
      while (::write(guardFd, &kDismiss, 1) < 0 && errno == EINTR) {
      }
      ::close(guardFd);
      waitpid(guardPid, nullptr, 0);
      guardPid = guardFd = -1;
    }
    return -1;
  }
  pid = child;
  group = guarded ? guardPid : child;
  pidFd = static_cast<int>(syscall(SYS_pidfd_open, child, 0));  // -1: none
  errorFd = errors[0];
  if (guarded) nameCommand(guardFd, child);
  setNonBlocking(errorFd);
  fcntl(input[1], F_SETPIPE_SZ, kPipeBytes);  // a smaller pipe still works
  setNonBlocking(input[1]);
  return input[1];
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Waiting and the command's end
// ---------------------------------------------------------------------------------------

// One slice of waiting for fd (-1: for nothing but the command's standard error and the
// waiter's own descriptors). False when the waiter gives up.
bool File::Port::await(int fd, short events, bool& continuing) {
  pollfd fds[2];
  int count = 0;
  fds[count++] = pollfd{fd, events, 0};
  const int errorSlot = count;
  if (errorFd >= 0) fds[count++] = pollfd{errorFd, POLLIN, 0};
  bool goOn = true;
  if (waiter != nullptr) {
    goOn = waiter->wait(fds, count, kWaitSliceMs, continuing);
  } else if (poll(fds, static_cast<nfds_t>(count), kWaitSliceMs) < 0) {
    for (int i = 0; i < count; ++i) fds[i].revents = 0;
  }
  continuing = true;
  if (errorFd >= 0 && fds[errorSlot].revents != 0) drainErrors();
  return goOn;
}

// Takes what the command has written on its standard error, keeping the last bytes.
void File::Port::drainErrors() {
  char buffer[4096];
  while (errorFd >= 0) {
    ssize_t n = ::read(errorFd, buffer, sizeof buffer);
    if (n > 0) {
      errorTail.append(buffer, static_cast<size_t>(n));
      if (errorTail.size() > kErrorTailBytes)
        errorTail.erase(0, errorTail.size() - kErrorTailBytes);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n == 0) {  // every writer has closed it
      ::close(errorFd);
      errorFd = -1;
    }
    return;  // EAGAIN: nothing more for now
  }
}

// True once the command has ended (it is not reaped yet, so its process group stays).
bool File::Port::ended() {
  if (reaped) return true;
  siginfo_t info{};
  if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0)
    return errno != EINTR;  // ECHILD: nothing to wait for
  return info.si_pid != 0;
}

void File::Port::reap(bool block) {
  if (reaped) return;
  int result;
  do {
    result = waitpid(pid, &status, block ? 0 : WNOHANG);
  } while (result < 0 && errno == EINTR);
  if (result == 0) return;
  if (result < 0) status = 0;  // already gone (ECHILD): nothing to report
  reaped = true;
  if (pidFd >= 0) ::close(pidFd);
  pidFd = -1;
  // Its process group may go to another process from now on: the guard must not stop it.
  dismissGuard();
  drainErrors();
}

void File::Port::endGuardedInput() {
  if (guardFd < 0) return;
  while (::write(guardFd, &kEndInput, 1) < 0 && errno == EINTR) {
  }
}

void File::Port::dismissGuard() {
  if (guardFd < 0) return;
  while (::write(guardFd, &kDismiss, 1) < 0 && errno == EINTR) {
  }
  ::close(guardFd);
  guardFd = -1;
  int result;
  do {
    result = waitpid(guardPid, nullptr, 0);  // it goes at once
  } while (result < 0 && errno == EINTR);
  guardPid = -1;
}

int File::Port::commitStaged(int fd, int error, const std::string& name) {
  if (stagedPath.empty()) return error;
  if (int synced = error == 0 ? detail::syncData(fd) : 0; synced != 0) error = synced;
  if (int closed = detail::closeData(fd, name); closed != 0 && error == 0) error = closed;
  if (error == 0) error = detail::putInPlace(stagedPath, stagedTarget, true);
  if (error != 0) detail::removeTemporary(stagedPath);
  stagedPath.clear();
  return error;
}

void File::Port::discardStaged() {
  if (stagedPath.empty()) return;
  detail::removeTemporary(stagedPath);
  stagedPath.clear();
}

// SIGTERM to the command's process group; once the command has ended, or a second
// after SIGTERM when it has not, SIGKILL to whatever of its group is left (what it
// started may ignore SIGTERM). The command is reaped, and so its guard dismissed.
void File::Port::stop() {
  if (pid <= 0 || reaped) return;
  kill(-group, SIGTERM);
  const long long deadline = monotonicMs() + kTermGraceMs;
  auto left = [&] { return static_cast<int>(std::max(0LL, deadline - monotonicMs())); };
  while (!ended() && left() > 0) {
    pollfd fds[2] = {{pidFd, POLLIN, 0}, {errorFd, POLLIN, 0}};
    poll(fds, 2, std::min(left(), pidFd >= 0 ? kTermGraceMs : 10));
    if (fds[1].revents != 0) drainErrors();
  }
  // Still unreaped (and its guard, which leads the group, not yet dismissed), so the
  // group's id cannot have gone to another process. The guard goes with it.
  kill(-group, SIGKILL);
  reap(true);
}

size_t File::Port::write(int fd, const char* data, size_t count, int* error) {
  size_t done = 0;
  bool continuing = false;
  bool waited = false;
  while (done < count) {
    ssize_t n = ::write(fd, data + done, count - done);
    // A destination that took only part of it is full for now: its room is waited for
    // rather than asked for again at once (which would only hear EAGAIN), so that a
    // pipe is written in as large pieces as its reader frees.
    bool full = false;
    if (n > 0) {
      done += static_cast<size_t>(n);
      continuing = false;
      full = done < count;
      if (!full) continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (full || (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))) {
      waited = true;
      if (!await(fd, POLLOUT, continuing)) {
        cancelled = true;
        *error = ECANCELED;
        stop();
        break;
      }
      continue;
    }
    // A write that takes nothing without an error is a full device.
    *error = n < 0 ? errno : ENOSPC;
    break;
  }
  if (waited && waiter != nullptr) waiter->waitEnded();
  // A command that stopped reading has ended or is ending: its end says why.
  if (done < count && *error == EPIPE && command) finish();
  return done;
}

int File::Port::finish() {
  if (!command || pid <= 0) return 0;
  if (!reaped && cancelled) stop();
  bool continuing = false;
  bool waited = false;
  while (!reaped && !ended()) {
    waited = true;
    if (!await(pidFd, POLLIN, continuing)) {
      cancelled = true;
      stop();
    }
  }
  if (waited && waiter != nullptr) waiter->waitEnded();
  reap(true);
  if (errorFd >= 0) {
    drainErrors();  // what is there now; a process it left behind may hold the pipe
    ::close(errorFd);
    errorFd = -1;
  }
  if (cancelled) return ECANCELED;
  return (WIFEXITED(status) && WEXITSTATUS(status) == 0) ? 0 : EIO;
}

std::string File::Port::lastErrorLine() const {
  std::string_view tail = errorTail;
  while (!tail.empty()) {
    size_t newline = tail.find_last_of('\n');
    std::string_view line =
        newline == std::string_view::npos ? tail : tail.substr(newline + 1);
    tail =
        newline == std::string_view::npos ? std::string_view() : tail.substr(0, newline);
    size_t first = line.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) continue;
    line = line.substr(first, line.find_last_not_of(" \t\r") - first + 1);
    std::string cleaned(line);
    for (char& c : cleaned)
      if (static_cast<unsigned char>(c) < 32 || c == 127) c = ' ';
    return cleaned;
  }
  return std::string();
}

std::string File::Port::exitText() const {
  if (!reaped || cancelled) return std::string();
  if (WIFEXITED(status)) {
    if (WEXITSTATUS(status) == 0) return std::string();
    return "exited with status " + std::to_string(WEXITSTATUS(status));
  }
  if (WIFSIGNALED(status)) {
    const char* name = strsignal(WTERMSIG(status));
    return std::string("ended by signal ") + std::to_string(WTERMSIG(status)) +
           (name ? std::string(" (") + name + ")" : std::string());
  }
  return std::string();
}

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

}  // namespace detail

// ---------------------------------------------------------------------------------------
// The mapping
// ---------------------------------------------------------------------------------------

std::string printerDestination(int port) {
  if (port < 1 || port > 3) return std::string();
  std::string variable = "GLIMMER_LPT" + std::to_string(port);
  const char* value = getenv(variable.c_str());
  if (value != nullptr && *value != '\0') return value;
  const std::string& configured = configuredDestinations[port - 1];
  return configured.empty() ? defaultDestination(port) : configured;
}

void setConfiguredDestination(int port, std::string_view value) {
  if (port >= 1 && port <= 3) configuredDestinations[port - 1] = std::string(value);
}

void setCommandVariable(std::string_view name, std::string_view value) {
  const std::string prefix = std::string(name) + "=";
  std::erase_if(commandVariables,
                [&](const std::string& v) { return v.rfind(prefix, 0) == 0; });
  if (!value.empty()) commandVariables.push_back(prefix + std::string(value));
}

Destination parseDestination(std::string_view value) {
  Destination d;
  if (value.rfind("png:", 0) == 0) {
    d.pdf = d.png = true;
    d.target = std::string(value.substr(4));
    return d;
  }
  if (value.rfind("pdf:", 0) == 0 || value.rfind("pdf|", 0) == 0) {
    d.pdf = true;
    value.remove_prefix(3);
    if (value[0] == ':') {
      d.target = std::string(value.substr(1));
      return d;
    }
  }
  if (!value.empty() && value[0] == '|') {
    d.command = true;
    value.remove_prefix(1);
  }
  d.target = std::string(value);
  return d;
}

bool printerIsCommand(int port) {
  return parseDestination(printerDestination(port)).command;
}

// ---------------------------------------------------------------------------------------
// Opening
// ---------------------------------------------------------------------------------------

File File::openPort(int port) {
  File file = openDestination(printerDestination(port));
  file.name_ = "lpt" + std::to_string(port);  // the name faults are injected by
  return file;
}

File File::openDestination(std::string_view value) {
  File file;
  file.name_ = std::string(value);
  file.port_ = std::make_unique<Port>();
  file.port_->value = std::string(value);
  const Destination d = parseDestination(value);
  file.port_->pdf = d.pdf;
  file.port_->command = d.command;
  if (isBlank(d.target)) {
    file.fail(EINVAL);
    return file;
  }
  file.port_->png = d.png;
  if (d.png) return file;  // the pages' pictures are files of their own
  detail::ignoreBrokenPipes();
  int error = 0;
  Port& port = *file.port_;
  int fd = d.command ? startCommand(d.target, port.pid, port.group, port.pidFd,
                                    port.errorFd, port.guardPid, port.guardFd, error)
           : d.pdf   ? openStaged(d.target, port.stagedPath, port.stagedTarget, error)
                     : openDestinationPath(d.target, error);
  port.staged = !port.stagedPath.empty();
  if (fd < 0) {
    file.fail(error);
    return file;
  }
  file.fd_ = fd;
  return file;
}

// ---------------------------------------------------------------------------------------
// What a port tells its caller
// ---------------------------------------------------------------------------------------

std::string File::destination() const { return port_ ? port_->value : name_; }

bool File::pdf() const { return port_ != nullptr && port_->pdf; }

bool File::png() const { return port_ != nullptr && port_->png; }

void File::setWaiter(PortWaiter* waiter) {
  if (port_ != nullptr) port_->waiter = waiter;
}

bool File::cancelled() const { return port_ != nullptr && port_->cancelled; }

std::string File::reason() const {
  if (error_ == 0) return std::string();
  if (port_ != nullptr && port_->command) {
    std::string line = port_->lastErrorLine();
    if (!line.empty()) return line;
    std::string ended = port_->exitText();
    if (!ended.empty()) return ended;
  }
  if (error_ == ECANCELED) return "stopped";
  return std::strerror(error_);
}

}  // namespace dos
