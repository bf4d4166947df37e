/*
 * Lays out the PDF exports as lists of drawing operations in millimetres, which the writer later
 * turns into a file. load_pdf_fonts locks the process's one parsed copy of the bundled fonts and
 * registers them with a document; the PdfFonts it returns caches, per character, which font draws
 * it and how wide it is, and keeps the lock until it is destroyed. Text is split into runs of one
 * font and wrapped by those widths. A table is built by begin_pdf_table, then draw_pdf_row for
 * each row, then finish_pdf_table; add_page_footers then numbers the finished pages.
 */
#include "exports/layout/pdf_page.h"

#include "base/text.h"
#include "exports/layout/bundled_fonts.h"

#include <absl/time/clock.h>
#include <absl/time/time.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <unordered_set>

namespace qv::exports {

namespace {
// Content width is the page width less two margins: 210 − 2 × 14 = 182 mm here and 297 − 2 × 12 =
// 273 mm in landscape; height_points is the height times kPointsPerMm (297 × 2.834646 ≈ 841.89).
constexpr PageGeometry kPortrait{210.0f, 297.0f, 841.88983f, 14.0f, 182.0f, 4.2f, 3, "SCHEDULED HOURS REPORT",
                                 "Scheduled time after breaks; boundary hours allocated to this week.", 171.0f};
// Only two summary boxes, so the landscape header leaves out the net scheduled time.
constexpr PageGeometry kLandscape{297.0f, 210.0f, 595.27563f, 12.0f, 273.0f, 3.7f, 2, "WEEKLY SCHEDULE",
                                  "Shift times use the workplace timezone. Overnight shifts continue on the next date.",
                                  260.0f};
// The lowest level a row band may reach: below it stand the continuation marker and the footer.
constexpr float kRowFloor = 26.0f;

// The characters after which wrap_line may break a line; tab is not among them, but it is dropped
// as a control anyway.
bool is_white_space(char32_t c) {
  return c == 0x20 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 ||
         c == 0x202F || c == 0x205F || c == 0x3000;
}

// C0 controls other than the line feed, and DEL with the C1 range; wrap_pdf_text has already split
// on line feeds before this is asked.
bool is_dropped_control(char32_t c) { return (c < 0x20 && c != U'\n') || (c >= 0x7F && c <= 0x9F); }

// The first `count` widths, clamped to the vector's size, so sum(widths, i) is the left offset of
// column i: widths {30, 50, 40} give 80 mm for column 2.
float sum(const std::vector<float>& widths, size_t count) {
  float total = 0;
  for (size_t i = 0; i < count && i < widths.size(); ++i) total += widths[i];
  return total;
}

// Each line stands `pitch` mm below the one before; the first glyph failure stops the loop,
// leaving the earlier lines' operations in `ops`.
Outcome<void> draw_lines(PdfOperations& ops, PdfFonts& fonts, const std::vector<std::u32string>& lines, float x,
                         float top, float pitch, float size, Rgb fill) {
  for (size_t i = 0; i < lines.size(); ++i) {
    auto drawn = pdf_text_op(ops, fonts, lines[i], x, top - pitch * static_cast<float>(i), size, fill);
    if (!drawn) return drawn;
  }
  return {};
}

Outcome<void> text_op(PdfOperations& ops, PdfFonts& fonts, std::string_view text, float x, float y, float size,
                      Rgb fill) {
  return pdf_text_op(ops, fonts, utf8_to_utf32(text), x, y, size, fill);
}
}  // namespace

const PageGeometry& page_geometry(bool landscape) { return landscape ? kLandscape : kPortrait; }

// The lock is moved in, so the bundled fonts stay held for as long as this object lives.
PdfFonts::PdfFonts(ParsedFont primary, int primary_id, ParsedFont fallback, int fallback_id,
                   std::unique_lock<std::mutex> in_use)
    : primary_(std::move(primary)),
      fallback_(std::move(fallback)),
      primary_id_(primary_id),
      fallback_id_(fallback_id),
      in_use_(std::move(in_use)) {}

// Absence is cached too: a character neither font has is looked up in the fonts once, then
// answered null from the table. Example: an advance of 600 units at 1000 units per em gives
// advance_em 0.6, so 6 points at size 10.
const PdfFonts::Choice* PdfFonts::find(char32_t c) {
  const auto& choice = cache_.get(c, [this](char32_t c) -> std::optional<Choice> {
    if (auto glyph = primary_.glyph_index(c)) {
      return Choice{primary_id_,
                    static_cast<float>(primary_.advance_units(*glyph)) / static_cast<float>(primary_.units_per_em())};
    }
    if (auto glyph = fallback_.glyph_index(c)) {
      return Choice{fallback_id_,
                    static_cast<float>(fallback_.advance_units(*glyph)) / static_cast<float>(fallback_.units_per_em())};
    }
    return std::nullopt;
  });
  // The pointer points into cache_; its slots are never removed, so it stays valid while this
  // PdfFonts lives.
  return choice ? &*choice : nullptr;
}

Outcome<PdfFonts::Choice> PdfFonts::choose(char32_t c) {
  const Choice* choice = find(c);
  // The same lookup as find, with a missing character turned into the glyph error.
  if (choice == nullptr) return fail(glyph_error(c));
  return *choice;
}

std::string glyph_error(char32_t c) {
  char code[16];
  // %04X pads to at least four hex digits; code points above U+FFFF print five or six, well inside
  // the 16-byte buffer.
  std::snprintf(code, sizeof code, "%04X", static_cast<unsigned>(c));
  return std::string("PDF font cannot display Unicode U+") + code + ". Use XLSX to preserve this text.";
}

namespace {
// Parsing the fonts and making cairo's faces, whose glyph caches live as long as the faces, took
// over a quarter of a small document's processor time; the bundled bytes never change, so the process keeps
// one copy. A FreeType face must not be used by two threads at once, hence one document at a time.
struct BundledFonts {
  // Parsed on the first call of bundled_fonts; a failed parse stays empty, so every later load
  // fails with the same message.
  std::optional<ParsedFont> primary = ParsedFont::parse(primary_font_bytes());
  std::optional<ParsedFont> fallback = ParsedFont::parse(fallback_font_bytes());
  std::mutex in_use;
};

BundledFonts& bundled_fonts() {
  // Never destroyed: an export on another thread may still use them while the process exits.
  static BundledFonts* fonts = new BundledFonts;
  return *fonts;
}
}  // namespace

Outcome<PdfFonts> load_pdf_fonts(PdfDocument& document) {
  BundledFonts& fonts = bundled_fonts();
  // Taken before the checks, so a second document waits here until the PdfFonts of the first is
  // destroyed; a failure returns and releases it.
  std::unique_lock in_use(fonts.in_use);
  if (!fonts.primary) return fail("Invalid bundled font");
  if (!fonts.fallback) return fail("Invalid bundled Unicode font");
  // The ids are the fonts' positions in this document's list, so each document registers both
  // fonts anew, primary first.
  int primary_id = document.register_font(*fonts.primary);
  int fallback_id = document.register_font(*fonts.fallback);
  return PdfFonts(*fonts.primary, primary_id, *fonts.fallback, fallback_id, std::move(in_use));
}

// y is the top edge and the rectangle hangs `height` below it, converted to points; the fill goes
// back to ink so that the next text defaults to it. Example: (14, 287, 182, 1.2) spans 287 down to
// 285.8 mm.
void pdf_fill_rect(PdfOperations& ops, float x, float y, float width, float height, Rgb fill) {
  ops.emplace_back(pdf_op::SetFill{fill});
  ops.emplace_back(pdf_op::FillPolygon{{PdfPoint{x * kPointsPerMm, y * kPointsPerMm},
                                        PdfPoint{(x + width) * kPointsPerMm, y * kPointsPerMm},
                                        PdfPoint{(x + width) * kPointsPerMm, (y - height) * kPointsPerMm},
                                        PdfPoint{x * kPointsPerMm, (y - height) * kPointsPerMm}}});
  ops.emplace_back(pdf_op::SetFill{colour::ink});
}

Outcome<void> pdf_text_op(PdfOperations& ops, PdfFonts& fonts, std::u32string_view text, float x, float y, float size,
                          Rgb fill) {
  // Text is painted with the fill colour.
  ops.emplace_back(pdf_op::SetFill{fill});
  auto placed = place_pdf_text(ops, fonts, text, x, y, size);
  if (!placed) return placed;
  // Restores ink, as pdf_fill_rect does, so each drawing sets its own colour first.
  ops.emplace_back(pdf_op::SetFill{colour::ink});
  return {};
}

Outcome<void> place_pdf_text(PdfOperations& ops, PdfFonts& fonts, std::u32string_view text, float x, float y,
                             float size) {
  ops.emplace_back(pdf_op::BeginText{});
  ops.emplace_back(pdf_op::SetCursor{PdfPoint{x * kPointsPerMm, y * kPointsPerMm}});
  // run_font starts at −1, and the `i > run_start` test keeps the first character from closing an
  // empty run.
  size_t run_start = 0;
  int run_font = -1;
  for (size_t i = 0; i < text.size(); ++i) {
    const auto* choice = fonts.find(text[i]);
    if (choice == nullptr) return fail(glyph_error(text[i]));
    // Consecutive characters of one font share a WriteText: "Aб中" gives "Aб" in the primary font
    // and "中" in the fallback, two operations.
    if (i > run_start && choice->font_id != run_font) {
      ops.emplace_back(pdf_op::WriteText{std::u32string(text.substr(run_start, i - run_start)), run_font, size});
      run_start = i;
    }
    run_font = choice->font_id;
  }
  if (text.size() > run_start) {
    ops.emplace_back(pdf_op::WriteText{std::u32string(text.substr(run_start)), run_font, size});
  }
  ops.emplace_back(pdf_op::EndText{});
  return {};
}

namespace {
// Breaks one line of the text (no line feed in it) into `lines`; its last piece only when
// `keep_last_empty` or not empty.
Outcome<void> wrap_line(PdfFonts& fonts, std::u32string_view text, float size, float max_width,
                        std::vector<std::u32string>& lines, bool keep_last_empty) {
  // Most lines fit, and the pass below breaks none that does: its width only grows, by the same
  // sums.
  float total = 0;
  bool plain = true;
  for (char32_t c : text) {
    if (is_dropped_control(c)) {
      plain = false;
      break;
    }
    const auto* choice = fonts.find(c);
    if (choice == nullptr) return fail(glyph_error(c));
    total += choice->advance_em * size;
  }
  // The fast path needs no control characters, because the pass below drops them and would measure
  // a different line.
  if (plain && total <= max_width) {
    if (keep_last_empty || !text.empty()) lines.emplace_back(text);
    return {};
  }

  std::u32string line;
  std::vector<float> advances;  // of the characters of `line`
  float width = 0;
  for (char32_t c : text) {
    if (is_dropped_control(c)) continue;
    const auto* choice = fonts.find(c);
    if (choice == nullptr) return fail(glyph_error(c));
    float advance = choice->advance_em * size;
    // Greedy: a character that would push a non-empty line past the limit first breaks it.
    // Example, 6-point characters and a 20-point limit: "ab cd" breaks before "c" at 24 > 20,
    // giving "ab " and "cd".
    if (!line.empty() && width + advance > max_width) {
      size_t space = line.size();
      while (space > 0 && !is_white_space(line[space - 1])) --space;
      // The break falls after the last white space; the part after it moves down, and its width is
      // summed again from the kept advances.
      if (space > 0) {
        // The white space stays at the end of the upper line.
        lines.push_back(line.substr(0, space));
        line.erase(0, space);
        advances.erase(advances.begin(), advances.begin() + static_cast<std::ptrdiff_t>(space));
        width = 0;
        for (float a : advances) width += a;
        // The carried part and the new character still overflow, so the carried part stands alone
        // on its own line.
        if (!line.empty() && width + advance > max_width) {
          lines.push_back(std::move(line));
          line.clear();
          advances.clear();
          width = 0;
        }
      } else {
        lines.push_back(std::move(line));
        line.clear();
        advances.clear();
        width = 0;
      }
    }
    line.push_back(c);
    advances.push_back(advance);
    width += advance;
  }
  // A line that ended with a line feed keeps its last piece even when empty, which keeps blank
  // lines.
  if (keep_last_empty || !line.empty()) lines.push_back(std::move(line));
  return {};
}
}  // namespace

// Each piece before a line feed keeps an empty last line and the final piece does not, so "a\n\nb"
// gives "a", "", "b" and "a\n" gives only "a".
Outcome<std::vector<std::u32string>> wrap_pdf_text(PdfFonts& fonts, std::u32string_view text, float size,
                                                   float max_width) {
  std::vector<std::u32string> lines;
  for (;;) {
    size_t feed = text.find(U'\n');
    bool last = feed == std::u32string_view::npos;
    if (auto wrapped = wrap_line(fonts, text.substr(0, feed), size, max_width, lines, !last); !wrapped) {
      return fail(wrapped.error());
    }
    if (last) break;
    text.remove_prefix(feed + 1);
  }
  // Empty text and text of dropped controls alone still give one empty line, which counts as one
  // line of a row.
  if (lines.empty()) lines.emplace_back();
  return lines;
}

// 2 mm of padding on each side, converted to points, less 2 points of slack: a 30 mm column wraps
// at 26 × 2.834646 − 2 ≈ 71.7 points.
float cell_wrap_width(float width_mm) { return (width_mm - 4.0f) * kPointsPerMm - 2.0f; }

int row_capacity(const PdfTable& table, float y) {
  // The space between y and the floor, less the row band's padding, in line pitches: portrait at y
  // = 200 holds floor((200 − 26 − 6) / 4.2) = 40 lines.
  float lines = std::floor((y - kRowFloor - table.row_spacing) / page_geometry(table.landscape).line_pitch);
  return lines > 0 ? static_cast<int>(lines) : 0;
}

namespace {
// The header of every page of the table: brand, company, subtitle, meta line, summary boxes and the
// column headers. Sets where the rows start.
Outcome<void> build_page_header(PdfTable& table) {
  const PageGeometry& g = page_geometry(table.landscape);
  const ExportData& data = *table.data;
  PdfFonts& fonts = *table.fonts;
  PdfOperations ops;
  // Everything is inside one repeated block, which the writer can draw once and reuse on every
  // page.
  ops.emplace_back(pdf_op::BeginRepeated{});
  float m = g.margin;
  float cw = g.content_width;
  float h = g.height;
  float full_width = cw * kPointsPerMm - 2.0f;

  pdf_fill_rect(ops, m, h - 10.0f, cw, 1.2f, colour::accent);
  if (auto drawn = text_op(ops, fonts, "QUORVALE / SCHEDULE", m, h - 17.0f, 8.0f, colour::accent); !drawn) {
    return drawn;
  }

  auto name_lines = wrap_pdf_text(fonts, utf8_to_utf32(data.company_name), 15.0f, full_width);
  if (!name_lines) return fail(name_lines.error());
  if (auto drawn = draw_lines(ops, fonts, *name_lines, m, h - 26.0f, 6.5f, 15.0f, colour::ink); !drawn) return drawn;
  // A company name that wraps pushes everything below it down: two lines in portrait put y_title
  // at 297 − 26 − 13 = 258.
  float y_title = h - 26.0f - 6.5f * static_cast<float>(name_lines->size());

  if (auto drawn = text_op(ops, fonts, g.subtitle, m, y_title - 1.0f, 11.0f, colour::accent); !drawn) return drawn;

  std::string meta = data.week_start + " to " + data.week_end + "  |  " + data.timezone + "  |  " +
                     data.location_label + "  |  " + data.week_status;
  auto meta_lines = wrap_pdf_text(fonts, utf8_to_utf32(meta), 8.0f, full_width);
  if (!meta_lines) return fail(meta_lines.error());
  if (auto drawn = draw_lines(ops, fonts, *meta_lines, m, y_title - 7.0f, 4.0f, 8.0f, colour::muted); !drawn) {
    return drawn;
  }
  float y_boxes = y_title - 7.0f - 4.0f * static_cast<float>(meta_lines->size()) - 3.0f;

  // Counts listed employees who have at least one shift; the set holds views into the shifts' ids,
  // which outlive it.
  std::unordered_set<std::string_view> working;
  int64_t net_minutes = 0;
  for (const auto& shift : data.shifts) {
    working.insert(shift.employee_id);
    net_minutes += shift_week_minutes(data, shift);
  }
  auto scheduled = std::ranges::count_if(data.employees, [&](const ExportEmployee& e) { return working.contains(e.id); });
  std::vector<std::pair<std::string, std::string>> boxes{{"ASSIGNMENTS", std::to_string(data.shifts.size())},
                                                         {"EMPLOYEES SCHEDULED", std::to_string(scheduled)}};
  if (g.summary_boxes == 3) boxes.emplace_back("NET SCHEDULED", format_minutes_hm(net_minutes));
  float count = static_cast<float>(boxes.size());
  // The boxes share the content width with 3 mm gaps: (182 − 2 × 3) / 3 ≈ 58.7 mm in portrait,
  // (273 − 3) / 2 = 135 mm in landscape.
  float box_width = (cw - (count - 1.0f) * 3.0f) / count;
  for (size_t i = 0; i < boxes.size(); ++i) {
    float x = m + static_cast<float>(i) * (box_width + 3.0f);
    pdf_fill_rect(ops, x, y_boxes, box_width, 16.0f, colour::band);
    if (auto drawn = text_op(ops, fonts, boxes[i].first, x + 3.0f, y_boxes - 4.5f, 7.0f, colour::muted); !drawn) {
      return drawn;
    }
    if (auto drawn = text_op(ops, fonts, boxes[i].second, x + 3.0f, y_boxes - 11.5f, 12.0f, colour::ink); !drawn) {
      return drawn;
    }
  }

  float y_header = y_boxes - 22.0f;
  // The header band spans the columns' total width, which need not equal the content width.
  pdf_fill_rect(ops, m, y_header, sum(table.header_widths, table.header_widths.size()), 10.0f, colour::accent);
  size_t columns = std::min(table.header_widths.size(), table.header_texts.size());
  for (size_t i = 0; i < columns; ++i) {
    float x = m + sum(table.header_widths, i);
    auto lines = wrap_pdf_text(fonts, utf8_to_utf32(table.header_texts[i]), 7.5f, cell_wrap_width(table.header_widths[i]));
    if (!lines) return fail(lines.error());
    if (auto drawn = draw_lines(ops, fonts, *lines, x + 2.0f, y_header - 4.0f, 3.2f, 7.5f, colour::white); !drawn) {
      return drawn;
    }
  }
  ops.emplace_back(pdf_op::EndRepeated{});
  table.header_operations = std::move(ops);
  // The rows start right under the 10 mm header band.
  table.rows_top_y = y_header - 10.0f;
  return {};
}
}  // namespace

Outcome<void> draw_page_header(PdfTable& table) {
  // A failed build leaves header_operations empty, so the next call builds it again.
  if (table.header_operations.empty()) {
    if (auto built = build_page_header(table); !built) return built;
  }
  table.current_page = table.header_operations;
  table.cursor_y = table.rows_top_y;
  return {};
}

Outcome<PdfTable> begin_pdf_table(const ExportData& data, PdfFonts& fonts, bool landscape,
                                  std::vector<float> column_widths, std::vector<std::string> header_texts) {
  PdfTable table;
  // Copied before column_widths takes the vector by move; the other order would leave the header
  // widths empty.
  table.header_widths = column_widths;
  table.column_widths = std::move(column_widths);
  table.header_texts = std::move(header_texts);
  table.data = &data;
  table.fonts = &fonts;
  table.landscape = landscape;
  // The first page starts with the header already drawn.
  if (auto drawn = draw_page_header(table); !drawn) return fail(drawn.error());
  return table;
}

Outcome<void> next_pdf_page(PdfTable& table) {
  table.pages.push_back(std::move(table.current_page));
  table.current_page.clear();
  return draw_page_header(table);
}

// Cells past the column count are ignored and missing cells are drawn empty; the row is as tall as
// its tallest wrapped cell.
Outcome<void> draw_pdf_row(PdfTable& table, const std::vector<std::string>& cells, float size) {
  const PageGeometry& g = page_geometry(table.landscape);
  float pitch = g.line_pitch;
  size_t columns = table.column_widths.size();
  std::vector<std::vector<std::u32string>> wrapped(columns);
  size_t needed = 1;
  for (size_t i = 0; i < columns; ++i) {
    auto lines = wrap_pdf_text(*table.fonts, utf8_to_utf32(i < cells.size() ? cells[i] : std::string()), size,
                               cell_wrap_width(table.column_widths[i]));
    if (!lines) return fail(lines.error());
    wrapped[i] = std::move(*lines);
    needed = std::max(needed, wrapped[i].size());
  }
  int n = static_cast<int>(needed);

  // A row that fits on an empty page is not split: it moves to the next page whole.
  if (row_capacity(table, table.cursor_y) < n && row_capacity(table, table.rows_top_y) >= n) {
    if (auto next = next_pdf_page(table); !next) return next;
  }
  float total_width = sum(table.column_widths, columns);
  int drawn = 0;
  while (drawn < n) {
    int capacity = row_capacity(table, table.cursor_y);
    if (capacity == 0) {
      // A header that leaves no room for a single line would otherwise turn pages forever.
      if (table.cursor_y == table.rows_top_y) {
        capacity = 1;
      } else {
        if (auto next = next_pdf_page(table); !next) return next;
        continue;
      }
    }
    int chunk = std::min(capacity, n - drawn);
    // Example: three portrait lines make a band 6 + 3 × 4.2 = 18.6 mm tall.
    float band_height = table.row_spacing + static_cast<float>(chunk) * pitch;
    // row_counter counts logical rows, so a split row keeps the same shade on every page it
    // reaches.
    if (table.row_counter % 2 == 0) {
      pdf_fill_rect(table.current_page, g.margin, table.cursor_y, total_width, band_height, colour::band);
    }
    for (size_t i = 0; i < columns; ++i) {
      float x = g.margin + 2.0f + sum(table.column_widths, i);
      for (int j = 0; j < chunk; ++j) {
        size_t line = static_cast<size_t>(drawn + j);
        if (line >= wrapped[i].size()) break;
        // Baselines start 4.5 mm below the band's top; a column whose lines ran out draws nothing
        // further in later chunks.
        auto placed = pdf_text_op(table.current_page, *table.fonts, wrapped[i][line], x,
                                  table.cursor_y - 4.5f - static_cast<float>(j) * pitch, size, colour::ink);
        if (!placed) return placed;
      }
    }
    table.cursor_y -= band_height;
    pdf_fill_rect(table.current_page, g.margin, table.cursor_y, total_width, 0.2f, colour::rule);
    drawn += chunk;
    if (drawn < n) {
      // Placed at 23 mm, below the row floor and above the footer rule at 19 mm.
      auto marked = pdf_text_op(table.current_page, *table.fonts, U"Row continues on next page", g.margin, 23.0f, 7.0f,
                                colour::muted);
      if (!marked) return marked;
      if (auto next = next_pdf_page(table); !next) return next;
    }
  }
  ++table.row_counter;
  return {};
}

std::vector<PdfOperations> finish_pdf_table(PdfTable& table) {
  // The last page is kept even when it holds only the header.
  table.pages.push_back(std::move(table.current_page));
  table.current_page.clear();
  return std::move(table.pages);
}

std::string format_minutes_hm(int64_t minutes) {
  char text[48];
  // Hours are not wrapped at 24: 1500 minutes gives "25h 00m".
  std::snprintf(text, sizeof text, "%lldh %02lldm", static_cast<long long>(minutes / 60),
                static_cast<long long>(minutes % 60));
  return text;
}

Outcome<std::vector<PdfPage>> add_page_footers(std::vector<PdfOperations> pages, bool landscape, PdfFonts& fonts,
                                               std::chrono::system_clock::time_point now) {
  const PageGeometry& g = page_geometry(landscape);
  // One timestamp, in UTC, for every page.
  std::string generated = "Generated " + absl::FormatTime("%Y-%m-%d %H:%M UTC", absl::FromChrono(now), absl::UTCTimeZone());
  std::string count = std::to_string(pages.size());
  std::vector<PdfPage> finished;
  finished.reserve(pages.size());
  for (size_t p = 0; p < pages.size(); ++p) {
    PdfOperations& ops = pages[p];
    // Rule, note and timestamp are alike on every page, so they form a repeated block; the page
    // number differs on each page and stays outside it.
    ops.emplace_back(pdf_op::BeginRepeated{});
    pdf_fill_rect(ops, g.margin, 19.0f, g.content_width, 0.3f, colour::rule);
    for (auto [text, x, y] : {std::tuple<std::string_view, float, float>{g.footer_note, g.margin, 14.5f},
                              {generated, g.margin, 10.0f}}) {
      if (auto drawn = text_op(ops, fonts, text, x, y, 7.0f, colour::muted); !drawn) return fail(drawn.error());
    }
    ops.emplace_back(pdf_op::EndRepeated{});
    std::string number = "Page " + std::to_string(p + 1) + " / " + count;
    if (auto drawn = text_op(ops, fonts, number, g.page_number_x, 10.0f, 7.0f, colour::muted); !drawn) {
      return fail(drawn.error());
    }
    // The width is converted from millimetres; the height comes already in points.
    finished.push_back(PdfPage{std::move(ops), g.width * kPointsPerMm, g.height_points});
  }
  return finished;
}

}  // namespace qv::exports
