#include "console/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>

#include "console/charset.h"
#include "console/termcaps.h"

namespace con {

namespace {

// ---------------------------------------------------------------------------------------
// What the signal handlers need: kept in plain globals, touched there only through
// async-signal-safe calls.
// ---------------------------------------------------------------------------------------

struct HeldTerminal {
  volatile sig_atomic_t active = 0;   // the terminal is in our modes right now
  volatile sig_atomic_t held = 0;     // a backend owns the terminal (even while stopped)
  volatile sig_atomic_t resized = 0;  // SIGWINCH came: size and picture to be redone
  volatile sig_atomic_t continued = 0;  // SIGCONT came: the picture is to be redone
  // A signal asking the program to end (isAskedToEnd) came while the program has an
  // ending hook: it ends at its next wait, after the hook.
  volatile sig_atomic_t endingSignal = 0;
  volatile sig_atomic_t endingSince = 0;  // when, in tenths of a second (monotonic)
  int inFd = 0;
  int outFd = 1;
  termios original{};    // the modes as found
  termios raw{};         // the modes we run in
  char enter[256] = {};  // bytes that set our modes
  size_t enterLength = 0;
  char leave[65536] = {};  // bytes that undo them (and redraw a Linux console)
  size_t leaveLength = 0;
};

HeldTerminal g;

// Signals that end the process: the terminal is given back, then the signal goes on to
// whatever handled it before (normally the default action).
constexpr int kEndingSignals[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGSEGV,
                                  SIGABRT, SIGBUS, SIGFPE, SIGILL};
struct sigaction previousEnding[sizeof kEndingSignals / sizeof kEndingSignals[0]];
// The other signals whose default action ends the process. They are handled only while
// that default is in force: a handler of someone else's (a profiler's SIGPROF) stays.
constexpr int kOtherEndingSignals[] = {SIGUSR1, SIGUSR2, SIGALRM,  SIGVTALRM,
                                       SIGPROF, SIGXCPU, SIGSYS,   SIGTRAP,
                                       SIGPOLL, SIGPWR,  SIGSTKFLT};
constexpr size_t kOtherCount = sizeof kOtherEndingSignals / sizeof kOtherEndingSignals[0];
struct sigaction previousOther[kOtherCount];
bool otherInstalled[kOtherCount];
struct sigaction previousTstp, previousCont, previousWinch, previousPipe, previousXfsz;

void writeAll(int fd, const char* bytes, size_t length) {
  while (length > 0) {
    ssize_t n = ::write(fd, bytes, length);
    if (n < 0) {
      if (errno == EINTR) continue;
      return;  // the terminal is gone; nothing better to do
    }
    bytes += n;
    length -= static_cast<size_t>(n);
  }
}

// Async-signal-safe. The modes go back before the bytes, so that whoever sees the
// bytes (a shell, a test) finds the modes already restored.
void restoreTerminal() {
  if (!g.active) return;
  g.active = 0;
  tcsetattr(g.inFd, TCSADRAIN, &g.original);
  writeAll(g.outFd, g.leave, g.leaveLength);
}

// Async-signal-safe.
void enterTerminal() {
  g.active = 1;  // first: a signal from here on must give the terminal back
  tcsetattr(g.inFd, TCSADRAIN, &g.raw);
  writeAll(g.outFd, g.enter, g.enterLength);
}

// Async-signal-safe (clock_gettime is).
sig_atomic_t tenthsNow() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<sig_atomic_t>((ts.tv_sec * 10 + ts.tv_nsec / 100000000) &
                                   0x7FFFFFFF);
}

// The signals by which a user, a shell, a service manager or the system asks the program
// to end (as against a crash): the program's last words are written first.
bool isAskedToEnd(int sig) {
  switch (sig) {
    case SIGHUP:
    case SIGINT:
    case SIGQUIT:
    case SIGTERM:
    case SIGUSR1:
    case SIGUSR2:
    case SIGALRM:
    case SIGVTALRM:
    case SIGPROF:
    case SIGPWR:
    case SIGXCPU:
      return true;
    default:
      return false;
  }
}

// Async-signal-safe: the handling the signal had before ours, so that raising it again
// ends the program as it would have without us.
void restorePreviousHandling(int sig) {
  for (size_t i = 0; i < sizeof kEndingSignals / sizeof kEndingSignals[0]; ++i)
    if (kEndingSignals[i] == sig) sigaction(sig, &previousEnding[i], nullptr);
  for (size_t i = 0; i < kOtherCount; ++i)
    if (kOtherEndingSignals[i] == sig) sigaction(sig, &previousOther[i], nullptr);
}

// An ending signal repeated within this time belongs to the same ending (a closed
// terminal sends SIGHUP more than once; a service manager sends SIGHUP after SIGTERM);
// one that comes later finds the program stuck and ends it at once.
constexpr sig_atomic_t kSameEndingTenths = 20;

void onEndingSignal(int sig) {
  if (isAskedToEnd(sig)) {
    if (!g.endingSignal && endingHookSet()) {
      g.endingSince = tenthsNow();
      g.endingSignal = sig;  // the wait it interrupts, or the next one, ends the program
      return;
    }
    if (g.endingSignal && tenthsNow() - g.endingSince < kSameEndingTenths) return;
  }
  int savedErrno = errno;
  restoreTerminal();
  restorePreviousHandling(sig);
  // Delivered when this handler returns (the signal is blocked until then); a fault
  // that returns here faults again and meets the previous handler as well.
  raise(sig);
  errno = savedErrno;
}

void onStop(int) {
  int savedErrno = errno;
  restoreTerminal();
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  struct sigaction mine {};
  sigaction(SIGTSTP, &dfl, &mine);
  raise(SIGTSTP);
  sigset_t tstp;
  sigemptyset(&tstp);
  sigaddset(&tstp, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &tstp, nullptr);  // stops here until SIGCONT
  sigaction(SIGTSTP, &mine, nullptr);
  // A process group without a shell to continue it (an orphaned one) is not stopped
  // at all: the program goes on, so it takes the terminal back at once.
  if (g.held && !g.active && tcgetpgrp(g.inFd) == getpgrp()) {
    enterTerminal();
    g.continued = 1;
  }
  errno = savedErrno;
}

void onContinue(int) {
  int savedErrno = errno;
  // Only the foreground may set terminal modes (a background tcsetattr would stop us
  // again); a background process comes back here when it is brought to the front.
  if (g.held && tcgetpgrp(g.inFd) == getpgrp()) {
    enterTerminal();
    g.continued = 1;
  }
  errno = savedErrno;
}

void onResize(int) { g.resized = 1; }

void install(int sig, void (*handler)(int), struct sigaction* previous, int flags = 0) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = flags;
  sigaction(sig, &action, previous);
}

