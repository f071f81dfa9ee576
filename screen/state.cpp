// The program's state: one value for the whole run, made afresh at every start.
#include "console/console.h"
#include "screen/screen.h"

namespace screen {

GlimmerState& state() {
  static GlimmerState running;
  return running;
}

void resetState() {
  state() = GlimmerState{};
  con::ResetWindows();
  con::selectWholeScreen();
}

bool isHandedBackKey(uint8_t scanCode) {
  return scanCode == con::scan::F2 || scanCode == con::scan::F3 ||
         scanCode == con::scan::F4 || scanCode == con::scan::F5 ||
         scanCode == con::scan::F6 || scanCode == con::scan::F8;
}

bool readWholeKey(int& code) {
  code = con::readKey();
  if (code != 0) return true;
  code = con::readKey();
  return false;
}

void StepPauses::step() {
  if (!givenWay_ && con::keyPressed()) givenWay_ = true;
  if (!givenWay_) con::pause(milliseconds_);
}

void handBackKey(uint8_t scanCode) {
  state().edit.key = scanCode;
  state().edit.pendingKey = true;
}

}  // namespace screen
