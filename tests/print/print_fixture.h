// A fixture for the printing tests: the headless console in a temporary directory,
// GLIMMER's state afresh on a colour display, printing to OUT.TXT, and helpers to fill
// labels and run a print.
#pragma once

#include <functional>
#include <initializer_list>
#include <string>

#include "editor/editor.h"
#include "glimmer/glimmer.h"
#include "labels/labels.h"
#include "print/print.h"
#include "screen/screen.h"
#include "support/glimmer_harness.h"

namespace printtest {

constexpr char kEsc = 27;
constexpr char kEnter = 13;
constexpr char kCtrlP = 16;
constexpr char kBackspace = 8;

// The headless backend, with a look at the program's state at every keyboard poll.
class PollingBackend : public con::HeadlessBackend {
 public:
  std::function<void()> onPoll;
  bool keyWaiting() override {
    if (onPoll) onPoll();
    return HeadlessBackend::keyWaiting();
  }
};

class PrintTest : public testsupport::GlimmerStateTest {
 protected:
  void SetUp() override {
    GlimmerStateTest::SetUp();
    con::useBackend(&keys);
    screen::state().settings.printerChoice = 4;
  }

  // Puts a label in use in the slot with these text lines (the rest blank) and size.
  labels::LabelRecord& setLabel(int slot, std::initializer_list<std::string> lines,
                                int width = 35, int linesOfText = 5, int topToTop = 6) {
    labels::LabelRecord& label = screen::table()[slot];
    int k = 1;
    for (const std::string& line : lines) label.line(k++).assign(line);
    label.width = static_cast<uint16_t>(width);
    label.linesOfText = static_cast<uint16_t>(linesOfText);
    label.topToTop = static_cast<uint16_t>(topToTop);
    screen::table().setInUse(slot, true);
    return label;
  }

  // Prints labels first..last as the print panel would hand them over.
  void printRange(int first, int last, int quantity = 1, int across = 1, int margin = 0) {
    screen::state().printRequest = {
        static_cast<int16_t>(first), static_cast<int16_t>(last),
        static_cast<int16_t>(quantity), static_cast<int16_t>(across),
        static_cast<int16_t>(margin)};
    print::printSelectedLabels();
  }

  std::string out() const { return readFile("out.txt"); }

  // A key that the run's keyboard polls do not see, so that it answers the next wait
  // for a key (such as the printer-error box).
  void pressForTheNextWait(uint8_t plainKey) {
    keys.pressAfterPolls({plainKey, false}, 1 << 30);
  }

  // Stands in for the fixture's backend, so that a test can also watch the polls.
  PollingBackend keys;
};

// n printer lines: each text followed by CR LF.
inline std::string lines(std::initializer_list<std::string> texts) {
  std::string s;
  for (const std::string& t : texts) s += t + "\r\n";
  return s;
}
inline std::string emptyLines(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += "\r\n";
  return s;
}
inline std::string blanks(int n) { return std::string(static_cast<size_t>(n), ' '); }

}  // namespace printtest
