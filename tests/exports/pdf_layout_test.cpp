// The page model on the bundled fonts: character fallback, wrapping, and tables that break across
// pages under the repeated header.

#include "base/text.h"
#include "exports/layout/pdf_page.h"
#include "support/utf8_reference.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace qv::exports {
namespace {

class PdfLayoutTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto loaded = load_pdf_fonts(document_);
    ASSERT_TRUE(loaded.has_value()) << loaded.error();
    fonts_.emplace(std::move(*loaded));
    data_.company_name = "Acme";
    data_.timezone = "Europe/Berlin";
    data_.week_start = "2025-03-03";
    data_.week_end = "2025-03-09";
    data_.week_status = "Draft";
    data_.location_label = kAllLocations;
  }

  float width(std::u32string_view text, float size) {
    float total = 0;
    for (char32_t c : text) total += fonts_->choose(c).value().advance_em * size;
    return total;
  }

  std::vector<std::string> wrap(std::u32string_view text, float size, float max_width) {
    auto lines = wrap_pdf_text(*fonts_, text, size, max_width);
    EXPECT_TRUE(lines.has_value()) << (lines ? "" : lines.error());
    std::vector<std::string> out;
    for (const auto& line : lines.value_or(std::vector<std::u32string>{})) out.push_back(utf32_to_utf8(line));
    return out;
  }

  PdfDocument document_{"test"};
  std::optional<PdfFonts> fonts_;
  ExportData data_;
};

// Every text section of a page: its runs joined, with the font of each run.
struct PlacedText {
  std::string text;
  std::vector<int> fonts;
  float y_mm = 0;
};

std::vector<PlacedText> texts_on(const PdfOperations& ops) {
  std::vector<PlacedText> texts;
  for (const auto& op : ops) {
    if (auto* cursor = std::get_if<pdf_op::SetCursor>(&op)) {
      texts.push_back(PlacedText{"", {}, cursor->at.y / kPointsPerMm});
    } else if (auto* run = std::get_if<pdf_op::WriteText>(&op)) {
      texts.back().text += utf32_to_utf8(run->text);
      texts.back().fonts.push_back(run->font);
    }
  }
  return texts;
}

int count_text(const PdfOperations& ops, const std::string& text) {
  int count = 0;
  for (const auto& placed : texts_on(ops)) count += placed.text == text;
  return count;
}

// Tops (mm) of the rectangles filled in the band colour below the page header.
std::vector<float> band_tops(const PdfOperations& ops, float below) {
  std::vector<float> tops;
  bool band = false;
  for (const auto& op : ops) {
    if (auto* fill = std::get_if<pdf_op::SetFill>(&op)) {
      band = fill->colour.r == colour::band.r && fill->colour.g == colour::band.g && fill->colour.b == colour::band.b;
    } else if (auto* polygon = std::get_if<pdf_op::FillPolygon>(&op); polygon != nullptr && band) {
      float top = polygon->corners[0].y / kPointsPerMm;
      if (top <= below + 0.01f) tops.push_back(top);
    }
  }
  return tops;
}

