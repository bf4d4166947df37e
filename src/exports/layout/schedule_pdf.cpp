/*
 * Lays out the three schedule PDFs of a week as table pages and writes the finished file.
 * write_schedule_pdf asks schedule_pdf_bytes for the whole file in memory: fonts are loaded into a
 * PdfDocument, draw_schedule_pages picks the layout by kind, footers are added, and the document
 * is serialised; the file is touched only after all of that succeeds. Every layout follows the
 * same order: begin_pdf_table, draw_pdf_row for each row, then finish_pdf_table to collect the
 * pages. Any failing row aborts with its error. The grids compare shifts with days by plain string
 * comparison of fixed-width local time texts.
 */
#include "exports/layout/schedule_pdf.h"

#include "base/text.h"
#include "exports/layout/pdf_page.h"
#include "platform/files.h"
#include "rules/time_model.h"

#include <algorithm>
#include <cstdio>
#include <utility>
#include <map>
#include <set>
#include <unordered_map>

namespace qv::exports {

namespace {
// The seven day columns share 227 points, about 32.43 each; with the 46-point first column the
// grid is 273 points wide.
constexpr float kDayWidth = 227.0f / 7.0f;
constexpr float kGridFirstColumn = 46.0f;
constexpr float kRowSize = 8.0f;
constexpr float kMessageSize = 9.0f;

// Takes the leading "YYYY-MM-DD"; shorter text comes back whole. clock_time takes the five
// characters "HH:MM" after the separator and gives an empty view for text of 11 characters or
// fewer.
std::string_view date_part(std::string_view local) { return local.substr(0, std::min<size_t>(local.size(), 10)); }
std::string_view clock_time(std::string_view local) { return local.size() > 11 ? local.substr(11, 5) : std::string_view(); }

// The word stands in only when the text is empty.
std::string or_word(const std::string& text, const char* word) { return text.empty() ? word : text; }

std::string archived_name(const ExportEmployee& employee) {
  return employee.active ? employee.name : employee.name + " (archived)";
}

// Every 'T' becomes a space, so "YYYY-MM-DDTHH:MM" reads "YYYY-MM-DD HH:MM".
std::string without_t(std::string text) {
  std::ranges::replace(text, 'T', ' ');
  return text;
}

// The first employee with each id.
std::unordered_map<std::string_view, const ExportEmployee*> employees_by_id(const ExportData& data) {
  // The keys are views into data.employees, so the map must not outlive data. emplace leaves an
  // existing key alone, which keeps the first employee with a repeated id.
  std::unordered_map<std::string_view, const ExportEmployee*> found;
  for (const auto& employee : data.employees) found.emplace(employee.id, &employee);
  return found;
}

// One day of the week as the grids compare shifts with it: the fixed-width local texts of its
// midnights.
struct GridDay {
  std::string date;
  std::string starts;  // "YYYY-MM-DDT00:00"
  std::string ends;    // the next date's midnight
};

bool touches(const ExportShift& shift, const GridDay& day) {
  // Half-open overlap: a shift ending exactly at the day's first midnight, or starting at the next
  // one, does not touch the day. This relies on both sides using the same fixed-width format.
  return shift.local_start < day.ends && shift.local_end > day.starts;
}

// "< " before a start on an earlier date, " +1" after an end on a later one.
std::string grid_times(const ExportShift& shift, const GridDay& day) {
  std::string text;
  // Example: a shift from 22:00 on the previous date to 06:00 on this day reads "< 22:00 - 06:00".
  if (date_part(shift.local_start) < day.date) text += "< ";
  text += clock_time(shift.local_start);
  text += " - ";
  text += clock_time(shift.local_end);
  if (date_part(shift.local_end) > day.date) text += " +1";
  return text;
}

struct GridColumns {
  std::vector<GridDay> days;
  std::vector<std::string> labels;
};

Outcome<GridColumns> grid_columns(const ExportData& data) {
  // An unparsable week start, or any of the seven dates (or the date after it) failing to format,
  // gives "Invalid week".
  auto start = rules::parse_date(data.week_start);
  if (!start) return fail("Invalid week");
  auto dates = week_dates(*start, 0, 7);
  GridColumns columns;
  columns.labels = day_column_labels(dates);
  for (const auto& date : dates) {
    auto text = rules::format_date(date);
    auto next = rules::add_days(date, 1);
    auto next_text = next ? rules::format_date(*next) : std::nullopt;
    if (!text || !next_text) return fail("Invalid week");
    columns.days.push_back(GridDay{*text, *text + "T00:00", *next_text + "T00:00"});
  }
  return columns;
}

std::vector<float> grid_widths() {
  // The label column, then the seven day columns.
  std::vector<float> widths{kGridFirstColumn};
  widths.insert(widths.end(), 7, kDayWidth);
  return widths;
}

std::vector<std::string> grid_headers(const char* first, const GridColumns& columns) {
  std::vector<std::string> headers{first};
  headers.insert(headers.end(), columns.labels.begin(), columns.labels.end());
  return headers;
}

Outcome<std::vector<PdfOperations>> weekly_grid(const ExportData& data, PdfFonts& fonts) {
  auto columns = grid_columns(data);
  if (!columns) return fail(columns.error());
  auto table = begin_pdf_table(data, fonts, true, grid_widths(), grid_headers("SHIFT / TIME", *columns));
  if (!table) return fail(table.error());
  table->row_spacing = 3.5f;

  // Each shift under its group, in data order.
  std::map<ShiftTimes, std::vector<const ExportShift*>> groups;
  // Each pattern seeds an empty group, so a pattern without shifts still gets a row of dashes.
  for (const auto& pattern : data.patterns) groups.try_emplace(ShiftTimes{pattern.start, pattern.end, pattern.name});
  for (const auto& shift : data.shifts) groups[shift_local_times(data.patterns, shift)].push_back(&shift);

  // Empty only when there are neither patterns nor shifts.
  if (groups.empty()) {
    if (auto drawn = draw_pdf_row(*table, {"No shifts scheduled"}, kMessageSize); !drawn) return fail(drawn.error());
  }
  auto employees = employees_by_id(data);
  for (const auto& [key, shifts] : groups) {
    const auto& [start, end, name] = key;
    // A string end at or before the start is flagged, e.g. "22:00 - 06:00 (+1 day)"; equal times
    // are flagged too.
    std::string group_label = name + "\n" + start + " - " + end + (end <= start ? " (+1 day)" : "");
    std::vector<std::vector<std::string>> entries(columns->days.size());
    // Starts at 1 so a group with no shift in the week still draws one row.
    size_t sub_rows = 1;
    for (size_t d = 0; d < columns->days.size(); ++d) {
      const GridDay& day = columns->days[d];
      for (const ExportShift* shift : shifts) {
        if (!touches(*shift, day)) continue;
        auto employee = employees.find(shift->employee_id);
        entries[d].push_back((employee != employees.end() ? employee->second->name : std::string("Employee")) + "\n" +
                             or_word(shift->role, "Any role") + "\n" + grid_times(*shift, day) + "\n" +
                             std::to_string(shift->break_minutes) + " min break");
      }
      sub_rows = std::max(sub_rows, entries[d].size());
    }
    // Sub-row k holds the k-th entry of each day. If Monday has two entries and Tuesday one, two
    // sub-rows are drawn and Tuesday's second cell is "-".
    for (size_t k = 0; k < sub_rows; ++k) {
      std::vector<std::string> cells{""};
      for (const auto& day_entries : entries) cells.push_back(k < day_entries.size() ? day_entries[k] : "-");
      // The label opens the group, and comes again on a sub-row that will not fit on this page.
      bool labelled = k == 0;
      if (!labelled) {
        size_t lines = 1;
        for (size_t i = 0; i < cells.size(); ++i) {
          // The tallest wrapped cell sets the row's line count, measured with the label column
          // still empty.
          auto wrapped = wrap_pdf_text(fonts, utf8_to_utf32(cells[i]), kRowSize, cell_wrap_width(table->column_widths[i]));
          if (!wrapped) return fail(wrapped.error());
          lines = std::max(lines, wrapped->size());
        }
        // More lines than fit below the cursor means the row moves to a new page, where the label
        // is needed again.
        labelled = static_cast<int>(lines) > row_capacity(*table, table->cursor_y);
      }
      if (labelled) cells[0] = group_label;
      if (auto drawn = draw_pdf_row(*table, cells, kRowSize); !drawn) return fail(drawn.error());
    }
  }
  return finish_pdf_table(*table);
}

Outcome<std::vector<PdfOperations>> employee_grid(const ExportData& data, PdfFonts& fonts) {
  auto columns = grid_columns(data);
  if (!columns) return fail(columns.error());
  auto table = begin_pdf_table(data, fonts, true, grid_widths(), grid_headers("EMPLOYEE / ROLES", *columns));
  if (!table) return fail(table.error());
  if (data.employees.empty()) {
    if (auto drawn = draw_pdf_row(*table, {"No employees scheduled"}, kMessageSize); !drawn) return fail(drawn.error());
  }
  // Pointers and views refer into data, which outlives the table.
  std::unordered_map<std::string_view, std::vector<const ExportShift*>> shifts_of;
  for (const auto& shift : data.shifts) shifts_of[shift.employee_id].push_back(&shift);
  // A shared empty list for employees who have no shifts, so the lookup can bind a reference
  // either way.
  static const std::vector<const ExportShift*> kNone;
  // One row per employee in data order, archived ones included. A day cell lists every touching
  // shift, separated by a blank line.
  for (const auto& employee : data.employees) {
    auto found = shifts_of.find(employee.id);
    const auto& shifts = found != shifts_of.end() ? found->second : kNone;
    std::vector<std::string> cells{archived_name(employee) + "\n" + employee.roles};
    for (const auto& day : columns->days) {
      std::string cell;
      for (const ExportShift* shift : shifts) {
        if (!touches(*shift, day)) continue;
        if (!cell.empty()) cell += "\n\n";
        cell += grid_times(*shift, day) + "\n" + or_word(shift->role, "Any role") + "\n" +
                or_word(shift->location, "Unspecified") + "\n" + std::to_string(shift->break_minutes) + " min break";
      }
      cells.push_back(cell.empty() ? "-" : cell);
    }
    if (auto drawn = draw_pdf_row(*table, cells, kRowSize); !drawn) return fail(drawn.error());
  }
  return finish_pdf_table(*table);
}

// A totals table, one row per employee, then a shift-details table only when there are shifts.
// Both tables' pages are joined in that order.
Outcome<std::vector<PdfOperations>> hours_report(const ExportData& data, PdfFonts& fonts,
                                                 const std::map<std::string, int64_t>& totals) {
  auto table = begin_pdf_table(data, fonts, false, {66.0f, 60.0f, 26.0f, 30.0f},
                               {"EMPLOYEE", "QUALIFICATIONS", "SHIFTS", "NET HOURS"});
  if (!table) return fail(table.error());
  if (data.employees.empty()) {
    if (auto drawn = draw_pdf_row(*table, {"No employees or shifts for this week"}, kMessageSize); !drawn) {
      return fail(drawn.error());
    }
  }
  std::unordered_map<std::string_view, size_t> shift_counts;
  // Counts every shift by its employee id, over the whole data.
  for (const auto& shift : data.shifts) ++shift_counts[shift.employee_id];
  for (const auto& employee : data.employees) {
    auto count = shift_counts.find(employee.id);
    auto total = totals.find(employee.id);
    std::vector<std::string> cells{archived_name(employee), or_word(employee.roles, "Unassigned"),
                                   std::to_string(count != shift_counts.end() ? count->second : 0),
                                   format_minutes_hm(total != totals.end() ? total->second : 0)};
    if (auto drawn = draw_pdf_row(*table, cells, 9.0f); !drawn) return fail(drawn.error());
  }
  std::vector<PdfOperations> pages = finish_pdf_table(*table);
  if (data.shifts.empty()) return pages;

  auto details = begin_pdf_table(data, fonts, false, {52.0f, 59.0f, 43.0f, 28.0f},
                                 {"SHIFT DETAILS / EMPLOYEE", "LOCAL START / END", "ROLE / LOCATION", "BREAK / NET"});
  if (!details) return fail(details.error());
  auto employees = employees_by_id(data);
  for (const auto& shift : data.shifts) {
    auto employee = employees.find(shift.employee_id);
    std::vector<std::string> cells{
        employee != employees.end() ? employee->second->name : std::string("Employee"),
        without_t(shift.local_start) + "\n" + without_t(shift.local_end),
        or_word(shift.role, "Any role") + "\n" + or_word(shift.location, "Unspecified"),
        std::to_string(shift.break_minutes) + " min\n" + format_minutes_hm(shift_week_minutes(data, shift))};
    if (auto drawn = draw_pdf_row(*details, cells, 8.5f); !drawn) return fail(drawn.error());
    if (!shift.notes.empty()) {
      // The notes span the whole table; the header of a page begun here still shows four columns.
      std::vector<float> columns = std::exchange(details->column_widths, {182.0f});
      auto drawn = draw_pdf_row(*details, {"Notes: " + shift.notes}, kRowSize);
      details->column_widths = std::move(columns);
      if (!drawn) return fail(drawn.error());
    }
  }
  for (auto& page : finish_pdf_table(*details)) pages.push_back(std::move(page));
  return pages;
}

// The weekly and employee grids share one title.
const char* document_title(PdfKind kind) {
  return kind == PdfKind::report ? "Quorvale scheduled hours report" : "Quorvale weekly schedule";
}
}  // namespace

ShiftTimes shift_local_times(const std::vector<ShiftPattern>& patterns, const ExportShift& shift) {
  // The first pattern with the shift's name whose location is empty or equal ignoring ASCII case
  // wins; otherwise the shift's own clock times are used.
  for (const auto& pattern : patterns) {
    if (pattern.name == shift.shift_name &&
        (pattern.location.empty() || equal_ignoring_ascii_case(pattern.location, shift.location))) {
      return {pattern.start, pattern.end, shift.shift_name};
    }
  }
  return {std::string(clock_time(shift.local_start)), std::string(clock_time(shift.local_end)), shift.shift_name};
}

std::vector<absl::CivilDay> week_dates(absl::CivilDay start, int first, int past_last) {
  std::vector<absl::CivilDay> dates;
  // Offsets run over the half-open range [first, past_last); week_dates(start, 0, 7) gives seven
  // days.
  for (int offset = first; offset < past_last; ++offset) dates.push_back(start + offset);
  return dates;
}

std::vector<std::string> day_column_labels(const std::vector<absl::CivilDay>& dates) {
  static constexpr const char* kWeekdays[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
  std::vector<std::string> labels;
  for (const auto& date : dates) {
    char text[16];
    // Indexes kWeekdays by rules::weekday_index, which must lie in 0..6 with Monday at 0. "Mon
    // 01/06" fits the 16-byte buffer.
    std::snprintf(text, sizeof text, "%s %02d/%02d", kWeekdays[rules::weekday_index(date)], date.month(), date.day());
    labels.emplace_back(text);
  }
  return labels;
}

Outcome<std::vector<PdfOperations>> draw_schedule_pages(const ExportData& data, PdfKind kind, PdfFonts& fonts) {
  switch (kind) {
    case PdfKind::weekly:
      return weekly_grid(data, fonts);
    case PdfKind::report:
      return hours_report(data, fonts, weekly_minutes_by_employee(data));
    case PdfKind::employee:
      // The employee kind, like any value outside the enumerators, falls through to the employee
      // grid.
      break;
  }
  return employee_grid(data, fonts);
}

namespace {
// The whole file. The fonts stay taken from the layout to the end of the serialisation and no
// longer: writing the file needs none of them.
Outcome<std::string> schedule_pdf_bytes(const ExportData& data, PdfKind kind,
                                        std::chrono::system_clock::time_point now) {
  PdfDocument document(document_title(kind));
  // Fonts are registered with this document so that the drawn text can name them by id.
  auto fonts = load_pdf_fonts(document);
  if (!fonts) return fail(fonts.error());
  auto pages = draw_schedule_pages(data, kind, *fonts);
  if (!pages) return fail(pages.error());
  // Grids pass true and the report false as the second argument.
  auto finished = add_page_footers(std::move(*pages), kind != PdfKind::report, *fonts, now);
  if (!finished) return fail(finished.error());
  for (auto& page : *finished) document.add_page(std::move(page));
  auto bytes = document.serialise();
  // A serialisation failure is reported with the generic save message.
  if (!bytes) return fail(kPdfSaveError);
  return std::move(*bytes);
}
}  // namespace

Outcome<void> write_schedule_pdf(const ExportData& data, const std::filesystem::path& path, PdfKind kind,
                                 std::chrono::system_clock::time_point now) {
  auto bytes = schedule_pdf_bytes(data, kind, now);
  if (!bytes) return fail(bytes.error());
  std::span<const char> whole(bytes->data(), bytes->size());
  // The whole buffer goes to the writer as one span; any write failure becomes the save message.
  if (!platform::write_file_synced(path, std::span(&whole, 1), platform::kSharedFileMode)) return fail(kPdfSaveError);
  return {};
}

}  // namespace qv::exports
