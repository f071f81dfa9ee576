// The label-product database: the glabels template files (brand, part, equiv aliases,
// paper, label shape with its markup margin, layouts) read with pugixml, the paper sizes
// beside them, and the user's own products in the same format.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <pugixml.hpp>

#include "dos/dos.h"
#include "stock/internal.h"
#include "stock/stock.h"

namespace stock {

// ---------------------------------------------------------------------------------------
// Lengths
// ---------------------------------------------------------------------------------------

base::Result<double> parseLength(std::string_view text) {
  std::string_view rest = detail::trimmed(text);
  bool negative = false;
  if (!rest.empty() && (rest[0] == '+' || rest[0] == '-')) {
    negative = rest[0] == '-';
    rest.remove_prefix(1);
  }
  if (rest.empty() || !((rest[0] >= '0' && rest[0] <= '9') || rest[0] == '.'))
    return base::fail("\"" + std::string(text) + "\" is not a length");
  double number = 0;
  const auto [end, error] =
      std::from_chars(rest.data(), rest.data() + rest.size(), number);
  if (error != std::errc() || !std::isfinite(number))
    return base::fail("\"" + std::string(text) + "\" is not a length");
  const std::string unit = detail::lowerAscii(
      detail::trimmed(rest.substr(static_cast<size_t>(end - rest.data()))));
  double perUnit = 0;
  if (unit.empty() || unit == "pt") {
    perUnit = 1;
  } else if (unit == "in") {
    perUnit = 72;
  } else if (unit == "mm") {
    perUnit = kPointsPerMm;
  } else if (unit == "cm") {
    perUnit = 10 * kPointsPerMm;
  } else if (unit == "pc") {
    perUnit = 12;
  } else {
    return base::fail("\"" + std::string(text) +
                      "\" is not a length (units: pt, in, mm, cm)");
  }
  return (negative ? -number : number) * perUnit;
}

// ---------------------------------------------------------------------------------------
// A product's cells and what a listing shows of it
// ---------------------------------------------------------------------------------------

std::vector<Cell> Product::cells() const {
  std::vector<Cell> all;
  for (const Layout& l : layouts)
    for (int y = 0; y < l.ny; ++y)
      for (int x = 0; x < l.nx; ++x)
        all.push_back({l.x0 + x * l.dx, l.y0 + y * l.dy, labelWidth, labelHeight});
  // Row by row across every layout: cells whose tops differ by less than a hundredth of
  // a point stand in one row.
  std::stable_sort(all.begin(), all.end(), [](const Cell& a, const Cell& b) {
    if (std::fabs(a.y - b.y) >= 0.01) return a.y < b.y;
    return a.x < b.x;
  });
  return all;
}

int Product::cellCount() const {
  int count = 0;
  for (const Layout& l : layouts) count += l.nx * l.ny;
  return count;
}

bool Product::roll() const {
  return cellCount() == 1 && detail::lowerAscii(paperId) == "other";
}

namespace {

// A number with at most `decimals` decimals, trailing zeros taken off.
std::string decimal(double value, int decimals) {
  char text[32];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  std::string out = text;
  if (out.find('.') != std::string::npos) {
    while (out.back() == '0') out.pop_back();
    if (out.back() == '.') out.pop_back();
  }
  return out == "-0" ? "0" : out;
}

std::string inUnit(double points, bool metric) {
  return metric ? decimal(points / kPointsPerMm, 1) : decimal(points / 72, 3);
}

}  // namespace

std::string Product::paperText() const { return roll() ? "roll" : paperName; }

std::string Product::gridText() const {
  std::string text;
  for (const Layout& l : layouts) {
    if (!text.empty()) text += " + ";
    text += std::to_string(l.nx) + " x " + std::to_string(l.ny);
  }
  return text.empty() ? "-" : text;
}

std::string Product::labelSizeText() const {
  const std::string unit = metric ? " mm" : " in";
  switch (shape) {
    case Shape::Round:
      return inUnit(labelWidth, metric) + unit + " round";
    case Shape::Cd:
      return inUnit(labelWidth, metric) + unit + " CD";
    case Shape::None:
      return "-";
    default:
      return inUnit(labelWidth, metric) + " x " + inUnit(labelHeight, metric) + unit;
  }
}

// ---------------------------------------------------------------------------------------
// Reading the files
// ---------------------------------------------------------------------------------------

namespace {

struct Paper {
  std::string name;
  std::string pwg;
  double width = 0, height = 0;
};
using Papers = std::map<std::string, Paper>;  // by id in lower case

// A template as its file gives it, before aliases are resolved.
struct Entry {
  Product product;
  std::string equiv;  // the part it is the same as
  std::string size;   // the paper id ("Other": the template's own width and height)
  std::string width, height;
};

// The line of a byte offset in a file, from 1.
long lineOf(const std::string& data, ptrdiff_t offset) {
  offset = std::clamp<ptrdiff_t>(offset, 0, static_cast<ptrdiff_t>(data.size()));
  return 1 + std::count(data.begin(), data.begin() + offset, '\n');
}

// The attribute's length, or why it is not one.
bool lengthOf(const pugi::xml_node& node, const char* name, double fallback, double& out,
              std::string& fault) {
  const pugi::xml_attribute a = node.attribute(name);
  if (!a || detail::trimmed(a.value()).empty()) {
    out = fallback;
    return true;
  }
  const base::Result<double> length = parseLength(a.value());
  if (!length) {
    if (fault.empty())
      fault = std::string(node.name()) + " " + name + ": " + length.reason();
    return false;
  }
  out = *length;
  return true;
}

bool requiredLength(const pugi::xml_node& node, const char* name, double& out,
                    std::string& fault) {
  if (!node.attribute(name)) {
    if (fault.empty()) fault = std::string(node.name()) + " has no " + name;
    return false;
  }
  return lengthOf(node, name, 0, out, fault);
}

bool inMetric(std::string_view length) {
  return detail::lowerAscii(detail::trimmed(length)).find("in") == std::string::npos;
}

// Without a markup margin, the markup rectangles of a label (x1, y1, w, h from its
// top-left corner) bound its text: the box around them all, inside the label. A
// rectangle that does not read is left out; it only narrows where the text goes.
void readMarkupRectangles(const pugi::xml_node& label, Product& p) {
  double left = p.labelWidth, top = p.labelHeight, right = 0, bottom = 0;
  for (const pugi::xml_node rect : label.children("Markup-rect")) {
    double x = 0, y = 0, w = 0, h = 0;
    std::string ignored;
    if (!lengthOf(rect, "x1", 0, x, ignored) || !lengthOf(rect, "y1", 0, y, ignored) ||
        !lengthOf(rect, "w", 0, w, ignored) || !lengthOf(rect, "h", 0, h, ignored) ||
        w <= 0 || h <= 0)
      continue;
    left = std::min(left, x);
    top = std::min(top, y);
    right = std::max(right, x + w);
    bottom = std::max(bottom, y + h);
  }
  if (right <= left || bottom <= top) return;  // none: the text may fill the label
  p.markup = {std::clamp(left, 0.0, p.labelWidth), std::clamp(top, 0.0, p.labelHeight),
              std::clamp(p.labelWidth - right, 0.0, p.labelWidth),
              std::clamp(p.labelHeight - bottom, 0.0, p.labelHeight)};
}

// The label element of a template: its shape, size, margin and layouts.
void readLabel(const pugi::xml_node& label, Product& p) {
  const std::string tag = label.name();
  std::string& fault = p.fault;
  if (tag == "Label-rectangle") {
    p.shape = Shape::Rectangle;
    requiredLength(label, "width", p.labelWidth, fault);
    requiredLength(label, "height", p.labelHeight, fault);
    // The rounding of the corners only shows in an outline: one that does not read is
    // square.
    std::string ignored;
    lengthOf(label, "round", 0, p.round, ignored);
    p.metric = inMetric(label.attribute("width").value());
  } else if (tag == "Label-ellipse") {
    p.shape = Shape::Ellipse;
    requiredLength(label, "width", p.labelWidth, fault);
    requiredLength(label, "height", p.labelHeight, fault);
    p.metric = inMetric(label.attribute("width").value());
  } else {
    p.shape = tag == "Label-cd" ? Shape::Cd : Shape::Round;
    double radius = 0;
    requiredLength(label, "radius", radius, fault);
    p.labelWidth = p.labelHeight = 2 * radius;
    p.metric = inMetric(label.attribute("radius").value());
  }
  if (const pugi::xml_node margin = label.child("Markup-margin")) {
    lengthOf(margin, "size", 0, p.margin, fault);
    p.markup = {p.margin, p.margin, p.margin, p.margin};
  } else {
    readMarkupRectangles(label, p);
  }
  for (const pugi::xml_node layout : label.children("Layout")) {
    Layout l;
    l.nx = layout.attribute("nx").as_int(0);
    l.ny = layout.attribute("ny").as_int(0);
    if ((l.nx < 1 || l.ny < 1 || l.nx > 1000 || l.ny > 1000) && fault.empty())
      fault =
          "a layout of " + std::to_string(l.nx) + " x " + std::to_string(l.ny) + " cells";
    lengthOf(layout, "x0", 0, l.x0, fault);
    lengthOf(layout, "y0", 0, l.y0, fault);
    lengthOf(layout, "dx", 0, l.dx, fault);
    lengthOf(layout, "dy", 0, l.dy, fault);
    l.nx = std::clamp(l.nx, 0, 1000);
    l.ny = std::clamp(l.ny, 0, 1000);
    p.layouts.push_back(l);
  }
  if (p.layouts.empty() && fault.empty()) fault = "the label has no layout";
  if (fault.empty() && (p.labelWidth <= 0 || p.labelHeight <= 0))
    fault = "the label has no size";
}

// The templates of one file, in its order.
void readTemplates(const pugi::xml_node& root, const std::string& file, bool own,
                   std::vector<Entry>& out) {
  for (const pugi::xml_node t : root.children("Template")) {
    Entry e;
    Product& p = e.product;
    p.brand = std::string(detail::trimmed(t.attribute("brand").value()));
    p.part = std::string(detail::trimmed(t.attribute("part").value()));
    if (p.brand.empty() || p.part.empty()) continue;  // nothing to find it by
    p.description = t.attribute("_description").value();
    if (p.description.empty()) p.description = t.attribute("description").value();
    p.file = file;
    p.own = own;
    e.equiv = std::string(detail::trimmed(t.attribute("equiv").value()));
    e.size = t.attribute("size").value();
    e.width = t.attribute("width").value();
    e.height = t.attribute("height").value();
    for (const pugi::xml_node child : t.children()) {
      if (std::string_view(child.name()).rfind("Label-", 0) == 0) {
        readLabel(child, p);
        break;  // the first label shape is the product's
      }
    }
    out.push_back(std::move(e));
  }
}

void readPapers(const pugi::xml_node& root, Papers& papers) {
  for (const pugi::xml_node size : root.children("Paper-size")) {
    const std::string id = detail::lowerAscii(size.attribute("id").value());
    if (id.empty() || papers.count(id) != 0) continue;
    Paper paper;
    paper.name = size.attribute("_name").value();
    if (paper.name.empty()) paper.name = size.attribute("name").value();
    if (paper.name.empty()) paper.name = size.attribute("id").value();
    paper.pwg = size.attribute("pwg_size").value();
    const base::Result<double> w = parseLength(size.attribute("width").value());
    const base::Result<double> h = parseLength(size.attribute("height").value());
    if (!w || !h || *w <= 0 || *h <= 0) continue;
    paper.width = *w;
    paper.height = *h;
    papers.emplace(id, paper);
  }
}

// The paper of a template: a known size, or for "Other" its own width and height.
void choosePaper(const Entry& e, const Papers& papers, Product& p) {
  const std::string id = detail::lowerAscii(detail::trimmed(e.size));
  if (id.empty() || id == "other") {
    p.paperId = "Other";
    p.paperName = "Other";
    const base::Result<double> w = parseLength(e.width);
    const base::Result<double> h = parseLength(e.height);
    if (w && h && *w > 0 && *h > 0) {
      p.paperWidth = *w;
      p.paperHeight = *h;
    } else if (p.cellCount() == 1) {
      p.paperWidth = p.labelWidth;  // a roll's page is its label
      p.paperHeight = p.labelHeight;
    } else if (p.fault.empty()) {
      p.fault = "its paper has no size";
    }
    return;
  }
  const auto known = papers.find(id);
  if (known == papers.end()) {
    if (p.fault.empty()) p.fault = "its paper size \"" + e.size + "\" is not known";
    p.paperId = p.paperName = e.size;
    return;
  }
  p.paperId = e.size;
  p.paperName = known->second.name;
  p.pwgSize = known->second.pwg;
  p.paperWidth = known->second.width;
  p.paperHeight = known->second.height;
}

// Why a product of that shape is not printed on.
std::string shapeFault(Shape shape) {
  switch (shape) {
    case Shape::Round:
      return "it is a round label, and labels are printed on rectangular cells only";
    case Shape::Ellipse:
      return "it is an oval label, and labels are printed on rectangular cells only";
    case Shape::Cd:
      return "it is a CD label, and labels are printed on rectangular cells only";
    case Shape::None:
      return "its template describes no label";
    default:
      return std::string();
  }
}

// Parts compared with the numbers in them as numbers: 5160 after 960.
bool naturalLess(std::string_view a, std::string_view b) {
  size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    const bool da = a[i] >= '0' && a[i] <= '9', db = b[j] >= '0' && b[j] <= '9';
    if (da && db) {
      size_t ei = i, ej = j;
      while (ei < a.size() && a[ei] >= '0' && a[ei] <= '9') ++ei;
      while (ej < b.size() && b[ej] >= '0' && b[ej] <= '9') ++ej;
      std::string_view na = a.substr(i, ei - i), nb = b.substr(j, ej - j);
      while (na.size() > 1 && na[0] == '0') na.remove_prefix(1);
      while (nb.size() > 1 && nb[0] == '0') nb.remove_prefix(1);
      if (na.size() != nb.size()) return na.size() < nb.size();
      if (na != nb) return na < nb;
      i = ei;
      j = ej;
      continue;
    }
    const char ca = static_cast<char>(std::tolower(static_cast<unsigned char>(a[i])));
    const char cb = static_cast<char>(std::tolower(static_cast<unsigned char>(b[j])));
    if (ca != cb) return ca < cb;
    ++i;
    ++j;
  }
  return a.size() - i < b.size() - j;
}

bool productLess(const Product& a, const Product& b) {
  const std::string ba = detail::lowerAscii(a.brand), bb = detail::lowerAscii(b.brand);
  if (ba != bb) return ba < bb;
  return naturalLess(a.part, b.part);
}

// Gives an alias the geometry of the product it is the same as (following a chain of
// aliases, not round in circles).
void resolveAlias(Entry& e, const std::map<std::string, const Entry*>& byName,
                  const Papers& papers) {
  const Entry* target = &e;
  for (int step = 0; step < 16 && !target->equiv.empty(); ++step) {
    const auto found =
        byName.find(detail::normalName(e.product.brand + " " + target->equiv));
    if (found == byName.end() || found->second == target) {
      target = nullptr;
      break;
    }
    target = found->second;
  }
  Product& p = e.product;
  p.equivOf = e.equiv;
  if (target == nullptr || !target->equiv.empty()) {
    p.fault = "it is the same as " + p.brand + " " + e.equiv +
              ", which the database does not describe";
    return;
  }
  const Product& same = target->product;
  p.shape = same.shape;
  p.labelWidth = same.labelWidth;
  p.labelHeight = same.labelHeight;
  p.round = same.round;
  p.margin = same.margin;
  p.markup = same.markup;
  p.metric = same.metric;
  p.layouts = same.layouts;
  p.fault = same.fault;
  if (p.description.empty()) p.description = same.description;
  choosePaper(*target, papers, p);
}

// Reads a file: its root tells templates from paper sizes (and from the other files of
// the folder, which are left alone).
bool readFile(const std::string& path, bool own, std::vector<Entry>& entries,
              Papers& papers, bool papersOnly, std::vector<std::string>& problems) {
  const base::Result<std::string> data = detail::readWholeFile(path);
  if (!data) {
    problems.push_back(path + ": " + data.reason());
    return false;
  }
  pugi::xml_document document;
  const pugi::xml_parse_result parsed = document.load_buffer(data->data(), data->size());
  if (!parsed) {
    problems.push_back(path + ": line " + std::to_string(lineOf(*data, parsed.offset)) +
                       ": " + parsed.description());
    return false;
  }
  const pugi::xml_node root = document.document_element();
  const std::string_view kind = root.name();
  if (kind == "Glabels-paper-sizes" && papersOnly) readPapers(root, papers);
  if (kind == "Glabels-templates" && !papersOnly) readTemplates(root, path, own, entries);
  return kind == "Glabels-templates";
}

bool isXml(const std::string& name) {
  return name.size() > 4 && detail::lowerAscii(name.substr(name.size() - 4)) == ".xml";
}

}  // namespace

