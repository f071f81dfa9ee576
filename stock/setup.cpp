// The printer set-up file, printers.toml (toml++): read whole, and written back by
// changing the values that changed where they stand, so that the user's comments, order
// and keys this program does not know stay as they were.
#include <toml++/toml.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>
#include <sstream>

#include "dos/dos.h"
#include "stock/internal.h"
#include "stock/stock.h"

namespace stock {

namespace {

constexpr double kLargestOffsetMm = 100;

const char* const kKeys[] = {"destination", "stock", "offset", "next_cell"};

std::string portName(int n) { return "LPT" + std::to_string(n); }

// The port's table in the file: [LPT1], or as the user spelled it in another case.
toml::node* portNode(toml::table& root, int n, std::string* spelled = nullptr) {
  for (const std::string& name : {portName(n), detail::lowerAscii(portName(n)),
                                  std::string("Lpt") + std::to_string(n)}) {
    if (toml::node* node = root.get(name)) {
      if (spelled != nullptr) *spelled = name;
      return node;
    }
  }
  return nullptr;
}

std::string where(const std::string& path, const toml::node& node) {
  return path + " line " + std::to_string(node.source().begin.line) + ": ";
}

// The values of one port's table; failure says which and where.
base::Status readPort(const std::string& path, int n, toml::node& node, PortSetup& port) {
  const std::string name = portName(n);
  toml::table* table = node.as_table();
  if (table == nullptr)
    return base::fail(where(path, node) + name + " should be a table ([" + name + "])");
  if (toml::node* v = table->get("destination")) {
    const std::optional<std::string> text = v->value_exact<std::string>();
    if (!text)
      return base::fail(where(path, *v) + name +
                        " destination should be a text in quotes");
    port.destination = *text;
  }
  if (toml::node* v = table->get("stock")) {
    const std::optional<std::string> text = v->value_exact<std::string>();
    if (!text)
      return base::fail(
          where(path, *v) + name +
          " stock should be a product in quotes, such as \"Avery 5160\", or \"none\"");
    port.stock = namesStock(*text) ? *text : std::string();
  }
  if (toml::node* v = table->get("offset")) {
    const toml::array* pair = v->as_array();
    std::optional<double> x, y;
    if (pair != nullptr && pair->size() == 2) {
      x = pair->get(0)->value<double>();
      y = pair->get(1)->value<double>();
    }
    if (!x || !y || !std::isfinite(*x) || !std::isfinite(*y) ||
        std::fabs(*x) > kLargestOffsetMm || std::fabs(*y) > kLargestOffsetMm)
      return base::fail(where(path, *v) + name +
                        " offset should be two numbers of millimetres, right and down, "
                        "such as [0.5, -1.0] (at most 100 either way)");
    port.offsetX = *x;
    port.offsetY = *y;
  }
  if (toml::node* v = table->get("next_cell")) {
    const std::optional<int64_t> cell = v->value_exact<int64_t>();
    if (!cell || *cell < 1 || *cell > 1000000)
      return base::fail(where(path, *v) + name +
                        " next_cell should be a cell number from 1");
    port.nextCell = static_cast<int>(*cell);
  }
  return {};
}

// The ports of a parsed file.
base::Status readPorts(const std::string& path, toml::table& root,
                       std::array<PortSetup, kPorts>& ports) {
  for (int n = 1; n <= kPorts; ++n) {
    ports[static_cast<size_t>(n - 1)] = PortSetup{};
    if (toml::node* node = portNode(root, n)) {
      if (base::Status read = readPort(path, n, *node, ports[static_cast<size_t>(n - 1)]);
          !read)
        return read;
    }
  }
  return {};
}

base::Result<toml::table> parse(const std::string& text, const std::string& path) {
  try {
    return toml::parse(text, std::string_view(path));
  } catch (const toml::parse_error& e) {
    return base::fail(path + " line " + std::to_string(e.source().begin.line) + ": " +
                      std::string(e.description()));
  }
}

// ---------------------------------------------------------------------------------------
// Values as the file holds them
// ---------------------------------------------------------------------------------------

std::string quoted(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte < 0x20 || byte == 0x7f) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04X", byte);
      out += escape;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

std::string millimetres(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f", value);
  std::string out = text;
  while (out.back() == '0') out.pop_back();
  if (out.back() == '.') out += '0';
  return out == "-0.0" ? "0.0" : out;
}

// The text of a key's value, empty when it is the same in both.
std::string changedValue(const PortSetup& now, const PortSetup& before,
                         std::string_view key) {
  if (key == "destination" && now.destination != before.destination)
    return quoted(now.destination);
  if (key == "stock" && now.stock != before.stock)
    return quoted(namesStock(now.stock) ? now.stock : "none");
  if (key == "offset" && (now.offsetX != before.offsetX || now.offsetY != before.offsetY))
    return "[" + millimetres(now.offsetX) + ", " + millimetres(now.offsetY) + "]";
  if (key == "next_cell" && now.nextCell != before.nextCell)
    return std::to_string(now.nextCell);
  return std::string();
}

// ---------------------------------------------------------------------------------------
// Editing the text
// ---------------------------------------------------------------------------------------

// Where lines and columns of the text start: toml++ counts columns in code points.
class Positions {
 public:
  explicit Positions(const std::string& text) : text_(text) {
    lineStarts_.push_back(0);
    for (size_t i = 0; i < text.size(); ++i)
      if (text[i] == '\n') lineStarts_.push_back(i + 1);
  }
  size_t offset(const toml::source_position& at) const {
    if (at.line < 1 || at.line > lineStarts_.size()) return text_.size();
    size_t i = lineStarts_[at.line - 1];
    for (uint32_t column = 1; column < at.column && i < text_.size() && text_[i] != '\n';
         ++column) {
      ++i;
      while (i < text_.size() && (static_cast<unsigned char>(text_[i]) & 0xC0) == 0x80)
        ++i;
    }
    return i;
  }
  // Just after the line end of the line holding offset (the text's end on the last).
  size_t afterLine(size_t offset) const {
    const size_t end = text_.find('\n', offset);
    return end == std::string::npos ? text_.size() : end + 1;
  }

