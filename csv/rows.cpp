// Which rows of a CSV a print or an import takes: ranges of row numbers.
#include <algorithm>
#include <charconv>
#include <string>

#include "csv/csv.h"

namespace csv {

namespace {

std::string_view trimBlanks(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

// A row number: decimal digits, at least 1.
bool readRow(std::string_view text, long& row) {
  text = trimBlanks(text);
  if (text.empty() || text.front() < '0' || text.front() > '9') return false;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), row);
  return ec == std::errc() && end == text.data() + text.size() && row >= 1;
}

}  // namespace

bool RowSelection::parse(std::string_view text, std::string& error) {
  ranges_.clear();
  std::vector<std::pair<long, long>> ranges;
  size_t from = 0;
  for (;;) {
    const size_t comma = text.find(',', from);
    const std::string_view item =
        text.substr(from, comma == std::string_view::npos ? comma : comma - from);
    const size_t dash = item.find('-');
    long first = 0, last = 0;
    if (!readRow(item.substr(0, dash), first) ||
        (dash != std::string_view::npos && !readRow(item.substr(dash + 1), last))) {
      error = "\"" + std::string(trimBlanks(item)) +
              "\" is not a row number or a range of them such as 2-50";
      return false;
    }
    if (dash == std::string_view::npos) last = first;
    if (first > last) {
      error = "the range " + std::string(trimBlanks(item)) + " ends before it starts";
      return false;
    }
    ranges.emplace_back(first, last);
    if (comma == std::string_view::npos) break;
    from = comma + 1;
  }
  // Ascending, and ranges that overlap or touch made one.
  std::sort(ranges.begin(), ranges.end());
  for (const auto& r : ranges) {
    if (!ranges_.empty() && r.first <= ranges_.back().second + 1) {
      ranges_.back().second = std::max(ranges_.back().second, r.second);
    } else {
      ranges_.push_back(r);
    }
  }
  return true;
}

bool RowSelection::contains(long row) const {
  if (all()) return true;
  // The first range that ends at or after the row.
  const auto at = std::lower_bound(
      ranges_.begin(), ranges_.end(), row,
      [](const std::pair<long, long>& r, long value) { return r.second < value; });
  return at != ranges_.end() && at->first <= row;
}

}  // namespace csv