// ---------------------------------------------------------------------------------------
// The database
// ---------------------------------------------------------------------------------------

base::Result<Database> Database::load(const SearchPath& where) {
  Database db;
  struct Folder {
    std::string path;
    bool own;
  };
  std::vector<Folder> folders;
  if (!where.ownDirectory.empty()) folders.push_back({where.ownDirectory, true});
  for (const std::string& dir : where.dataDirectories)
    folders.push_back({templatesFolder(dir), false});

  // The paper sizes first (the user's own before the system's), then the templates.
  Papers papers;
  std::vector<Entry> entries;
  std::vector<std::string> ignored;
  for (const Folder& f : folders)
    for (const std::string& name : dos::filesIn(f.path))
      if (isXml(name))
        readFile(detail::joinPath(f.path, name), f.own, entries, papers, true, ignored);
  int systemFiles = 0;
  for (const Folder& f : folders) {
    for (const std::string& name : dos::filesIn(f.path)) {
      if (!isXml(name)) continue;
      if (readFile(detail::joinPath(f.path, name), f.own, entries, papers, false,
                   db.problems_) &&
          !f.own)
        ++systemFiles;
    }
  }
  if (systemFiles == 0) {
    std::string looked;
    for (const Folder& f : folders)
      if (!f.own) looked += (looked.empty() ? "" : ", ") + f.path;
    const std::string missing =
        std::string("the label-product database is not installed (") +
        "no templates in " + (looked.empty() ? "any folder" : looked) +
        "): install the package " + kDatabasePackage + " (sudo apt-get install " +
        kDatabasePackage + ")";
    if (entries.empty()) return base::fail(missing);
    db.problems_.push_back(missing);
  }

  // The first of a name wins: the user's own, then the data folders in their order.
  std::map<std::string, const Entry*> byName;
  for (const Entry& e : entries) byName.emplace(detail::normalName(e.product.name()), &e);
  std::vector<Entry> kept;
  kept.reserve(byName.size());
  for (const auto& [name, entry] : byName) kept.push_back(*entry);
  std::map<std::string, const Entry*> keptByName;
  for (const Entry& e : kept)
    keptByName.emplace(detail::normalName(e.product.name()), &e);
  for (Entry& e : kept) {
    if (e.equiv.empty()) {
      choosePaper(e, papers, e.product);
      if (e.product.fault.empty()) e.product.fault = shapeFault(e.product.shape);
    }
  }
  for (Entry& e : kept) {
    if (!e.equiv.empty()) {
      resolveAlias(e, keptByName, papers);
      if (e.product.fault.empty()) e.product.fault = shapeFault(e.product.shape);
    }
  }
  for (Entry& e : kept) db.products_.push_back(std::move(e.product));
  std::sort(db.products_.begin(), db.products_.end(), productLess);
  return db;
}