// A signal the program was started with ignored (a background job of a shell without job
// control ignores SIGINT and SIGQUIT; nohup ignores SIGHUP) stays ignored: handling it
// would give the terminal back and then carry on running as if nothing had happened.
void installUnlessIgnored(int sig, void (*handler)(int), struct sigaction* previous,
                          int flags = 0) {
  sigaction(sig, nullptr, previous);
  if (previous->sa_handler != SIG_IGN) install(sig, handler, previous, flags);
}

void installHandlers() {
  for (size_t i = 0; i < sizeof kEndingSignals / sizeof kEndingSignals[0]; ++i)
    installUnlessIgnored(kEndingSignals[i], onEndingSignal, &previousEnding[i]);
  installUnlessIgnored(SIGTSTP, onStop, &previousTstp, SA_RESTART);
  install(SIGCONT, onContinue, &previousCont, SA_RESTART);
  install(SIGWINCH, onResize, &previousWinch);  // no SA_RESTART: a wait wakes up
  install(SIGPIPE, SIG_IGN, &previousPipe);
  // A file grown past RLIMIT_FSIZE: the write fails with EFBIG, which the program
  // reports like any failed write, instead of the process ending mid-save.
  install(SIGXFSZ, SIG_IGN, &previousXfsz);
  for (size_t i = 0; i < kOtherCount; ++i) {
    sigaction(kOtherEndingSignals[i], nullptr, &previousOther[i]);
    otherInstalled[i] = previousOther[i].sa_handler == SIG_DFL;
    if (otherInstalled[i]) install(kOtherEndingSignals[i], onEndingSignal, nullptr);
  }
}

