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

namespace {

// Where a value stands, for a message: its row and its column's name.
struct Place {
  long row;
  const std::string& column;
  std::string text() const { return where(row, column); }
};

bool isTextField(int field) {
  return field == kName || field == kDate || (field >= kLine1 && field < kSize);
}

// A name, date or line: in code page 437, without trailing blanks, within its room (or
// cut to it with --cut). A name holds what the datafile holds, so an exported name comes
// back; one cut keeps what the editor shows.
bool readTextField(int field, std::string_view value, const Place& place,
                   const ImportRules& rules, std::string& text, std::string& error) {
  text.clear();
  TextProblem problem;
  if (!toCodePage(value, text, problem)) {
    error = place.text() + problem.describe();
    return false;
  }
  while (!text.empty() && text.back() == ' ') text.pop_back();
  const size_t room = field == kName   ? labels::kNameWidth
                      : field == kDate ? labels::kDateWidth
                                       : labels::kLineWidth;
  if (text.size() <= room) return true;
  const size_t cutTo = field == kName ? kNameChars : room;
  if (!rules.cut) {
    error = place.text() + std::to_string(text.size()) + " characters, more than the " +
            std::to_string(room) + " it holds (--cut cuts it" +
            (cutTo < room ? " to " + std::to_string(cutTo) : std::string()) + ")";
    return false;
  }
  text.resize(cutTo);
  return true;
}

void storeText(int field, const std::string& text, labels::LabelRecord& label) {
  if (field == kName) {
    label.labelName.assign(text);
  } else if (field == kDate) {
    if (!text.empty()) label.dateStamp.assign(text);
  } else {
    label.textLines[static_cast<std::size_t>(field - kLine1)].assign(text);
  }
}

// The values a number field takes; a cuttable one is brought within them by --cut.
struct NumberRange {
  long long low = 0, high = 0;
  bool cuttable = false;
};

NumberRange rangeOf(int field) {
  switch (field) {
    case kSize:
      return {1, 5, false};
    case kWidth:
      return {0, kMaxWidth, true};
    case kLinesOfText:
      return {1, labels::kLines, true};
    case kTopToTop:
      return {0, UINT16_MAX, false};
    case kCounterOn:
      return {0, 1, false};
    case kCounterStart:
      return {INT32_MIN, INT32_MAX, false};
    case kCounterInterval:
      return {INT16_MIN, INT16_MAX, false};
    default:
      return {};
  }
}

// A whole number, blanks around it allowed, within the field's range.
bool readNumberField(int field, std::string_view value, const Place& place,
                     const ImportRules& rules, long& number, std::string& error) {
  const std::string_view digits = trimBlanks(value);
  long long n = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
  if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size()) {
    error = place.text() + "\"" + shown(value) + "\" is not a whole number";
    return false;
  }
  const NumberRange range = rangeOf(field);
  if (n < range.low || n > range.high) {
    if (!(range.cuttable && rules.cut)) {
      error = place.text() + std::to_string(n) + " is not between " +
              std::to_string(range.low) + " and " + std::to_string(range.high) +
              (range.cuttable ? " (--cut brings it within)" : "");
      return false;
    }
    n = std::clamp(n, range.low, range.high);
  }
  number = static_cast<long>(n);
  return true;
}

// The number fields a row gave, by field.
struct GivenNumbers {
  bool given[kFieldCount] = {};
  long number[kFieldCount] = {};

  void set(int field, long n) { given[field] = true, number[field] = n; }
  void setUnlessGiven(int field, long n) {
    if (!given[field]) set(field, n);
  }
};

// The size: its entry's values where the row gives none; without a size, the entry whose
// values the label has, or Custom Size (as the label store makes it).
void storeSize(GivenNumbers& g, labels::LabelRecord& label) {
  if (g.given[kSize] && g.number[kSize] <= 4) {
    const labels::StockSize& stock = labels::kStockSizes[g.number[kSize] - 1];
    g.setUnlessGiven(kWidth, stock.width);
    g.setUnlessGiven(kLinesOfText, stock.linesOfText);
    g.setUnlessGiven(kTopToTop, stock.topToTop);
  }
  if (g.given[kWidth]) label.width = static_cast<uint16_t>(g.number[kWidth]);
  if (g.given[kLinesOfText])
    label.linesOfText = static_cast<uint16_t>(g.number[kLinesOfText]);
  if (g.given[kTopToTop]) label.topToTop = static_cast<uint16_t>(g.number[kTopToTop]);
  label.sizeFlags = {0, 0, 0, 0, 0};
  if (g.given[kSize]) {
    label.sizeFlags[static_cast<std::size_t>(g.number[kSize] - 1)] = 1;
  } else {
    label.sizeFlags = labels::normalSizeFlags(label);
  }
}

void storeCounter(const GivenNumbers& g, labels::LabelRecord& label) {
  if (g.given[kCounterOn]) label.counterOn = static_cast<uint8_t>(g.number[kCounterOn]);
  if (g.given[kCounterStart])
    label.counterStart = static_cast<int32_t>(g.number[kCounterStart]);
  if (g.given[kCounterInterval])
    label.counterInterval = static_cast<int16_t>(g.number[kCounterInterval]);
}

}  // namespace

bool LabelColumns::fill(const std::vector<std::string_view>& row, long rowNumber,
                        const labels::DateText& today, const ImportRules& rules,
                        labels::LabelRecord& label, std::string& error) const {
  if (!detail::checkRowLength(row, fieldOf_.size(), rowNumber, error)) return false;
  label = labels::LabelRecord{};
  label.dateStamp = today;
  label.counterStart = 0;
  GivenNumbers numbers;
  std::string text;
  for (size_t i = 0; i < row.size() && i < fieldOf_.size(); ++i) {
    const int field = fieldOf_[i];
    const std::string_view value = row[i];
    if (field == kLabel || value.empty()) continue;  // rows go to the free slots
    const Place place{rowNumber, names_[i]};
    if (isTextField(field)) {
      if (!readTextField(field, value, place, rules, text, error)) return false;
      storeText(field, text, label);
    } else {
      long n = 0;
      if (!readNumberField(field, value, place, rules, n, error)) return false;
      numbers.set(field, n);
    }
  }
  storeSize(numbers, label);
  storeCounter(numbers, label);
  return true;
}

}  // namespace csv
