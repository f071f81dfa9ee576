// The document: cairo's PDF surface writing into the caller's sink, or an image surface
// a page whose PNG goes to the caller's picture sink; the glyphs of code page 437 placed
// on the 10-by-6 grid in blocks that may be scaled, turned and clipped.
#include <cairo-ft.h>
#include <cairo-pdf.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <numbers>

#include "console/console.h"
#include "pdf/pdf.h"

namespace pdf {

namespace {

cairo_font_face_t* face = nullptr;

// What fontconfig and cairo keep for the whole run is given back at its end.
void releaseFonts() {
  if (face) cairo_font_face_destroy(face);
  face = nullptr;
  cairo_debug_reset_static_data();
  FcFini();
}

// The font every page is drawn in, found once through fontconfig (a substitute
// monospace font when DejaVu Sans Mono is missing: it is scaled to the grid as well).
cairo_font_face_t* gridFontFace() {
  if (face) return face;
  face = [] {
    FcPattern* pattern =
        FcNameParse(reinterpret_cast<const FcChar8*>("DejaVu Sans Mono:spacing=mono"));
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    cairo_font_face_t* made =
        match ? cairo_ft_font_face_create_for_pattern(match)
              : cairo_toy_font_face_create("monospace", CAIRO_FONT_SLANT_NORMAL,
                                           CAIRO_FONT_WEIGHT_NORMAL);
    if (match) FcPatternDestroy(match);  // the face keeps its own reference
    return made;
  }();
  std::atexit(releaseFonts);
  return face;
}

void useGridFontFace(cairo_t* cr) {
  cairo_set_font_face(cr, gridFontFace());
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  cairo_set_font_options(cr, options);
  cairo_font_options_destroy(options);
}

// How the font is sized on the grid: its advance makes exactly one column; its height,
// from the top of the highest glyph of code page 437 to the bottom of the lowest (the
// full block reaches both), makes exactly one line, so a line's ink stays in its line.
struct GridFont {
  double across = 12;    // font size across
  double down = 12;      // font size down
  double baseline = 10;  // from the top of a line to the glyphs' baseline
};

const GridFont& gridFont() {
  static const GridFont font = [] {
    GridFont f;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1);
    cairo_t* cr = cairo_create(surface);
    useGridFontFace(cr);
    constexpr double kSize = 100;  // measured large, for precision
    cairo_set_font_size(cr, kSize);
    cairo_text_extents_t m;
    cairo_text_extents(cr, "M", &m);
    double top = 0, bottom = 0;
    for (int byte = 1; byte < 256; ++byte) {
      cairo_text_extents_t e;
      cairo_text_extents(cr, con::cp437ToUtf8(static_cast<uint8_t>(byte)).c_str(), &e);
      if (e.width <= 0 || e.height <= 0) continue;
      top = std::max(top, -e.y_bearing);
      bottom = std::max(bottom, e.y_bearing + e.height);
    }
    cairo_font_extents_t extents;
    cairo_font_extents(cr, &extents);
    if (top <= 0) top = extents.ascent;
    if (bottom <= 0) bottom = extents.descent;
    if (m.x_advance > 0) f.across = kSize * kColumnWidth / m.x_advance;
    if (top + bottom > 0) f.down = kSize * kLineHeight / (top + bottom);
    f.baseline = top / kSize * f.down;
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    return f;
  }();
  return font;
}

cairo_status_t writeToSink(void* closure, const unsigned char* data,
                           unsigned int length) {
  auto* sink = static_cast<std::function<bool(const unsigned char*, size_t)>*>(closure);
  return (*sink)(data, length) ? CAIRO_STATUS_SUCCESS : CAIRO_STATUS_WRITE_ERROR;
}

// Prepares a context for drawing grid text in black.
void setUpContext(cairo_t* cr) {
  useGridFontFace(cr);
  cairo_matrix_t size;
  cairo_matrix_init_scale(&size, gridFont().across, gridFont().down);
  cairo_set_font_matrix(cr, &size);
  cairo_set_source_rgb(cr, 0, 0, 0);
}

// One line of text at the block's origin: every glyph but the blanks, each at its
// column of the grid.
void drawLine(cairo_t* cr, const GridText& t) {
  std::string utf8;
  std::vector<int> columns;
  for (size_t i = 0; i < t.text.size(); ++i) {
    const auto byte = static_cast<uint8_t>(t.text[i]);
    if (byte == ' ') continue;
    utf8 += con::cp437ToUtf8(byte);
    columns.push_back(t.column + static_cast<int>(i));
  }
  if (columns.empty()) return;
  cairo_glyph_t* glyphs = nullptr;
  int count = 0;
  if (cairo_scaled_font_text_to_glyphs(
          cairo_get_scaled_font(cr), 0, 0, utf8.data(), static_cast<int>(utf8.size()),
          &glyphs, &count, nullptr, nullptr, nullptr) != CAIRO_STATUS_SUCCESS) {
    return;
  }
  // One glyph per character: the grid font has no ligatures.
  for (int g = 0; g < count && g < static_cast<int>(columns.size()); ++g) {
    glyphs[g].x = columns[static_cast<size_t>(g)] * kColumnWidth;
    glyphs[g].y = t.line * kLineHeight + gridFont().baseline;
  }
  cairo_show_glyphs(cr, glyphs, count);
  cairo_glyph_free(glyphs);
}

void drawBlock(cairo_t* cr, const TextBlock& block) {
  cairo_save(cr);
  if (!block.clip.empty()) {
    cairo_rectangle(cr, block.clip.x, block.clip.y, block.clip.width, block.clip.height);
    cairo_clip(cr);
  }
  cairo_translate(cr, block.x, block.y);
  if (block.turned) cairo_rotate(cr, std::numbers::pi / 2);
  cairo_scale(cr, block.scale, block.scale);
  for (const GridText& t : block.texts) drawLine(cr, t);
  cairo_restore(cr);
}

// A hairline just inside each rectangle, so that the outline is ink of the cell itself.
void drawOutlines(cairo_t* cr, const std::vector<Rect>& outlines) {
  if (outlines.empty()) return;
  constexpr double kHairline = 0.5;
  cairo_save(cr);
  cairo_set_line_width(cr, kHairline);
  for (const Rect& r : outlines) {
    cairo_rectangle(cr, r.x + kHairline / 2, r.y + kHairline / 2, r.width - kHairline,
                    r.height - kHairline);
  }
  cairo_stroke(cr);
  cairo_restore(cr);
}

void drawPage(cairo_t* cr, const Page& page) {
  for (const TextBlock& block : page.blocks) drawBlock(cr, block);
  drawOutlines(cr, page.outlines);
}

}  // namespace