 private:
  const std::string& text_;
  std::vector<size_t> lineStarts_;
};

struct Edit {
  size_t from = 0, to = 0;  // replaced range (from == to: an insertion)
  std::string text;
};

// The edits that put the changed values into the text; false when the file's shape
// does not allow it (a port given as an inline table or by dotted keys).
bool editsFor(const std::string& text, toml::table& root,
              const std::array<PortSetup, kPorts>& now,
              const std::array<PortSetup, kPorts>& before, std::vector<Edit>& edits) {
  const Positions at(text);
  std::string appended;
  for (int n = 1; n <= kPorts; ++n) {
    const PortSetup& p = now[static_cast<size_t>(n - 1)];
    const PortSetup& b = before[static_cast<size_t>(n - 1)];
    std::vector<std::pair<std::string, std::string>> missing;
    toml::node* node = portNode(root, n);
    toml::table* table = node != nullptr ? node->as_table() : nullptr;
    for (const char* key : kKeys) {
      const std::string value = changedValue(p, b, key);
      if (value.empty()) continue;
      if (toml::node* old = table != nullptr ? table->get(key) : nullptr) {
        edits.push_back(
            {at.offset(old->source().begin), at.offset(old->source().end), value});
      } else {
        missing.emplace_back(key, value);
      }
    }
    if (missing.empty()) continue;
    if (node == nullptr) {
      appended += "\n[" + portName(n) + "]\n";
      for (const auto& [key, value] : missing)
        appended.append(key).append(" = ").append(value).append("\n");
      continue;
    }
    // A table under a header of its own takes the new keys after its last key.
    if (table == nullptr || table->is_inline()) return false;
    const size_t header = at.offset(table->source().begin);
    if (header >= text.size() || text[header] != '[') return false;
    size_t last = header;
    for (auto&& [key, value] : *table) {
      const toml::table* inner = value.as_table();
      if (inner != nullptr && !inner->is_inline()) continue;  // [LPT1.more] stands apart
      last = std::max(last, at.offset(value.source().end));
    }
    std::string lines;
    size_t insertAt = at.afterLine(last);
    if (insertAt == text.size() && !text.empty() && text.back() != '\n') lines += "\n";
    for (const auto& [key, value] : missing)
      lines.append(key).append(" = ").append(value).append("\n");
    edits.push_back({insertAt, insertAt, lines});
  }
  if (!appended.empty()) {
    std::string tail;
    if (text.empty()) {
      tail =
          "# The printers of Glimmerquist: for each of LPT1-LPT3 its destination, the\n"
          "# label stock in it, an offset in mm (right, down) and the next starting "
          "cell.\n";
    } else if (text.back() != '\n') {
      tail = "\n";
    }
    edits.push_back({text.size(), text.size(), tail + appended});
  }
  return true;
}

std::string applied(std::string text, std::vector<Edit> edits) {
  std::stable_sort(edits.begin(), edits.end(),
                   [](const Edit& a, const Edit& b) { return a.from > b.from; });
  for (const Edit& e : edits) text.replace(e.from, e.to - e.from, e.text);
  return text;
}

// The whole file made afresh from its table (comments are lost): for a shape the edits
// cannot reach.
std::string rewritten(toml::table root, const std::array<PortSetup, kPorts>& now,
                      const std::array<PortSetup, kPorts>& before) {
  for (int n = 1; n <= kPorts; ++n) {
    const PortSetup& p = now[static_cast<size_t>(n - 1)];
    const PortSetup& b = before[static_cast<size_t>(n - 1)];
    std::string name = portName(n);
    toml::node* node = portNode(root, n, &name);
    if (node == nullptr || !node->is_table()) {
      root.insert_or_assign(name, toml::table{});
      node = root.get(name);
    }
    toml::table& table = *node->as_table();
    if (p.destination != b.destination)
      table.insert_or_assign("destination", p.destination);
    if (p.stock != b.stock)
      table.insert_or_assign("stock",
                             namesStock(p.stock) ? p.stock : std::string("none"));
    if (p.offsetX != b.offsetX || p.offsetY != b.offsetY)
      table.insert_or_assign("offset", toml::array{p.offsetX, p.offsetY});
    if (p.nextCell != b.nextCell) table.insert_or_assign("next_cell", p.nextCell);
  }
  std::ostringstream out;
  out << toml::toml_formatter(root) << "\n";
  return out.str();
}

}  // namespace

bool namesStock(std::string_view stock) {
  const std::string name = detail::normalName(stock);
  return !name.empty() && name != "none";
}

std::string PrinterSetup::defaultPath() {
  return detail::joinPath(detail::configFolder(), "printers.toml");
}

base::Status PrinterSetup::load(const std::string& path) {
  path_ = path;
  ports_ = loaded_ = {};
  auto refuse = [this](const base::Failure& failure) {
    ports_ = loaded_ = {};
    return base::Status(failure);
  };
  const dos::EntryInfo info = dos::lookAt(path);
  const base::Result<std::string> text = detail::readWholeFile(path);
  if (!text) {
    if (text.failure().error == ENOENT && !info.exists) return {};
    return refuse(base::fail(path + ": " + text.reason(), text.failure().error));
  }
  base::Result<toml::table> root = parse(*text, path);
  if (!root) return refuse(root.failure());
  if (base::Status read = readPorts(path, *root, ports_); !read)
    return refuse(read.failure());
  loaded_ = ports_;
  return {};
}

base::Status PrinterSetup::save() {
  if (ports_ == loaded_) return {};
  const std::string refused = path_ + " is left as it is: ";
  // The file as it stands now: it may have been edited since it was read.
  std::string text;
  const base::Result<std::string> current = detail::readWholeFile(path_);
  if (current) {
    text = *current;
  } else if (current.failure().error != ENOENT) {
    return base::fail(refused + current.reason(), current.failure().error);
  }
  base::Result<toml::table> root = parse(text, path_);
  if (!root) return base::fail(refused + root.reason());
  std::array<PortSetup, kPorts> standing{};
  if (base::Status read = readPorts(path_, *root, standing); !read)
    return base::fail(refused + read.reason());

  std::vector<Edit> edits;
  std::string made;
  if (editsFor(text, *root, ports_, loaded_, edits)) made = applied(text, edits);
  // What was made must read back as this set-up wants it.
  auto readsBack = [&](const std::string& candidate) {
    base::Result<toml::table> again = parse(candidate, path_);
    std::array<PortSetup, kPorts> ports{};
    if (!again || !readPorts(path_, *again, ports)) return false;
    for (size_t i = 0; i < ports.size(); ++i) {
      for (const char* key : kKeys)
        if (!changedValue(ports_[i], loaded_[i], key).empty() &&
            !changedValue(ports[i], ports_[i], key).empty())
          return false;
    }
    return true;
  };
  if (made.empty() || !readsBack(made)) made = rewritten(*root, ports_, loaded_);
  if (!readsBack(made))
    return base::fail(refused + "its new contents would not read back");

  const size_t slash = path_.find_last_of('/');
  if (slash != std::string::npos && slash > 0 &&
      !dos::makeNativeDirectories(path_.substr(0, slash)))
    return base::fail(
        refused + "its folder cannot be made (" + std::strerror(errno) + ")", errno);
  if (const base::Status written = dos::replaceFilePath(path_, made); !written)
    return base::fail(refused + written.reason(), written.error());
  loaded_ = ports_;
  return {};
}

void useDestinations(const PrinterSetup& setup) {
  for (int n = 1; n <= kPorts; ++n)
    dos::setConfiguredDestination(n, setup.port(n).destination);
}

}  // namespace stock