TEST_F(PdfLayoutTest, WrapsByTheRulesOfLinesSpacesAndControls) {
  const float size = 10;
  float three_a = width(U"aaa", size);
  struct Case {
    const char32_t* text;
    float max_width;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {U"A\n", 100, {"A"}},
      {U"", 100, {""}},
      {U"\n", 100, {""}},
      {U"A\n\nB", 100, {"A", "", "B"}},
      // Controls vanish; a line feed after a carriage return still breaks.
      {U"a\tb\rc\u0085d", 100, {"abcd"}},
      {U"one\r\ntwo", 100, {"one", "two"}},
      // The break comes after the last space, which stays on the upper line; a no-break space counts.
      {U"aaa bbb", width(U"aaa b", size), {"aaa ", "bbb"}},
      {U"aaa\u00A0bbb", width(U"aaa\u00A0b", size), {"aaa\u00A0", "bbb"}},
      // Without white space the line breaks before the character that overflows it.
      {U"aa aaaaaa a", three_a, {"aa ", "aaa", "aaa", " a"}},
      // The rest after the space is too wide for the next character too: it becomes a line itself.
      {U" gggW", width(U" ggg", size), {" ", "ggg", "W"}},
      // A single character wider than the line stands alone.
      {U"WW", 1, {"W", "W"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(wrap(c.text, size, c.max_width), c.lines) << utf32_to_utf8(c.text);
  }
}

TEST_F(PdfLayoutTest, EachCharacterTakesThePrimaryFontElseTheFallback) {
  auto font_of = [&](char32_t c) { return fonts_->choose(c).value().font_id; };
  for (char32_t c : {U'A', U'\u00E9', U'\u0416'}) EXPECT_EQ(font_of(c), 0) << static_cast<unsigned>(c);
  for (char32_t c : {U'\u4E2D', U'\u3042', U'\u2192'}) EXPECT_EQ(font_of(c), 1) << static_cast<unsigned>(c);

  PdfOperations ops;
  ASSERT_TRUE(place_pdf_text(ops, *fonts_, U"Ann \u4E2D\u4E2D x", 10, 20, 9).has_value());
  auto texts = texts_on(ops);
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0].text, "Ann \u4E2D\u4E2D x");
  EXPECT_EQ(texts[0].fonts, (std::vector<int>{0, 1, 0}));

  PdfOperations empty;
  ASSERT_TRUE(place_pdf_text(empty, *fonts_, U"", 10, 20, 9).has_value());
  EXPECT_EQ(empty.size(), 3u);  // begin, cursor, end: no run
}

TEST_F(PdfLayoutTest, ACharacterNeitherFontHasNamesItsCodePoint) {
  const std::pair<char32_t, const char*> cases[] = {
      {U'\u05D0', "PDF font cannot display Unicode U+05D0. Use XLSX to preserve this text."},
      {U'\u0627', "PDF font cannot display Unicode U+0627. Use XLSX to preserve this text."},
      {U'\uAC00', "PDF font cannot display Unicode U+AC00. Use XLSX to preserve this text."},
      {U'\U0001F600', "PDF font cannot display Unicode U+1F600. Use XLSX to preserve this text."},
  };
  for (const auto& [c, message] : cases) {
    std::u32string text = U"ok ";
    text.push_back(c);
    auto wrapped = wrap_pdf_text(*fonts_, text, 9, 500);
    ASSERT_FALSE(wrapped.has_value());
    EXPECT_EQ(wrapped.error(), message);
    PdfOperations ops;
    auto placed = place_pdf_text(ops, *fonts_, text, 0, 0, 9);
    ASSERT_FALSE(placed.has_value());
    EXPECT_EQ(placed.error(), message);
  }
}

TEST_F(PdfLayoutTest, RowsStartBelowTheHeaderAndAPageHoldsWhatTheLinePitchAllows) {
  auto portrait = begin_pdf_table(data_, *fonts_, false, {182}, {"A"});
  ASSERT_TRUE(portrait.has_value());
  EXPECT_NEAR(portrait->rows_top_y, 218.5f, 1e-3);
  EXPECT_EQ(row_capacity(*portrait, portrait->rows_top_y), 44);

  auto landscape = begin_pdf_table(data_, *fonts_, true, {273}, {"A"});
  ASSERT_TRUE(landscape.has_value());
  EXPECT_NEAR(landscape->rows_top_y, 131.5f, 1e-3);
  EXPECT_EQ(row_capacity(*landscape, landscape->rows_top_y), 26);
  landscape->row_spacing = 3.5f;
  EXPECT_EQ(row_capacity(*landscape, landscape->rows_top_y), 27);

  // A company name of two lines pushes everything down by one line of 6.5 mm.
  data_.company_name.clear();
  for (int i = 0; i < 20; ++i) data_.company_name += "Acme ";
  auto two_lines = begin_pdf_table(data_, *fonts_, false, {182}, {"A"});
  ASSERT_TRUE(two_lines.has_value());
  EXPECT_NEAR(two_lines->rows_top_y, 212.0f, 1e-3);
}

