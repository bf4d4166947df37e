#include "exports/layout/pdf_writer.h"

#include "base/text.h"
#include "exports/layout/char_table.h"

#include <cairo-ft.h>
#include <cairo-pdf.h>
#include <cairo.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H

#include <algorithm>
#include <cmath>
#include <deque>
#include <limits>
#include <mutex>
#include <span>
#include <unordered_map>

namespace qv::exports {

namespace {
// One FreeType engine for the process. Faces are made and dropped under this lock: cairo may drop
// a face from its own caches during a later export.
std::mutex& engine_lock() {
  static std::mutex lock;
  return lock;
}

FT_Library engine() {
  static FT_Library library = [] {
    FT_Library made = nullptr;
    return FT_Init_FreeType(&made) == 0 ? made : nullptr;
  }();
  return library;
}

void done_face(void* face) {
  std::lock_guard guard(engine_lock());
  FT_Done_Face(static_cast<FT_Face>(face));
}

const cairo_user_data_key_t kFaceKey{};
}  // namespace

// The FreeType face lives as long as cairo's font face, which may outlive this handle in cairo's
// caches; the user data ties the two together.
struct ParsedFont::Face {
  FT_Face ft = nullptr;
  cairo_font_face_t* cairo = nullptr;
  ~Face() {
    if (cairo != nullptr) cairo_font_face_destroy(cairo);
  }
};

std::optional<ParsedFont> ParsedFont::parse(std::span<const unsigned char> bytes) {
  FT_Face ft = nullptr;
  {
    std::lock_guard guard(engine_lock());
    if (engine() == nullptr) return std::nullopt;
    if (FT_New_Memory_Face(engine(), bytes.data(), static_cast<FT_Long>(bytes.size()), 0, &ft) != 0) {
      return std::nullopt;
    }
  }
  if (ft->charmap == nullptr || ft->units_per_EM == 0) {
    done_face(ft);
    return std::nullopt;
  }
  // Unhinted outlines and metrics: the document is a vector file, and the layout measures with the
  // fonts' own advance widths.
  cairo_font_face_t* cairo = cairo_ft_font_face_create_for_ft_face(ft, FT_LOAD_NO_HINTING);
  if (cairo_font_face_set_user_data(cairo, &kFaceKey, ft, done_face) != CAIRO_STATUS_SUCCESS) {
    cairo_font_face_destroy(cairo);
    done_face(ft);
    return std::nullopt;
  }
  auto face = std::make_shared<Face>();
  face->ft = ft;
  face->cairo = cairo;
  return ParsedFont(std::move(face));
}

std::optional<uint32_t> ParsedFont::glyph_index(char32_t c) const {
  FT_UInt glyph = FT_Get_Char_Index(face_->ft, c);
  if (glyph == 0) return std::nullopt;
  return glyph;
}

int32_t ParsedFont::advance_units(uint32_t glyph) const {
  FT_Fixed advance = 0;
  if (FT_Get_Advance(face_->ft, glyph, FT_LOAD_NO_SCALE, &advance) != 0) return 0;
  return static_cast<int32_t>(advance);
}

uint32_t ParsedFont::units_per_em() const { return face_->ft->units_per_EM; }

ParsedFont::Bounds ParsedFont::bounds() const {
  const FT_BBox& box = face_->ft->bbox;
  return Bounds{static_cast<int32_t>(box.xMin), static_cast<int32_t>(box.yMin), static_cast<int32_t>(box.xMax),
                static_cast<int32_t>(box.yMax)};
}

PdfDocument::PdfDocument(std::string title) : title_(std::move(title)) {}

int PdfDocument::register_font(const ParsedFont& font) {
  fonts_.push_back(font);
  return static_cast<int>(fonts_.size() - 1);
}

void PdfDocument::add_page(PdfPage page) { pages_.push_back(std::move(page)); }

namespace {
cairo_status_t append_bytes(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

struct GlyphMetrics {
  uint32_t glyph = 0;
  int32_t advance = 0;
};

bool same_colour(const Rgb& a, const Rgb& b) { return a.r == b.r && a.g == b.g && a.b == b.b; }

struct Box {
  float left = 0, right = 0, bottom = 0, top = 0;
};

Box box_of(const pdf_op::FillPolygon& polygon) {
  Box box{polygon.corners[0].x, polygon.corners[0].x, polygon.corners[0].y, polygon.corners[0].y};
  for (const auto& corner : polygon.corners) {
    box.left = std::min(box.left, corner.x);
    box.right = std::max(box.right, corner.x);
    box.bottom = std::min(box.bottom, corner.y);
    box.top = std::max(box.top, corner.y);
  }
  return box;
}

// Whether the polygon fills its whole box: its corners go round the box, one side at a time.
bool is_rectangle(const pdf_op::FillPolygon& polygon, const Box& box) {
  for (size_t i = 0; i < polygon.corners.size(); ++i) {
    const PdfPoint& a = polygon.corners[i];
    const PdfPoint& b = polygon.corners[(i + 1) % polygon.corners.size()];
    if ((a.x != box.left && a.x != box.right) || (a.y != box.bottom && a.y != box.top)) return false;
    if ((a.x == b.x) == (a.y == b.y)) return false;
  }
  return true;
}

// Every fill is opaque, so a fill that a later fill of the same drawing covers whole leaves no mark:
// cairo need not record, replay and write it. Row bands cover the rule under the row before.
std::vector<bool> hidden_fills(std::span<const PdfOperation> operations) {
  std::vector<bool> hidden(operations.size(), false);
  struct Fill {
    size_t index;
    Box box;
    bool rectangle;
  };
  std::vector<Fill> fills;
  for (size_t i = 0; i < operations.size(); ++i) {
    if (const auto* polygon = std::get_if<pdf_op::FillPolygon>(&operations[i])) {
      Box box = box_of(*polygon);
      fills.push_back(Fill{i, box, is_rectangle(*polygon, box)});
    }
  }
  for (size_t a = 0; a < fills.size(); ++a) {
    const Box& inner = fills[a].box;
    for (size_t b = a + 1; b < fills.size(); ++b) {
      const Box& outer = fills[b].box;
      if (fills[b].rectangle && outer.left <= inner.left && outer.right >= inner.right &&
          outer.bottom <= inner.bottom && outer.top >= inner.top) {
        hidden[fills[a].index] = true;
        break;
      }
    }
  }
  return hidden;
}

// Where drawing stands between two operations: the fill colour and the text position (cairo's
// coordinates).
struct Pen {
  Rgb fill;
  double x = 0, y = 0;
};

// Draws the operations of a page; the pen carries the colour and the text position from one
// operation to the next. Runs in one font, size and colour are handed to cairo together until
// another font or colour comes, or a fill that reaches the waiting text: each call costs cairo a
// recorded command and two replays, whatever its length. The glyphs keep their own positions and
// their order, and a fill clear of the waiting text paints the same pixels before it as after it,
// so the page is the same.
class PageRenderer {
 public:
  PageRenderer(const std::vector<ParsedFont>& fonts, std::vector<cairo_font_face_t*> faces)
      : fonts_(fonts), faces_(std::move(faces)), metrics_(fonts.size()) {}

  // Draws on `cr` from here on, `height` points high, from `pen`: nothing carries over from the
  // page before.
  void start(cairo_t* cr, double height, const Pen& pen = {}) {
    cr_ = cr;
    height_ = height;
    fill_ = pen.fill;
    x_ = pen.x;
    y_ = pen.y;
    applied_.reset();
  }
  void draw(std::span<const PdfOperation> operations) {
    std::vector<bool> hidden = hidden_fills(operations);
    for (size_t i = 0; i < operations.size(); ++i) {
      if (!hidden[i]) std::visit(*this, operations[i]);
    }
  }
  // Hands the waiting text to cairo; where the pen stands then.
  Pen finish() {
    flush_text();
    return Pen{fill_, x_, y_};
  }

  void operator()(const pdf_op::SetFill& op) { fill_ = op.colour; }
  void operator()(const pdf_op::FillPolygon& op) {
    if (overlaps_text(op)) flush_text();
    add_fill(op);
  }
  void operator()(const pdf_op::BeginText&) {}
  void operator()(const pdf_op::SetCursor& op) {
    x_ = op.at.x;
    y_ = height_ - op.at.y;
  }
  void operator()(const pdf_op::EndText&) {}
  // A repeated block is drawn as if it began a page, so that it looks the same wherever it stands.
  void operator()(const pdf_op::BeginRepeated&) {
    fill_ = Rgb{};
    x_ = y_ = 0;
  }
  void operator()(const pdf_op::EndRepeated&) {}
  void operator()(const pdf_op::WriteText& op) {
    if (op.text.empty() || op.font < 0 || static_cast<size_t>(op.font) >= fonts_.size()) return;
    if (!glyphs_.empty() && (op.font != text_font_ || op.size != text_size_ || !same_colour(fill_, text_colour_))) {
      flush_text();
    }
    text_font_ = op.font;
    text_size_ = op.size;
    text_colour_ = fill_;
    const ParsedFont& font = fonts_[static_cast<size_t>(op.font)];
    float scale = op.size / static_cast<float>(font.units_per_em());
    double x = x_;
    ParsedFont::Bounds bounds = font.bounds();
    if (glyphs_.empty()) {
      text_left_ = text_top_ = std::numeric_limits<double>::max();
      text_right_ = text_bottom_ = std::numeric_limits<double>::lowest();
    }
    text_left_ = std::min(text_left_, x + std::min(0, bounds.x_min) * scale);
    text_top_ = std::min(text_top_, y_ - std::max(0, bounds.y_max) * scale);
    text_bottom_ = std::max(text_bottom_, y_ - std::min(0, bounds.y_min) * scale);
    for (char32_t c : op.text) {
      GlyphMetrics metrics = lookup(static_cast<size_t>(op.font), c);
      glyphs_.push_back(cairo_glyph_t{metrics.glyph, x, y_});
      size_t before = utf8_.size();
      if (c < 0x80) {
        utf8_.push_back(static_cast<char>(c));
      } else {
        append_utf8(utf8_, c);
      }
      clusters_.push_back(cairo_text_cluster_t{static_cast<int>(utf8_.size() - before), 1});
      x += static_cast<float>(metrics.advance) * scale;
    }
    text_right_ = std::max(text_right_, x + std::max(0, bounds.x_max) * scale);
    x_ = x;
  }

 private:
  // Whether the polygon's box meets the box of every glyph waiting (cairo's coordinates, y down).
  bool overlaps_text(const pdf_op::FillPolygon& op) const {
    if (glyphs_.empty()) return false;
    double left = op.corners[0].x, right = left, top = height_ - op.corners[0].y, bottom = top;
    for (const auto& corner : op.corners) {
      left = std::min<double>(left, corner.x);
      right = std::max<double>(right, corner.x);
      top = std::min(top, height_ - corner.y);
      bottom = std::max(bottom, height_ - corner.y);
    }
    return left <= text_right_ && right >= text_left_ && top <= text_bottom_ && bottom >= text_top_;
  }

  // Fills wait in groups of one colour, painted group after group: a fill joins the last group of
  // its colour unless it meets a fill of a later group, which it would then pass. Fills that do
  // not meet may be painted in either order, so the page is the same, and cairo writes a colour
  // once for a group instead of once for each band and rule as they alternate down a table.
  void add_fill(const pdf_op::FillPolygon& op) {
    PendingFill fill{op, box_of(op)};
    for (size_t k = groups_.size(); k-- > 0;) {
      if (same_colour(groups_[k].colour, fill_)) {
        groups_[k].fills.push_back(fill);
        return;
      }
      if (std::ranges::any_of(groups_[k].fills, [&](const PendingFill& f) { return near(f.box, fill.box); })) break;
    }
    groups_.push_back(FillGroup{fill_, {fill}});
  }

  // Whether two boxes come within two points of each other: closer than that, a renderer may blend
  // them into the same pixels.
  static bool near(const Box& a, const Box& b) {
    constexpr float kGap = 2.0f;
    return a.left - kGap <= b.right && b.left - kGap <= a.right && a.bottom - kGap <= b.top && b.bottom - kGap <= a.top;
  }

  void paint_fills() {
    for (const auto& group : groups_) {
      apply_colour(group.colour);
      for (const auto& fill : group.fills) {
        const auto& corners = fill.polygon.corners;
        cairo_move_to(cr_, corners[0].x, height_ - corners[0].y);
        for (size_t i = 1; i < corners.size(); ++i) cairo_line_to(cr_, corners[i].x, height_ - corners[i].y);
        cairo_close_path(cr_);
        cairo_fill(cr_);
      }
    }
    groups_.clear();
  }

  void apply_colour(const Rgb& colour) {
    if (applied_ && same_colour(*applied_, colour)) return;
    cairo_set_source_rgb(cr_, colour.r, colour.g, colour.b);
    applied_ = colour;
  }

  // Paints what waits: the fills first, as every fill that came before the text and meets it must
  // be under it, and no fill that came after it meets it.
  void flush_text() {
    paint_fills();
    if (glyphs_.empty()) return;
    apply_colour(text_colour_);
    cairo_set_font_face(cr_, faces_[static_cast<size_t>(text_font_)]);
    cairo_set_font_size(cr_, text_size_);
    cairo_show_text_glyphs(cr_, utf8_.data(), static_cast<int>(utf8_.size()), glyphs_.data(),
                           static_cast<int>(glyphs_.size()), clusters_.data(), static_cast<int>(clusters_.size()),
                           cairo_text_cluster_flags_t(0));
    glyphs_.clear();
    clusters_.clear();
    utf8_.clear();
  }

  GlyphMetrics lookup(size_t font, char32_t c) {
    return metrics_[font].get(c, [&](char32_t c) {
      GlyphMetrics metrics;
      metrics.glyph = fonts_[font].glyph_index(c).value_or(0);
      metrics.advance = fonts_[font].advance_units(metrics.glyph);
      return metrics;
    });
  }

  cairo_t* cr_ = nullptr;
  const std::vector<ParsedFont>& fonts_;
  std::vector<cairo_font_face_t*> faces_;
  std::vector<CharTable<GlyphMetrics>> metrics_;
  double height_ = 0;
  double x_ = 0;
  double y_ = 0;
  Rgb fill_;
  std::optional<Rgb> applied_;  // the source cairo holds
  struct PendingFill {
    pdf_op::FillPolygon polygon;
    Box box;
  };
  struct FillGroup {
    Rgb colour;
    std::vector<PendingFill> fills;
  };
  std::vector<FillGroup> groups_;
  // The text waiting to be shown, all in one font, size and colour.
  int text_font_ = 0;
  float text_size_ = 0;
  Rgb text_colour_;
  double text_left_ = 0, text_top_ = 0, text_right_ = 0, text_bottom_ = 0;
  std::vector<cairo_glyph_t> glyphs_;
  std::vector<cairo_text_cluster_t> clusters_;
  std::string utf8_;
};
}  // namespace

namespace {
cairo_t* create_context(cairo_surface_t* surface) {
  cairo_t* cr = cairo_create(surface);
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  cairo_set_font_options(cr, options);
  cairo_font_options_destroy(options);
  return cr;
}

// Where a repeated block starts and ends in a page's operations (the markers excluded).
struct Block {
  size_t begin = 0, end = 0;
};

std::optional<Block> next_block(std::span<const PdfOperation> operations, size_t from) {
  for (size_t i = from; i < operations.size(); ++i) {
    if (!std::holds_alternative<pdf_op::BeginRepeated>(operations[i])) continue;
    for (size_t j = i + 1; j < operations.size(); ++j) {
      if (std::holds_alternative<pdf_op::EndRepeated>(operations[j])) return Block{i + 1, j};
    }
    return std::nullopt;
  }
  return std::nullopt;
}

// Repeated blocks drawn once each into a recording surface that the pages paint: cairo writes such
// a surface into the file once, as a form the pages refer to, where it would otherwise lay out,
// number and compress the same text again on every page. A block that stands on one page only is
// drawn in place.
class Forms {
 public:
  explicit Forms(const std::vector<PdfPage>& pages) {
    for (const auto& page : pages) {
      std::span<const PdfOperation> operations = page.operations;
      for (auto block = next_block(operations, 0); block; block = next_block(operations, block->end)) {
        auto content = operations.subspan(block->begin, block->end - block->begin);
        auto known = std::ranges::find_if(uses_, [&](const auto& use) { return std::ranges::equal(use.first, content); });
        if (known == uses_.end()) {
          uses_.emplace_back(content, 1);
        } else {
          ++known->second;
        }
      }
    }
  }
  Forms(const Forms&) = delete;
  Forms& operator=(const Forms&) = delete;
  ~Forms() {
    for (auto& form : forms_) cairo_surface_destroy(form.surface);
  }

