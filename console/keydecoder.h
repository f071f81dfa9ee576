// The key decoder: turns the bytes a terminal sends into DOS keys.
//
// A pure state machine: it is handed bytes and the time they arrived, and is asked to
// expire a pending lone Esc when time has passed. It never reads a descriptor or a
// clock, so every timing rule can be tested exactly.
//
// It understands the keys of xterm (both cursor-key modes), VTE, konsole, rxvt, the
// Linux console, tmux and GNU screen: F1-F12, the arrows, Home, End, PgUp, PgDn, Ins
// and Del in their CSI, SS3 and "ESC [ n ~" forms, 7-bit or 8-bit (CSI 9Bh, SS3 8Fh). A
// modified key ("ESC [ 1 ; 5 A", Ctrl-Up) gives its base key. A sequence it does not
// know is swallowed whole. ESC and a letter or digit within the Esc delay is the PC Alt
// key.
//
// Only keys come through. Bytes that form a UTF-8 character are that character in
// every locale (an ssh session or a container often has a C or Latin-1 locale while the
// terminal sends UTF-8); the code page 437 byte of it when there is one, else nothing.
// In a single-byte set, any other byte 80h-FFh is the set's character, or, only when
// 8-bit meta is on (InputCharset::eightBitAlt), the Alt key of its low seven bits; else
// nothing. What terminals send that is no key is read and dropped: OSC, DCS, APC, PM and
// SOS strings up to BEL or ST (or CAN, SUB, or a pause of kStringDelayMs when a string is
// cut off), the other C1 controls (80h-9Fh, raw or as UTF-8), and mouse reports in every
// form (X10 "ESC [ M" and three bytes, its UTF-8 form 1005, SGR 1006, urxvt 1015). ESC P
// and ESC X begin DCS and SOS strings; alone, they are Alt-P and Alt-X.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>

#include "console/backend.h"
#include "console/charset.h"

namespace con {

constexpr int kDefaultEscDelayMs = 50;
// How long a string (OSC, DCS, ...) waits for its next byte before it counts as cut off
// (when the Esc delay is not longer): a terminal's reply may come in pieces over a slow
// link, and every byte until its end is dropped.
constexpr int kStringDelayMs = 500;

class KeyDecoder {
 public:
  // escDelayMs: how long an ESC waits for the rest of a sequence before it counts as
  // the Esc key (at least 1 ms, so bytes that arrive together always belong together).
  explicit KeyDecoder(int escDelayMs = kDefaultEscDelayMs);

  // One byte from the terminal, received at nowMs. Expires a pending Esc first when its
  // time ran out before this byte came.
  void add(uint8_t byte, uint64_t nowMs);
  // Time has reached nowMs with no further byte: a pending Esc whose delay is over
  // becomes the Esc key; an unfinished sequence is dropped.
  void timeout(uint64_t nowMs);
  // When timeout() has something to do; nothing while no sequence is pending.
  std::optional<uint64_t> deadline() const;

  bool hasKey() const { return !keys_.empty(); }
  // The oldest decoded key; precondition: hasKey().
  DosKey takeKey();

  int escDelayMs() const { return escDelay_; }

  // What bytes 80h-FFh mean from now on (UTF-8 until this is called).
  void setInputCharset(const InputCharset& charset) { charset_ = charset; }

 private:
  enum class State {
    Ground,       // between keys
    Escape,       // ESC read
    Csi,          // "ESC [" read, collecting parameters
    LinuxFKey,    // "ESC [ [" read (Linux console F1-F5)
    Ss3,          // "ESC O" read, collecting parameters
    Utf8,         // inside a multi-byte UTF-8 character
    StringOrAlt,  // "ESC P" or "ESC X" read: a DCS or SOS string, or Alt-P or Alt-X
    String,       // inside an OSC, DCS, APC, PM or SOS string
    StringEsc,    // ESC read inside a string: its end (ST) or something new
    Mouse,        // "ESC [ M" read: the bytes of an X10 mouse report follow
  };

  void ground(uint8_t byte);
  void escape(uint8_t byte);
  void csi(uint8_t byte);
  void linuxFKey(uint8_t byte);
  void ss3(uint8_t byte);
  void utf8(uint8_t byte);
  void stringOrAlt(uint8_t byte);
  void string(uint8_t byte);
  void stringEsc(uint8_t byte);
  void mouse(uint8_t byte);
  void dispatch(uint8_t byte);
  void c1Control(char32_t code);
  void startString();
  void singleByte(uint8_t byte);
  void flushPendingBytes(bool thenByte, uint8_t byte);
  void finishCsi(uint8_t final);
  void finishSs3(uint8_t final);
  void startUtf8(uint8_t lead);
  void eightBit(uint8_t byte);
  void plain(uint8_t code);
  void extended(uint8_t scanCode);
  void reset() {
    state_ = State::Ground;
    params_.clear();
    pendingCount_ = 0;
  }

  int escDelay_;
  State state_ = State::Ground;
  uint64_t lastByteMs_ = 0;      // arrival of the last byte of the pending sequence
  std::string params_;           // parameter and intermediate bytes of a CSI or SS3
  bool paramsOverflow_ = false;  // the sequence is too long to be one we know
  bool eightBitSs3_ = false;     // the SS3 being read came as the 8-bit byte
  Utf8Decoder utf8_;             // the UTF-8 character being assembled
  uint8_t pending_[4] = {};      // and its bytes so far (a single-byte set may need them)
  int pendingCount_ = 0;
  bool discardUtf8_ = false;    // the character being assembled followed an ESC
  uint8_t introducer_ = 0;      // 'P' or 'X' of StringOrAlt
  int stringUtf8Left_ = 0;      // continuation bytes of a UTF-8 character in a string
  bool stringAfterC2_ = false;  // the last string byte was C2h (C2h 9Ch is ST)
  int mouseLeft_ = 0;           // bytes (values) of an X10 mouse report still to come
  bool mouseUtf8Lead_ = false;  // a value of the UTF-8 form (1005) has begun
  bool metaEsc_ = false;        // two ESCs read: rxvt's Alt prefix, or Esc pressed twice
  bool lastWasCr_ = false;      // the byte just handled was CR
  bool afterCr_ = false;        // the byte being handled follows a CR (pasted CR LF)
  InputCharset charset_;        // how bytes 80h-FFh are read
  std::deque<DosKey> keys_;
};

// True for every scan code the decoder can deliver as an extended key.
bool isDecoderScanCode(uint8_t scanCode);

// The PC Alt scan code of a letter (either case) or a digit; 0 when there is none.
uint8_t altScanCode(uint8_t ascii);

// The ESCDELAY environment value (milliseconds) as the decoder wants it: the default
// when unset or not a number, otherwise clamped to 1..10000.
int escDelayFromEnvironment(const char* value);

// The GLIMMER_8BIT_ALT environment value: 8-bit meta is on for "1", "yes", "on" or
// "true" (any case), off otherwise and when unset.
bool eightBitAltFromEnvironment(const char* value);

}  // namespace con
