// A message for the user fitted into the rows a box or a notice has for it.
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"

namespace con {

namespace {

// "lp: Error - " and the like at the start of a reason: the printing program's name for
// itself, which the user need not read when room is short. Its length, or 0.
size_t programPrefixLength(std::string_view reason) {
  const size_t colon = reason.find(": ");
  if (colon == std::string_view::npos || colon == 0) return 0;
  if (reason.substr(0, colon).find(' ') != std::string_view::npos) return 0;
  for (std::string_view error : {"Error - ", "error - "}) {
    if (reason.substr(colon + 2, error.size()) == error) return colon + 2 + error.size();
  }
  return 0;
}

// The text broken at blanks into rows of width cells, each row starting with indent
// blanks; a word longer than a row is broken where the row ends.
std::vector<std::string> wrap(std::string_view text, size_t width, size_t indent) {
  std::vector<std::string> rows;
  std::string row;
  size_t pos = 0;
  while (pos < text.size()) {
    while (pos < text.size() && text[pos] == ' ') ++pos;
    if (pos >= text.size()) break;
    size_t end = text.find(' ', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view word = text.substr(pos, end - pos);
    pos = end;
    while (!word.empty()) {
      const size_t start = row.empty() ? indent : row.size() + 1;
      if (start + word.size() <= width) {
        if (row.empty())
          row.assign(indent, ' ');
        else
          row += ' ';
        row += word;
        word = {};
      } else if (!row.empty()) {
        rows.push_back(row);
        row.clear();
      } else {
        const size_t room = width > indent ? width - indent : 0;
        if (room == 0) return rows;  // no room at all
        rows.push_back(std::string(indent, ' ') + std::string(word.substr(0, room)));
        word.remove_prefix(room);
      }
    }
  }
  if (!row.empty()) rows.push_back(row);
  return rows;
}

}  // namespace

std::vector<std::string> fitReason(std::string_view lead, std::string_view reason,
                                   int width, int rows, int indent) {
  if (width <= 0 || rows <= 0) return {};
  const size_t w = static_cast<size_t>(width);
  const std::string whole = std::string(lead) + std::string(reason);
  const std::string shorter =
      std::string(lead) + std::string(reason.substr(programPrefixLength(reason)));
  const size_t indents[] = {static_cast<size_t>(indent > 0 ? indent : 0), 0};
  // The fewest rows first; in as many rows, the whole text before the shorter one, and
  // the indented form before the one without.
  for (int n = 1; n <= rows; ++n) {
    for (const std::string* text : {&whole, &shorter}) {
      for (size_t in : indents) {
        std::vector<std::string> fitted = wrap(*text, w, in);
        if (static_cast<int>(fitted.size()) <= n) return fitted;
      }
    }
  }
  // Longer than all the rows: as much as they hold, and a sign that there was more.
  std::vector<std::string> fitted = wrap(shorter, w, 0);
  std::string rest;
  for (size_t i = static_cast<size_t>(rows) - 1; i < fitted.size(); ++i)
    rest += (rest.empty() ? "" : " ") + fitted[i];
  fitted.resize(static_cast<size_t>(rows) - 1);
  const std::vector<std::string> last = wrap(rest, w > 4 ? w - 4 : 0, 0);
  fitted.push_back((last.empty() ? std::string() : last.front()) + " ...");
  if (fitted.back().size() > w) fitted.back().resize(w);
  return fitted;
}

}  // namespace con