  bool repeats(std::span<const PdfOperation> content) const {
    auto known = std::ranges::find_if(uses_, [&](const auto& use) { return std::ranges::equal(use.first, content); });
    return known != uses_.end() && known->second > 1;
  }

  struct Form {
    std::span<const PdfOperation> content;
    double width = 0, height = 0;
    cairo_surface_t* surface = nullptr;
    Pen exit;  // where the block leaves the pen
  };
  // The block drawn on a page of that size, made on first use.
  const Form& form(std::span<const PdfOperation> content, double width, double height, PageRenderer& renderer) {
    for (const auto& form : forms_) {
      if (form.width == width && form.height == height && std::ranges::equal(form.content, content)) return form;
    }
    Form made{content, width, height, nullptr, {}};
    cairo_rectangle_t bounds{0, 0, std::ceil(width), std::ceil(height)};
    made.surface = cairo_recording_surface_create(CAIRO_CONTENT_COLOR_ALPHA, &bounds);
    cairo_t* cr = create_context(made.surface);
    renderer.start(cr, height);
    renderer.draw(content);
    made.exit = renderer.finish();
    cairo_destroy(cr);
    return forms_.emplace_back(made);
  }

 private:
  std::vector<std::pair<std::span<const PdfOperation>, int>> uses_;
  std::deque<Form> forms_;
};

void draw_page(cairo_t* cr, const PdfPage& page, PageRenderer& renderer, Forms& forms) {
  std::span<const PdfOperation> operations = page.operations;
  renderer.start(cr, page.height);
  size_t drawn = 0;
  for (auto block = next_block(operations, 0); block; block = next_block(operations, block->end)) {
    auto content = operations.subspan(block->begin, block->end - block->begin);
    if (!forms.repeats(content)) continue;
    renderer.draw(operations.subspan(drawn, block->begin - drawn));
    renderer.finish();
    const auto& form = forms.form(content, page.width, page.height, renderer);
    cairo_set_source_surface(cr, form.surface, 0, 0);
    cairo_paint(cr);
    renderer.start(cr, page.height, form.exit);
    drawn = block->end;
  }
  renderer.draw(operations.subspan(drawn));
  renderer.finish();
}
}  // namespace

std::optional<std::string> PdfDocument::serialise() const {
  std::string bytes;
  float width = pages_.empty() ? 595.27563f : pages_.front().width;
  float height = pages_.empty() ? 841.88983f : pages_.front().height;
  cairo_surface_t* surface = cairo_pdf_surface_create_for_stream(append_bytes, &bytes, width, height);
  cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_TITLE, replace_invalid_utf8(title_).c_str());
  cairo_t* cr = create_context(surface);

  std::vector<cairo_font_face_t*> faces;
  for (const auto& font : fonts_) faces.push_back(font.face_->cairo);
  PageRenderer renderer(fonts_, std::move(faces));
  Forms forms(pages_);
  for (const auto& page : pages_) {
    cairo_pdf_surface_set_size(surface, page.width, page.height);
    draw_page(cr, page, renderer, forms);
    cairo_show_page(cr);
  }
  cairo_status_t status = cairo_status(cr);
  cairo_destroy(cr);
  cairo_surface_finish(surface);
  if (status == CAIRO_STATUS_SUCCESS) status = cairo_surface_status(surface);
  cairo_surface_destroy(surface);
  if (status != CAIRO_STATUS_SUCCESS) return std::nullopt;
  return bytes;
}

}  // namespace qv::exports
