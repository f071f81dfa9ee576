// Copy label (Alt-X): the target slot is typed on row 25; a target in use is overwritten
// only after the user agrees.
#include <string>

#include "console/console.h"
#include "index/index.h"
#include "labels/labels.h"
#include "screen/layout.h"
#include "screen/screen.h"

namespace indexlist {

namespace {

constexpr int kFirstTargetColumn = screen::layout::kFirstTargetColumn;
constexpr int kLastTargetColumn = screen::layout::kLastTargetColumn;

void drawCopyPrompt() {
  con::selectWholeScreen();
  screen::setColourPair(screen::colours().helpLine);
  con::gotoXY(13, 25);
  con::write(std::string(43, ' '));
  con::gotoXY(13, 25);
  con::write("       Copy Label #");
  con::writeRight(screen::edit().currentLabel, 3);
  con::write(" to Label      ");
}

// Reads the target text on row 25. False when the user pressed Esc.
bool readTargetText(std::string& target) {
  target.assign(3, ' ');
  int p = kFirstTargetColumn;
  for (;;) {
    con::gotoXY(p, 25);
    int key = con::readKey();
    if (key == 0) {
      int scanCode = con::readKey();
      if (scanCode == con::scan::Left && p > kFirstTargetColumn) --p;
      if (scanCode == con::scan::Right && p < kLastTargetColumn) ++p;
      continue;
    }
    if (key == con::key::Enter) return true;
    if (key == con::key::Esc) return false;
    if (key == ' ' || (key >= '0' && key <= '9')) {
      con::writeChar(static_cast<uint8_t>(key));
      target[static_cast<size_t>(p - kFirstTargetColumn)] = static_cast<char>(key);
      if (p < kLastTargetColumn) ++p;
    }
  }
}

// The whole record goes over the target, which takes today's date and the source's
// in-use flag; the count follows the change of the target's flag.
void copyRecord(int source, int target) {
  auto& table = screen::table();
  bool sourceInUse = table.inUse(source);
  bool targetInUse = table.inUse(target);
  table[target] = table[source];
  table[target].dateStamp = screen::table().todayStamp;
  if (sourceInUse && !targetInUse) ++table.labelsInUse;
  if (!sourceInUse && targetInUse) --table.labelsInUse;
  table.setInUse(target, sourceInUse);
}

}  // namespace

int parseTargetText(std::string_view text) {
  size_t end = text.find_last_not_of(' ');
  if (end == std::string_view::npos) return 0;
  size_t begin = text.find_first_not_of(' ');
  int value = 0;
  for (size_t i = begin; i <= end; ++i) {
    if (text[i] < '0' || text[i] > '9') return 0;
    value = value * 10 + (text[i] - '0');
  }
  return value;
}

bool confirmOverwrite(int target) {
  const auto& c = screen::colours();
  con::SetCursorType(con::CursorType::Hide);
  const screen::layout::Rect& r = screen::layout::kOverwriteQuestion;
  con::WindowHandle box =
      con::CreateWindow(r.left, r.top, r.right, r.bottom, 0, 0, c.alert.fg, c.alert.bg,
                        10, c.alertFrame.fg, c.alertFrame.bg);
  con::SetWindowTitle(box, " Esc to Exit ", c.alertFrame.fg, c.alertFrame.bg, 3);
  con::ShowWindow(box);
  con::gotoXY(1, 1);
  con::write(" Label #" + std::to_string(target) + " will be overwritten.");
  con::gotoXY(1, 2);
  con::write("     OK to continue ?  (Y/N)");

  bool yes = false;
  for (;;) {
    int key = con::readKey();
    if (key == 0) {
      con::readKey();  // extended keys are not answers
      continue;
    }
    if (key >= 'a' && key <= 'z') key -= 'a' - 'A';
    if (key == con::key::Enter || key == 'Y') {
      yes = true;
      break;
    }
    if (key == con::key::Esc || key == 'N') break;
  }

  con::RemoveTopWindow();
  con::DestroyWindow(box);
  con::SetCursorType(con::CursorType::Show);
  return yes;
}

void copyLabel() {
  drawCopyPrompt();
  std::string targetText;
  if (!readTargetText(targetText)) return;

  int target = parseTargetText(targetText);
  if (target < 1 || target > labels::kSlots) return;
  if (!screen::table().inUse(target) || confirmOverwrite(target)) {
    copyRecord(screen::edit().currentLabel, target);
  }
  screen::drawEditingArea(screen::edit().firstShown);
}

}  // namespace indexlist
