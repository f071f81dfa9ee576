#include "console/keydecoder.h"

#include <algorithm>
#include <cstdlib>

namespace con {

namespace {

// ---------------------------------------------------------------------------------------
// Scan codes
// ---------------------------------------------------------------------------------------

// Short names for the tables below.
constexpr uint8_t kF1 = scan::F1, kF2 = scan::F2, kF3 = scan::F3, kF4 = scan::F4,
                  kF5 = scan::F5, kF6 = scan::F6, kF7 = scan::F7, kF8 = scan::F8,
                  kF9 = scan::F9, kF10 = scan::F10, kF11 = scan::F11, kF12 = scan::F12;
constexpr uint8_t kHome = scan::Home, kUp = scan::Up, kPgUp = scan::PgUp,
                  kLeft = scan::Left, kRight = scan::Right, kEnd = scan::End,
                  kDown = scan::Down, kPgDn = scan::PgDn, kIns = scan::Ins,
                  kDel = scan::Del;
constexpr uint8_t kShiftTab = scan::ShiftTab;
constexpr uint8_t kCtrlAt = scan::CtrlAt;

constexpr uint8_t kEsc = key::Esc;
constexpr uint8_t kEnter = key::Enter;
constexpr uint8_t kBackspace = key::Backspace;

// Controls that matter inside a string.
constexpr uint8_t kBel = 0x07, kCan = 0x18, kSub = 0x1A;
// C1 controls (as 8-bit bytes, or the code points of the same numbers).
constexpr char32_t kC1First = 0x80, kC1Last = 0x9F;
constexpr char32_t kDcs = 0x90, kSos = 0x98, kCsi8 = 0x9B, kSt = 0x9C, kOsc = 0x9D,
                   kPm = 0x9E, kApc = 0x9F, kSs3_8 = 0x8F;

bool isContinuation(uint8_t byte) { return (byte & 0xC0) == 0x80; }
// A byte that starts a UTF-8 character of two to four bytes.
bool isUtf8Lead(uint8_t byte) { return byte >= 0xC2 && byte <= 0xF4; }

// Alt scan codes of the letters A-Z in order, as the PC keyboard gives them.
constexpr uint8_t kAltLetters[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                     0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                     0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};

// "ESC [ n ~": xterm, VTE, konsole, tmux, screen and the Linux console; 7 and 8 are
// rxvt's Home and End, 11-15 the F1-F5 of rxvt and old xterm.
uint8_t tildeKey(int n) {
  // clang-format off
  static constexpr uint8_t kKeys[25] = {
      0,    kHome, kIns, kDel, kEnd, kPgUp, kPgDn, kHome, kEnd, 0,    //  0- 9
      0,    kF1,   kF2,  kF3,  kF4,  kF5,   0,     kF6,   kF7,  kF8,  // 10-19
      kF9,  kF10,  0,    kF11, kF12};                                 // 20-24
  // clang-format on
  return n >= 0 && n < 25 ? kKeys[n] : 0;
}

// The final letter of "ESC [ A" / "ESC O A" and their modified forms. Lower-case a-d
// are rxvt's shifted (CSI) and control (SS3) arrows.
uint8_t letterKey(uint8_t final) {
  switch (final) {
    // clang-format off
    case 'A': case 'a': return kUp;
    case 'B': case 'b': return kDown;
    case 'C': case 'c': return kRight;
    case 'D': case 'd': return kLeft;
    case 'H': return kHome;
    case 'F': return kEnd;
    case 'P': return kF1;
    case 'Q': return kF2;
    case 'R': return kF3;
    case 'S': return kF4;
    default: return 0;
      // clang-format on
  }
}

// The application keypad ("ESC O p" is 0), as GNU screen may switch it on.
uint8_t keypadChar(uint8_t final) {
  if (final >= 'p' && final <= 'y') return static_cast<uint8_t>('0' + (final - 'p'));
  switch (final) {
    // clang-format off
    case 'M': return kEnter;
    case 'j': return '*';
    case 'k': return '+';
    case 'l': return ',';
    case 'm': return '-';
    case 'n': return '.';
    case 'o': return '/';
    case 'X': return '=';
    default: return 0;
      // clang-format on
  }
}

// Parameters of a sequence we know: digits, ';' and ':' only (no private marker, no
// intermediate byte). first is the first number, -1 when it is empty.
bool parseParams(const std::string& params, int& first) {
  first = -1;
  bool inFirst = true;
  for (char c : params) {
    if (c >= '0' && c <= '9') {
      if (inFirst) first = (first < 0 ? 0 : first) * 10 + (c - '0');
      if (first > 9999) first = 9999;
    } else if (c == ';' || c == ':') {
      inFirst = false;
    } else {
      return false;
    }
  }
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Tables offered to others
// ---------------------------------------------------------------------------------------

uint8_t altScanCode(uint8_t ascii) {
  if (ascii >= 'a' && ascii <= 'z') return kAltLetters[ascii - 'a'];
  if (ascii >= 'A' && ascii <= 'Z') return kAltLetters[ascii - 'A'];
  if (ascii >= '1' && ascii <= '9') return static_cast<uint8_t>(0x78 + (ascii - '1'));
  if (ascii == '0') return 0x81;
  if (ascii == '-') return 0x82;
  if (ascii == '=') return 0x83;
  return 0;
}

bool isDecoderScanCode(uint8_t code) {
  static constexpr uint8_t kKeys[] = {kF11,  kF12,   kHome,     kUp,    kPgUp,
                                      kLeft, kRight, kEnd,      kDown,  kPgDn,
                                      kIns,  kDel,   kShiftTab, kCtrlAt};
  if (code >= kF1 && code <= kF10) return true;
  if (code >= 0x78 && code <= 0x83) return true;  // Alt-1 .. Alt-0, Alt--, Alt-=
  for (uint8_t key : kKeys)
    if (code == key) return true;
  for (uint8_t alt : kAltLetters)
    if (code == alt) return true;
  return false;
}

bool eightBitAltFromEnvironment(const char* value) {
  if (value == nullptr) return false;
  std::string word(value);
  for (char& c : word)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return word == "1" || word == "yes" || word == "on" || word == "true";
}

int escDelayFromEnvironment(const char* value) {
  if (value == nullptr || *value == '\0') return kDefaultEscDelayMs;
  char* end = nullptr;
  long ms = std::strtol(value, &end, 10);
  if (end == value || *end != '\0') return kDefaultEscDelayMs;
  if (ms < 1) return 1;
  if (ms > 10000) return 10000;
  return static_cast<int>(ms);
}

// ---------------------------------------------------------------------------------------
// The state machine
// ---------------------------------------------------------------------------------------

KeyDecoder::KeyDecoder(int escDelayMs) : escDelay_(escDelayMs < 1 ? 1 : escDelayMs) {}

DosKey KeyDecoder::takeKey() {
  DosKey key = keys_.front();
  keys_.pop_front();
  return key;
}

void KeyDecoder::plain(uint8_t code) { keys_.push_back(DosKey{code, false}); }
void KeyDecoder::extended(uint8_t scanCode) { keys_.push_back(DosKey{scanCode, true}); }

std::optional<uint64_t> KeyDecoder::deadline() const {
  switch (state_) {
    case State::Escape:
    case State::Csi:
    case State::LinuxFKey:
    case State::Ss3:
    case State::StringOrAlt:
    case State::StringEsc:
    case State::Mouse:
      return lastByteMs_ + static_cast<uint64_t>(escDelay_);
    case State::String:
      return lastByteMs_ + static_cast<uint64_t>(std::max(escDelay_, kStringDelayMs));
    case State::Utf8:
      // UTF-8 bytes of one character come together; in a single-byte set a lead byte
      // alone may also be the set's own character, known only when nothing follows.
      if (charset_.utf8) return std::nullopt;
      return lastByteMs_ + static_cast<uint64_t>(escDelay_);
    default:
      return std::nullopt;
  }
}

void KeyDecoder::timeout(uint64_t nowMs) {
  std::optional<uint64_t> due = deadline();
  if (!due || nowMs < *due) return;
  if (state_ == State::Escape) {
    if (metaEsc_) plain(kEsc);
    plain(kEsc);
  } else if (state_ == State::Ss3 && params_.empty() && !eightBitSs3_) {
    extended(altScanCode('O'));  // "ESC O" and nothing more is Alt-O
  } else if (state_ == State::StringOrAlt) {
    extended(altScanCode(introducer_));  // "ESC P" alone is Alt-P, "ESC X" Alt-X
  } else if (state_ == State::Utf8) {
    state_ = State::Ground;
    flushPendingBytes(false, 0);
  }
  // An unfinished CSI, string or mouse report is dropped: it never becomes typed
  // characters (nor does a sequence a flushed C1 control began).
  reset();
}

void KeyDecoder::add(uint8_t byte, uint64_t nowMs) {
  timeout(nowMs);
  afterCr_ = lastWasCr_;
  lastWasCr_ = false;
  dispatch(byte);
  // The delay runs from the latest byte, so a sequence split by a slow link still
  // holds together as long as its pieces follow one another quickly enough.
  if (deadline()) lastByteMs_ = nowMs;
}

void KeyDecoder::dispatch(uint8_t byte) {
  switch (state_) {
    case State::Ground:
      ground(byte);
      break;
    case State::Escape:
      escape(byte);
      break;
    case State::Csi:
      csi(byte);
      break;
    case State::LinuxFKey:
      linuxFKey(byte);
      break;
    case State::Ss3:
      ss3(byte);
      break;
    case State::Utf8:
      utf8(byte);
      break;
    case State::StringOrAlt:
      stringOrAlt(byte);
      break;
    case State::String:
      string(byte);
      break;
    case State::StringEsc:
      stringEsc(byte);
      break;
    case State::Mouse:
      mouse(byte);
      break;
  }
}

void KeyDecoder::ground(uint8_t byte) {
  if (byte == kEsc) {
    state_ = State::Escape;
    metaEsc_ = false;
    return;
  }
  if (byte >= 0x80) {
    if (isUtf8Lead(byte)) {
      startUtf8(byte);
    } else if (byte <= kC1Last) {
      c1Control(byte);
    } else {
      singleByte(byte);
    }
    return;
  }
  switch (byte) {
    case 0x00:
      extended(kCtrlAt);
      return;
    case 0x7F:
    case 0x08:
      plain(kBackspace);
      return;
    case '\r':
      plain(kEnter);
      lastWasCr_ = true;
      return;
    case '\n':
      if (!afterCr_) plain(kEnter);  // the LF of a pasted CR LF is the same Enter
      return;
    default:  // Tab, Ctrl-letters and printable ASCII as they are
      plain(byte);
      return;
  }
}

// Pre: ESC has just been read (twice in a row when metaEsc_ is set).
void KeyDecoder::escape(uint8_t byte) {
  if (byte == '[' || byte == 'O') {
    // rxvt sends Alt-arrows as ESC ESC [ A: the extra ESC is dropped.
    state_ = byte == '[' ? State::Csi : State::Ss3;
    params_.clear();
    paramsOverflow_ = false;
    eightBitSs3_ = false;
    return;
  }
  if (byte == ']' || byte == '_' || byte == '^' || byte == 'P' || byte == 'X') {
    // OSC, APC, PM; DCS and SOS, which are Alt-P and Alt-X when nothing follows.
    if (metaEsc_) plain(kEsc);  // the first of two ESCs was the Esc key itself
    metaEsc_ = false;
    if (byte == 'P' || byte == 'X') {
      state_ = State::StringOrAlt;
      introducer_ = byte;
    } else {
      startString();
    }
    return;
  }
  if (metaEsc_) {
    plain(kEsc);  // the first of two ESCs was the Esc key itself
    metaEsc_ = false;
    if (byte == kEsc) {
      metaEsc_ = true;
      return;
    }
  } else if (byte == kEsc) {
    metaEsc_ = true;
    return;
  }
  state_ = State::Ground;
  if (byte >= 0x80) {
    // Alt with a non-ASCII character: no PC key, swallowed (a UTF-8 one whole)
    if (isUtf8Lead(byte)) {
      startUtf8(byte);
      discardUtf8_ = true;
    }
    return;
  }
  uint8_t alt = altScanCode(byte);
  if (alt != 0) extended(alt);
  // ESC with any other character or control is an Alt combination the PC lacks.
}

// Pre: "ESC [" (or CSI) and params_ have been read.
void KeyDecoder::csi(uint8_t byte) {
  if (byte == '[' && params_.empty()) {
    state_ = State::LinuxFKey;
    return;
  }
  if (byte == 'M' && params_.empty() && !paramsOverflow_) {
    // An X10 mouse report: button, column and row follow as one value each.
    state_ = State::Mouse;
    mouseLeft_ = 3;
    mouseUtf8Lead_ = false;
    return;
  }
  if (byte == '$' && !params_.empty() &&
      params_.find_first_not_of("0123456789") == std::string::npos) {
    finishCsi(byte);  // rxvt's Shift form "ESC [ 2 $" ends on what is otherwise an
    reset();          // intermediate byte
    return;
  }
  if (byte >= 0x20 && byte <= 0x3F) {
    if (params_.size() < 16)
      params_.push_back(static_cast<char>(byte));
    else
      paramsOverflow_ = true;
    return;
  }
  if (byte >= 0x40 && byte <= 0x7E) {
    finishCsi(byte);
    reset();
    return;
  }
  // A control or non-ASCII byte cannot be inside a sequence: the sequence so far is
  // dropped and the byte stands for itself.
  reset();
  ground(byte);
}

void KeyDecoder::finishCsi(uint8_t final) {
  int first = -1;
  if (paramsOverflow_ || !parseParams(params_, first)) return;
  if (final == '~' || final == '^' || final == '$' || final == '@') {
    // '^', '$' and '@' are rxvt's Ctrl, Shift and Ctrl-Shift forms of "ESC [ n ~".
    uint8_t key = tildeKey(first);
    if (key != 0) extended(key);
    return;
  }
  if (first > 1) return;  // e.g. a cursor position report, not a key
  if (final == 'Z') {
    extended(kShiftTab);
    return;
  }
  uint8_t key = letterKey(final);
  if (key != 0) extended(key);
}

// Pre: "ESC [ [" has just been read.
void KeyDecoder::linuxFKey(uint8_t byte) {
  if (byte >= 'A' && byte <= 'E') {
    extended(static_cast<uint8_t>(kF1 + (byte - 'A')));
    reset();
    return;
  }
  reset();
  if (byte < 0x20 || byte > 0x7E) ground(byte);
}

// Pre: "ESC O" and params_ have been read.
void KeyDecoder::ss3(uint8_t byte) {
  if ((byte >= '0' && byte <= '9') || byte == ';') {
    // Old xterm and konsole put a modifier here: "ESC O 5 P" is Ctrl-F1.
    if (params_.size() < 16) params_.push_back(static_cast<char>(byte));
    return;
  }
  if (byte >= 0x20 && byte <= 0x7E) {
    finishSs3(byte);
    reset();
    return;
  }
  reset();
  ground(byte);
}

void KeyDecoder::finishSs3(uint8_t final) {
  uint8_t key = letterKey(final);
  if (key != 0) {
    extended(key);
    return;
  }
  uint8_t ch = keypadChar(final);
  if (ch != 0) plain(ch);
}

// A byte 80h-FFh that is no part of a UTF-8 character: in a UTF-8 terminal, nothing;
// else a byte of the single-byte set.
void KeyDecoder::singleByte(uint8_t byte) {
  if (!charset_.utf8) eightBit(byte);
}

// A byte 80h-FFh from a terminal of a single-byte set: the set's character when code
// page 437 has it, else (with 8-bit meta on) the Alt key the low seven bits make (xterm
// without metaSendsEscape sends Alt-E as E5h), else nothing.
void KeyDecoder::eightBit(uint8_t byte) {
  uint8_t glyph = charset_.glyph[byte - 0x80];
  if (glyph != 0) {
    plain(glyph);
    return;
  }
  if (!charset_.eightBitAlt) return;
  uint8_t alt = altScanCode(static_cast<uint8_t>(byte & 0x7F));
  if (alt != 0) extended(alt);
}

// Pre: lead is a UTF-8 lead byte.
void KeyDecoder::startUtf8(uint8_t lead) {
  discardUtf8_ = false;
  utf8_.reset();
  utf8_.add(lead);
  pending_[0] = lead;
  pendingCount_ = 1;
  state_ = State::Utf8;
}

// Pre: the lead byte and some continuation bytes of a UTF-8 character have been read.
void KeyDecoder::utf8(uint8_t byte) {
  const Utf8Decoder::Status status = utf8_.add(byte);
  if (status == Utf8Decoder::Status::Partial) {
    if (pendingCount_ < 4) pending_[pendingCount_++] = byte;
    return;
  }
  state_ = State::Ground;
  if (status == Utf8Decoder::Status::Malformed) {
    // No UTF-8 after all: in a UTF-8 terminal the partial character is dropped; in a
    // single-byte set its bytes are the set's characters. A byte that did not belong
    // to it starts afresh.
    flushPendingBytes(!utf8_.retry(), byte);
    if (utf8_.retry()) dispatch(byte);
    return;
  }
  pendingCount_ = 0;
  if (discardUtf8_) return;
  const char32_t cp = utf8_.codePoint();
  if (cp >= kC1First && cp <= kC1Last) {
    c1Control(cp);  // a C1 control as UTF-8 is as much a control as the 8-bit byte
    return;
  }
  // Only the upper half of the code page: a pasted ☺ must not act as Ctrl-A.
  int code = unicodeToCp437(cp);
  if (code >= 0x80 && code <= 0xFF) plain(static_cast<uint8_t>(code));
}

// The bytes of a UTF-8 character that did not come whole (and byte, when it was the
// last of them): in a single-byte set each is a byte of that set, the lead one as a
// character (a lead byte again would wait again), the rest as they come.
void KeyDecoder::flushPendingBytes(bool thenByte, uint8_t byte) {
  uint8_t bytes[5];
  int count = 0;
  for (int i = 0; i < pendingCount_; ++i) bytes[count++] = pending_[i];
  if (thenByte) bytes[count++] = byte;
  pendingCount_ = 0;
  if (charset_.utf8 || discardUtf8_ || count == 0) return;
  eightBit(bytes[0]);
  for (int i = 1; i < count; ++i) dispatch(bytes[i]);
}

// A C1 control, as its 8-bit byte or as UTF-8: CSI and SS3 begin the sequences their
// 7-bit forms begin; DCS, SOS, OSC, PM and APC begin strings; any other is nothing.
void KeyDecoder::c1Control(char32_t code) {
  if (code == kCsi8 || code == kSs3_8) {
    state_ = code == kCsi8 ? State::Csi : State::Ss3;
    params_.clear();
    paramsOverflow_ = false;
    eightBitSs3_ = code == kSs3_8;  // alone, no Alt-O
  } else if (code == kDcs || code == kSos || code == kOsc || code == kPm ||
             code == kApc) {
    startString();
  }
}

void KeyDecoder::startString() {
  state_ = State::String;
  stringUtf8Left_ = 0;
  stringAfterC2_ = false;
}

// Pre: "ESC P" or "ESC X" has just been read, within the Esc delay.
void KeyDecoder::stringOrAlt(uint8_t byte) {
  if (byte == kEsc) {
    // Alt-P or Alt-X, and another key right after it.
    extended(altScanCode(introducer_));
    state_ = State::Escape;
    metaEsc_ = false;
    return;
  }
  startString();
  string(byte);
}

// Pre: inside a string. It ends with BEL, ST (9Ch, ESC \, or C2h 9Ch as UTF-8), CAN or
// SUB; the UTF-8 characters of its text are passed over whole, since a continuation
// byte may be 9Ch.
void KeyDecoder::string(uint8_t byte) {
  if (stringUtf8Left_ > 0 && isContinuation(byte)) {
    const bool st = stringAfterC2_ && byte == kSt;
    --stringUtf8Left_;
    stringAfterC2_ = false;
    if (st) reset();
    return;
  }
  stringUtf8Left_ = 0;
  stringAfterC2_ = false;
  if (byte == kBel || byte == kSt || byte == kCan || byte == kSub) {
    reset();
    return;
  }
  if (byte == kEsc) {
    state_ = State::StringEsc;
    return;
  }
  if (isUtf8Lead(byte)) {
    stringUtf8Left_ = byte < 0xE0 ? 1 : byte < 0xF0 ? 2 : 3;
    stringAfterC2_ = byte == 0xC2;
  }
}

// Pre: ESC has just been read inside a string.
void KeyDecoder::stringEsc(uint8_t byte) {
  if (byte == '\\') {
    reset();
    return;
  }
  // The string was cut off; the ESC begins what comes next (a key).
  state_ = State::Escape;
  metaEsc_ = false;
  escape(byte);
}

// Pre: "ESC [ M" and mouseLeft_ values of the report are still to come. Each value is
// one byte, or in the UTF-8 form (mode 1005) a two-byte character for values past 95.
void KeyDecoder::mouse(uint8_t byte) {
  if (mouseUtf8Lead_) {
    mouseUtf8Lead_ = false;
    if (isContinuation(byte)) {
      if (--mouseLeft_ == 0) reset();
      return;
    }
    // The lead byte was a value of its own (a plain X10 report past column 162).
    if (--mouseLeft_ == 0) {
      reset();
      dispatch(byte);
      return;
    }
  }
  if (byte >= 0xC2 && byte <= 0xDF) {
    mouseUtf8Lead_ = true;
    return;
  }
  if (--mouseLeft_ == 0) reset();
}

}  // namespace con