TEST_F(PdfLayoutTest, ARowThatFitsAnEmptyPageMovesWhole) {
  auto table = begin_pdf_table(data_, *fonts_, false, {91, 91}, {"A", "B"});
  ASSERT_TRUE(table.has_value());
  for (int i = 0; i < 15; ++i) ASSERT_TRUE(draw_pdf_row(*table, {"row"}, 9).has_value());
  // 218.5 - 15 x 10.2 = 65.5 mm leaves room for 7 lines; this row needs 10.
  ASSERT_EQ(row_capacity(*table, table->cursor_y), 7);
  ASSERT_TRUE(draw_pdf_row(*table, {"tall\n2\n3\n4\n5\n6\n7\n8\n9\n10", "x"}, 9).has_value());
  auto pages = finish_pdf_table(*table);
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_EQ(count_text(pages[0], "Row continues on next page"), 0);
  EXPECT_EQ(count_text(pages[0], "tall"), 0);
  EXPECT_EQ(count_text(pages[1], "tall"), 1);
  EXPECT_EQ(count_text(pages[1], "10"), 1);
  // Row 15 is the sixteenth: odd, so not banded, on its new page too.
  EXPECT_TRUE(band_tops(pages[1], 218.5f).empty());
  EXPECT_EQ(band_tops(pages[0], 218.5f).size(), 8u);
}

TEST_F(PdfLayoutTest, ARowTallerThanAPageIsSplitWithAMarkerOnEachPageItLeaves) {
  auto table = begin_pdf_table(data_, *fonts_, false, {182}, {"A"});
  ASSERT_TRUE(table.has_value());
  std::string tall = "line 1";
  for (int i = 2; i <= 100; ++i) tall += "\nline " + std::to_string(i);
  ASSERT_TRUE(draw_pdf_row(*table, {tall}, 9).has_value());
  ASSERT_TRUE(draw_pdf_row(*table, {"after"}, 9).has_value());
  auto pages = finish_pdf_table(*table);
  // 44 + 44 + 12 lines.
  ASSERT_EQ(pages.size(), 3u);
  for (size_t p = 0; p < 2; ++p) {
    auto texts = texts_on(pages[p]);
    auto marker = std::ranges::find(texts, std::string("Row continues on next page"), &PlacedText::text);
    ASSERT_NE(marker, texts.end()) << p;
    EXPECT_NEAR(marker->y_mm, 23.0f, 1e-3);
    auto bands = band_tops(pages[p], 218.5f);
    ASSERT_EQ(bands.size(), 1u) << "every chunk of row 0 is banded";
    EXPECT_NEAR(bands[0], 218.5f, 1e-3);
  }
  EXPECT_EQ(count_text(pages[1], "line 45"), 1);
  EXPECT_EQ(count_text(pages[2], "line 89"), 1);
  EXPECT_EQ(count_text(pages[2], "line 100"), 1);
  EXPECT_EQ(count_text(pages[2], "Row continues on next page"), 0);
  // The header is repeated on every page, and "after" is row 1: unbanded.
  for (const auto& page : pages) EXPECT_EQ(count_text(page, "QUORVALE / SCHEDULE"), 1);
  EXPECT_EQ(band_tops(pages[2], 218.5f).size(), 1u);
}

