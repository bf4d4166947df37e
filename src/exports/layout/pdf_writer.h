#pragma once
// The PDF writer the page model draws with: TrueType fonts parsed from bytes, per-page lists of
// drawing operations, and one serialisation of the whole document in which cairo embeds only the
// glyphs the pages use (with a ToUnicode map, so the text can be searched and copied).

#include "db/json_args.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace qv::exports {

struct Rgb {
  float r = 0, g = 0, b = 0;
  bool operator==(const Rgb&) const = default;
};

// Points, origin at the page's bottom-left corner, y upwards.
struct PdfPoint {
  float x = 0, y = 0;
  bool operator==(const PdfPoint&) const = default;
};

namespace pdf_op {
struct SetFill {
  Rgb colour;
  bool operator==(const SetFill&) const = default;
};
struct FillPolygon {
  std::array<PdfPoint, 4> corners;
  bool operator==(const FillPolygon&) const = default;
};
struct BeginText {
  bool operator==(const BeginText&) const = default;
};
struct SetCursor {
  PdfPoint at;
  bool operator==(const SetCursor&) const = default;
};
// One run of text in one font; runs of a text section follow one another on its baseline.
struct WriteText {
  std::u32string text;
  int font = 0;
  float size = 0;
  bool operator==(const WriteText&) const = default;
};
struct EndText {
  bool operator==(const EndText&) const = default;
};
// The operations between these two stand alike on other pages of the document (a table's header,
// the fixed part of the footer): the writer draws them once and has each page refer to that.
struct BeginRepeated {
  bool operator==(const BeginRepeated&) const = default;
};
struct EndRepeated {
  bool operator==(const EndRepeated&) const = default;
};
}  // namespace pdf_op

using PdfOperation =
    std::variant<pdf_op::SetFill, pdf_op::FillPolygon, pdf_op::BeginText, pdf_op::SetCursor, pdf_op::WriteText,
                 pdf_op::EndText, pdf_op::BeginRepeated, pdf_op::EndRepeated>;
using PdfOperations = std::vector<PdfOperation>;

struct PdfPage {
  PdfOperations operations;
  float width = 0;  // points
  float height = 0;
};

// A TrueType font read from bytes that outlive it. Copies share the font.
class ParsedFont {
 public:
  // nullopt when the bytes are not a font the engine reads.
  static std::optional<ParsedFont> parse(std::span<const unsigned char> bytes);

  // The glyph the character map gives the character; nullopt when it has none.
  std::optional<uint32_t> glyph_index(char32_t c) const;
  // The glyph's advance in font units, from the horizontal metrics (no hinting, no scaling).
  int32_t advance_units(uint32_t glyph) const;
  uint32_t units_per_em() const;
  // The box in font units that holds every glyph's outline.
  struct Bounds {
    int32_t x_min = 0, y_min = 0, x_max = 0, y_max = 0;
  };
  Bounds bounds() const;

  struct Face;

 private:
  explicit ParsedFont(std::shared_ptr<Face> face) : face_(std::move(face)) {}
  friend class PdfDocument;
  std::shared_ptr<Face> face_;
};

class PdfDocument {
 public:
  explicit PdfDocument(std::string title);

  // The id that write-text operations name the font by.
  int register_font(const ParsedFont& font);
  void add_page(PdfPage page);
  // The whole file; nullopt when the writer fails (a text naming a character its font lacks, or no
  // memory).
  std::optional<std::string> serialise() const;

 private:
  std::string title_;
  std::vector<ParsedFont> fonts_;
  std::vector<PdfPage> pages_;
};

}  // namespace qv::exports