void removeHandlers() {
  for (size_t i = 0; i < sizeof kEndingSignals / sizeof kEndingSignals[0]; ++i)
    sigaction(kEndingSignals[i], &previousEnding[i], nullptr);
  sigaction(SIGTSTP, &previousTstp, nullptr);
  sigaction(SIGCONT, &previousCont, nullptr);
  sigaction(SIGWINCH, &previousWinch, nullptr);
  for (size_t i = 0; i < kOtherCount; ++i)
    if (otherInstalled[i]) sigaction(kOtherEndingSignals[i], &previousOther[i], nullptr);
  // SIGPIPE and SIGXFSZ stay ignored: a write into a closed pipe or past the file-size
  // limit is an error, not an end.
}

void atExit() { restoreTerminal(); }

// A signal noted for the ending hook: the hook runs now, outside the handler, then the
// program ends as the signal would have ended it.
void endIfSignalled() {
  const int sig = g.endingSignal;
  if (sig == 0) return;
  runEndingHook();
  restoreTerminal();
  restorePreviousHandling(sig);
  raise(sig);
  _exit(128 + sig);  // a previous handler that let the program go on
}

void setSequence(char* to, size_t& length, size_t capacity, const char* text) {
  length = std::min(std::strlen(text), capacity);
  std::memcpy(to, text, length);
}

termios rawModes(const termios& original) {
  termios raw = original;
  raw.c_iflag &= ~tcflag_t{BRKINT    // a break is not an interrupt
                           | ICRNL   // Enter stays CR
                           | INLCR   // and LF stays LF
                           | IGNCR   // and CR is not dropped
                           | INPCK   // no parity checking
                           | ISTRIP  // all eight bits arrive (UTF-8)
                           | IXON};  // Ctrl-S and Ctrl-Q are keys, not flow control
  raw.c_oflag &= ~tcflag_t{OPOST};   // bytes go out exactly as the renderer made them
  raw.c_cflag |= CS8;                // eight-bit characters
  raw.c_lflag &= ~tcflag_t{ECHO      // typed keys are not shown
                           | ICANON  // no line editing: each byte at once
                           | IEXTEN  // Ctrl-V and Ctrl-O are keys
                           | ISIG};  // Ctrl-C, Ctrl-Z and Ctrl-\ are keys, not signals
  raw.c_cc[VMIN] = 0;                // read() returns at once with what there is
  raw.c_cc[VTIME] = 0;
  return raw;
}

void append(std::string& to, const std::string& text) { to += text; }

std::string readWhole(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return {};
  std::string data;
  char buffer[8192];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    data.append(buffer, static_cast<size_t>(n));
    if (data.size() > (1u << 20)) break;  // no console is that large
  }
  ::close(fd);
  return data;
}

// The picture of the virtual console on `fd` (/dev/ttyN) as /dev/vcsaN and /dev/vcsuN
// give it; empty where they cannot be read (they are often for root and group tty).
std::string readLinuxConsole(int fd, const GlyphTable& glyphs) {
  const char* name = ttyname(fd);
  if (name == nullptr || std::strncmp(name, "/dev/tty", 8) != 0) return {};
  std::string number = name + 8;
  if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos)
    return {};
  std::string vcsa = readWhole("/dev/vcsa" + number);
  if (vcsa.empty()) return {};
  return redrawLinuxConsole(vcsa, readWhole("/dev/vcsu" + number), glyphs);
}

