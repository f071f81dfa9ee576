// A small fixture for the index panel, copy and sort: a fresh label table of blank slots
// dated today, the colour display's colours, the editing state of the start of the
// command loop, and the index list drawn from label 1.
#pragma once

#include <string>
#include <string_view>

#include "console/console.h"
#include "editor/editor.h"
#include "index/index.h"
#include "labels/labels.h"
#include "support/fixture.h"

namespace indextest {

class IndexTest : public testsupport::HeadlessTest {
 protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    labels::makeTodayStamp();
    labels::table = labels::LabelTable{};
    for (int s = 1; s <= labels::kSlots; ++s) labels::initSlot(s);
    labels::table.labelsInUse = 0;
    useColourDisplay();
    editor::edit = editor::EditState{};
    indexlist::indexTop = 0;
  }

  static void useColourDisplay() {
    auto& c = editor::colours;
    editor::displayKind = 2;
    c.dialog = c.dialogFrame = {1, 3};
    c.alert = c.alertFrame = {7, 4};
    c.labelText = 14;
    c.helpLine = {14, 1};
    c.nameField = {1, 3};
    c.ruler = 3;
    c.inputField = {14, 1};
    c.panelText = 7;
    c.indexText = {7, 0};
    c.indexBar = {14, 4};
    c.panelHeading = 7;
    c.functionKey = 15;
  }

  // Puts a label in use in the slot with this name.
  static void useLabel(int slot, std::string_view name) {
    auto& table = labels::table;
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
    std::string n = labels::table[slot].labelName.str();
    return n.substr(0, n.find_last_not_of(' ') + 1);
  }
};

}  // namespace indextest
