// The display set-up: the text mode from the command-line word or the display found, the
// two colour sets, and the colour helpers and screen regions every screen uses.
#include <string>

#include "console/console.h"
#include "screen/layout.h"
#include "screen/screen.h"

namespace screen {

void setColourOnBlack(int fg) {
  con::setForeground(fg);
  con::setBackground(0);
}

void setColourPair(int fg, int bg) {
  con::setForeground(fg);
  con::setBackground(state().displayKind == 2 ? bg : 7);
}

void selectEditingArea() {
  const layout::Rect& a = layout::kEditingArea;
  con::selectWindow(a.left, a.top, a.right, a.bottom);
}
void selectIndexArea() {
  const layout::Rect& a = layout::kIndexArea;
  con::selectWindow(a.left, a.top, a.right, a.bottom);
}

// ---------------------------------------------------------------------------------------
// The display word
// ---------------------------------------------------------------------------------------

std::string upperCaseDisplayWord(std::string_view word) {
  // Code page 437 letters with an upper-case form of their own keep their accent; the
  // others lose it.
  static const struct {
    uint8_t from, to;
  } kAccented[] = {
      {0x81, 0x9A}, {0x82, 0x90}, {0x83, 'A'}, {0x84, 0x8E}, {0x85, 'A'}, {0x86, 0x8F},
      {0x87, 0x80}, {0x88, 'E'},  {0x89, 'E'}, {0x8A, 'E'},  {0x8B, 'I'}, {0x8C, 'I'},
      {0x8D, 'I'},  {0x91, 0x92}, {0x93, 'O'}, {0x94, 0x99}, {0x95, 'O'}, {0x96, 'U'},
      {0x97, 'U'},  {0x98, 'Y'},  {0xA0, 'A'}, {0xA1, 'I'},  {0xA2, 'O'}, {0xA3, 'U'},
      {0xA4, 0xA5}, {0xA6, 'A'},  {0xA7, 'O'},
  };
  std::string out(word);
  for (char& c : out) {
    const auto b = static_cast<uint8_t>(c);
    if (b >= 'a' && b <= 'z') {
      c = static_cast<char>(b - ('a' - 'A'));
      continue;
    }
    for (const auto& m : kAccented)
      if (m.from == b) c = static_cast<char>(m.to);
  }
  return out;
}

void chooseDisplay(const std::vector<std::string>& words) {
  auto& s = state().settings;
  // The display is always asked for: it gives the colour helpers their backgrounds and
  // decides the switch back to mode 3 at the end, also when a word chose the mode.
  con::DisplayInfo info;
  state().displayKind = static_cast<uint8_t>(con::DetectDisplay(info));
  int videoMode = info.videoMode;
  if (words.size() == 1) {
    s.displayWordGiven = 1;
    const std::string word = upperCaseDisplayWord(words[0]).substr(0, 9);
    if (word == "MONO") {
      videoMode = 7;
    } else if (word == "CGA" || word == "VGA") {
      videoMode = 2;
    } else {
      videoMode = 3;
      s.displayWordGiven = 0;
    }
  }
  s.monoColours = (videoMode == 7 || videoMode == 2) ? 1 : 0;
  if (videoMode != 2 && videoMode != 3 && videoMode != 7) videoMode = 3;
  s.videoMode = static_cast<uint8_t>(videoMode);
  con::setTextMode(videoMode);
}

void setColourScheme() {
  ColourScheme c;
  c.panelText = 7;
  c.panelHeading = 7;
  if (state().displayKind == 1 || state().settings.monoColours == 1 ||
      con::colourRefused()) {
    c.dialog = {14, 0};
    c.alert = {14, 0};
    c.labelText = 14;
    c.helpLine = {0, 7};
    c.nameField = {0, 7};
    c.ruler = 7;
    c.inputField = {0, 7};
    c.indexText = {7, 0};
    c.indexBar = {0, 7};
    c.functionKey = 14;
  } else {
    c.dialog = {1, 3};
    c.alert = {7, 4};
    c.labelText = 14;
    c.helpLine = {14, 1};
    c.nameField = {1, 3};
    c.ruler = 3;
    c.inputField = {14, 1};
    c.indexText = {7, 0};
    c.indexBar = {14, 4};
    c.functionKey = 15;
  }
  c.alertFrame = c.alert;
  c.dialogFrame = c.dialog;
  state().colours = c;
}

}  // namespace screen