// The bytes that put the terminal in our modes, and those that give it back. Modes xterm
// can save (autowrap, metaSendsEscape) are saved first and restored as found; a terminal
// that does not know XTRESTORE still gets them switched back to the usual setting,
// which is sent before the restore.
void prepareSequences(const TerminalCaps& caps, bool lineDrawing,
                      const std::string& redraw) {
  std::string enter, leave;
  if (caps.xtermModes) append(enter, "\x1b[?7;1036s");
  append(enter, caps.alternateOn);  // the cursor is saved with the alternate screen
  append(enter, caps.autowrapOff);
  if (caps.xtermModes) append(enter, "\x1b[?1036h");
  if (lineDrawing) append(enter, caps.lineDrawingEnable);

  append(leave, "\x1b[0m");
  if (lineDrawing) append(leave, caps.lineDrawingOff);
  if (caps.cursorVisibility) append(leave, "\x1b[?25h");
  if (caps.cursorShapes == CursorShapes::Decscusr) append(leave, "\x1b[0 q");
  if (caps.cursorShapes == CursorShapes::Linux) append(leave, "\x1b[?0c");
  if (caps.xtermModes) append(leave, "\x1b[?1036l");
  append(leave, caps.autowrapOn);
  if (caps.xtermModes) append(leave, "\x1b[?7;1036r");
  if (!caps.alternateOff.empty()) {
    append(leave, caps.alternateOff);
  } else {
    // No alternate screen: our picture is cleared, and what the screen showed before is
    // drawn again where it could be read (the Linux console's /dev/vcsa).
    append(leave, "\x1b[H\x1b[2J");
    append(leave, redraw);
  }
  if (leave.size() >= sizeof g.leave && !redraw.empty()) {
    prepareSequences(caps, lineDrawing, {});  // too large a console: cleared only
    return;
  }
  setSequence(g.enter, g.enterLength, sizeof g.enter, enter.c_str());
  setSequence(g.leave, g.leaveLength, sizeof g.leave, leave.c_str());
}

}  // namespace

std::string redrawLinuxConsole(std::string_view vcsa, std::string_view vcsu,
                               const GlyphTable& glyphs) {
  if (vcsa.size() < 4) return {};
  int rows = static_cast<unsigned char>(vcsa[0]),
      columns = static_cast<unsigned char>(vcsa[1]);
  int cursorColumn = static_cast<unsigned char>(vcsa[2]) + 1;
  int cursorRow = static_cast<unsigned char>(vcsa[3]) + 1;
  size_t cells = static_cast<size_t>(rows) * static_cast<size_t>(columns);
  if (rows == 0 || columns == 0 || vcsa.size() < 4 + 2 * cells) return {};
  bool unicode = vcsu.size() == 4 * cells;
  std::string out;
  int attr = -1;
  for (int r = 0; r < rows; ++r) {
    // Trailing blanks in the console's own colours need not be sent: the cleared screen
    // has them.
    int last = columns - 1;
    while (last >= 0) {
      size_t i = static_cast<size_t>(r) * static_cast<size_t>(columns) +
                 static_cast<size_t>(last);
      bool blankChar = unicode ? std::memcmp(&vcsu[4 * i], "\x20\0\0\0", 4) == 0
                               : vcsa[4 + 2 * i] == ' ';
      if (!blankChar || static_cast<unsigned char>(vcsa[5 + 2 * i]) != 0x07) break;
      --last;
    }
    if (last < 0) continue;
    out += "\x1b[" + std::to_string(r + 1) + "H";
    for (int c = 0; c <= last; ++c) {
      size_t i =
          static_cast<size_t>(r) * static_cast<size_t>(columns) + static_cast<size_t>(c);
      int a = static_cast<unsigned char>(vcsa[5 + 2 * i]);
      if (a != attr) {
        out += "\x1b[" + sgrParametersFor(static_cast<uint8_t>(a), 8) + "m";
        attr = a;
      }
      uint8_t glyph =
          static_cast<uint8_t>(vcsa[4 + 2 * i]);  // the font's (code page 437)
      if (unicode) {
        char32_t cp = 0;
        for (std::size_t k = 0; k < 4; ++k)
          cp |= char32_t{static_cast<unsigned char>(vcsu[4 * i + k])} << (8 * k);
        int byte = cp < 0x80 ? static_cast<int>(cp) : unicodeToCp437(cp);
        glyph = byte < 0 ? '?' : static_cast<uint8_t>(byte);
      }
      out += glyphs.text[glyph];
    }
  }
  out += "\x1b[0m\x1b[" + std::to_string(cursorRow) + ";" + std::to_string(cursorColumn) +
         "H";
  return out;
}

