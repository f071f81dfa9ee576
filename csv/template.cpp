// A template label: its name and lines with {Column Name} fields, filled from the rows
// of a CSV, for an import through the template and for printing a CSV through it.
#include <algorithm>
#include <cstring>
#include <string>

#include "csv/csv.h"
#include "csv/internal.h"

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

}  // namespace

bool Template::compileText(std::string_view text,
                           const std::vector<std::string_view>& header, Text& out,
                           std::string& error) {
  out = Text{};
  out.source = toUtf8(text);
  std::string literal;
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
              "\" names a column the file does not have";
      return false;
    }
    if (!literal.empty()) out.pieces.push_back({literal, -1});
    literal.clear();
    out.pieces.push_back({{}, column});
    i = close + 1;
  }
  if (!literal.empty()) out.pieces.push_back({literal, -1});
  out.verbatim =
      out.pieces.empty() || (out.pieces.size() == 1 && out.pieces[0].column < 0 &&
                             out.pieces[0].literal == text);
  return true;
}

bool Template::compile(const labels::LabelRecord& label,
                       const std::vector<std::string_view>& header, std::string& error) {
  label_ = label;
  names_.assign(header.begin(), header.end());
  texts_.assign(1 + labels::kLines, Text{});
  if (!compileText(trimmedText(label.labelName), header, texts_[0], error)) return false;
  for (std::size_t l = 0; l < labels::kLines; ++l) {
    if (!compileText(trimmedText(label.textLines[l]), header, texts_[1 + l], error))
      return false;
  }
  converted_.assign(header.size(), std::string());
  convertedRow_.assign(header.size(), -1);
  return true;
}

// A column's value of the row in code page 437, converted once per row.
bool Template::value(const std::vector<std::string_view>& row, long rowNumber, int column,
                     std::string_view& out, std::string& error) {
  const auto index = static_cast<size_t>(column);
  std::string& text = converted_[index];
  if (convertedRow_[index] != rowNumber) {
    text.clear();
    TextProblem problem;
    const std::string_view utf8 = index < row.size() ? row[index] : std::string_view();
    if (!toCodePage(utf8, text, problem)) {
      error = detail::where(rowNumber, names_[index]) + problem.describe();
      return false;
    }
    convertedRow_[index] = rowNumber;
  }
  out = text;
  return true;
}

bool Template::build(const Text& text, const std::vector<std::string_view>& row,
                     long rowNumber, std::string& out, std::string& error) {
  out.clear();
  for (const Piece& piece : text.pieces) {
    if (piece.column < 0) {
      out += piece.literal;
      continue;
    }
    std::string_view v;
    if (!value(row, rowNumber, piece.column, v, error)) return false;
    out += v;
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return true;
}

bool Template::fill(const std::vector<std::string_view>& row, long rowNumber,
                    const labels::DateText& date, const ImportRules& rules,
                    labels::LabelRecord& label, std::string& error) {
  if (!detail::checkRowLength(row, names_.size(), rowNumber, error)) return false;
  label = label_;
  label.dateStamp = date;
  for (size_t t = 0; t < texts_.size(); ++t) {
    const Text& text = texts_[t];
    if (text.verbatim) continue;  // as the template has it
    // A line is as wide as the label prints it: text past the width would be lost.
    const size_t room = t == 0 ? static_cast<size_t>(kNameChars)
                               : std::min<size_t>(label_.width, labels::kLineWidth);
    uint8_t* chars =
        t == 0 ? label.labelName.chars.data() : label.textLines[t - 1].chars.data();
    const size_t capacity = t == 0 ? labels::kNameWidth : labels::kLineWidth;
    // Where the pieces fit as they are, they go straight into the text.
    size_t total = 0;
    for (const Piece& piece : text.pieces) {
      std::string_view v = piece.literal;
      if (piece.column >= 0 && !value(row, rowNumber, piece.column, v, error))
        return false;
      total += v.size();
    }
    if (total <= room) {
      size_t at = 0;
      for (const Piece& piece : text.pieces) {
        const std::string_view v =
            piece.column >= 0
                ? std::string_view(converted_[static_cast<size_t>(piece.column)])
                : piece.literal;
        std::memcpy(chars + at, v.data(), v.size());
        at += v.size();
      }
      std::memset(chars + at, ' ', capacity - at);
      continue;
    }
    if (!build(text, row, rowNumber, scratch_, error)) return false;
    if (scratch_.size() > room) {
      if (!rules.cut) {
        error = "row " + std::to_string(rowNumber) + ": " +
                (t == 0 ? std::string("the name") : "line " + std::to_string(t)) +
                " (\"" + text.source + "\") would be " + std::to_string(scratch_.size()) +
                " characters, more than the " + std::to_string(room) +
                (t == 0 ? std::string(" a name holds") : " the label is wide") +
                " (--cut cuts it)";
        return false;
      }
      scratch_.resize(room);
    }
    if (t == 0) {
      label.labelName.assign(scratch_);
    } else {
      label.textLines[t - 1].assign(scratch_);
    }
  }
  return true;
}

// ---------------------------------------------------------------------------------------
// Printing through the template
// ---------------------------------------------------------------------------------------

MergeSource::MergeSource(Reader& reader, Template& form, int slot, int quantity,
                         const labels::DateText& date, const ImportRules& rules)
    : reader_(reader),
      form_(form),
      slot_(slot),
      quantity_(std::max(quantity, 0)),
      date_(date),
      rules_(rules),
      labels_(std::make_unique_for_overwrite<labels::LabelRecord[]>(kBatch)) {}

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
      if (!reader_.next()) {
        ended_ = true;
        if (reader_.failed()) error_ = reader_.error();
        break;
      }
      if (isEmptyRow(reader_.fields())) {
        ++emptyRows_;
        continue;
      }
      labels::LabelRecord& label = batch[used];
      if (!form_.fill(reader_.fields(), reader_.row(), date_, rules_, label, error_)) {
        ended_ = true;
        break;
      }
      ++used;
      ++rows_;
      current_ = &label;
      copiesLeft_ = quantity_;
    }
    out[n++] = {current_, slot_, false};
    --copiesLeft_;
  }
  return n;
}

}  // namespace csv
