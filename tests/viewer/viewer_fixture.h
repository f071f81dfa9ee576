// A PAGEVUE run on the headless console: documents written into the test's directory,
// LPT1 mapped to a file there, the run stopped when the key script ends.
#pragma once

#include <cstdlib>
#include <string>
#include <vector>

#include "support/fixture.h"
#include "viewer/viewer.h"

namespace viewertest {

// "Line 1" .. "Line n" (or another stem).
inline std::vector<std::string> numberedLines(int count,
                                              const std::string& stem = "Line ") {
  std::vector<std::string> lines;
  for (int n = 1; n <= count; ++n) lines.push_back(stem + std::to_string(n));
  return lines;
}

// A document file: every line ended by CR LF.
inline std::string dosText(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

// How a file line comes out of the printer: a blank, the two blanks put in front of
// every stored line, the text, CR LF.
inline std::string printed(const std::string& fileLine) {
  return "   " + fileLine + "\r\n";
}

inline std::string printed(const std::vector<std::string>& lines, size_t from,
                           size_t to) {
  std::string out;
  for (size_t n = from; n <= to; ++n) out += printed(lines[n - 1]);
  return out;
}

class ViewerTest : public testsupport::HeadlessTest {
 protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    setenv("GLIMMER_LPT1", path("lpt1.out").c_str(), 1);
  }
  void TearDown() override {
    unsetenv("GLIMMER_LPT1");
    HeadlessTest::TearDown();
  }

  void writeManual(const std::vector<std::string>& lines) {
    writeFile("pagevue.doc", dosText(lines));
  }
  void writeOrderForm(const std::vector<std::string>& lines) {
    writeFile("buysheet.doc", dosText(lines));
  }

  // Runs the viewer; true when it ended by itself, false when it stopped waiting for a
  // key after the script ran out.
  bool run() {
    try {
      exitCode = viewer::pagevueMain();
      return true;
    } catch (const con::KeysExhausted&) {
      return false;
    }
  }

  // Keys the user presses after a print has ended: a key waiting during a print would
  // be read and dropped by it. (A scripted key whose polls never run out is not seen by
  // the print's polls, yet the next wait for a key takes it.)
  void pressLater(uint8_t key) { keys.pressAfterPolls({key, false}, kNeverByPolls); }
  void pressExtendedLater(uint8_t scanCode) {
    keys.pressAfterPolls({scanCode, true}, kNeverByPolls);
  }
  static constexpr int kNeverByPolls = 1 << 30;

  std::string printerOutput() const { return readFile("lpt1.out"); }

  // The text of row r (1-22) of the text area, 78 characters.
  std::string areaRow(int r) const { return keys.text(2, r + 2, 78); }

  static std::string padded(const std::string& text, size_t width = 78) {
    std::string out = text.substr(0, width);
    out.resize(width, ' ');
    return out;
  }

  const viewer::ViewerState& state() const { return viewer::viewerState(); }

  int exitCode = -1;
};

}  // namespace viewertest
