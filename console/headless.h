// The headless backend for tests: keys come from a script, time is a virtual clock
// (a pause costs no real time), and the screen can be read cell by cell.
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <string_view>

#include "console/backend.h"

namespace con {

// Thrown by takeKey() when the program waits for a key and the script has none left, so
// that a test can stop a program at any point and read the screen.
struct KeysExhausted {};

class HeadlessBackend : public Backend {
 public:
  HeadlessBackend();
  ~HeadlessBackend() override;  // stops being the console's backend if it was

  // --- the key script (keys are taken in the order given) ---
  void press(uint8_t plainKey);              // a plain key
  void pressExtended(uint8_t scanCode);      // an extended key
  void type(std::string_view cp437Text);     // each byte a plain key
  void typeUtf8(std::string_view utf8Text);  // converted to code page 437 first
  // A key that becomes waiting only once the virtual clock reaches atMs (a wait for a
  // key advances the clock to it).
  void pressAt(DosKey key, uint64_t atMs);
  // A key that becomes waiting only after this many keyWaiting() polls.
  void pressAfterPolls(DosKey key, int polls);
  // The terminal goes away here: when the program waits for the next key, the ending
  // hook runs (as the terminal backend runs it) and the program stops there, as at the
  // end of the script.
  void hangUp();
  size_t keysLeft() const { return keys_.size(); }

  // --- read-out of the last state of the screen model ---
  const Screen& screen() const;
  std::string rowText(int row) const;                       // 80 characters as UTF-8
  std::string rowBytes(int row) const;                      // 80 code page 437 bytes
  std::string text(int column, int row, int length) const;  // UTF-8
  std::string toString() const;                             // 25 rows joined by '\n'
  uint8_t charAt(int column, int row) const;
  int fgAt(int column, int row) const;
  int bgAt(int column, int row) const;
  bool blinkAt(int column, int row) const;
  int cursorColumn() const;
  int cursorRow() const;
  bool cursorVisible() const;
  CursorShape cursorShape() const;

  // --- clock and frames ---
  uint64_t virtualNow() const { return now_; }
  void advance(uint64_t ms) { now_ += ms; }
  int framesPresented() const { return frames_; }
  uint64_t totalPaused() const { return paused_; }
  // Called with the screen at every frame (before each pause and wait for a key).
  std::function<void(const Screen&)> onPresent;
  // Called each time the program waits for a key (before the script is looked at), so a
  // test can check the program's state between keys.
  std::function<void()> beforeTakeKey;

  // Backend
  void present(const Screen& screen) override;
  bool keyWaiting() override;
  DosKey takeKey() override;
  void sleep(int milliseconds) override;
  uint64_t now() override { return now_; }
  // The descriptors are real and are polled for a moment of real time; when none is
  // ready, virtual time passes as asked (up to the next timed key), so a test of a
  // printer that takes nothing runs the same every time.
  bool waitForKeyOr(pollfd* fds, int count, int timeoutMs) override;

 private:
  struct ScriptedKey {
    DosKey key;
    uint64_t atMs = 0;
    int afterPolls = 0;
    bool hangUp = false;  // not a key: the terminal goes away
  };
  std::deque<ScriptedKey> keys_;
  uint64_t now_ = 0;
  uint64_t paused_ = 0;
  int frames_ = 0;
};

}  // namespace con
