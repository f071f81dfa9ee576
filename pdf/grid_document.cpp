// The PDF document: cairo's PDF surface writing into the caller's sink, and the glyphs
// of code page 437 placed on the 10-by-6 grid.
#include <cairo-ft.h>
#include <cairo-pdf.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>

#include <cstdint>
#include <cstdlib>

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

cairo_status_t writeToSink(void* closure, const unsigned char* data,
                           unsigned int length) {
  auto* sink = static_cast<std::function<bool(const unsigned char*, size_t)>*>(closure);
  return (*sink)(data, length) ? CAIRO_STATUS_SUCCESS : CAIRO_STATUS_WRITE_ERROR;
}

}  // namespace

struct GridDocument::Cairo {
  cairo_surface_t* surface = nullptr;
  cairo_t* cr = nullptr;
  cairo_scaled_font_t* font = nullptr;  // the grid font at its size on the page
  double baseline = 0;                  // from the top of a line to the glyphs' baseline
  ByteSink forward;                     // what cairo's writes go through

  ~Cairo() {
    if (cr) cairo_destroy(cr);
    if (surface) cairo_surface_destroy(surface);
  }

  bool start(const PageGeometry& first) {
    surface = cairo_pdf_surface_create_for_stream(writeToSink, &forward, first.width,
                                                  first.height);
    cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_CREATOR, "Glimmerquist");
    cr = cairo_create(surface);
    if (cairo_status(cr) != CAIRO_STATUS_SUCCESS) return false;

    // The font's own advance at size 1 sets the scale that makes it exactly one column.
    cairo_set_font_face(cr, gridFontFace());
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_set_font_options(cr, options);
    cairo_font_options_destroy(options);
    cairo_set_font_size(cr, 1.0);
    cairo_text_extents_t m;
    cairo_text_extents(cr, "M", &m);
    const double scale = m.x_advance > 0 ? kColumnWidth / m.x_advance : 12.0;
    cairo_set_font_size(cr, scale);
    cairo_font_extents_t extents;
    cairo_font_extents(cr, &extents);
    // The glyphs' height centred on the line, so box-drawing characters of lines above
    // and below meet as far as they reach.
    baseline = (kLineHeight + extents.ascent - extents.descent) / 2;
    font = cairo_get_scaled_font(cr);
    cairo_set_source_rgb(cr, 0, 0, 0);
    return cairo_status(cr) == CAIRO_STATUS_SUCCESS;
  }

  // One line of text: every glyph but the blanks, each at its column of the grid.
  void line(double x0, double y0, const GridText& t) {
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
            font, 0, 0, utf8.data(), static_cast<int>(utf8.size()), &glyphs, &count,
            nullptr, nullptr, nullptr) != CAIRO_STATUS_SUCCESS) {
      return;
    }
    // One glyph per character: the grid font has no ligatures.
    for (int g = 0; g < count && g < static_cast<int>(columns.size()); ++g) {
      glyphs[g].x = x0 + columns[static_cast<size_t>(g)] * kColumnWidth;
      glyphs[g].y = y0 + t.line * kLineHeight + baseline;
    }
    cairo_show_glyphs(cr, glyphs, count);
    cairo_glyph_free(glyphs);
  }
};

GridDocument::GridDocument(ByteSink sink) : sink_(std::move(sink)) {}

GridDocument::~GridDocument() = default;

bool GridDocument::failed() const {
  if (sinkFailed_) return true;
  return cairo_ && (cairo_surface_status(cairo_->surface) != CAIRO_STATUS_SUCCESS ||
                    cairo_status(cairo_->cr) != CAIRO_STATUS_SUCCESS);
}

void GridDocument::page(const PageGeometry& geometry,
                        const std::vector<GridText>& texts) {
  if (finished_ || failed()) return;
  if (!cairo_) {
    cairo_ = std::make_unique<Cairo>();
    cairo_->forward = [this](const unsigned char* data, size_t count) {
      if (sinkFailed_) return false;
      if (!sink_(data, count)) sinkFailed_ = true;
      return !sinkFailed_;
    };
    if (!cairo_->start(geometry)) return;
  } else {
    cairo_pdf_surface_set_size(cairo_->surface, geometry.width, geometry.height);
  }
  for (const GridText& t : texts) cairo_->line(geometry.left, geometry.top, t);
  cairo_show_page(cairo_->cr);
  ++pages_;
}

bool GridDocument::finish() {
  if (finished_) return !failed();
  finished_ = true;
  if (!cairo_) return !sinkFailed_;
  cairo_surface_finish(cairo_->surface);
  return !failed();
}

}  // namespace pdf