struct GridDocument::Cairo {
  cairo_surface_t* surface = nullptr;  // the PDF's, for the whole document
  cairo_t* cr = nullptr;
  bool pictureFailed = false;  // a page's picture could not be made
  ByteSink forward;            // what cairo's writes go through

  ~Cairo() {
    if (cr) cairo_destroy(cr);
    if (surface) cairo_surface_destroy(surface);
  }

  bool startPdf(const Page& first) {
    surface = cairo_pdf_surface_create_for_stream(writeToSink, &forward, first.width,
                                                  first.height);
    cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_CREATOR, "Glimmerquist");
    cr = cairo_create(surface);
    if (cairo_status(cr) != CAIRO_STATUS_SUCCESS) return false;
    setUpContext(cr);
    return cairo_status(cr) == CAIRO_STATUS_SUCCESS;
  }

  // A page as a picture on white, written whole as one PNG.
  bool picture(const Page& page, double dotsPerInch, const PictureSink& pictures) {
    const double dots = dotsPerInch / kPointsPerInch;
    const int width = std::max(1, static_cast<int>(std::ceil(page.width * dots - 1e-6)));
    const int height =
        std::max(1, static_cast<int>(std::ceil(page.height * dots - 1e-6)));
    cairo_surface_t* image =
        cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    cairo_t* context = cairo_create(image);
    cairo_set_source_rgb(context, 1, 1, 1);
    cairo_paint(context);
    cairo_scale(context, dots, dots);
    setUpContext(context);
    drawPage(context, page);
    cairo_surface_flush(image);
    bool made = cairo_status(context) == CAIRO_STATUS_SUCCESS && pictures.beginPage();
    if (made)
      made = cairo_surface_write_to_png_stream(image, writeToSink, &forward) ==
             CAIRO_STATUS_SUCCESS;
    if (made) made = pictures.endPage();
    cairo_destroy(context);
    cairo_surface_destroy(image);
    return made;
  }
};

GridDocument::GridDocument(ByteSink sink) : sink_(std::move(sink)) {}

GridDocument::GridDocument(PictureSink pictures, double dotsPerInch)
    : sink_(pictures.bytes), pictures_(std::move(pictures)), dotsPerInch_(dotsPerInch) {}

GridDocument::~GridDocument() = default;

bool GridDocument::failed() const {
  if (sinkFailed_) return true;
  if (!cairo_) return false;
  if (cairo_->pictureFailed) return true;
  return cairo_->surface != nullptr &&
         (cairo_surface_status(cairo_->surface) != CAIRO_STATUS_SUCCESS ||
          cairo_status(cairo_->cr) != CAIRO_STATUS_SUCCESS);
}

void GridDocument::page(const PageGeometry& geometry,
                        const std::vector<GridText>& texts) {
  Page one{geometry.width, geometry.height, {}, {}};
  one.blocks.push_back(TextBlock{geometry.left, geometry.top, 1, false, {}, texts});
  page(one);
}

void GridDocument::page(const Page& page) {
  if (finished_ || failed()) return;
  if (!cairo_) {
    cairo_ = std::make_unique<Cairo>();
    cairo_->forward = [this](const unsigned char* data, size_t count) {
      if (sinkFailed_) return false;
      if (!sink_(data, count)) sinkFailed_ = true;
      return !sinkFailed_;
    };
    if (dotsPerInch_ <= 0 && !cairo_->startPdf(page)) return;
  } else if (dotsPerInch_ <= 0) {
    cairo_pdf_surface_set_size(cairo_->surface, page.width, page.height);
  }
  if (dotsPerInch_ > 0) {
    if (!cairo_->picture(page, dotsPerInch_, pictures_)) cairo_->pictureFailed = true;
  } else {
    drawPage(cairo_->cr, page);
    cairo_show_page(cairo_->cr);
  }
  ++pages_;
}

bool GridDocument::finish() {
  if (finished_) return !failed();
  finished_ = true;
  if (!cairo_) return !sinkFailed_;
  if (cairo_->surface != nullptr) cairo_surface_finish(cairo_->surface);
  return !failed();
}

}  // namespace pdf