const Product* Database::find(std::string_view brandAndPart) const {
  const std::string wanted = detail::normalName(brandAndPart);
  for (const Product& p : products_)
    if (detail::normalName(p.name()) == wanted) return &p;
  return nullptr;
}

base::Result<const Product*> Database::printableProduct(
    std::string_view brandAndPart) const {
  const Product* p = find(brandAndPart);
  if (p == nullptr) {
    std::string text = "\"" + std::string(detail::trimmed(brandAndPart)) +
                       "\" is not a product of the label-product database";
    // The nearest names: those holding every word, else the last word (a part).
    std::vector<const Product*> near = filter(brandAndPart);
    if (near.empty()) {
      std::string_view words = detail::trimmed(brandAndPart);
      const size_t blank = words.find_last_of(' ');
      if (blank != std::string_view::npos) near = filter(words.substr(blank + 1));
    }
    if (!near.empty()) {
      text += "; perhaps ";
      for (size_t i = 0; i < near.size() && i < 5; ++i)
        text += (i > 0 ? ", " : "") + near[i]->name();
      if (near.size() > 5) text += ", ...";
    }
    return base::fail(text);
  }
  if (!p->printable())
    return base::fail(p->name() + " cannot be printed on: " + p->fault);
  return p;
}

std::vector<const Product*> Database::filter(std::string_view words) const {
  std::vector<std::string> wanted;
  const std::string all = detail::normalName(words);
  size_t start = 0;
  while (start < all.size()) {
    size_t blank = all.find(' ', start);
    if (blank == std::string::npos) blank = all.size();
    wanted.push_back(all.substr(start, blank - start));
    start = blank + 1;
  }
  std::vector<const Product*> found;
  for (const Product& p : products_) {
    const std::string text =
        detail::lowerAscii(p.brand + " " + p.part + " " + p.description);
    const bool every = std::all_of(
        wanted.begin(), wanted.end(),
        [&](const std::string& w) { return text.find(w) != std::string::npos; });
    if (every) found.push_back(&p);
  }
  return found;
}

std::string listing(const std::vector<const Product*>& products) {
  std::vector<std::array<std::string, 6>> rows;
  std::array<size_t, 6> widths{};
  for (const Product* p : products) {
    std::string description = p->description;
    if (!p->printable()) description += " (not printed on: " + p->fault + ")";
    rows.push_back({p->brand, p->part, p->paperText(), p->gridText(), p->labelSizeText(),
                    description});
    for (size_t c = 0; c < 5; ++c) widths[c] = std::max(widths[c], rows.back()[c].size());
  }
  std::string out;
  for (const auto& row : rows) {
    std::string line;
    for (size_t c = 0; c < 5; ++c)
      line += row[c] + std::string(widths[c] - row[c].size() + 2, ' ');
    line += row[5];
    while (!line.empty() && line.back() == ' ') line.pop_back();
    out += line + "\n";
  }
  return out;
}

}  // namespace stock
