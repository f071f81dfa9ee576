// The stock box (S in the printer choice menu): the label stock of a printer port,
// chosen from the label-product database by typing words of its brand, part or
// description, and saved in printers.toml.
#include <algorithm>
#include <string>
#include <vector>

#include "console/console.h"
#include "screen/layout.h"
#include "screen/screen.h"
#include "stock/stock.h"

namespace screen {

const base::Result<stock::Database>& stockDatabase() {
  static const base::Result<stock::Database> db = stock::Database::load();
  return db;
}

namespace {

// ---- where things stand in the box (interior rows and columns) ----
constexpr int kNowRow = 1;
constexpr int kFindRow = 2;
constexpr int kFindColumn = 8;  // after " Find: "
constexpr size_t kMaxWords = 30;
constexpr int kTopRuleRow = 3;
constexpr int kStockTop = 4;
constexpr int kStockRows = 13;
constexpr int kBottomRuleRow = kStockTop + kStockRows;
constexpr int kDetailRow = kBottomRuleRow + 1;
constexpr int kNoteRow = kDetailRow + 1;  // and the row under it
constexpr size_t kNameWidth = 34;  // "Brand Part" in the list; the description after it

int boxWidth() { return layout::kStockBox.right - layout::kStockBox.left + 1; }

// A text cut or padded with blanks to the width.
std::string fitted(std::string text, size_t width) {
  text.resize(width, ' ');
  return text;
}

// The products to choose from and the bar over them. Entry 0 is "none"; entry i is
// products[i - 1].
struct StockList {
  const stock::Database* db = nullptr;  // none when the database could not be read
  std::string words;                    // as typed, in code page 437
  std::vector<const stock::Product*> products;
  int bar = 0;  // the entry under the bar
  int top = 0;  // the entry on the first row of the list

  int entries() const { return static_cast<int>(products.size()) + 1; }
  const stock::Product* under() const {
    return bar == 0 ? nullptr : products[static_cast<size_t>(bar - 1)];
  }

  void moveBar(int to) {
    bar = std::clamp(to, 0, entries() - 1);
    if (bar < top) top = bar;
    if (bar >= top + kStockRows) top = bar - kStockRows + 1;
  }
  // PgUp and PgDn: the list and the bar move by a page.
  void page(int by) {
    top = std::clamp(top + by, 0, std::max(0, entries() - kStockRows));
    moveBar(bar + by);
  }
  // The products that hold every word typed; the bar on the first of them.
  void refilter() {
    if (db == nullptr) return;
    products = db->filter(con::cp437ToUtf8(words));
    top = 0;
    moveBar(words.empty() || products.empty() ? 0 : 1);
  }
  // The bar on this product, when the list holds it.
  void showProduct(const stock::Product* product) {
    const auto at = std::find(products.begin(), products.end(), product);
    if (product != nullptr && at != products.end())
      moveBar(static_cast<int>(at - products.begin()) + 1);
  }
};

// ---------------------------------------------------------------------------------------
// Drawing
// ---------------------------------------------------------------------------------------

void writeRow(int row, const std::string& text, const ColourPair& colours) {
  setColourPair(colours);
  con::gotoXY(1, row);
  con::writeGlyphs(fitted(text, static_cast<size_t>(boxWidth())));
}

std::string entryText(const StockList& list, int entry) {
  if (entry == 0) return " none";
  const stock::Product& p = *list.products[static_cast<size_t>(entry - 1)];
  return " " + fitted(con::utf8ToCp437(p.name()), kNameWidth) + " " +
         con::utf8ToCp437(p.description);
}

// A text in rows of at most this width, broken at blanks where it can be.
std::vector<std::string> wrapped(const std::string& text, size_t width) {
  std::vector<std::string> rows;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = std::min(text.size(), at + width);
    if (end < text.size()) {
      const size_t blank = text.rfind(' ', end);
      if (blank != std::string::npos && blank > at) end = blank;
    }
    rows.push_back(text.substr(at, end - at));
    at = end;
    while (at < text.size() && text[at] == ' ') ++at;
  }
  return rows;
}

void drawList(const StockList& list, const std::string& problem) {
  // Why there is nothing but "none", under it.
  const std::vector<std::string> why =
      wrapped(con::utf8ToCp437(problem), static_cast<size_t>(boxWidth() - 2));
  for (int row = 0; row < kStockRows; ++row) {
    const int entry = list.top + row;
    std::string text;
    if (entry < list.entries()) {
      text = entryText(list, entry);
    } else if (entry - list.entries() < static_cast<int>(why.size())) {
      text = " " + why[static_cast<size_t>(entry - list.entries())];
    }
    writeRow(kStockTop + row, text,
             entry == list.bar ? colours().indexBar : colours().dialog);
  }
}

// The words typed, and how many products hold them.
void drawFind(const StockList& list) {
  std::string count;
  if (list.db != nullptr)
    count = std::to_string(list.products.size()) + " of " +
            std::to_string(list.db->products().size()) + " ";
  std::string row = fitted(" Find: " + list.words, static_cast<size_t>(boxWidth()));
  row.replace(row.size() - count.size(), count.size(), count);
  writeRow(kFindRow, row, colours().dialog);
}

// What the entry under the bar is: paper, grid and label size, and below that why it
// cannot be printed on, or that the port's destination does not take pages.
void drawDetail(const StockList& list, bool takesPages) {
  const stock::Product* p = list.under();
  std::string detail, note;
  if (p == nullptr) {
    detail = " No product: text lines, or a PDF page per row of labels";
  } else {
    detail = " Paper " + con::utf8ToCp437(p->paperText()) + "   Grid " + p->gridText() +
             "   Label " + con::utf8ToCp437(p->labelSizeText());
    if (!p->printable()) {
      note = "Not printed on: " + con::utf8ToCp437(p->fault);
    } else if (!takesPages) {
      note = "Its pages need a destination pdf:FILE, pdf|command or png:FILE";
    }
  }
  writeRow(kDetailRow, detail, colours().dialog);
  const std::vector<std::string> rows =
      wrapped(note, static_cast<size_t>(boxWidth() - 2));
  for (int row = 0; row < 2; ++row)
    writeRow(kNoteRow + row,
             static_cast<size_t>(row) < rows.size() ? " " + rows[static_cast<size_t>(row)]
                                                    : std::string(),
             colours().dialog);
}

// A reason over the detail and note rows, in the alert colours.
void drawFailure(std::string reason) {
  const std::string& path = state().printers.path();
  const size_t slash = path.find_last_of('/');
  if (!path.empty() && slash != std::string::npos) {
    for (size_t at; (at = reason.find(path)) != std::string::npos;)
      reason.replace(at, path.size(), path.substr(slash + 1));
  }
  const std::vector<std::string> rows =
      wrapped(con::utf8ToCp437(reason), static_cast<size_t>(boxWidth() - 2));
  for (int row = 0; row < 3; ++row)
    writeRow(kDetailRow + row,
             static_cast<size_t>(row) < rows.size() ? " " + rows[static_cast<size_t>(row)]
                                                    : std::string(),
             colours().alert);
}

void drawRule(int row) {
  writeRow(row, std::string(static_cast<size_t>(boxWidth()), '\xC4'), colours().dialog);
}

// ---------------------------------------------------------------------------------------
// Choosing
// ---------------------------------------------------------------------------------------

// The port's stock becomes the entry under the bar and is saved. A new product starts
// at its first cell; the same product again changes nothing. On failure the port keeps
// what it had.
base::Status choose(int port, const StockList& list) {
  stock::PortSetup& setup = state().printers.port(port);
  const stock::PortSetup before = setup;
  const stock::Product* p = list.under();
  if (p == nullptr) {
    if (!stock::namesStock(setup.stock)) return {};
    setup.stock.clear();  // written as "none"
  } else {
    if (list.db->find(setup.stock) == p) return {};
    setup.stock = p->name();
    setup.nextCell = 1;
  }
  base::Status saved = state().printers.save();
  if (!saved) setup = before;
  return saved;
}

}  // namespace