// ---------------------------------------------------------------------------------------
// Taking and giving back the terminal
// ---------------------------------------------------------------------------------------

TerminalBackend::TerminalBackend(int inFd, int outFd) : in_(inFd), out_(outFd) {}

TerminalBackend::~TerminalBackend() { stop(); }

bool TerminalBackend::start() {
  failure_.clear();
  if (started_ || g.held) return false;
  if (!isatty(in_) || !isatty(out_)) {
    failure_ = "This program needs a terminal (standard input and output).";
    return false;
  }
  termios original{};
  if (tcgetattr(in_, &original) != 0) {
    failure_ = "This program needs a terminal (standard input and output).";
    return false;
  }
  std::string why;
  std::optional<TerminalCaps> caps = capsForTerminal(nullptr, why);
  if (!caps) {
    failure_ = "This program needs a terminal that can move its cursor; " + why + ".";
    return false;
  }
  // NO_COLOR asks for no colour at all, whatever the terminal could show.
  if (colourRefused()) caps->colours = 0;
  std::string codeset = localeCodeset();
  GlyphTable glyphs = makeGlyphTable(codeset, *caps);

  g.inFd = in_;
  g.outFd = out_;
  g.original = original;
  g.raw = rawModes(original);
  std::string redraw;
  if (caps->alternateOn.empty() && caps->cursorShapes == CursorShapes::Linux)
    redraw = readLinuxConsole(out_, glyphs);
  prepareSequences(*caps, glyphs.anyLineDrawing, redraw);

  static bool atExitSet = false;
  if (!atExitSet) {
    std::atexit(atExit);
    atExitSet = true;
  }
  g.resized = 0;
  g.continued = 0;
  g.endingSignal = 0;
  g.held = 1;
  installHandlers();
  enterTerminal();

  started_ = true;
  decoder_ = KeyDecoder(escDelayFromEnvironment(std::getenv("ESCDELAY")));
  decoder_.setInputCharset(makeInputCharset(
      codeset, eightBitAltFromEnvironment(std::getenv("GLIMMER_8BIT_ALT"))));
  renderer_ = FrameRenderer(*caps, glyphs);
  tooSmallShown_ = false;
  viewFirstRow_ = 1;
  querySize();
  return true;
}

void TerminalBackend::stop() {
  if (!started_) return;
  // No handler may run half-way through giving the terminal back.
  sigset_t all, old;
  sigfillset(&all);
  sigprocmask(SIG_BLOCK, &all, &old);
  restoreTerminal();
  g.held = 0;
  removeHandlers();
  sigprocmask(SIG_SETMASK, &old, nullptr);
  started_ = false;
}

// ---------------------------------------------------------------------------------------
// Output
// ---------------------------------------------------------------------------------------

void TerminalBackend::send(const std::string& bytes) {
  if (!bytes.empty()) writeAll(out_, bytes.data(), bytes.size());
}

bool TerminalBackend::querySize() {
  winsize size{};
  if (ioctl(out_, TIOCGWINSZ, &size) != 0 || size.ws_col == 0 || size.ws_row == 0) {
    columns_ = rows_ = 0;  // unknown: assume it is large enough
    return false;
  }
  columns_ = size.ws_col;
  rows_ = size.ws_row;
  return true;
}

