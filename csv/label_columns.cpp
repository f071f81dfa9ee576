// The label columns: every label in use as a CSV row, and a CSV row back into a label.
#include <algorithm>
#include <charconv>
#include <climits>
#include <string>

#include "csv/csv.h"
#include "csv/internal.h"

namespace csv {

namespace {

enum Field {
  kLabel,
  kName,
  kDate,
  kLine1,  // .. kLine1 + 5
  kSize = kLine1 + labels::kLines,
  kWidth,
  kLinesOfText,
  kTopToTop,
  kCounterOn,
  kCounterStart,
  kCounterInterval,
  kFieldCount
};

template <int N>
std::string_view trimmedText(const labels::Text<N>& text) {
  std::string_view s(reinterpret_cast<const char*>(text.chars.data()), N);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

std::string_view trimBlanks(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

}  // namespace

namespace detail {

std::string matchName(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::string where(long row, std::string_view column) {
  return "row " + std::to_string(row) + ", column \"" + std::string(column) + "\": ";
}

bool checkRowLength(const std::vector<std::string_view>& row, size_t columns,
                    long rowNumber, std::string& error) {
  for (size_t i = columns; i < row.size(); ++i) {
    if (row[i].empty()) continue;
    error = "row " + std::to_string(rowNumber) + " has a value in column " +
            std::to_string(i + 1) + ", but the header names only " +
            std::to_string(columns) + " columns";
    return false;
  }
  return true;
}

}  // namespace detail

using detail::where;

const std::vector<std::string>& labelColumns() {
  static const std::vector<std::string> columns = {
      "label",      "name",       "date",          "line1",
      "line2",      "line3",      "line4",         "line5",
      "line6",      "size",       "width",         "lines",
      "top_to_top", "counter_on", "counter_start", "counter_interval"};
  return columns;
}

bool isEmptyRow(const std::vector<std::string_view>& row) {
  return std::all_of(row.begin(), row.end(),
                     [](std::string_view f) { return f.empty(); });
}

// ---------------------------------------------------------------------------------------
// Export
// ---------------------------------------------------------------------------------------

std::string exportLabels(const labels::LabelTable& table) {
  std::string out;
  appendRecord(out, labelColumns());
  std::vector<std::string> fields(kFieldCount);
  for (int slot = 1; slot <= labels::kSlots; ++slot) {
    if (!table.inUse(slot)) continue;
    const labels::LabelRecord& r = table[slot];
    fields[kLabel] = std::to_string(slot);
    fields[kName] = toUtf8(trimmedText(r.labelName));
    fields[kDate] = toUtf8(trimmedText(r.dateStamp));
    for (std::size_t l = 0; l < labels::kLines; ++l)
      fields[kLine1 + l] = toUtf8(trimmedText(r.textLines[l]));
    // The entry the size panel marks: the last flag set.
    int size = 0;
    for (int e = 1; e <= 5; ++e) {
      if (r.sizeFlags[static_cast<std::size_t>(e - 1)] != 0) size = e;
    }
    fields[kSize] = size > 0 ? std::to_string(size) : std::string();
    fields[kWidth] = std::to_string(r.width);
    fields[kLinesOfText] = std::to_string(r.linesOfText);
    fields[kTopToTop] = std::to_string(r.topToTop);
    fields[kCounterOn] = std::to_string(r.counterOn);
    fields[kCounterStart] = std::to_string(r.counterStart);
    fields[kCounterInterval] = std::to_string(r.counterInterval);
    appendRecord(out, fields);
  }
  return out;
}

// ---------------------------------------------------------------------------------------
// Import
// ---------------------------------------------------------------------------------------

bool LabelColumns::useHeader(const std::vector<std::string_view>& header,
                             std::string& error) {
  fieldOf_.assign(header.size(), -1);
  names_.clear();
  std::vector<bool> seen(kFieldCount, false);
  for (size_t i = 0; i < header.size(); ++i) {
    names_.push_back(shown(header[i]));  // as messages quote it
    const std::string name = detail::matchName(header[i]);
    const auto& columns = labelColumns();
    const auto at = std::find(columns.begin(), columns.end(), name);
    if (at == columns.end()) {
      error = "column " + std::to_string(i + 1) + " of the header, \"" + names_.back() +
              "\", is not a label column (to fill a label from any columns, give "
              "--template)";
      return false;
    }
    const auto field = static_cast<std::size_t>(at - columns.begin());
    if (seen[field]) {
      error = "the header names the column \"" + *at + "\" twice";
      return false;
    }
    seen[field] = true;
    fieldOf_[i] = static_cast<int>(field);
  }
  return true;
}

bool LabelColumns::fill(const std::vector<std::string_view>& row, long rowNumber,
                        const labels::DateText& today, const ImportRules& rules,
                        labels::LabelRecord& label, std::string& error) const {
  if (!detail::checkRowLength(row, fieldOf_.size(), rowNumber, error)) return false;
  label = labels::LabelRecord{};
  label.dateStamp = today;
  label.counterStart = 0;
  bool given[kFieldCount] = {};
  long number[kFieldCount] = {};
  std::string text;

  for (size_t i = 0; i < row.size() && i < fieldOf_.size(); ++i) {
    const int field = fieldOf_[i];
    const std::string_view value = row[i];
    if (field == kLabel || value.empty()) continue;  // rows go to the free slots
    const std::string& column = names_[i];

    if (field == kName || field == kDate || (field >= kLine1 && field < kSize)) {
      text.clear();
      TextProblem problem;
      if (!toCodePage(value, text, problem)) {
        error = where(rowNumber, column) + problem.describe();
        return false;
      }
      while (!text.empty() && text.back() == ' ') text.pop_back();
      // A name holds what the datafile holds, so an exported name comes back; one cut
      // keeps what the editor shows.
      const size_t room = field == kName   ? labels::kNameWidth
                          : field == kDate ? labels::kDateWidth
                                           : labels::kLineWidth;
      if (text.size() > room) {
        const size_t cutTo = field == kName ? kNameChars : room;
        if (!rules.cut) {
          error = where(rowNumber, column) + std::to_string(text.size()) +
                  " characters, more than the " + std::to_string(room) +
                  " it holds (--cut cuts it" +
                  (cutTo < room ? " to " + std::to_string(cutTo) : std::string()) + ")";
          return false;
        }
        text.resize(cutTo);
      }
      if (field == kName) {
        label.labelName.assign(text);
      } else if (field == kDate) {
        if (!text.empty()) label.dateStamp.assign(text);
      } else {
        label.textLines[static_cast<std::size_t>(field - kLine1)].assign(text);
      }
      continue;
    }

    // A whole number, blanks around it allowed.
    const std::string_view digits = trimBlanks(value);
    long long n = 0;
    const auto [end, ec] =
        std::from_chars(digits.data(), digits.data() + digits.size(), n);
    if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size()) {
      error = where(rowNumber, column) + "\"" + shown(value) + "\" is not a whole number";
      return false;
    }
    long long low = 0, high = 0;
    bool cuttable = false;
    switch (field) {
      case kSize:
        low = 1, high = 5;
        break;
      case kWidth:
        low = 0, high = kMaxWidth, cuttable = true;
        break;
      case kLinesOfText:
        low = 1, high = labels::kLines, cuttable = true;
        break;
      case kTopToTop:
        low = 0, high = UINT16_MAX;
        break;
      case kCounterOn:
        low = 0, high = 1;
        break;
      case kCounterStart:
        low = INT32_MIN, high = INT32_MAX;
        break;
      case kCounterInterval:
        low = INT16_MIN, high = INT16_MAX;
        break;
      default:
        break;
    }
    if (n < low || n > high) {
      if (!(cuttable && rules.cut)) {
        error = where(rowNumber, column) + std::to_string(n) + " is not between " +
                std::to_string(low) + " and " + std::to_string(high) +
                (cuttable ? " (--cut brings it within)" : "");
        return false;
      }
      n = std::clamp(n, low, high);
    }
    given[field] = true;
    number[field] = static_cast<long>(n);
  }

  // The size: its entry's values where the row gives none; without a size, the entry
  // whose values the label has, or Custom Size (as the label store makes it).
  if (given[kSize] && number[kSize] <= 4) {
    const labels::StockSize& stock = labels::kStockSizes[number[kSize] - 1];
    if (!given[kWidth]) number[kWidth] = stock.width, given[kWidth] = true;
    if (!given[kLinesOfText])
      number[kLinesOfText] = stock.linesOfText, given[kLinesOfText] = true;
    if (!given[kTopToTop]) number[kTopToTop] = stock.topToTop, given[kTopToTop] = true;
  }
  if (given[kWidth]) label.width = static_cast<uint16_t>(number[kWidth]);
  if (given[kLinesOfText])
    label.linesOfText = static_cast<uint16_t>(number[kLinesOfText]);
  if (given[kTopToTop]) label.topToTop = static_cast<uint16_t>(number[kTopToTop]);
  label.sizeFlags = {0, 0, 0, 0, 0};
  if (given[kSize]) {
    label.sizeFlags[static_cast<std::size_t>(number[kSize] - 1)] = 1;
  } else {
    label.sizeFlags = labels::normalSizeFlags(label);
  }
  if (given[kCounterOn]) label.counterOn = static_cast<uint8_t>(number[kCounterOn]);
  if (given[kCounterStart])
    label.counterStart = static_cast<int32_t>(number[kCounterStart]);
  if (given[kCounterInterval])
    label.counterInterval = static_cast<int16_t>(number[kCounterInterval]);
  return true;
}

}  // namespace csv
