// A template label: its name and lines with {Column Name} fields, filled from the rows
// of a CSV, for an import through the template and for printing a CSV through it.
#include <algorithm>
#include <bit>
#include <cstring>
#include <string>

#include "csv/csv.h"
#include "csv/internal.h"
#include "printrun/printable.h"

namespace csv {

namespace {

template <int N>
std::string_view trimmedText(const labels::Text<N>& text) {
  std::string_view s(reinterpret_cast<const char*>(text.chars.data()), N);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

// A header name as a template spells it: in code page 437 where it can be.
std::string headerKey(std::string_view name) {
  std::string cp437;
  TextProblem problem;
  if (!toCodePage(name, cp437, problem)) cp437.assign(name);
  return detail::matchName(cp437);
}

bool isBlank(std::string_view s) {
  // Most values start with something else.
  if (!s.empty() && s.front() != ' ') return false;
  return std::all_of(s.begin(), s.end(), [](char c) { return c == ' '; });
}

// Eight bytes from 20h to 7Eh: each has its high bit clear, and adding 60h or 01h to
// its low seven bits sets it (no carry crosses a byte).
bool eightPlain(uint64_t x) {
  constexpr uint64_t kEvery = 0x0101010101010101ULL, kHigh = 0x80 * kEvery;
  const uint64_t y = x & ~kHigh;
  return ((x | ~(y + 0x60 * kEvery) | (y + 0x01 * kEvery)) & kHigh) == 0;
}

// Printable ASCII, which is the same bytes in code page 437: eight bytes at a time, the
// last eight in one more look.
bool isPlainAscii(std::string_view s) {
  if (s.size() < 8) {
    // Byte by byte: a copy of fewer than eight bytes into the word would be read back
    // before its stores could be forwarded, a stall on every short value.
    for (char c : s)
      if (static_cast<unsigned char>(c) - 0x20u > 0x7Eu - 0x20u) return false;
    return true;
  }
  uint64_t x;
  for (size_t i = 0; i + 8 < s.size(); i += 8) {
    std::memcpy(&x, s.data() + i, 8);
    if (!eightPlain(x)) return false;
  }
  std::memcpy(&x, s.data() + s.size() - 8, 8);
  return eightPlain(x);
}

// The bytes of a piece into a line: most are a few bytes long, copied in two
// overlapping words (never a byte outside the piece or the place it goes) rather than
// through a call for each. An empty piece may have no data.
void copyShort(uint8_t* to, std::string_view from) {
  const size_t n = from.size();
  const char* s = from.data();
  if (n > 16) {
    std::memcpy(to, s, n);
  } else if (n >= 8) {
    std::memcpy(to, s, 8);
    std::memcpy(to + n - 8, s + n - 8, 8);
  } else if (n >= 4) {
    std::memcpy(to, s, 4);
    std::memcpy(to + n - 4, s + n - 4, 4);
  } else {
    for (size_t i = 0; i < n; ++i) to[i] = static_cast<uint8_t>(s[i]);
  }
}

// A character that separates values: a blank, a comma, a semicolon, or a dash with a
// blank (or the text's end) on either side of it, as in " - ".
bool isSeparatorAt(std::string_view s, size_t i) {
  const char c = s[i];
  if (c == ' ' || c == ',' || c == ';') return true;
  if (c != '-') return false;
  return (i == 0 || s[i - 1] == ' ') && (i + 1 == s.size() || s[i + 1] == ' ');
}

// Of the separators an empty field leaves between two values, the strongest stays.
int strength(std::string_view separator) {
  if (separator.find_first_of(",;") != std::string_view::npos) return 2;
  return separator.find('-') != std::string_view::npos ? 1 : 0;
}

// The ends of the lines of a UTF-8 value: CR LF, LF, CR, U+0085, U+2028 and U+2029
// each end one. Each line as [start, end); empty when the value is one line.
void splitLines(std::string_view s, std::vector<std::pair<size_t, size_t>>& lines) {
  lines.clear();
  size_t start = 0;
  for (size_t i = 0; i < s.size();) {
    size_t length = 0;
    if (s[i] == '\n') {
      length = 1;
    } else if (s[i] == '\r') {
      length = i + 1 < s.size() && s[i + 1] == '\n' ? 2 : 1;
    } else if (s.compare(i, 2, "\xC2\x85") == 0) {
      length = 2;
    } else if (s.compare(i, 3, "\xE2\x80\xA8") == 0 ||
               s.compare(i, 3, "\xE2\x80\xA9") == 0) {
      length = 3;
    }
    if (length == 0) {
      ++i;
      continue;
    }
    lines.emplace_back(start, i);
    i += length;
    start = i;
  }
  if (!lines.empty()) lines.emplace_back(start, s.size());
}

// How many single-character edits turn a into b.
size_t editDistance(std::string_view a, std::string_view b) {
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      const size_t above = row[j];
      row[j] = std::min(
          {row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0u : 1u)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

// "; the nearest columns are "Last Name", "First Name" and "City"": the (at most three)
// header names closest to a field's name, nearest first.
std::string nearestColumns(std::string_view key,
                           const std::vector<std::string_view>& header) {
  std::vector<std::pair<size_t, size_t>> near;  // distance, column
  for (size_t h = 0; h < header.size(); ++h) {
    const std::string other = headerKey(header[h]);
    if (!other.empty()) near.emplace_back(editDistance(key, other), h);
  }
  if (near.empty()) return {};
  std::stable_sort(near.begin(), near.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  near.resize(std::min<size_t>(near.size(), 3));
  std::string out =
      near.size() == 1 ? "; the nearest column is " : "; the nearest columns are ";
  for (size_t i = 0; i < near.size(); ++i) {
    if (i > 0) out += i + 1 == near.size() ? " and " : ", ";
    std::string_view name = header[near[i].second];
    while (!name.empty() && name.front() == ' ') name.remove_prefix(1);
    while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
    out += "\"" + shown(name) + "\"";  // control codes as \xHH, never sent on
  }
  return out;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Compiling
// ---------------------------------------------------------------------------------------

bool Template::compileText(std::string_view text,
                           const std::vector<std::string_view>& header, Text& out,
                           std::string& error) {
  out = Text{};
  out.source = toUtf8(text);
  std::string literal;
  auto addLiteral = [&out, &literal] {
    if (literal.empty()) return;
    Piece piece{literal, -1};
    while (piece.sepBefore < literal.size() && isSeparatorAt(literal, piece.sepBefore))
      ++piece.sepBefore;
    if (piece.sepBefore == literal.size()) {
      piece.sepAfter = literal.size();
    } else {
      while (isSeparatorAt(literal, literal.size() - 1 - piece.sepAfter))
        ++piece.sepAfter;
    }
    out.pieces.push_back(std::move(piece));
    literal.clear();
  };
  size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if ((c == '{' || c == '}') && i + 1 < text.size() && text[i + 1] == c) {
      literal += c;  // {{ and }} stand for a brace
      i += 2;
      continue;
    }
    const size_t close = c == '{' ? text.find('}', i + 1) : std::string_view::npos;
    const std::string_view name = close == std::string_view::npos
                                      ? std::string_view()
                                      : text.substr(i + 1, close - i - 1);
    if (close == std::string_view::npos || name.find('{') != std::string_view::npos ||
        detail::matchName(name).empty()) {
      literal += c;  // a brace that opens no field is a character
      ++i;
      continue;
    }
    const std::string key = detail::matchName(name);
    int column = -1;
    for (size_t h = 0; h < header.size(); ++h) {
      if (headerKey(header[h]) == key) {
        column = static_cast<int>(h);
        break;
      }
    }
    if (column < 0) {
      error = "{" + toUtf8(name) + "} in \"" + out.source +
              "\" names a column the file does not have" +
              nearestColumns(detail::matchName(toUtf8(name)), header);
      return false;
    }
    addLiteral();
    out.pieces.push_back({{}, column});
    i = close + 1;
  }
  addLiteral();
  out.verbatim =
      out.pieces.empty() || (out.pieces.size() == 1 && out.pieces[0].column < 0 &&
                             out.pieces[0].literal == text);
  if (out.verbatim) out.plain.assign(text);
  return true;
}

bool Template::compile(const labels::LabelRecord& label,
                       const std::vector<std::string_view>& header, std::string& error) {
  label_ = label;
  rowPlan_ = RowPlan{};  // worked out again for the new texts
  names_.clear();        // as messages quote them
  for (std::string_view name : header) names_.push_back(shown(name));
  texts_.assign(1 + labels::kLines, Text{});
  if (!compileText(trimmedText(label.labelName), header, texts_[0], error)) return false;
  for (int l = 0; l < labels::kLines; ++l) {
    const auto at = static_cast<size_t>(l);
    if (!compileText(trimmedText(label.textLines[at]), header, texts_[1 + at], error))
      return false;
  }
  values_.assign(header.size(), Value{});
  // The columns the name and the lines take, each once.
  nameColumns_.clear();
  lineColumns_.clear();
  for (size_t t = 0; t < texts_.size(); ++t) {
    std::vector<int>& columns = t == 0 ? nameColumns_ : lineColumns_;
    for (const Piece& piece : texts_[t].pieces) {
      if (piece.column >= 0 &&
          std::find(columns.begin(), columns.end(), piece.column) == columns.end())
        columns.push_back(piece.column);
    }
  }
  compileQuick();
  return true;
}

// ---------------------------------------------------------------------------------------
// Values
// ---------------------------------------------------------------------------------------

// A column's value of the row in code page 437, converted once per row. Most values
// are plain ASCII, taken as they are.
inline bool Template::value(const std::vector<std::string_view>& row, long rowNumber,
                            int column, const Value*& out, std::string& error) {
  const auto c = static_cast<size_t>(column);
  Value& v = values_[c];
  out = &v;
  const std::string_view raw = c < row.size() ? row[c] : std::string_view();
  if (v.row == rowNumber && v.raw.data() == raw.data() && v.raw.size() == raw.size())
    return true;
  v.raw = raw;
  v.ascii = isPlainAscii(raw);
  if (!v.ascii) return convert(c, rowNumber, error);
  v.ends.clear();
  v.blank = isBlank(raw);
  v.row = rowNumber;
  return true;
}

// The value of column c (its raw bytes already in place) brought into code page 437,
// line by line.
bool Template::convert(size_t c, long rowNumber, std::string& error) {
  Value& v = values_[c];
  const std::string_view raw = v.raw;
  v.row = -1;
  v.ends.clear();
  v.converted.clear();
  splitLines(raw, lineSpans_);
  if (lineSpans_.empty()) lineSpans_.emplace_back(0, raw.size());
  for (const auto& [from, to] : lineSpans_) {
    TextProblem problem;
    if (!toCodePage(raw.substr(from, to - from), v.converted, problem)) {
      error = detail::where(rowNumber, names_[c]) + problem.describe();
      return false;
    }
    if (lineSpans_.size() > 1) v.ends.push_back(v.converted.size());
  }
  v.blank = isBlank(v.converted);  // blanks and line breaks alone: an empty value
  v.row = rowNumber;
  return true;
}

// ---------------------------------------------------------------------------------------
// Building lines
// ---------------------------------------------------------------------------------------

// The tokens of a text go into the line being built one by one: values (and the
// template's own words), separators, and empty fields ("holes"). While tidying, the
// separators after the last value wait in pending_ until it is known whether a hole
// lies among them.

void Template::startLine() {
  scratch_.clear();
  pending_.clear();
  strongest_.clear();
  pendingHole_ = false;
  lineHasValue_ = false;
}

void Template::separator(std::string_view s, bool tidy) {
  if (!tidy) {
    scratch_ += s;
    return;
  }
  pending_ += s;
  if (strongest_.empty() || strength(s) > strength(strongest_)) strongest_.assign(s);
}

void Template::hole(std::string_view s, bool tidy) {
  if (!tidy) {
    scratch_ += s;
    return;
  }
  pendingHole_ = true;
}

void Template::content(std::string_view s, bool tidy) {
  if (tidy) {
    if (!pendingHole_) {
      scratch_ += pending_;  // the template's own separators, as they stand
    } else if (lineHasValue_) {
      scratch_ += strongest_;  // one separator between the two values
    }
    pending_.clear();
    strongest_.clear();
    pendingHole_ = false;
  }
  scratch_ += s;
  lineHasValue_ = true;
}

// A line without a value is dropped when tidying: it comes from a line with a field
// (the template's own empty lines are never built), and holds at most separators.
void Template::endLine(int source, bool tidy) {
  if (tidy && !pendingHole_) scratch_ += pending_;
  while (!scratch_.empty() && scratch_.back() == ' ') scratch_.pop_back();
  if (!tidy || lineHasValue_) {
    if (filledCount_ == filled_.size()) filled_.emplace_back();
    Filled& line = filled_[filledCount_++];
    line.text.assign(scratch_);
    line.source = source;
    line.verbatim = false;
  }
  startLine();
}

// The lines a text fills (oneLine: the lines of a value joined by blanks).
void Template::build(const Text& text, int source, bool tidy, bool oneLine) {
  startLine();
  for (const Piece& piece : text.pieces) {
    if (piece.column < 0) {
      const std::string_view lit = piece.literal;
      if (piece.sepBefore == lit.size()) {
        separator(lit, tidy);
        continue;
      }
      if (piece.sepBefore > 0) separator(lit.substr(0, piece.sepBefore), tidy);
      content(lit.substr(piece.sepBefore, lit.size() - piece.sepBefore - piece.sepAfter),
              tidy);
      if (piece.sepAfter > 0) separator(lit.substr(lit.size() - piece.sepAfter), tidy);
      continue;
    }
    const Value& v = valueOf(piece.column);
    const std::string_view t = v.text();
    if (v.blank) {
      hole(t, tidy);
      continue;
    }
    if (v.ends.empty()) {
      content(t, tidy);
      continue;
    }
    size_t from = 0;
    for (size_t i = 0; i < v.ends.size(); ++i) {
      if (i > 0) {
        if (oneLine) {
          separator(" ", tidy);
        } else {
          endLine(source, tidy);
        }
      }
      const std::string_view part = t.substr(from, v.ends[i] - from);
      from = v.ends[i];
      if (isBlank(part)) {
        hole(part, tidy);
      } else {
        content(part, tidy);
      }
    }
  }
  endLine(source, tidy);
}

std::string Template::tooWide(long rowNumber, int t, size_t chars, size_t room) const {
  return "row " + std::to_string(rowNumber) + ": " +
         (t == 0 ? std::string("the name") : "line " + std::to_string(t)) + " (\"" +
         texts_[static_cast<size_t>(t)].source + "\") would be " + std::to_string(chars) +
         " characters, more than the " + std::to_string(room) +
         (t == 0 ? std::string(" a name holds") : " the label is wide") +
         " (--cut cuts it)";
}

// ---------------------------------------------------------------------------------------
// Filling
// ---------------------------------------------------------------------------------------

// A text whose lines stay where the template has them: each is the concatenation of
// its pieces. Where the pieces fit as they are, they go straight into the label.
bool Template::makeInPlace(int t, long rowNumber, const ImportRules& rules,
                           labels::LabelRecord* label, std::string& error) {
  const Text& text = texts_[static_cast<size_t>(t)];
  // A line is as wide as the label prints it: text past the width would be lost.
  const size_t room = t == 0 ? static_cast<size_t>(kNameChars)
                             : std::min<size_t>(label_.width, labels::kLineWidth);
  size_t total = 0;
  for (const Piece& piece : text.pieces)
    total +=
        piece.column >= 0 ? valueOf(piece.column).text().size() : piece.literal.size();
  if (total <= room) {
    if (label == nullptr) return true;
    uint8_t* chars = t == 0 ? label->labelName.chars.data()
                            : label->textLines[static_cast<size_t>(t - 1)].chars.data();
    const size_t capacity = t == 0 ? labels::kNameWidth : labels::kLineWidth;
    size_t at = 0;
    for (const Piece& piece : text.pieces) {
      const std::string_view v =
          piece.column >= 0 ? valueOf(piece.column).text() : piece.literal;
      copyShort(chars + at, v);
      at += v.size();
    }
    std::memset(chars + at, ' ', capacity - at);
    return true;
  }
  scratch_.clear();
  for (const Piece& piece : text.pieces)
    scratch_ += piece.column >= 0 ? valueOf(piece.column).text() : piece.literal;
  while (!scratch_.empty() && scratch_.back() == ' ') scratch_.pop_back();
  if (scratch_.size() > room) {
    if (!rules.cut) {
      error = tooWide(rowNumber, t, scratch_.size(), room);
      return false;
    }
    scratch_.resize(room);
  }
  if (label == nullptr) return true;
  if (t == 0) {
    label->labelName.assign(scratch_);
  } else {
    label->textLines[static_cast<size_t>(t - 1)].assign(scratch_);
  }
  return true;
}

// The name, tidied or with a value of several lines: one line.
bool Template::makeName(long rowNumber, const ImportRules& rules,
                        labels::LabelRecord* label, std::string& error) {
  filledCount_ = 0;
  build(texts_[0], 0, rules.tidy, true);
  std::string& name = filled_[0].text;
  const size_t room = kNameChars;
  if (name.size() > room) {
    if (!rules.cut) {
      error = tooWide(rowNumber, 0, name.size(), room);
      return false;
    }
    name.resize(room);
  }
  if (label != nullptr) label->labelName.assign(name);
  return true;
}

// The lines when a value fills more than one or tidying may drop one: every filled line
// in order, those of the lines the label prints first, those of the lines after it
// (which it does not print) kept after them.
bool Template::makeLines(long rowNumber, const ImportRules& rules,
                         labels::LabelRecord* label, std::string& error) {
  filledCount_ = 0;
  for (int l = 1; l <= labels::kLines; ++l) {
    const Text& text = texts_[static_cast<size_t>(l)];
    if (!text.verbatim) {
      build(text, l, rules.tidy, false);
      continue;
    }
    if (filledCount_ == filled_.size()) filled_.emplace_back();
    Filled& line = filled_[filledCount_++];
    line.text.assign(text.plain);
    line.source = l;
    line.verbatim = true;
  }
  const size_t room = std::min<size_t>(label_.width, labels::kLineWidth);
  for (size_t i = 0; i < filledCount_; ++i) {
    Filled& line = filled_[i];
    if (line.verbatim || line.text.size() <= room) continue;
    if (!rules.cut) {
      error = tooWide(rowNumber, line.source, line.text.size(), room);
      return false;
    }
    line.text.resize(room);
  }
  const size_t printed = std::clamp<size_t>(label_.linesOfText, 1, labels::kLines);
  size_t shown = 0;  // filled lines of the lines the label prints
  while (shown < filledCount_ && static_cast<size_t>(filled_[shown].source) <= printed)
    ++shown;
  // Empty lines at the end of either part give way to the lines pushed down.
  auto dropEmptyLast = [this](size_t end) {
    std::rotate(filled_.begin() + static_cast<long>(end) - 1,
                filled_.begin() + static_cast<long>(end),
                filled_.begin() + static_cast<long>(filledCount_));
    --filledCount_;
  };
  while (shown > printed && filled_[shown - 1].text.empty()) dropEmptyLast(shown--);
  while (filledCount_ - shown > labels::kLines - printed &&
         filled_[filledCount_ - 1].text.empty())
    dropEmptyLast(filledCount_);
  const size_t hidden = filledCount_ - shown;
  if (shown > printed || hidden > labels::kLines - printed) {
    if (!rules.cut) {
      const bool past = shown > printed;
      error = "row " + std::to_string(rowNumber) + ": the text would take " +
              std::to_string(past ? shown : printed + hidden) + " lines, more than the " +
              std::to_string(past ? printed : static_cast<size_t>(labels::kLines)) +
              (past ? " the label prints" : " a label holds") + " (--cut cuts it)";
      return false;
    }
  }
  if (label == nullptr) return true;
  size_t next = 0;
  for (size_t l = 1; l <= labels::kLines; ++l) {
    labels::LineText& out = label->textLines[l - 1];
    if (l == printed + 1) next = shown;  // the lines after those it prints
    const bool have = l <= printed ? next < shown : next < filledCount_;
    if (have) {
      out.assign(filled_[next++].text);
    } else {
      out.fillBlank();
    }
  }
  return true;
}

bool Template::make(const std::vector<std::string_view>& row, long rowNumber,
                    const ImportRules& rules, labels::LabelRecord* label,
                    std::string& error) {
  if (!detail::checkRowLength(row, names_.size(), rowNumber, error)) return false;
  // Every value first; a line that may move or be dropped sends all lines the long way.
  bool nameInPlace = true, linesInPlace = true;
  for (int t = rules.name ? 0 : 1; t < 2; ++t) {
    for (int column : t == 0 ? nameColumns_ : lineColumns_) {
      const Value* v = nullptr;
      if (!value(row, rowNumber, column, v, error)) return false;
      if (!v->ends.empty() || (rules.tidy && v->blank))
        (t == 0 ? nameInPlace : linesInPlace) = false;
    }
  }
  if (rules.name && !texts_[0].verbatim) {
    if (!(nameInPlace ? makeInPlace(0, rowNumber, rules, label, error)
                      : makeName(rowNumber, rules, label, error)))
      return false;
  }
  if (!linesInPlace) return makeLines(rowNumber, rules, label, error);
  for (int t = 1; t <= labels::kLines; ++t) {
    if (!texts_[static_cast<size_t>(t)].verbatim &&
        !makeInPlace(t, rowNumber, rules, label, error))
      return false;
  }
  return true;
}

bool Template::fill(const std::vector<std::string_view>& row, long rowNumber,
                    const labels::DateText& date, const ImportRules& rules,
                    labels::LabelRecord& label, std::string& error) {
  label = label_;
  label.dateStamp = date;
  return make(row, rowNumber, rules, &label, error);
}

bool Template::check(const std::vector<std::string_view>& row, long rowNumber,
                     const ImportRules& rules, std::string& error,
                     std::string_view rowBytes) {
  // A row whose lines all stay in place, each within the width, is never refused.
  if (!rules.name && fitsInPlace(row, rowBytes, rules)) return true;
  return make(row, rowNumber, rules, nullptr, error);
}

// ---------------------------------------------------------------------------------------
// Rows straight as printed bytes
// ---------------------------------------------------------------------------------------
// A merge prints most rows with every line in place (no value tidied away, none of
// several lines, every line within the label's width): each printed line is then the
// margin, the line's pieces one after the other without trailing blanks, and the line
// end, which is what the print run makes of the label fill would have made. What does
// not change from row to row (the template's own lines, the empty lines, the most a row
// takes) is worked out once.

void Template::compileQuick() {
  QuickLines& quick = quickLines_;
  quick = QuickLines{};
  quick.columns = lineColumns_;
  quick_.assign(names_.size(), std::string_view());
  for (size_t t = 1; t < texts_.size(); ++t) {
    if (texts_[t].verbatim) continue;
    OpRange& range = quick.byText[t];
    range.first = quick.ops.size();
    for (const Piece& piece : texts_[t].pieces) {
      quick.ops.push_back({quick.chars.size(), piece.literal.size(), piece.column});
      quick.chars += piece.literal;
      range.literals += piece.literal.size();
      range.hash = range.hash || piece.literal.find('#') != std::string::npos;
    }
    range.end = quick.ops.size();
    quick.filled.push_back(range);
  }
}

bool Template::prepareRows(const printrun::DirectRows& rows) {
  RowPlan& plan = rowPlan_;
  if (plan.prepared && plan.margin == rows.leftMargin && plan.lineEnd == rows.lineEnd &&
      plan.everyCode == rows.everyCode)
    return plan.usable;
  plan = RowPlan{};
  plan.prepared = true;
  plan.margin = rows.leftMargin;
  plan.lineEnd.assign(rows.lineEnd);
  plan.everyCode = rows.everyCode;
  using printrun::detail::printable;
  const auto prints = [&plan](uint8_t c) {
    return plan.everyCode ? static_cast<char>(c) : printable.map[c];
  };
  const int width = std::min<int>(label_.width, labels::kLineWidth);
  const int lines = std::clamp<int>(label_.linesOfText, 1, labels::kLines);
  for (size_t l = 0; l < static_cast<size_t>(lines); ++l) {
    PrintedLine line;
    line.text = 1 + l;
    line.pieces = quickLines_.byText[line.text];
    const Text& text = texts_[line.text];
    if (text.verbatim) {
      // The template's own line as the run prints it: cut at the width, trailing blanks
      // removed, then codes that print as blanks replaced.
      const uint8_t* chars = label_.textLines[l].chars.data();
      int length = width;
      while (length > 0 && chars[length - 1] == ' ') --length;
      for (int i = 0; i < length; ++i) line.bytes += prints(chars[i]);
      for (size_t i = 0; label_.counterOn && i < line.bytes.size();) {
        if (line.bytes[i] != '#') {
          ++i;
          continue;
        }
        const size_t start = i;
        while (i < line.bytes.size() && line.bytes[i] == '#') ++i;
        line.runs.push_back(
            {static_cast<uint16_t>(start), static_cast<uint8_t>(i - start)});
      }
    } else {
      // Values put so are printable ASCII; the template's own words must print as they
      // stand too.
      for (const Piece& piece : text.pieces)
        for (char c : piece.literal)
          if (prints(static_cast<uint8_t>(c)) != c) return false;
    }
    // Blanks after the line, so that all 40 of its characters may be copied at once.
    line.length = line.bytes.size();
    line.bytes.resize(labels::kLineWidth, ' ');
    plan.printed.push_back(std::move(line));
  }
  const int empty = std::max<int>(label_.topToTop - lines, 0);
  for (int n = 0; n < empty; ++n) plan.emptyLines += plan.lineEnd;
  plan.emptyLength = plan.emptyLines.size();
  if (plan.emptyLength < labels::kLineWidth)
    plan.emptyLines.resize(labels::kLineWidth, ' ');
  plan.most = static_cast<size_t>(lines) * (static_cast<size_t>(plan.margin) +
                                            labels::kLineWidth + plan.lineEnd.size()) +
              std::max<size_t>(plan.emptyLength, labels::kLineWidth);
  plan.lines = lines + empty;
  plan.usable = true;
  return true;
}

// Whether make would put every line of the row in place, and each within the width
// (nothing is refused or cut then): every value the lines take is printable ASCII, and
// none is blank where tidying would drop it. Where all of the row's bytes are plain
// ASCII, so is each of its values.
bool Template::fitsInPlace(const std::vector<std::string_view>& row,
                           std::string_view rowBytes, const ImportRules& rules) {
  for (size_t i = names_.size(); i < row.size(); ++i)
    if (!row[i].empty()) return false;
  const bool ascii = !rowBytes.empty() && isPlainAscii(rowBytes);
  // Where the row's bytes hold no '#', none of its values does.
  valueHash_ =
      label_.counterOn &&
      (rowBytes.empty() || std::memchr(rowBytes.data(), '#', rowBytes.size()) != nullptr);
  for (int column : quickLines_.columns) {
    const auto c = static_cast<size_t>(column);
    const std::string_view v = c < row.size() ? row[c] : std::string_view();
    if (!ascii && !isPlainAscii(v)) return false;
    if (rules.tidy && isBlank(v)) return false;
    quick_[c] = v;
  }
  const size_t room = std::min<size_t>(label_.width, labels::kLineWidth);
  for (const OpRange& range : quickLines_.filled) {
    size_t total = range.literals;
    for (size_t o = range.first; o < range.end; ++o) {
      const Op& op = quickLines_.ops[o];
      if (op.column >= 0) total += quick_[static_cast<size_t>(op.column)].size();
    }
    if (total > room) return false;
  }
  return true;
}

namespace {

// Where the first '#' of [from, to) stands, eight bytes at a time (a line is a few
// words long); nullptr when none.
const char* findHash(const char* from, const char* to) {
  constexpr uint64_t kEvery = 0x0101010101010101ULL, kHigh = 0x80 * kEvery;
  for (; to - from >= 8; from += 8) {
    uint64_t x;
    std::memcpy(&x, from, 8);
    x ^= '#' * kEvery;
    const uint64_t zero = (x - kEvery) & ~x & kHigh;  // the lowest is exact
    if (zero != 0) return from + std::countr_zero(zero) / 8;
  }
  for (; from < to; ++from)
    if (*from == '#') return from;
  return nullptr;
}

}  // namespace

// The runs of '#' in [from, to), where the counter goes.
void Template::noteRuns(const char* rowStart, const char* from, const char* to) {
  const char* at = findHash(from, to);
  while (at != nullptr) {
    const char* stop = at;
    while (stop < to && *stop == '#') ++stop;
    GLIMMER_ASSERT(rowPlan_.runCount < rowPlan_.runs.size());
    rowPlan_.runs[rowPlan_.runCount++] = {static_cast<uint16_t>(at - rowStart),
                                          static_cast<uint8_t>(stop - at)};
    at = findHash(stop, to);
  }
}

// Bytes put where the row has room for at least 40 of them: the whole 40 at once (a
// fixed-size copy is far quicker than one of their length); what stands past the
// count is written over next, or lies past the row.
inline void putForty(char* at, const char* from, size_t count) {
  GLIMMER_ASSERT(count <= labels::kLineWidth);
  (void)count;
  std::memcpy(at, from, labels::kLineWidth);
}

bool Template::writeRow(const std::vector<std::string_view>& row,
                        std::string_view rowBytes, const ImportRules& rules, char* to,
                        size_t& size) {
  RowPlan& plan = rowPlan_;
  GLIMMER_ASSERT(plan.usable);
  if (rules.name || !fitsInPlace(row, rowBytes, rules)) return false;
  plan.runCount = 0;
  const auto margin = static_cast<size_t>(plan.margin);
  const std::string_view end = plan.lineEnd;
  const bool crlf = end == "\r\n";
  char* at = to;
  for (const PrintedLine& line : plan.printed) {
    if (margin > 0) std::memset(at, ' ', margin);
    at += margin;
    if (texts_[line.text].verbatim) {
      putForty(at, line.bytes.data(), line.length);
      for (const CounterRun& run : line.runs) {
        GLIMMER_ASSERT(plan.runCount < plan.runs.size());
        plan.runs[plan.runCount++] = {static_cast<uint16_t>(at - to + run.at),
                                      run.length};
      }
      at += line.length;
    } else {
      // The trailing blanks and the '#' are looked for in the pieces, not in the bytes
      // just put: reading those back would wait for their stores on every row.
      char* const start = at;
      bool hash = label_.counterOn && line.pieces.hash;
      for (size_t o = line.pieces.first; o < line.pieces.end; ++o) {
        const std::string_view v = piece(quickLines_.ops[o]);
        copyShort(reinterpret_cast<uint8_t*>(at), v);
        at += v.size();
        if (valueHash_ && !hash && quickLines_.ops[o].column >= 0)
          hash = findHash(v.data(), v.data() + v.size()) != nullptr;
      }
      for (size_t o = line.pieces.end; o-- > line.pieces.first;) {
        const std::string_view v = piece(quickLines_.ops[o]);
        size_t kept = v.size();
        while (kept > 0 && v[kept - 1] == ' ') --kept;
        at -= v.size() - kept;
        if (kept > 0) break;
      }
      if (hash) noteRuns(to, start, at);
    }
    if (crlf) {
      at[0] = '\r';
      at[1] = '\n';
    } else {
      std::memcpy(at, end.data(), end.size());
    }
    at += end.size();
  }
  if (plan.emptyLength <= labels::kLineWidth) {
    putForty(at, plan.emptyLines.data(), plan.emptyLength);
  } else {
    std::memcpy(at, plan.emptyLines.data(), plan.emptyLength);
  }
  at += plan.emptyLength;
  size = static_cast<size_t>(at - to);
  GLIMMER_ASSERT(size <= plan.most);
  return true;
}

// ---------------------------------------------------------------------------------------
// Printing through the template
// ---------------------------------------------------------------------------------------

MergeSource::MergeSource(Reader& reader, Template& form, int slot, int quantity,
                         const labels::DateText& date, const ImportRules& rules,
                         const RowChoice& choice)
    : reader_(reader),
      form_(form),
      slot_(slot),
      quantity_(std::max(quantity, 0)),
      date_(date),
      rules_(rules),
      choice_(choice),
      labels_(std::make_unique_for_overwrite<labels::LabelRecord[]>(kBatch)) {
  rules_.name = false;  // a printed label shows no name
}

bool MergeSource::readRow() {
  for (;;) {
    // Past the last row chosen nothing more is read (a broken tail does not matter).
    if (choice_.rows.endsBefore(reader_.row() + 1) || !reader_.next()) {
      ended_ = true;
      if (reader_.failed()) error_ = reader_.error();
      return false;
    }
    if (!choice_.rows.contains(reader_.row())) continue;
    if (isEmptyRow(reader_.fields())) {
      ++emptyRows_;
      continue;
    }
    return true;
  }
}

bool MergeSource::nextRow(labels::LabelRecord* label) {
  for (;;) {
    if (held_) {
      held_ = false;
    } else if (!readRow()) {
      return false;
    }
    const long row = reader_.row();
    std::string error;
    const bool made =
        label != nullptr
            ? form_.fill(reader_.fields(), row, date_, rules_, *label, error)
            : form_.check(reader_.fields(), row, rules_, error, reader_.recordBytes());
    if (!made) {
      if (choice_.skipBad) {
        skipped_.push_back(std::move(error));
        continue;
      }
      error_ = std::move(error);
      ended_ = true;
      return false;
    }
    ++rows_;
    return true;
  }
}

long long MergeSource::check() {
  long long rows = 0;
  while (!ended_ && nextRow(nullptr)) ++rows;
  return rows;
}

int MergeSource::next(printrun::SourceLabel* out, int max) {
  if (quantity_ == 0) return 0;
  // The batch is filled afresh, the row whose copies are still being handed over first.
  labels::LabelRecord* batch = labels_.get();
  int used = 0;
  if (copiesLeft_ > 0) {
    if (current_ != &batch[0]) batch[0] = *current_;
    current_ = &batch[0];
    used = 1;
  }
  int n = 0;
  while (n < max) {
    if (copiesLeft_ == 0) {
      if (ended_ || used == kBatch) break;
      labels::LabelRecord& label = batch[used];
      if (!nextRow(&label)) break;
      ++used;
      current_ = &label;
      copiesLeft_ = quantity_;
    }
    out[n++] = {current_, slot_, false};
    --copiesLeft_;
    // Rows going straight as bytes: only this one row the long way.
    if (direct_ && copiesLeft_ == 0) break;
  }
  return n;
}

bool MergeSource::writeRows(printrun::DirectRows& rows) {
  if (quantity_ == 0 || ended_ || held_ || copiesLeft_ > 0) return false;
  if (!form_.prepareRows(rows)) return false;
  direct_ = true;
  const auto copies = static_cast<size_t>(quantity_);
  const size_t most = form_.rowBytesAtMost() * copies;
  const long long lines = form_.rowLines() * quantity_;
  const labels::LabelRecord& label = form_.label();
  int32_t* counter =
      label.counterOn ? &rows.counters->of(slot_, label.counterStart) : nullptr;
  while (rows.room.size() - rows.used >= most && rows.lines + lines < rows.lineBudget) {
    if (!readRow()) break;
    char* const at = rows.room.data() + rows.used;
    size_t size = 0;
    if (!form_.writeRow(reader_.fields(), reader_.recordBytes(), rules_, at, size)) {
      held_ = true;  // next() makes it a label, or says why it cannot be one
      break;
    }
    ++rows_;
    for (size_t copy = 0; copy < copies; ++copy) {
      char* const bytes = at + copy * size;
      if (copy > 0) std::memcpy(bytes, at, size);
      if (counter == nullptr) continue;
      for (const Template::CounterRun& run : form_.counterRuns())
        printrun::putCounterValue(bytes + run.at, run.length, *counter);
      *counter = printrun::stepCounter(*counter, label.counterInterval);
    }
    rows.used += size * copies;
    rows.lines += lines;
    rows.labels += quantity_;
  }
  return rows.labels > 0;
}

}  // namespace csv