// A resize or a return from a stop: the terminal's picture is redone from the frame.
void TerminalBackend::handleSignals() {
  bool wasTooSmall = tooSmall();
  bool redo = false;
  if (g.resized) {
    g.resized = 0;
    querySize();
    redo = true;
  }
  if (g.continued) {
    g.continued = 0;
    querySize();
    redo = true;
  }
  if (!redo) return;
  if (wasTooSmall && !tooSmall() && started_) {
    // Typed while the notice was up, though read only now: dropped like the rest.
    readInput(0);
    decoder_.timeout(now());
    discardKeys();
  }
  renderer_.invalidate();
  tooSmallShown_ = false;
  if (haveFrame_) repaint();
}

// The smallest terminal the screen is shown on: 80 x 24, through the 24-row view.
constexpr int kFewestRows = kRows - 1;

bool TerminalBackend::tooSmall() const {
  return columns_ > 0 && (columns_ < kColumns || rows_ < kFewestRows);
}

// On 24 rows, the view follows the cursor: row 25 comes into view when the cursor goes
// there (a prompt on the bottom row) or a panel keeps its key line there, and leaves
// when the cursor goes back up or the panel closes.
Viewport TerminalBackend::viewport() {
  Viewport view;
  view.terminalRows = rows_;
  view.terminalColumns = columns_;
  if (rows_ > 0 && rows_ < kRows) {
    view.rows = kFewestRows;
    viewFirstRow_ = shortViewFirstRow(frame_, viewFirstRow_);
    view.firstRow = viewFirstRow_;
  } else {
    viewFirstRow_ = 1;
  }
  return view;
}

void TerminalBackend::repaint() {
  if (!started_) return;
  if (tooSmall()) {
    if (!tooSmallShown_) send(renderer_.tooSmallNotice(columns_, rows_));
    tooSmallShown_ = true;
    return;
  }
  tooSmallShown_ = false;
  send(renderer_.render(frame_, viewport()));
}

// While the terminal is too small the user sees only the notice: whatever is typed then
// is dropped, never carried out unseen.
void TerminalBackend::discardKeys() {
  while (decoder_.hasKey()) decoder_.takeKey();
}

void TerminalBackend::present(const Screen& screen) {
  frame_ = screen;
  haveFrame_ = true;
  handleSignals();
  repaint();
}

void TerminalBackend::modeSet(int) { renderer_.invalidate(); }

// ---------------------------------------------------------------------------------------
// Keys and time
// ---------------------------------------------------------------------------------------

uint64_t TerminalBackend::now() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000 +
         static_cast<uint64_t>(ts.tv_nsec) / 1000000;
}

namespace {
// The terminal hung up without a SIGHUP reaching us (or with SIGHUP ignored): nobody
// can answer the program any more, so it ends as a hang-up would end it.
[[noreturn]] void terminalGone() {
  // The SIGHUP that usually comes with a hang-up belongs to this ending.
  if (!g.endingSignal) {
    g.endingSince = tenthsNow();
    g.endingSignal = SIGHUP;
  }
  runEndingHook();  // the program's last words first
  restoreTerminal();
  signal(SIGHUP, SIG_DFL);
  raise(SIGHUP);
  _exit(1);
}
}  // namespace

// Reads what the terminal has sent, waiting up to waitMs (-1: no limit) for the first
// byte. A hung-up terminal is readable but yields nothing: that ends the program.
void TerminalBackend::readInput(int waitMs) {
  pollfd input{in_, POLLIN, 0};
  int ready = poll(&input, 1, waitMs);
  if (ready < 0) {
    if (errno == EINTR) return;  // a resize or a return from a stop
    terminalGone();
  }
  if (ready == 0) return;
  if (!(input.revents & POLLIN)) terminalGone();  // POLLHUP, POLLERR or POLLNVAL alone
  uint8_t buffer[256];
  size_t total = 0;
  for (;;) {
    ssize_t n = ::read(in_, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) return;
      terminalGone();
    }
    if (n == 0) break;   // nothing more for now (VMIN 0), or the end of the input
    uint64_t t = now();  // one read arrived at one moment: its bytes belong together
    for (ssize_t i = 0; i < n; ++i) decoder_.add(buffer[i], t);
    total += static_cast<size_t>(n);
    if (n < static_cast<ssize_t>(sizeof buffer)) break;
  }
  if (total == 0) terminalGone();  // readable, yet nothing: hung up
}

