// The written files read back with the tools a person would use: poppler for the PDF documents
// (texts, pages, page size, embedded font subsets) and the workbook's own XML.

#include "exports/export_fixture.h"

#include <gtest/gtest.h>

#include <regex>

namespace qv {
namespace {

using test::ExportTest;

using test::kWeek;

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// A week with a day shift with notes, an overnight shift at the end of the week, an overnight shift
// without role or location, an archived employee's shift and a shift type nobody works.
class ExportDocumentsTest : public ExportTest {
 public:
  void SetUp() override {
    ExportTest::SetUp();
    set_up_company();
    ok("settings_save", Json{{"name", "Acme \u4E2D\u592E"}, {"timezone", kZone}, {"weekStart", 0}, {"timeFormat", "24h"}});
    ok("template_save", Json{{"name", "Early"}, {"start", "06:00"}, {"end", "14:00"}, {"breakMinutes", 0},
                             {"role", ""}, {"location", ""}});
    save_shift(ann_, "2025-03-04T09:00", "2025-03-04T17:00", "North", 30, std::string(100, 'n'));
    save_shift(bob_, "2025-03-09T22:00", "2025-03-10T06:00", "South", 60);
    save_plain_shift(cid_, "2025-03-05T22:00", "2025-03-06T06:00", "");
    dee_ = add_employee("Dee", Json::array());
    save_shift(dee_, "2025-03-07T10:00", "2025-03-07T12:00", "North");
    ok("employee_save", Json{{"id", dee_}, {"name", "Dee"}, {"roles", {"Cook"}}, {"active", false}});
  }

  std::filesystem::path pdf(const std::string& layout, const Json& extra = Json::object()) {
    Json payload{{"week", kWeek}, {"format", "pdf"}, {"layout", layout}};
    payload.update(extra);
    return exported(payload, layout + std::to_string(++count_) + ".pdf");
  }

  static int page_count(const std::filesystem::path& file) {
    std::smatch match;
    std::string info = pdf_info(file);
    if (!std::regex_search(info, match, std::regex(R"(Pages:\s+(\d+))"))) return -1;
    return std::stoi(match[1]);
  }

