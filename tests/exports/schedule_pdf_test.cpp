// What the cells of the PDF documents say: groups, sub-rows and labels of the weekly grid,
// overnight marks, fallback words, and the employee grid's entries.

#include "base/text.h"
#include "exports/layout/pdf_page.h"
#include "exports/layout/schedule_pdf.h"
#include "support/utf8_reference.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace qv::exports {
namespace {

using Rows = std::vector<std::vector<std::string>>;

// The table rows of a landscape page, rebuilt from where each line of text was placed: a line
// belongs to the column its x falls in, and a row ends when the columns start again from the left.
Rows grid_rows(const PdfOperations& page, float rows_top) {
  // Rebuilds rows by x position alone: text starts 2 mm inside the 12 mm margin, so the first
  // column's text begins at 14 mm.
  const float margin = 12.0f;
  // A 46 mm label column, then seven equal day columns sharing 227 mm, for 273 mm in all.
  const float widths[] = {46.0f, 227.0f / 7, 227.0f / 7, 227.0f / 7, 227.0f / 7, 227.0f / 7, 227.0f / 7, 227.0f / 7};
  Rows rows;
  // Starts above every real column index, so the first kept cursor always opens a row.
  int last_column = 99;
  float x = 0, y = 0;
  for (const auto& op : page) {
    if (auto* cursor = std::get_if<pdf_op::SetCursor>(&op)) {
      x = cursor->at.x / kPointsPerMm;
      y = cursor->at.y / kPointsPerMm;
      // PDF y grows upward, so a cursor above rows_top is header text and one below 24 mm lies
      // beneath the grid. Both are skipped, but x and y keep their values so the runs that follow
      // are skipped too.
      if (y > rows_top - 0.1f || y < 24.0f) continue;
      int column = 0;
      float left = margin + 2.0f;
      while (column < 7 && x >= left + widths[column] - 0.01f) left += widths[column++];
      // Moving back to a column further left means a new table row. Staying in the same column
      // means another line of that cell. Moving right continues the current row.
      if (column < last_column) rows.emplace_back(8);
      auto& cell = rows.back()[static_cast<size_t>(column)];
      if (column == last_column) cell += "\n";
      last_column = column;
    } else if (auto* run = std::get_if<pdf_op::WriteText>(&op)) {
      // Uses the y of the cursor that came before this run, so a run follows whatever its cursor
      // decided.
      if (y > rows_top - 0.1f || y < 24.0f || rows.empty()) continue;
      // last_column always belongs to a kept cursor here, because rows is only non-empty after
      // one.
      rows.back()[static_cast<size_t>(last_column)] += utf32_to_utf8(run->text);
    }
  }
  return rows;
}

// Builds the same header data as the layout tests. The fourth employee's false flag is what shows
// as "(archived)" in the employee grid.
class SchedulePdfTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto loaded = load_pdf_fonts(document_);
    ASSERT_TRUE(loaded.has_value());
    fonts_.emplace(std::move(*loaded));
    data_.company_name = "Acme";
    data_.timezone = "Europe/Berlin";
    data_.week_start = "2025-03-03";
    data_.week_end = "2025-03-09";
    data_.week_status = "Draft";
    data_.location_label = kAllLocations;
    data_.employees = {{"a", "Ann", "Cashier", true}, {"b", "Bob", "Cook", true}, {"c", "Cid", "", true},
                       {"d", "Dee", "", false}};
  }

  // Every shift is given the Berlin zone. The fields this helper does not take stay empty or zero.
  void add(const std::string& employee, const std::string& name, const std::string& start, const std::string& end,
           const std::string& role = "", const std::string& location = "", int64_t break_minutes = 0) {
    data_.shifts.push_back(ExportShift{name, employee, start, end, "Europe/Berlin", role, "", location, 0, 0,
                                       break_minutes});
  }

  // A failed draw is reported but yields no pages, so the caller still gets a vector.
  std::vector<PdfOperations> pages(PdfKind kind) {
    auto drawn = draw_schedule_pages(data_, kind, *fonts_);
    EXPECT_TRUE(drawn.has_value()) << (drawn ? "" : drawn.error());
    return drawn.value_or(std::vector<PdfOperations>{});
  }

  PdfDocument document_{"test"};
  std::optional<PdfFonts> fonts_;
  ExportData data_;
};