bool TerminalBackend::keyWaiting() {
  endIfSignalled();
  handleSignals();
  if (tooSmall()) discardKeys();
  if (decoder_.hasKey()) return true;
  if (started_) readInput(0);
  decoder_.timeout(now());
  if (tooSmall()) discardKeys();
  return decoder_.hasKey();
}

DosKey TerminalBackend::takeKey() {
  for (;;) {
    endIfSignalled();
    handleSignals();
    if (tooSmall()) discardKeys();
    if (decoder_.hasKey()) return decoder_.takeKey();
    int wait = -1;
    if (std::optional<uint64_t> due = decoder_.deadline()) {
      uint64_t t = now();
      wait = *due > t ? static_cast<int>(std::min<uint64_t>(*due - t, 10000)) : 0;
    }
    readInput(wait);
    decoder_.timeout(now());
  }
}

// One poll() on the terminal and the caller's descriptors together, so that neither a
// key nor the descriptor waits for the other.
bool TerminalBackend::waitForKeyOr(pollfd* fds, int count, int timeoutMs) {
  constexpr int kMaxFds = 8;
  count = std::clamp(count, 0, kMaxFds);
  const uint64_t until = now() + static_cast<uint64_t>(std::max(timeoutMs, 0));
  for (;;) {
    if (keyWaiting()) return true;
    pollfd all[kMaxFds + 1];
    for (int i = 0; i < count; ++i) all[i] = pollfd{fds[i].fd, fds[i].events, 0};
    all[count] = pollfd{started_ ? in_ : -1, POLLIN, 0};
    uint64_t t = now();
    int wait = t >= until ? 0 : static_cast<int>(std::min<uint64_t>(until - t, 10000));
    if (std::optional<uint64_t> due = decoder_.deadline())  // a lone Esc comes due
      wait = std::min(wait, *due > t ? static_cast<int>(*due - t) : 0);
    int ready = poll(all, static_cast<nfds_t>(count) + 1, wait);
    bool descriptorReady = false;
    for (int i = 0; i < count; ++i) {
      fds[i].revents = ready > 0 ? all[i].revents : short{0};
      descriptorReady = descriptorReady || fds[i].revents != 0;
    }
    if (descriptorReady) return keyWaiting();
    if (ready < 0 && errno != EINTR) return keyWaiting();
    if (now() >= until && !(ready > 0 && all[count].revents != 0)) return keyWaiting();
  }
}

void TerminalBackend::sleep(int milliseconds) {
  uint64_t until = now() + static_cast<uint64_t>(std::max(milliseconds, 0));
  for (;;) {
    endIfSignalled();
    handleSignals();
    uint64_t t = now();
    if (t >= until) return;
    poll(nullptr, 0, static_cast<int>(std::min<uint64_t>(until - t, 10000)));
  }
}

// ---------------------------------------------------------------------------------------
// The entry of every program
// ---------------------------------------------------------------------------------------

bool answerHelpOrVersion(int argc, char** argv, const char* usage, const char* name,
                         const char* product, const char* version) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0) {
      std::fputs(usage, stdout);
      return true;
    }
    if (std::strcmp(argv[i], "--version") == 0) {
      std::printf("%s (%s) %s\n", name, product, version);
      return true;
    }
  }
  return false;
}

int runOnTerminal(const std::function<int()>& program, const char* name) {
  TerminalBackend terminal;
  if (!terminal.start()) {
    if (name != nullptr) std::fprintf(stderr, "%s: ", name);
    std::fprintf(stderr, "%s\n", terminal.failure().c_str());
    return 1;
  }
  struct Installed {
    explicit Installed(Backend* b) { useBackend(b); }
    ~Installed() { useBackend(nullptr); }
  } installed(&terminal);
  return program();
}

}  // namespace con