  std::string dee_;
  int count_ = 0;
};

// Each layout is written once and read back three ways: pdfinfo for the title and page size,
// pdftotext for the visible text, and pdffonts for how the fonts are embedded.
TEST_F(ExportDocumentsTest, EachLayoutIsAnA4DocumentWithSubsetFontsAndNumberedPages) {
  struct Layout {
    const char* layout;
    const char* title;
    const char* size;
    std::vector<std::string> texts;
  };
  const Layout layouts[] = {
      {"schedule_weekly",
       "Quorvale weekly schedule",
       "841.89 x 595.276 pts (A4)",
       {"WEEKLY SCHEDULE", "SHIFT / TIME", "Mon 03/03", "Sun 03/09", "Early", "06:00 - 14:00", "22:00 - 06:00 (+1 day)",
        "22:00 - 06:00 +1", "< 22:00 - 06:00", "Any role", "60 min break", "Dee",
        "2025-03-03 to 2025-03-09", "Europe/Berlin", "All locations", "Draft", "ASSIGNMENTS", "EMPLOYEES SCHEDULED",
        "Shift times use the workplace timezone. Overnight shifts continue on the next date."}},
      {"schedule",
       "Quorvale weekly schedule",
       "841.89 x 595.276 pts (A4)",
       {"EMPLOYEE / ROLES", "Dee (archived)", "Unspecified", "South", "09:00 - 17:00", "22:00 - 06:00 +1",
        "< 22:00 - 06:00"}},
      {"report",
       "Quorvale scheduled hours report",
       "595.276 x 841.89 pts (A4)",
       {"SCHEDULED HOURS REPORT", "NET SCHEDULED", "EMPLOYEE", "QUALIFICATIONS", "Dee (archived)", "7h 30m", "1h 45m",
        "SHIFT DETAILS / EMPLOYEE", "2025-03-04 09:00", "2025-03-10 06:00", "Notes:", "nnnnnnnnnn",
        "Scheduled time after breaks; boundary hours allocated to this week."}},
  };
  for (const auto& layout : layouts) {
    auto file = pdf(layout.layout);
    std::string info = pdf_info(file);
    EXPECT_TRUE(contains(info, std::string("Title:           ") + layout.title)) << info;
    EXPECT_TRUE(contains(info, std::string("Page size:       ") + layout.size)) << info;
    // The last page number comes from pdfinfo, so the footer checks below hold whatever number of
    // pages the layout needs.
    int pages = page_count(file);
    std::string text = pdf_text(file);
    EXPECT_TRUE(contains(text, "Acme \u4E2D\u592E")) << layout.layout;
    for (const auto& part : layout.texts) EXPECT_TRUE(contains(text, part)) << layout.layout << ": " << part << "\n" << text;
    // Both the first and the last footer must name the same total, so every page shows the true
    // page count.
    EXPECT_TRUE(contains(text, "Page 1 / " + std::to_string(pages))) << text;
    EXPECT_TRUE(contains(text, "Page " + std::to_string(pages) + " / " + std::to_string(pages)));
    EXPECT_TRUE(contains(text, "Generated ")) << text;

    // Both fonts embedded, each as a subset ("ABCDEF+" names), with a map back to Unicode.
    std::string fonts = pdf_fonts(file);
    // The three trailing "yes" are pdffonts' embedded, subset and Unicode-map columns; the six
    // capitals and "+" are the subset tag that pdffonts prints before the font name.
    EXPECT_TRUE(std::regex_search(fonts, std::regex(R"([A-Z]{6}\+NotoSans-Regular .* yes yes yes)"))) << fonts;
    EXPECT_TRUE(std::regex_search(fonts, std::regex(R"([A-Z]{6}\+NotoSansSC-Thin .* yes yes yes)"))) << fonts;
    // A single "no" in any font's row would mean a font is not embedded, not subset, or has no
    // Unicode map.
    EXPECT_FALSE(contains(fonts, " no ")) << fonts;
  }
}

// Filters are passed in the payload through pdf()'s extra argument, which is merged over the week,
// format and layout.
TEST_F(ExportDocumentsTest, FiltersReachTheDocuments) {
  // The filter "north" is lower case yet still keeps the "North" shifts; the document shows the
  // filter as typed, between the table's bars.
  std::string north = pdf_text(pdf("schedule", Json{{"location", "north"}}));
  EXPECT_TRUE(std::regex_search(north, std::regex(R"(\|\s+north\s+\|)"))) << north;
  EXPECT_TRUE(contains(north, "Ann")) << north;
  EXPECT_FALSE(contains(north, "Bob"));
  EXPECT_FALSE(contains(north, "Cid"));

  std::string ann_only = pdf_text(pdf("schedule", Json{{"employeeId", ann_}}));
  EXPECT_TRUE(contains(ann_only, "Ann"));
  EXPECT_FALSE(contains(ann_only, "Dee"));

  // An empty location selects only shifts without a location, which here is Cid's overnight shift
  // alone.
  std::string unspecified = pdf_text(pdf("report", Json{{"location", ""}}));
  EXPECT_TRUE(contains(unspecified, "Unspecified location")) << unspecified;
  EXPECT_TRUE(contains(unspecified, "Cid"));
  EXPECT_FALSE(contains(unspecified, "Ann"));
}

// Forty added workers, each with a Wednesday shift, give every layout more than two pages.
TEST_F(ExportDocumentsTest, LongWeeksRunOverPagesThatAreNumberedToTheEnd) {
  for (int i = 0; i < 40; ++i) {
    std::string id = add_employee("Worker " + std::to_string(100 + i), Json::array());
    // Every other worker gets a note, so report rows differ in height across the pages.
    save_shift(id, "2025-03-05T08:00", "2025-03-05T12:00", "North", 0, i % 2 == 0 ? "Bring keys" : "");
  }
  for (const char* layout : {"report", "schedule", "schedule_weekly"}) {
    auto file = pdf(layout);
    int pages = page_count(file);
    EXPECT_GT(pages, 2) << layout;
    std::string text = pdf_text(file);
    for (int p = 1; p <= pages; ++p) {
      EXPECT_TRUE(contains(text, "Page " + std::to_string(p) + " / " + std::to_string(pages))) << layout << " " << p;
    }
    // The page header stands on every page.
    size_t headers = 0;
    // Each search starts one character after the previous match, so every header is counted once
    // and the loop ends when find returns npos.
    for (size_t at = text.find("QUORVALE / SCHEDULE"); at != std::string::npos; at = text.find("QUORVALE / SCHEDULE", at + 1)) {
      ++headers;
    }
    EXPECT_EQ(headers, static_cast<size_t>(pages)) << layout;
  }
}

// No shifts are saved, so each layout prints its own empty-week message instead of a table.
TEST_F(ExportTest, AnEmptyWeekSaysSo) {
  set_up_company();
  auto weekly = exported(Json{{"week", kWeek}, {"format", "pdf"}, {"layout", "schedule_weekly"}}, "w.pdf");
  EXPECT_TRUE(pdf_text(weekly).find("No shifts scheduled") != std::string::npos);
  auto by_employee =
      exported(Json{{"week", kWeek}, {"format", "pdf"}, {"layout", "schedule"}, {"location", ""}}, "e.pdf");
  EXPECT_TRUE(pdf_text(by_employee).find("No employees scheduled") != std::string::npos);
  // With no layout given, the report is written; an empty South still totals "0h 00m" and fits on
  // one page.
  auto report = exported(Json{{"week", kWeek}, {"format", "pdf"}, {"location", "South"}}, "r.pdf");
  std::string text = pdf_text(report);
  EXPECT_TRUE(text.find("No employees or shifts for this week") != std::string::npos) << text;
  EXPECT_TRUE(text.find("0h 00m") != std::string::npos);
  EXPECT_TRUE(text.find("Page 1 / 1") != std::string::npos);
}

// The attribute `name` of the element that `open` starts, or "" without it.
std::string attribute(const std::string& xml, const std::string& open, const std::string& name) {
  // When `open` is missing the answer is a marker naming it, so a failed check can be told apart
  // from an element that lacks the attribute.
  size_t at = xml.find(open);
  if (at == std::string::npos) return "(missing " + open + ")";
  // The element's text runs up to its first ">", so the attributes of later elements are never
  // searched.
  size_t end = xml.find('>', at);
  std::string element = xml.substr(at, end - at);
  std::smatch match;
  // The leading space keeps a name from matching the end of a longer one, for example "Split"
  // inside "xSplit".
  if (!std::regex_search(element, match, std::regex(" " + name + "=\"([^\"]*)\""))) return "";
  return match[1];
}

std::string cell_value(const std::string& xml, const std::string& cell) {
  std::smatch match;
  // Only a cell whose <v> follows its tag directly matches, and the stored text is returned as it
  // stands; any other cell gives "".
  if (!std::regex_search(xml, match, std::regex("<c r=\"" + cell + "\"[^>]*><v>([^<]*)</v>"))) return "";
  return match[1];
}

TEST_F(ExportDocumentsTest, TheWorkbookHoldsItsSheetsFiguresAndSettings) {
  // A name of 85 characters, notes of 200 and 2,000.
  std::string long_name = add_employee(std::string(85, 'Z'), Json::array());
  // The two shifts fall on Monday and Tuesday, so the long name takes the last two schedule rows.
  save_shift(long_name, "2025-03-03T06:00", "2025-03-03T07:00", "North", 0, std::string(200, 'm'));
  save_shift(long_name, "2025-03-04T06:00", "2025-03-04T07:00", "North", 0, std::string(2000, 'm'));
  auto book = exported(Json{{"week", kWeek}, {"format", "xlsx"}}, "week.xlsx");

  std::string workbook = xlsx_part(book, "xl/workbook.xml");
  // The Schedule sheet must come before Weekly totals, which is why the test can read sheet1 and
  // sheet2 below.
  EXPECT_TRUE(std::regex_search(workbook, std::regex(R"(<sheet name="Schedule" sheetId="1".*<sheet name="Weekly totals")")));

  std::string schedule = xlsx_part(book, "xl/worksheets/sheet1.xml");
  // An xSplit of 1 and a ySplit of 5 freeze the name column and the five rows above the table.
  EXPECT_EQ(attribute(schedule, "<pane", "xSplit"), "1");
  EXPECT_EQ(attribute(schedule, "<pane", "ySplit"), "5");
  EXPECT_EQ(attribute(schedule, "<pane", "state"), "frozen");
  EXPECT_TRUE(contains(schedule, R"(<col min="1" max="1" width="32.7109375" customWidth="1"/>)")) << schedule;
  EXPECT_TRUE(contains(schedule, R"(<col min="2" max="9" width="25.7109375" customWidth="1"/>)"));
  EXPECT_TRUE(contains(schedule, R"(<col min="10" max="10" width="50.7109375" customWidth="1"/>)"));
  EXPECT_TRUE(contains(schedule, R"(<col min="11" max="11" width="25.7109375" customWidth="1"/>)"));
  // Rows: Ann, Bob, Cid, Dee, then the long name's two shifts (names in order without case).
  EXPECT_EQ(attribute(schedule, "<autoFilter", "ref"), "A5:K11");
  // Ann: 09:00 to 17:00 less 30 minutes.
  EXPECT_EQ(cell_value(schedule, "F6"), "30");
  // Worked: 09:00 to 17:00 is 480 minutes, less the 30-minute break, is 450 minutes, or 7.5 hours.
  EXPECT_EQ(cell_value(schedule, "G6"), "450");
  EXPECT_EQ(cell_value(schedule, "H6"), "7.5");
  // 45 points is three lines at the default 15 points each.
  EXPECT_EQ(attribute(schedule, "<row r=\"6\"", "ht"), "45");
  // Bob: only the two hours before the week ends count, less a quarter of the hour's break.
  EXPECT_EQ(cell_value(schedule, "G7"), "105");
  // Worked: 22:00 to Monday 06:00 is 480 minutes, of which 120 fall on or before Sunday; 120/480
  // is a quarter, so a quarter of the 60-minute break (15) is taken off, leaving 105 minutes, or
  // 1.75 hours.
  EXPECT_EQ(cell_value(schedule, "H7"), "1.75");
  // 85 characters of name: 4 lines; 200 of notes: 5; 2,000: the 409-point cap (545 pixels).
  EXPECT_EQ(attribute(schedule, "<row r=\"10\"", "ht"), "75");
  // 545 pixels at 0.75 points per pixel give 408.75 points, the largest height below the 409-point
  // cap.
  EXPECT_EQ(attribute(schedule, "<row r=\"11\"", "ht"), "408.75");
  std::string styles = xlsx_part(book, "xl/styles.xml");
  EXPECT_TRUE(contains(styles, R"(formatCode="0.00")")) << styles;
  // The first check finds the two-decimal number format; the second finds the colour written as an
  // ARGB value.
  EXPECT_TRUE(contains(styles, R"(rgb="FFE8EFF5")")) << styles;

  std::string totals = xlsx_part(book, "xl/worksheets/sheet2.xml");
  EXPECT_EQ(attribute(totals, "<pane", "xSplit"), "1");
  EXPECT_EQ(attribute(totals, "<pane", "ySplit"), "4");
  // Weekly totals freezes its header but has no filter, unlike the Schedule sheet.
  EXPECT_FALSE(contains(totals, "<autoFilter"));
  EXPECT_TRUE(contains(totals, R"(<col min="1" max="1" width="40.7109375" customWidth="1"/>)"));
  EXPECT_TRUE(contains(totals, R"(<col min="2" max="5" width="25.7109375" customWidth="1"/>)"));
  // Ann, Bob, Cid, Dee (archived), the long name: one row each.
  EXPECT_EQ(cell_value(totals, "D5"), "450");
  // Totals repeat Ann's 450 minutes and 7.5 hours from her single shift.
  EXPECT_EQ(cell_value(totals, "E5"), "7.5");
  EXPECT_EQ(attribute(totals, "<row r=\"5\"", "ht"), "");  // one line: the default 15 points
  // Row 9 holds the 85-character name, which takes three 15-point lines in the totals name column.
  EXPECT_EQ(attribute(totals, "<row r=\"9\"", "ht"), "45");
  std::string strings = xlsx_part(book, "xl/sharedStrings.xml");
  for (const char* text : {"Week 2025-03-03 through 2025-03-09", "Workplace timezone: Europe/Berlin \u2014 scheduled hours",
                           "2025-03-03 to 2025-03-09 \u00B7 Europe/Berlin", "Archived", "Active", "Unpaid break minutes",
                           "Scheduled hours in week", "Local notes", "Scheduled minutes"}) {
    EXPECT_TRUE(contains(strings, text)) << text;
  }
}

TEST_F(ExportDocumentsTest, EveryLayoutGivesTheSameWorkbook) {
  std::string first;
  for (const char* layout : {"report", "schedule", "schedule_weekly"}) {
    // The layout decides the PDF only: each workbook's five parts are joined and must match those
    // of the first layout's workbook byte for byte.
    auto book = exported(Json{{"week", kWeek}, {"format", "xlsx"}, {"layout", layout}}, std::string(layout) + ".xlsx");
    std::string parts;
    for (const char* part : {"xl/workbook.xml", "xl/worksheets/sheet1.xml", "xl/worksheets/sheet2.xml",
                             "xl/sharedStrings.xml", "xl/styles.xml"}) {
      parts += xlsx_part(book, part);
    }
    if (first.empty()) first = parts;
    EXPECT_EQ(parts, first) << layout;
  }
}

// Every user text must reach the workbook as text the XML allows, and read back as it was typed.
TEST_F(ExportTest, WorkbookTextsStayReadableXml) {
  set_up_company();
  // U+FFFE and U+FFFF cannot appear in XML, so the notes must reach the shared strings in the
  // _xHHHH_ escaped form.
  save_shift(ann_, "2025-03-04T09:00", "2025-03-04T17:00", "North", 0, "a\uFFFEb\uFFFFc");
  auto book = exported(Json{{"week", kWeek}, {"format", "xlsx"}}, "odd.xlsx");
  std::string strings = xlsx_part(book, "xl/sharedStrings.xml");
  EXPECT_FALSE(contains(strings, "\uFFFE"));
  EXPECT_FALSE(contains(strings, "\uFFFF"));
  EXPECT_TRUE(contains(strings, "a_xFFFE_b_xFFFF_c")) << strings;
}

// A typed text that looks like the format's escape must not be read back as the escaped character.
TEST_F(ExportTest, WorkbookKeepsTextThatLooksLikeAnEscape) {
  set_up_company();
  // Only "_x" plus four hex digits and "_" is an escape; the underscore of each such form is
  // itself escaped as _x005F_, while "_x12_" and "_xZZZZ_" are not escapes and stay as typed.
  save_shift(ann_, "2025-03-04T09:00", "2025-03-04T17:00", "North", 0, "_x0041_ _x00e9_ _x12_ _xZZZZ_");
  auto book = exported(Json{{"week", kWeek}, {"format", "xlsx"}}, "escape.xlsx");
  std::string strings = xlsx_part(book, "xl/sharedStrings.xml");
  EXPECT_TRUE(contains(strings, "_x005F_x0041_ _x005F_x00e9_ _x12_ _xZZZZ_")) << strings;
}

// With no shifts, the fixture's three employees still get a totals row each, at zero.
TEST_F(ExportTest, AWeekWithoutShiftsHasNoFilterAndEveryEmployeeAtZero) {
  set_up_company();
  auto book = exported(Json{{"week", kWeek}, {"format", "xlsx"}}, "empty.xlsx");
  std::string schedule = xlsx_part(book, "xl/worksheets/sheet1.xml");
  // With no shift rows there is no filter range, and no _FilterDatabase name in the workbook,
  // while the header stays frozen at five rows.
  EXPECT_FALSE(contains(schedule, "<autoFilter"));
  EXPECT_EQ(attribute(schedule, "<pane", "ySplit"), "5");
  EXPECT_FALSE(contains(schedule, "<row r=\"6\""));
  EXPECT_FALSE(contains(xlsx_part(book, "xl/workbook.xml"), "_FilterDatabase"));
  std::string totals = xlsx_part(book, "xl/worksheets/sheet2.xml");
  for (const char* row : {"5", "6", "7"}) {
    EXPECT_EQ(cell_value(totals, std::string("D") + row), "0") << row;
    EXPECT_EQ(cell_value(totals, std::string("E") + row), "0") << row;
  }
  EXPECT_FALSE(contains(totals, "<row r=\"8\""));
}

}  // namespace
}  // namespace qv
