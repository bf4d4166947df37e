#pragma once
// The page model of the PDF exports: A4 pages measured in millimetres from the bottom-left corner,
// text placed with a per-character fallback between the two fonts, wrapping by the fonts' own
// advance widths, and banded tables that break across pages under a repeated page header. Pages are
// numbered in a footer pass once every table is drawn.

#include "db/json_args.h"
#include "exports/export_data.h"
#include "exports/layout/char_table.h"
#include "exports/layout/pdf_writer.h"

#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace qv::exports {

inline constexpr float kPointsPerMm = 2.834646f;

namespace colour {
inline constexpr Rgb ink{0.10f, 0.17f, 0.25f};
inline constexpr Rgb accent{0.12f, 0.35f, 0.46f};
inline constexpr Rgb muted{0.35f, 0.41f, 0.47f};
inline constexpr Rgb band{0.94f, 0.96f, 0.97f};
inline constexpr Rgb rule{0.84f, 0.88f, 0.90f};
inline constexpr Rgb white{1.0f, 1.0f, 1.0f};
}  // namespace colour

struct PageGeometry {
  float width;        // mm
  float height;       // mm
  float height_points;
  float margin;
  float content_width;
  float line_pitch;   // of table text
  int summary_boxes;
  const char* subtitle;
  const char* footer_note;
  float page_number_x;
};
const PageGeometry& page_geometry(bool landscape);

// The two fonts of one export, registered with its document, and what each character resolves to.
// The fonts are the process's one parsed copy of each, which one document uses at a time: while
// this lives, no other document is laid out or written.
class PdfFonts {
 public:
  PdfFonts(ParsedFont primary, int primary_id, ParsedFont fallback, int fallback_id,
           std::unique_lock<std::mutex> in_use);

  struct Choice {
    int font_id = 0;
    float advance_em = 0;  // advance width / units per em
  };
  // The primary font when its character map has the character, else the fallback; otherwise the
  // glyph error naming the code point.
  Outcome<Choice> choose(char32_t c);
  // The same without the message: null when neither font has the character.
  const Choice* find(char32_t c);

 private:
  ParsedFont primary_;
  ParsedFont fallback_;
  int primary_id_;
  int fallback_id_;
  CharTable<std::optional<Choice>> cache_;
  std::unique_lock<std::mutex> in_use_;
};

// "PDF font cannot display Unicode U+05D0. Use XLSX to preserve this text."
std::string glyph_error(char32_t c);

// Parses both fonts on the process's first call ("Invalid bundled font", "Invalid bundled Unicode
// font") and registers them, primary first. Waits while another document holds them.
Outcome<PdfFonts> load_pdf_fonts(PdfDocument& document);

// A filled rectangle hanging down from its top-left corner (x, y).
void pdf_fill_rect(PdfOperations& ops, float x, float y, float width, float height, Rgb fill);
// One line of text with its baseline starting at (x, y), in `size` points; fails with the glyph error.
Outcome<void> pdf_text_op(PdfOperations& ops, PdfFonts& fonts, std::u32string_view text, float x, float y, float size,
                          Rgb fill);
Outcome<void> place_pdf_text(PdfOperations& ops, PdfFonts& fonts, std::u32string_view text, float x, float y,
                             float size);

// Lines no wider than `max_width` points where the text allows: a line feed ends a line, other
// control characters are dropped, lines break after the last white space before the character that
// would overflow, and a word longer than a line stands alone on its own. Always at least one line.
Outcome<std::vector<std::u32string>> wrap_pdf_text(PdfFonts& fonts, std::u32string_view text, float size,
                                                   float max_width);
// The width in points that a table cell `width_mm` wide wraps at.
float cell_wrap_width(float width_mm);

struct PdfTable {
  std::vector<float> column_widths;  // mm
  std::vector<float> header_widths;
  std::vector<std::string> header_texts;
  std::vector<PdfOperations> pages;
  PdfOperations current_page;
  const ExportData* data = nullptr;
  PdfFonts* fonts = nullptr;
  unsigned row_counter = 0;
  float cursor_y = 0;
  float rows_top_y = 0;
  float row_spacing = 6.0f;
  bool landscape = false;
  // Every page repeats the same header, so it is laid out once.
  PdfOperations header_operations;
};

Outcome<PdfTable> begin_pdf_table(const ExportData& data, PdfFonts& fonts, bool landscape,
                                  std::vector<float> column_widths, std::vector<std::string> header_texts);
// One logical row, one text per column from the left; split over pages when it is taller than a page.
Outcome<void> draw_pdf_row(PdfTable& table, const std::vector<std::string>& cells, float size);
Outcome<void> next_pdf_page(PdfTable& table);
Outcome<void> draw_page_header(PdfTable& table);
std::vector<PdfOperations> finish_pdf_table(PdfTable& table);

// Lines a row of a table can still hold below `y` at the table's spacing (0 when none).
int row_capacity(const PdfTable& table, float y);

// 425 -> "7h 05m".
std::string format_minutes_hm(int64_t minutes);

// Stamps every page with the footer rule and texts, "Page {p} / {N}" included, and gives each its
// size.
Outcome<std::vector<PdfPage>> add_page_footers(std::vector<PdfOperations> pages, bool landscape, PdfFonts& fonts,
                                               std::chrono::system_clock::time_point now);

}  // namespace qv::exports