TEST_F(PdfLayoutTest, TheFooterPassNumbersEveryPageAndSizesIt) {
  std::vector<PdfOperations> pages(3);
  auto now = std::chrono::sys_days(std::chrono::year{2025} / 3 / 4) + std::chrono::hours(9) + std::chrono::minutes(5);
  auto finished = add_page_footers(pages, false, *fonts_, now);
  ASSERT_TRUE(finished.has_value());
  ASSERT_EQ(finished->size(), 3u);
  for (size_t p = 0; p < 3; ++p) {
    const auto& page = (*finished)[p];
    EXPECT_NEAR(page.width, 595.2756f, 1e-3);
    EXPECT_NEAR(page.height, 841.88983f, 1e-4);
    EXPECT_EQ(count_text(page.operations, "Page " + std::to_string(p + 1) + " / 3"), 1);
    EXPECT_EQ(count_text(page.operations, "Generated 2025-03-04 09:05 UTC"), 1);
    EXPECT_EQ(count_text(page.operations, "Scheduled time after breaks; boundary hours allocated to this week."), 1);
  }
  auto landscape = add_page_footers(std::vector<PdfOperations>(1), true, *fonts_, now);
  ASSERT_TRUE(landscape.has_value());
  EXPECT_NEAR(landscape->front().width, 841.88983f, 1e-3);
  EXPECT_NEAR(landscape->front().height, 595.27563f, 1e-4);
  auto texts = texts_on(landscape->front().operations);
  EXPECT_EQ(texts.back().text, "Page 1 / 1");
}

// The page as poppler paints it at 72 dpi, one grey byte a point, rows from the top.
struct GreyPage {
  int width = 0, height = 0;
  std::string pixels;
  // The darkest and the lightest pixel in the box of millimetres hanging from (x, y).
  std::pair<int, int> range(float x, float y, float w, float h) const {
    int darkest = 255, lightest = 0;
    int left = static_cast<int>(x * kPointsPerMm), right = static_cast<int>((x + w) * kPointsPerMm);
    int top = height - static_cast<int>(y * kPointsPerMm), bottom = height - static_cast<int>((y - h) * kPointsPerMm);
    for (int row = std::max(top, 0); row < std::min(bottom, height); ++row) {
      for (int col = std::max(left, 0); col < std::min(right, width); ++col) {
        int grey = static_cast<unsigned char>(pixels[static_cast<size_t>(row * width + col)]);
        darkest = std::min(darkest, grey);
        lightest = std::max(lightest, grey);
      }
    }
    return {darkest, lightest};
  }
};

