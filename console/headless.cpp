// The headless backend: scripted keys, a virtual clock, and screen read-out.
#include "console/headless.h"

#include <algorithm>

namespace con {

HeadlessBackend::HeadlessBackend() = default;

HeadlessBackend::~HeadlessBackend() {
  if (&backend() == this) useBackend(nullptr);
}

void HeadlessBackend::press(uint8_t plainKey) {
  keys_.push_back({{plainKey, false}, 0, 0});
}

void HeadlessBackend::pressExtended(uint8_t scanCode) {
  keys_.push_back({{scanCode, true}, 0, 0});
}

void HeadlessBackend::type(std::string_view cp437Text) {
  for (char c : cp437Text) press(static_cast<uint8_t>(c));
}

void HeadlessBackend::typeUtf8(std::string_view utf8Text) { type(utf8ToCp437(utf8Text)); }

void HeadlessBackend::pressAt(DosKey key, uint64_t atMs) {
  keys_.push_back({key, atMs, 0});
}

void HeadlessBackend::pressAfterPolls(DosKey key, int polls) {
  keys_.push_back({key, 0, polls});
}

void HeadlessBackend::hangUp() { keys_.push_back({{}, 0, 0, true}); }

const Screen& HeadlessBackend::screen() const { return con::screen(); }

std::string HeadlessBackend::rowBytes(int row) const {
  std::string s;
  for (int c = 1; c <= kColumns; ++c) s += static_cast<char>(charAt(c, row));
  return s;
}

std::string HeadlessBackend::rowText(int row) const { return cp437ToUtf8(rowBytes(row)); }

std::string HeadlessBackend::text(int column, int row, int length) const {
  std::string s;
  for (int c = column; c < column + length && c <= kColumns; ++c)
    s += static_cast<char>(charAt(c, row));
  return cp437ToUtf8(s);
}

std::string HeadlessBackend::toString() const {
  std::string s;
  for (int r = 1; r <= kRows; ++r) {
    if (r > 1) s += '\n';
    s += rowText(r);
  }
  return s;
}

uint8_t HeadlessBackend::charAt(int column, int row) const {
  return con::screen().at(column, row).ch;
}
int HeadlessBackend::fgAt(int column, int row) const {
  return attrForeground(con::screen().at(column, row).attr);
}
int HeadlessBackend::bgAt(int column, int row) const {
  return attrBackground(con::screen().at(column, row).attr);
}
bool HeadlessBackend::blinkAt(int column, int row) const {
  return attrBlink(con::screen().at(column, row).attr);
}
int HeadlessBackend::cursorColumn() const { return con::screen().cursorColumn; }
int HeadlessBackend::cursorRow() const { return con::screen().cursorRow; }
bool HeadlessBackend::cursorVisible() const { return con::screen().cursorVisible; }
CursorShape HeadlessBackend::cursorShape() const { return con::screen().cursorShape; }

void HeadlessBackend::present(const Screen& s) {
  ++frames_;
  if (onPresent) onPresent(s);
}

bool HeadlessBackend::keyWaiting() {
  if (keys_.empty()) return false;
  ScriptedKey& head = keys_.front();
  if (head.hangUp) return false;
  if (head.afterPolls > 0) {
    --head.afterPolls;
    return false;
  }
  return head.atMs <= now_;
}

DosKey HeadlessBackend::takeKey() {
  if (beforeTakeKey) beforeTakeKey();
  if (keys_.empty()) throw KeysExhausted{};
  ScriptedKey head = keys_.front();
  keys_.pop_front();
  if (head.hangUp) {
    runEndingHook();
    throw KeysExhausted{};
  }
  if (head.atMs > now_) now_ = head.atMs;  // waiting for the key lets its time come
  return head.key;
}

bool HeadlessBackend::waitForKeyOr(pollfd* fds, int count, int timeoutMs) {
  if (keyWaiting()) return true;
  if (poll(fds, static_cast<nfds_t>(count), std::min(timeoutMs, 5)) > 0) return false;
  uint64_t step = static_cast<uint64_t>(std::max(timeoutMs, 0));
  if (!keys_.empty() && keys_.front().atMs > now_)
    step = std::min(step, keys_.front().atMs - now_);
  now_ += step;
  return keyWaiting();
}

void HeadlessBackend::sleep(int milliseconds) {
  now_ += static_cast<uint64_t>(milliseconds);
  paused_ += static_cast<uint64_t>(milliseconds);
}

}  // namespace con
