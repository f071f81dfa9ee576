// The cards of a contacts file (vCard 2.1, 3.0, 4.0) as records: the lines unfolded
// into properties, the properties a column needs kept, and at the end of each card
// their values decoded into the columns.
#include <climits>
#include <string>
#include <string_view>
#include <vector>

#include "csv/reading.h"

namespace csv::detail {

namespace {

constexpr int kUnranked = INT_MAX;

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool sameWord(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

bool holdsWord(std::string_view text, std::string_view word) {
  for (size_t i = 0; i + word.size() <= text.size(); ++i) {
    if (sameWord(text.substr(i, word.size()), word)) return true;
  }
  return false;
}

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// Where c stands first outside double quotes, from `from` on; npos when it does not.
size_t findOutsideQuotes(std::string_view s, char c, size_t from = 0) {
  bool quoted = false;
  for (size_t i = from; i < s.size(); ++i) {
    if (s[i] == '"') quoted = !quoted;
    if (!quoted && s[i] == c) return i;
  }
  return std::string_view::npos;
}

// The parts of s between the c that stand outside double quotes.
std::vector<std::string_view> splitOutsideQuotes(std::string_view s, char c) {
  std::vector<std::string_view> parts;
  size_t from = 0;
  for (;;) {
    const size_t at = findOutsideQuotes(s, c, from);
    parts.push_back(s.substr(from, at == std::string_view::npos ? at : at - from));
    if (at == std::string_view::npos) return parts;
    from = at + 1;
  }
}

std::string_view unquoted(std::string_view s) {
  s = trimmed(s);
  if (s.size() >= 2 && s.front() == '"' && s.back() == '"') s = s.substr(1, s.size() - 2);
  return s;
}

// The property's name without its group ("item1.ADR" is ADR).
std::string_view propertyName(std::string_view head) {
  std::string_view name = head.substr(0, head.find(';'));
  const size_t dot = name.rfind('.');
  if (dot != std::string_view::npos) name.remove_prefix(dot + 1);
  return trimmed(name);
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = lower(c);
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

std::string quotedPrintable(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '=' && i + 2 < s.size() && hexDigit(s[i + 1]) >= 0 &&
        hexDigit(s[i + 2]) >= 0) {
      out += static_cast<char>(hexDigit(s[i + 1]) * 16 + hexDigit(s[i + 2]));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

std::string base64(std::string_view s) {
  std::string out;
  unsigned bits = 0;
  int count = 0;
  for (char c : s) {
    int v;
    if (c >= 'A' && c <= 'Z') {
      v = c - 'A';
    } else if (c >= 'a' && c <= 'z') {
      v = c - 'a' + 26;
    } else if (c >= '0' && c <= '9') {
      v = c - '0' + 52;
    } else if (c == '+') {
      v = 62;
    } else if (c == '/') {
      v = 63;
    } else if (c == '=') {
      break;
    } else {
      continue;  // blanks of folded lines
    }
    bits = (bits << 6) | static_cast<unsigned>(v);
    count += 6;
    if (count >= 8) {
      count -= 8;
      out += static_cast<char>((bits >> count) & 0xFF);
    }
  }
  return out;
}

// A text value split at the semicolons of a structured value (when structured), its
// escapes undone: \n and \N a line break, \\ \; \, \: the character. Line breaks that
// came in as bytes (QUOTED-PRINTABLE's =0D=0A) become LF.
std::vector<std::string> components(std::string_view value, bool structured) {
  std::vector<std::string> parts(1);
  for (size_t i = 0; i < value.size(); ++i) {
    const char c = value[i];
    if (c == '\\' && i + 1 < value.size()) {
      const char n = value[++i];
      if (n == 'n' || n == 'N') {
        parts.back() += '\n';
      } else if (n == '\\' || n == ';' || n == ',' || n == ':') {
        parts.back() += n;
      } else {
        parts.back() += c;
        parts.back() += n;
      }
    } else if (c == ';' && structured) {
      parts.emplace_back();
    } else if (c == '\r') {
      parts.back() += '\n';
      if (i + 1 < value.size() && value[i + 1] == '\n') ++i;
    } else {
      parts.back() += c;
    }
  }
  return parts;
}

std::string joined(const std::vector<std::string>& parts, std::string_view between) {
  std::string out;
  for (const std::string& p : parts) {
    if (p.empty()) continue;
    if (!out.empty()) out += between;
    out += p;
  }
  return out;
}

// Columns, in the order of contactColumns().
namespace col {
enum Column {
  kFullName,
  kGivenName,
  kFamilyName,
  kOrganization,
  kTitle,
  kStreet,
  kExtendedAddress,
  kPoBox,
  kLocality,
  kRegion,
  kPostalCode,
  kCountry,
  kEmail,
  kPhone,
  kCount
};
}  // namespace col

}  // namespace

ContactsParser::ContactsParser(bool decoded)
    : decoded_(decoded), values_(col::kCount), fields_(col::kCount) {}

ContactsParser::Step ContactsParser::addLine(std::string_view line, long number) {
  if (havePending_) {
    bool continues = false;
    if (pendingQp_ && !pending_.empty() && pending_.back() == '=') {
      // A soft line break of QUOTED-PRINTABLE: the value goes on on this line.
      pending_.pop_back();
      continues = true;
    } else if (!line.empty() && (line.front() == ' ' || line.front() == '\t')) {
      // A folded line: 3.0 and 4.0 take the blank for the fold's, 2.1 keeps it.
      if (version_ != "2.1") line.remove_prefix(1);
      continues = true;
    }
    if (continues) {
      if (!pendingSkip_) pending_.append(line);
      if (pending_.size() > Reader::kMaxRecordBytes) {
        error_ = "the property on line " + std::to_string(pendingLine_) +
                 " is longer than " + std::to_string(Reader::kMaxRecordBytes) + " bytes";
        return Step::Failed;
      }
      return Step::More;
    }
    havePending_ = false;
    if (take(pending_, pendingLine_) == Step::Failed) return Step::Failed;
  }
  // END:VCARD ends the card at once: it is handed over before the next line is read.
  if (sameWord(trimmed(line), "END:VCARD")) return take(std::string(line), number);
  beginLine(line, number);
  return Step::More;
}

void ContactsParser::beginLine(std::string_view line, long number) {
  pending_.assign(line);
  pendingLine_ = number;
  havePending_ = true;
  pendingQp_ = false;
  pendingSkip_ = false;
  const size_t colon = findOutsideQuotes(line, ':');
  if (colon == std::string_view::npos) return;
  const std::string_view head = line.substr(0, colon);
  pendingQp_ = holdsWord(head, "QUOTED-PRINTABLE");
  const std::string_view name = propertyName(head);
  pendingSkip_ = true;
  static constexpr std::string_view kUsed[] = {
      "BEGIN", "END", "VERSION", "FN", "N", "ORG", "TITLE", "ADR", "EMAIL", "TEL"};
  for (std::string_view used : kUsed) {
    if (sameWord(name, used)) pendingSkip_ = false;
  }
  if (pendingSkip_) pending_.resize(colon + 1);  // its value is never looked at
}

ContactsParser::Step ContactsParser::finish() {
  if (havePending_) {
    havePending_ = false;
    const Step step = take(pending_, pendingLine_);
    if (step != Step::More) return step;
  }
  if (depth_ > 0) {
    error_ = "the card that begins on line " + std::to_string(cardLine_) +
             " has no END:VCARD before the end of the file";
    depth_ = 0;
    return Step::Failed;
  }
  return Step::End;
}

ContactsParser::Step ContactsParser::take(const std::string& logical, long number) {
  const std::string_view text = logical;
  if (trimmed(text).empty()) return Step::More;
  const size_t colon = findOutsideQuotes(text, ':');
  if (colon == std::string_view::npos) {
    if (depth_ > 0) return Step::More;  // not a property: left alone, as unknown ones are
    error_ = "line " + std::to_string(number) +
             " is outside any card (a card starts with BEGIN:VCARD)";
    return Step::Failed;
  }
  const std::string_view head = text.substr(0, colon);
  const std::string_view value = text.substr(colon + 1);
  const std::string_view name = propertyName(head);

  if (sameWord(name, "BEGIN") && sameWord(trimmed(value), "VCARD")) {
    if (depth_++ == 0) {
      cardLine_ = number;
      version_.clear();
      for (Property& p : props_) p = Property{};
    }
    return Step::More;
  }
  if (depth_ == 0) {
    error_ = "line " + std::to_string(number) +
             " is outside any card (a card starts with BEGIN:VCARD)";
    return Step::Failed;
  }
  if (sameWord(name, "END") && sameWord(trimmed(value), "VCARD")) {
    if (--depth_ > 0) return Step::More;
    return endCard() ? Step::Card : Step::Failed;
  }
  if (depth_ > 1) return Step::More;  // a card inside the card (2.1's AGENT)
  if (sameWord(name, "VERSION")) {
    version_ = std::string(trimmed(value));
    return Step::More;
  }

  int kind = -1;
  static constexpr std::string_view kNames[kKinds] = {"FN",  "N",     "ORG", "TITLE",
                                                      "ADR", "EMAIL", "TEL"};
  for (int k = 0; k < kKinds; ++k) {
    if (sameWord(name, kNames[k])) kind = k;
  }
  if (kind < 0) return Step::More;

  Property p;
  p.given = true;
  p.value = std::string(value);
  p.rank = kUnranked;
  p.line = number;
  const std::vector<std::string_view> params = splitOutsideQuotes(head, ';');
  for (size_t i = 1; i < params.size(); ++i) {
    const std::string_view param = trimmed(params[i]);
    const size_t eq = param.find('=');
    const std::string_view key =
        eq == std::string_view::npos ? std::string_view() : trimmed(param.substr(0, eq));
    const std::string_view v =
        eq == std::string_view::npos ? param : unquoted(param.substr(eq + 1));
    if (eq == std::string_view::npos || sameWord(key, "ENCODING")) {
      if (sameWord(v, "QUOTED-PRINTABLE")) p.quotedPrintable = true;
      if (sameWord(v, "BASE64") || sameWord(v, "B")) p.base64 = true;
    }
    if (sameWord(key, "CHARSET")) p.charset = std::string(v);
    // Preference: 2.1's bare PREF, TYPE=PREF (3.0, in a list too), PREF=n (4.0).
    if (eq == std::string_view::npos && sameWord(v, "PREF")) p.rank = std::min(p.rank, 1);
    if (sameWord(key, "TYPE")) {
      for (std::string_view t : splitOutsideQuotes(v, ',')) {
        if (sameWord(unquoted(t), "PREF")) p.rank = std::min(p.rank, 1);
      }
    }
    if (sameWord(key, "PREF") && !v.empty() && v.size() <= 3 &&
        v.find_first_not_of("0123456789") == std::string_view::npos)
      p.rank = std::min(p.rank, std::stoi(std::string(v)));
  }
  Property& kept = props_[kind];
  const bool several = kind == kAdr || kind == kEmail || kind == kTel;
  if (!kept.given || (several && p.rank < kept.rank)) kept = std::move(p);
  return Step::More;
}

bool ContactsParser::decode(const Property& p, std::string& out) {
  out = p.quotedPrintable ? quotedPrintable(p.value)
        : p.base64        ? base64(p.value)
                          : p.value;
  // The bytes a value stood in are in its CHARSET, unless the whole file was brought
  // into UTF-8: then only what an encoding kept from that is.
  const bool encoded = p.quotedPrintable || p.base64;
  if (p.charset.empty() || isUtf8Name(p.charset) || (decoded_ && !encoded)) return true;
  std::string converted, why;
  if (!toUtf8From(out, p.charset, converted, why)) {
    error_ = "line " + std::to_string(p.line) + ": " + why;
    return false;
  }
  out = std::move(converted);
  return true;
}

bool ContactsParser::endCard() {
  for (std::string& v : values_) v.clear();
  std::vector<std::string> parts[kKinds];
  for (int k = 0; k < kKinds; ++k) {
    const Property& p = props_[k];
    if (!p.given) continue;
    std::string text;
    if (!decode(p, text)) return false;
    parts[k] = components(text, k == kN || k == kAdr || k == kOrg);
  }
  const auto part = [&](int kind, size_t i) -> std::string {
    return i < parts[kind].size() ? parts[kind][i] : std::string();
  };
  values_[col::kFullName] = part(kFn, 0);
  values_[col::kFamilyName] = part(kN, 0);
  values_[col::kGivenName] = part(kN, 1);
  if (trimmed(values_[col::kFullName]).empty()) {
    // 2.1 does not require FN: the name from its parts, as it is said.
    values_[col::kFullName] =
        joined({part(kN, 3), part(kN, 1), part(kN, 2), part(kN, 0), part(kN, 4)}, " ");
  }
  values_[col::kOrganization] = joined(parts[kOrg], ", ");
  values_[col::kTitle] = part(kTitle, 0);
  values_[col::kPoBox] = part(kAdr, 0);
  values_[col::kExtendedAddress] = part(kAdr, 1);
  values_[col::kStreet] = part(kAdr, 2);
  values_[col::kLocality] = part(kAdr, 3);
  values_[col::kRegion] = part(kAdr, 4);
  values_[col::kPostalCode] = part(kAdr, 5);
  values_[col::kCountry] = part(kAdr, 6);
  values_[col::kEmail] = part(kEmail, 0);
  std::string phone = part(kTel, 0);
  if (phone.size() >= 4 && sameWord(std::string_view(phone).substr(0, 4), "tel:"))
    phone.erase(0, 4);  // 4.0's TEL;VALUE=uri
  values_[col::kPhone] = phone;
  for (size_t i = 0; i < values_.size(); ++i) fields_[i] = values_[i];
  return true;
}

}  // namespace csv::detail