// Groups are ordered by their start times (06:00, 08:00, 10:00, 18:00, 22:00), not by the pattern
// list. The unused Idle pattern still gets a row of dashes.
TEST_F(SchedulePdfTest, TheWeeklyGridGroupsShiftsUnderTheirTimesWithASubRowPerEntry) {
  data_.patterns = {{"Early", "06:00", "14:00", ""}, {"Night", "22:00", "06:00", "North"}, {"Idle", "08:00", "09:00", ""}};
  add("a", "Early", "2025-03-03T06:00", "2025-03-03T14:00");
  add("b", "Early", "2025-03-03T06:00", "2025-03-03T14:00");
  add("c", "Early", "2025-03-03T06:00", "2025-03-03T14:00");
  add("a", "Early", "2025-03-04T06:00", "2025-03-04T14:00");
  // Named like a pattern that applies at its location: grouped under the pattern's times, its own times shown.
  add("b", "Night", "2025-03-05T21:00", "2025-03-06T05:00", "Cook", "north", 15);
  // An employee outside the list, and a group whose end equals its start.
  add("x", "Solo", "2025-03-07T10:00", "2025-03-08T10:00");
  // Ending at midnight: one day only.
  add("a", "Custom shift", "2025-03-09T18:00", "2025-03-10T00:00");

  Rows rows;
  // 131.5 mm is the top of the landscape table's rows. Rows from every page are collected into one
  // list.
  for (const auto& page : pages(PdfKind::weekly)) std::ranges::copy(grid_rows(page, 131.5f), std::back_inserter(rows));
  // Each sub-row holds at most one entry per day. An overnight entry shows "+1" on its first day
  // and "<" on the next. An employee not in the list is shown as "Employee".
  Rows expected = {
      {"Early\n06:00 - 14:00", "Ann\nAny role\n06:00 - 14:00\n0 min break", "Ann\nAny role\n06:00 - 14:00\n0 min break",
       "-", "-", "-", "-", "-"},
      {"", "Bob\nAny role\n06:00 - 14:00\n0 min break", "-", "-", "-", "-", "-", "-"},
      {"", "Cid\nAny role\n06:00 - 14:00\n0 min break", "-", "-", "-", "-", "-", "-"},
      {"Idle\n08:00 - 09:00", "-", "-", "-", "-", "-", "-", "-"},
      {"Solo\n10:00 - 10:00 (+1 day)", "-", "-", "-", "-", "Employee\nAny role\n10:00 - 10:00 +1\n0 min break",
       "Employee\nAny role\n< 10:00 - 10:00\n0 min break", "-"},
      {"Custom shift\n18:00 - 00:00 (+1 day)", "-", "-", "-", "-", "-", "-",
       "Ann\nAny role\n18:00 - 00:00 +1\n0 min break"},
      {"Night\n22:00 - 06:00 (+1 day)", "-", "-", "Bob\nCook\n21:00 - 05:00 +1\n15 min break",
       "Bob\nCook\n< 21:00 - 05:00\n15 min break", "-", "-", "-"},
  };
  EXPECT_EQ(rows, expected);
}

TEST_F(SchedulePdfTest, AGroupLabelComesAgainOnASubRowThatStartsANewPage) {
  data_.patterns = {{"Early", "06:00", "14:00", ""}};
  // Twelve Monday entries need twelve sub-rows, which spread over three pages.
  for (int i = 0; i < 12; ++i) add("a", "Early", "2025-03-03T06:00", "2025-03-03T14:00");
  auto drawn = pages(PdfKind::weekly);
  ASSERT_EQ(drawn.size(), 3u);
  for (size_t p = 0; p < drawn.size(); ++p) {
    Rows rows = grid_rows(drawn[p], 131.5f);
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows[0][0], "Early\n06:00 - 14:00") << "page " << p;
    for (size_t r = 1; r < rows.size(); ++r) EXPECT_EQ(rows[r][0], "") << "page " << p << " row " << r;
  }
  // Without patterns or shifts the grid says so.
  data_.patterns.clear();
  data_.shifts.clear();
  // With no rows to draw, the grid still holds one row carrying the message.
  EXPECT_EQ(grid_rows(pages(PdfKind::weekly)[0], 131.5f)[0][0], "No shifts scheduled");
}

TEST_F(SchedulePdfTest, TheEmployeeGridListsEachEmployeesEntriesPerDay) {
  // Ann's two Monday entries share one cell, separated by a blank line. An empty role reads "Any
  // role" and an empty location reads "Unspecified". Employee x has no row in this grid.
  add("a", "Early", "2025-03-03T06:00", "2025-03-03T10:00", "", "North", 30);
  add("a", "Late", "2025-03-03T18:00", "2025-03-04T02:00", "Cook", "");
  add("x", "Solo", "2025-03-05T10:00", "2025-03-05T12:00");
  auto drawn = pages(PdfKind::employee);
  ASSERT_EQ(drawn.size(), 1u);
  Rows expected = {
      {"Ann\nCashier", "06:00 - 10:00\nAny role\nNorth\n30 min break\n\n18:00 - 02:00 +1\nCook\nUnspecified\n0 min break",
       "< 18:00 - 02:00\nCook\nUnspecified\n0 min break", "-", "-", "-", "-", "-"},
      {"Bob\nCook", "-", "-", "-", "-", "-", "-", "-"},
      // No roles: the name line alone.
      {"Cid", "-", "-", "-", "-", "-", "-", "-"},
      {"Dee (archived)", "-", "-", "-", "-", "-", "-", "-"},
  };
  EXPECT_EQ(grid_rows(drawn[0], 131.5f), expected);
}

TEST_F(SchedulePdfTest, GridsNeedAWeekDate) {
  // Month 13 cannot be parsed. Only the report kind draws without a valid week date.
  data_.week_start = "2025-13-01";
  for (PdfKind kind : {PdfKind::weekly, PdfKind::employee}) {
    auto drawn = draw_schedule_pages(data_, kind, *fonts_);
    ASSERT_FALSE(drawn.has_value());
    EXPECT_EQ(drawn.error(), "Invalid week");
  }
  EXPECT_TRUE(draw_schedule_pages(data_, PdfKind::report, *fonts_).has_value());
}

TEST(DayLabels, EnglishWeekdayMonthAndDay) {
  // 2025-01-06 is a Monday, so the labels run Monday to Sunday in month/day form.
  auto dates = week_dates(absl::CivilDay(2025, 1, 6), 0, 7);
  EXPECT_EQ(day_column_labels(dates), (std::vector<std::string>{"Mon 01/06", "Tue 01/07", "Wed 01/08", "Thu 01/09",
                                                                 "Fri 01/10", "Sat 01/11", "Sun 01/12"}));
}

}  // namespace
}  // namespace qv::exports
