// The alert widget: a framed box in the alert colours with its title and text, and the
// keys that answer it.
#include <initializer_list>
#include <span>
#include <string_view>

#include "console/console.h"
#include "screen/layout.h"
#include "screen/screen.h"

namespace screen {

Alert::Alert(const Look& look) {
  const ColourPair& text = colours().alert;
  const ColourPair& frame = colours().alertFrame;
  const con::Region& r = look.box;
  window_ = con::CreateWindow(r.left, r.top, r.right, r.bottom, look.cursorStart,
                              look.cursorEnd, text.fg, text.bg, 0, frame.fg, frame.bg);
  con::SetWindowTitle(window_, look.title, frame.fg, frame.bg, look.titlePosition);
  con::ShowWindow(window_);
}

Alert::~Alert() {
  con::RemoveTopWindow();
  con::DestroyWindow(window_);
}

void Alert::writeRows(std::span<const char* const> lines, int column, int row) const {
  for (const char* line : lines) {
    con::gotoXY(column, row++);
    con::write(line);
  }
}

int Alert::awaitKey(std::initializer_list<int> answers) const {
  for (;;) {
    int code = 0;
    if (!readWholeKey(code)) continue;  // an extended key answers nothing
    for (int answer : answers)
      if (code == answer) return code;
  }
}

bool Alert::awaitAnyKey(int& code) const { return readWholeKey(code); }

bool askEnterOrEsc(std::string_view title, std::span<const char* const> lines) {
  const Alert alert({layout::kQuitQuestion, title});
  alert.writeRows(lines, 1, 2);
  return alert.awaitKey({con::key::Enter, con::key::Esc}) == con::key::Enter;
}

}  // namespace screen