bool stockBox(int port, const base::Result<stock::Database>& database) {
  const ColourPair& text = colours().dialog;
  const layout::Rect& r = layout::kStockBox;
  con::WindowHandle box = con::CreateWindow(r.left, r.top, r.right, r.bottom, 6, 7,
                                            text.fg, text.bg, 0, text.fg, text.bg);
  con::SetWindowTitle(box, " Enter to choose   Esc to exit without changing ", text.fg,
                      text.bg, 3);
  con::ShowWindow(box);

  StockList list;
  std::string problem;
  if (database) {
    list.db = &*database;
    list.refilter();
  } else {
    problem = database.reason();
  }
  const std::string& now = state().printers.port(port).stock;
  if (list.db != nullptr) list.showProduct(list.db->find(now));
  writeRow(
      kNowRow,
      fitted(" Label stock of " + std::string(printerChoiceText(port)), kNameWidth + 2) +
          "Now: " +
          (stock::namesStock(now) ? con::utf8ToCp437(now) : std::string("none")),
      text);
  drawRule(kTopRuleRow);
  drawRule(kBottomRuleRow);
  const bool takesPages = dos::parseDestination(dos::printerDestination(port)).pdf;
  con::SetCursorType(con::CursorType::Block);
  con::SetCursorType(con::CursorType::Show);

  bool changed = false;
  bool redraw = true;
  for (;;) {
    if (redraw) {
      drawFind(list);
      drawList(list, problem);
      drawDetail(list, takesPages);
    }
    redraw = true;
    con::gotoXY(kFindColumn + static_cast<int>(list.words.size()), kFindRow);
    int code;
    if (!readWholeKey(code)) {
      switch (code) {
        case con::scan::Up:
          list.moveBar(list.bar - 1);
          break;
        case con::scan::Down:
          list.moveBar(list.bar + 1);
          break;
        case con::scan::PgUp:
          list.page(-kStockRows);
          break;
        case con::scan::PgDn:
          list.page(kStockRows);
          break;
        case con::scan::Home:
          list.moveBar(0);
          break;
        case con::scan::End:
          list.moveBar(list.entries() - 1);
          break;
        default:
          redraw = false;
      }
      continue;
    }
    if (code == con::key::Esc) break;
    if (code == con::key::Enter) {
      const stock::Product* p = list.under();
      if (p != nullptr && !p->printable()) {
        redraw = false;  // the note says why
        continue;
      }
      const stock::PortSetup before = state().printers.port(port);
      if (base::Status saved = choose(port, list); !saved) {
        drawFailure(saved.reason());
        redraw = false;
        continue;
      }
      changed = !(state().printers.port(port) == before);
      break;
    }
    if (code == con::key::Backspace && !list.words.empty()) {
      list.words.pop_back();
      list.refilter();
    } else if (code >= ' ' && code != 0x7F && list.words.size() < kMaxWords &&
               list.db != nullptr) {
      list.words += static_cast<char>(code);
      list.refilter();
    } else {
      redraw = false;
    }
  }
  con::DestroyWindow(box);
  return changed;
}

}  // namespace screen