GreyPage painted(const std::string& pdf, int number = 1) {
  auto root = std::filesystem::temp_directory_path() / ("qv-paint-" + std::to_string(::getpid()));
  auto file = root.string() + ".pdf", image = root.string() + ".pgm";
  std::ofstream(file, std::ios::binary) << pdf;
  GreyPage page;
  std::string pages = " -f " + std::to_string(number) + " -l " + std::to_string(number);
  int status =
      std::system(("pdftoppm -r 72 -gray -singlefile" + pages + " '" + file + "' '" + root.string() + "'").c_str());
  std::ifstream in(image, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::filesystem::remove(file);
  std::filesystem::remove(image);
  if (status != 0) return page;
  int max_value = 0, consumed = 0;
  if (std::sscanf(bytes.c_str(), "P5 %d %d %d%n", &page.width, &page.height, &max_value, &consumed) != 3) return page;
  page.pixels = bytes.substr(static_cast<size_t>(consumed) + 1);
  if (page.pixels.size() < static_cast<size_t>(page.width * page.height)) page.width = page.height = 0;
  return page;
}

TEST_F(PdfLayoutTest, EachFillCoversTheTextDrawnBeforeItAndLiesUnderTheTextDrawnAfter) {
  PdfOperations ops;
  // Covered: a fill after the text, over it.
  ASSERT_TRUE(pdf_text_op(ops, *fonts_, U"Covered", 20.0f, 250.0f, 20.0f, colour::ink));
  pdf_fill_rect(ops, 15.0f, 260.0f, 60.0f, 16.0f, colour::white);
  // Shown: a fill after the text but clear of it, and a band under the text drawn after it.
  ASSERT_TRUE(pdf_text_op(ops, *fonts_, U"Beside", 20.0f, 200.0f, 20.0f, colour::ink));
  pdf_fill_rect(ops, 120.0f, 210.0f, 60.0f, 16.0f, colour::band);
  pdf_fill_rect(ops, 15.0f, 160.0f, 60.0f, 16.0f, colour::accent);
  ASSERT_TRUE(pdf_text_op(ops, *fonts_, U"On band", 20.0f, 150.0f, 20.0f, colour::white));
  document_.add_page(PdfPage{std::move(ops), 210.0f * kPointsPerMm, 297.0f * kPointsPerMm});
  auto bytes = document_.serialise();
  ASSERT_TRUE(bytes.has_value());

  GreyPage page = painted(*bytes);
  ASSERT_GT(page.width, 0) << "pdftoppm gave no page";
  EXPECT_EQ(page.range(16.0f, 259.0f, 58.0f, 14.0f).first, 255);  // the covered text leaves no mark
  EXPECT_LT(page.range(20.0f, 207.0f, 55.0f, 10.0f).first, 128);  // the text beside the fill shows
  auto [band, text] = page.range(20.0f, 157.0f, 50.0f, 7.0f);     // the white text shows on the band
  EXPECT_LT(band, 128);
  EXPECT_GT(text, 230);
}

// A fill that a later one covers whole leaves no mark, so the writer may leave it out; one that a
// later fill covers in part, or that lies in the box of a later shape without being covered by it,
// still shows.
TEST_F(PdfLayoutTest, OnlyAFillCoveredWholeByALaterOneLeavesNoMark) {
  PdfOperations ops;
  pdf_fill_rect(ops, 20.0f, 260.0f, 40.0f, 20.0f, colour::ink);  // covered whole
  pdf_fill_rect(ops, 15.0f, 265.0f, 50.0f, 30.0f, colour::white);
  pdf_fill_rect(ops, 20.0f, 200.0f, 40.0f, 20.0f, colour::ink);  // covered on its left half
  pdf_fill_rect(ops, 15.0f, 205.0f, 25.0f, 30.0f, colour::white);
  pdf_fill_rect(ops, 20.0f, 140.0f, 40.0f, 20.0f, colour::ink);  // in the box of a bow tie
  auto point = [](float x, float y) { return PdfPoint{x * kPointsPerMm, y * kPointsPerMm}; };
  ops.emplace_back(pdf_op::SetFill{colour::white});
  ops.emplace_back(pdf_op::FillPolygon{{point(15, 145), point(65, 115), point(65, 145), point(15, 115)}});
  document_.add_page(PdfPage{std::move(ops), 210.0f * kPointsPerMm, 297.0f * kPointsPerMm});
  auto bytes = document_.serialise();
  ASSERT_TRUE(bytes.has_value());

  GreyPage page = painted(*bytes);
  ASSERT_GT(page.width, 0) << "pdftoppm gave no page";
  EXPECT_EQ(page.range(16.0f, 264.0f, 48.0f, 28.0f).first, 255);
  EXPECT_EQ(page.range(16.0f, 204.0f, 23.0f, 28.0f).first, 255);
  EXPECT_LT(page.range(42.0f, 198.0f, 16.0f, 16.0f).second, 128);
  // The bow tie's triangles meet in the middle: above and below that the fill stays dark.
  EXPECT_LT(page.range(38.0f, 139.0f, 4.0f, 3.0f).second, 128);
  EXPECT_LT(page.range(38.0f, 124.0f, 4.0f, 3.0f).second, 128);
}

// Fills of one colour may be handed over together, but where two fills meet the later one stays on
// top.
TEST_F(PdfLayoutTest, WhereTwoFillsMeetTheLaterOneLiesOnTop) {
  PdfOperations ops;
  pdf_fill_rect(ops, 20.0f, 260.0f, 40.0f, 20.0f, colour::ink);
  pdf_fill_rect(ops, 40.0f, 250.0f, 40.0f, 20.0f, colour::white);   // over the right of the first
  pdf_fill_rect(ops, 120.0f, 260.0f, 20.0f, 20.0f, colour::ink);    // clear of both
  pdf_fill_rect(ops, 70.0f, 240.0f, 40.0f, 20.0f, colour::ink);     // over the right of the white
  document_.add_page(PdfPage{std::move(ops), 210.0f * kPointsPerMm, 297.0f * kPointsPerMm});
  auto bytes = document_.serialise();
  ASSERT_TRUE(bytes.has_value());

  GreyPage page = painted(*bytes);
  ASSERT_GT(page.width, 0) << "pdftoppm gave no page";
  EXPECT_LT(page.range(22.0f, 258.0f, 16.0f, 16.0f).second, 128);  // the first alone
  EXPECT_EQ(page.range(42.0f, 248.0f, 16.0f, 6.0f).first, 255);    // the white over the first
  EXPECT_EQ(page.range(42.0f, 238.0f, 26.0f, 6.0f).first, 255);    // the white alone
  EXPECT_LT(page.range(72.0f, 238.0f, 6.0f, 6.0f).second, 128);    // the last over the white
  EXPECT_LT(page.range(122.0f, 258.0f, 16.0f, 16.0f).second, 128);
}

// A block that stands alike on several pages is written once and painted where it stands: over the
// text drawn before it, under the text drawn after it, the same on every page.
TEST_F(PdfLayoutTest, ARepeatedBlockIsWrittenOnceAndPaintedInItsPlaceOnEveryPage) {
  for (int p = 0; p < 3; ++p) {
    PdfOperations ops;
    ASSERT_TRUE(pdf_text_op(ops, *fonts_, U"Covered", 20.0f, 250.0f, 20.0f, colour::ink));
    ops.emplace_back(pdf_op::BeginRepeated{});
    pdf_fill_rect(ops, 15.0f, 260.0f, 60.0f, 16.0f, colour::white);
    pdf_fill_rect(ops, 15.0f, 160.0f, 60.0f, 16.0f, colour::accent);
    ops.emplace_back(pdf_op::EndRepeated{});
    ASSERT_TRUE(pdf_text_op(ops, *fonts_, U"On band", 20.0f, 150.0f, 20.0f, colour::white));
    ASSERT_TRUE(pdf_text_op(ops, *fonts_, std::u32string(static_cast<size_t>(p + 1), U'I'), 20.0f, 200.0f, 20.0f,
                            colour::ink));
    document_.add_page(PdfPage{std::move(ops), 210.0f * kPointsPerMm, 297.0f * kPointsPerMm});
  }
  auto bytes = document_.serialise();
  ASSERT_TRUE(bytes.has_value());
  size_t forms = 0;
  for (size_t at = bytes->find("/Subtype /Form"); at != std::string::npos; at = bytes->find("/Subtype /Form", at + 1)) {
    ++forms;
  }
  EXPECT_EQ(forms, 1u);

  for (int p = 1; p <= 3; ++p) {
    GreyPage page = painted(*bytes, p);
    ASSERT_GT(page.width, 0) << "pdftoppm gave no page " << p;
    EXPECT_EQ(page.range(16.0f, 259.0f, 58.0f, 14.0f).first, 255) << p;  // the block covers the text before it
    auto [band, text] = page.range(20.0f, 157.0f, 50.0f, 7.0f);            // and lies under the text after it
    EXPECT_LT(band, 128) << p;
    EXPECT_GT(text, 230) << p;
    EXPECT_LT(page.range(20.0f, 207.0f, 55.0f, 10.0f).first, 128) << p;  // the page's own text shows
  }
}

TEST(FormatMinutes, HoursAndTwoDigitMinutes) {
  EXPECT_EQ(format_minutes_hm(425), "7h 05m");
  EXPECT_EQ(format_minutes_hm(0), "0h 00m");
  EXPECT_EQ(format_minutes_hm(10350), "172h 30m");
}

}  // namespace
}  // namespace qv::exports
