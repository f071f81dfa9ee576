// A small fixture for the index panel, copy and sort: a fresh label table of blank slots
// dated today, the colour display's colours, the editing state of the start of the
// command loop, and the index list drawn from label 1.
#pragma once

#include <string>
#include <string_view>

#include "console/console.h"
#include "index/index.h"
#include "labels/labels.h"
#include "screen/screen.h"
#include "support/glimmer_harness.h"

namespace indextest {

class IndexTest : public testsupport::GlimmerStateTest {
 protected:
  // Puts a label in use in the slot with this name.
  static void useLabel(int slot, std::string_view name) {
    auto& table = screen::table();
    table[slot].labelName.assign(name);
    table[slot].line(1).assign(std::string("text of ") + std::string(name));
    if (!table.inUse(slot)) ++table.labelsInUse;
    table.setInUse(slot, true);
  }

  // The entry the list shows for a label: number, blank, six characters of the name.
  static std::string entry(int slot, std::string_view nameOrDashes) {
    std::string number = std::to_string(slot);
    std::string text =
        std::string(3 - number.size(), ' ') + number + ' ' + std::string(nameOrDashes);
    text.resize(10, ' ');
    return text;
  }

  // Screen text of list row r (screen row r + 1, columns 2-11).
  std::string listRow(int r) const { return keys.text(2, r + 1, 10); }
  bool listRowInBar(int r) const { return keys.bgAt(2, r + 1) == 4; }

  std::string name(int slot) const {
    std::string n = screen::table()[slot].labelName.str();
    return n.substr(0, n.find_last_not_of(' ') + 1);
  }
};

}  // namespace indextest
