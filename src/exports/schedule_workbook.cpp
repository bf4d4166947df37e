#include "exports/schedule_workbook.h"

#include "base/text.h"

#include <xlsxwriter.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <initializer_list>
#include <memory>
#include <unordered_map>
#include <vector>

namespace qv::exports {

namespace {
int64_t lines_for(std::string_view text, int64_t per_line) {
  auto characters = static_cast<int64_t>(count_characters(text));
  return (characters + per_line - 1) / per_line;
}

// "_x" with four hex digits and "_" is how the format writes a character XML cannot hold; spreadsheet
// programs decode it on reading, so typed text of that shape would come back as another character.
bool looks_like_escape(std::string_view text) {
  if (text.size() < 7 || !text.starts_with("_x") || text[6] != '_') return false;
  return std::ranges::all_of(text.substr(2, 4), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
}

// U+FFFE and U+FFFF are not characters XML may hold, and the writer passes them through, so a
// name or note holding one would leave a workbook that spreadsheet programs refuse to open. The
// format's own escape keeps them, and an escape typed as text is escaped in turn.
std::string xml_safe_cell_text(std::string text) {
  static constexpr std::string_view kFffe = "\xEF\xBF\xBE";
  static constexpr std::string_view kFfff = "\xEF\xBF\xBF";
  if (text.find("\xEF\xBF") == std::string::npos && text.find("_x") == std::string::npos) return text;
  std::string safe;
  safe.reserve(text.size());
  for (size_t at = 0; at < text.size();) {
    std::string_view rest = std::string_view(text).substr(at);
    if (looks_like_escape(rest)) {
      safe += "_x005F_";
      ++at;
    } else if (rest.starts_with(kFffe) || rest.starts_with(kFfff)) {
      safe += rest.starts_with(kFffe) ? "_xFFFE_" : "_xFFFF_";
      at += 3;
    } else {
      safe += text[at++];
    }
  }
  return safe;
}

// Each employee's shifts in the data's order, found in one pass: looking every employee up in the
// whole list of shifts made the sheet grow with employees times shifts.
std::unordered_map<std::string_view, std::vector<const ExportShift*>> shifts_by_employee(const ExportData& data) {
  std::unordered_map<std::string_view, std::vector<const ExportShift*>> grouped;
  grouped.reserve(data.employees.size());
  for (const auto& shift : data.shifts) grouped[shift.employee_id].push_back(&shift);
  return grouped;
}

// ASCII holds no invalid UTF-8 nor U+FFFE or U+FFFF; without "_x" it holds no escape's shape
// either, so the two steps above would give it back unchanged.
bool cell_text_as_is(std::string_view text) {
  return std::ranges::all_of(text, [](char c) { return static_cast<unsigned char>(c) < 0x80; }) &&
         text.find("_x") == std::string_view::npos;
}

uint32_t pixels_for_lines(int64_t lines) {
  double points = static_cast<double>(std::min<int64_t>(lines * 15, 409));
  return static_cast<uint32_t>(std::lround(points * 4.0 / 3.0));
}

// The workbook, discarded without writing anything unless it is saved.
struct WorkbookOwner {
  void operator()(lxw_workbook* workbook) const { lxw_workbook_free(workbook); }
};
using Workbook = std::unique_ptr<lxw_workbook, WorkbookOwner>;

// Cell writes of one sheet; the first refusal of the writer is kept and later writes do nothing.
class SheetWriter {
 public:
  SheetWriter(lxw_worksheet* sheet, lxw_error& error) : sheet_(sheet), error_(error) {}

  void text(lxw_row_t row, lxw_col_t column, const std::string& value, lxw_format* format) {
    // Nearly every cell is such a text: it goes to the writer as it stands, without a copy.
    if (cell_text_as_is(value)) {
      check(worksheet_write_string(sheet_, row, column, value.c_str(), format));
      return;
    }
    // Text from disk that is not UTF-8 would make the sheet's XML unreadable.
    std::string cell = xml_safe_cell_text(replace_invalid_utf8(value));
    check(worksheet_write_string(sheet_, row, column, cell.c_str(), format));
  }
  void number(lxw_row_t row, lxw_col_t column, double value, lxw_format* format) {
    check(worksheet_write_number(sheet_, row, column, value, format));
  }
  void height(lxw_row_t row, uint32_t pixels) { check(worksheet_set_row_pixels(sheet_, row, pixels, nullptr)); }
  void width(lxw_col_t first, lxw_col_t last, double characters) {
    check(worksheet_set_column(sheet_, first, last, characters, nullptr));
  }
  void headers(lxw_row_t row, std::initializer_list<const char*> texts, lxw_format* format) {
    lxw_col_t column = 0;
    for (const char* header : texts) text(row, column++, header, format);
  }
  void freeze(lxw_row_t row, lxw_col_t column) { worksheet_freeze_panes(sheet_, row, column); }
  void filter(lxw_row_t first_row, lxw_col_t first_col, lxw_row_t last_row, lxw_col_t last_col) {
    check(worksheet_autofilter(sheet_, first_row, first_col, last_row, last_col));
  }

 private:
  void check(lxw_error result) {
    if (error_ == LXW_NO_ERROR) error_ = result;
  }
  lxw_worksheet* sheet_;
  lxw_error& error_;
};
}  // namespace

uint32_t schedule_row_pixels(std::string_view name, std::string_view roles, std::string_view shift_role,
                             std::string_view notes) {
  int64_t lines = std::max({lines_for(name, 28), lines_for(roles, 22), lines_for(shift_role, 22),
                            lines_for(notes, 45), int64_t{3}});
  return pixels_for_lines(lines);
}

uint32_t totals_row_pixels(std::string_view name, std::string_view roles) {
  return pixels_for_lines(std::max({lines_for(name, 36), lines_for(roles, 22), int64_t{1}}));
}

Outcome<void> write_schedule_workbook(const ExportData& data, const std::filesystem::path& path) {
  Workbook workbook(workbook_new(path.c_str()));
  if (!workbook) return fail(lxw_strerror(LXW_ERROR_MEMORY_MALLOC_FAILED));
  lxw_error error = LXW_NO_ERROR;

  lxw_format* header = workbook_add_format(workbook.get());
  format_set_bold(header);
  format_set_pattern(header, LXW_PATTERN_SOLID);
  format_set_bg_color(header, 0xE8EFF5);
  lxw_format* hours = workbook_add_format(workbook.get());
  format_set_num_format(hours, "0.00");
  lxw_format* wrapped = workbook_add_format(workbook.get());
  format_set_text_wrap(wrapped);

  lxw_worksheet* schedule_sheet = workbook_add_worksheet(workbook.get(), "Schedule");
  if (schedule_sheet == nullptr) return fail(lxw_strerror(LXW_ERROR_MEMORY_MALLOC_FAILED));
  SheetWriter schedule(schedule_sheet, error);
  schedule.text(0, 0, data.company_name, nullptr);
  schedule.text(1, 0, "Week " + data.week_start + " through " + data.week_end, nullptr);
  schedule.text(2, 0, "Workplace timezone: " + data.timezone + " \u2014 scheduled hours", nullptr);
  schedule.headers(4,
                   {"Employee", "Employee role", "Start local", "End local", "Shift timezone", "Unpaid break minutes",
                    "Scheduled minutes in week", "Scheduled hours in week", "Shift role", "Local notes", "Location"},
                   header);

  // Rows follow the employees' order and, within an employee, the shifts' order. Each employee's
  // week total, which the second sheet lists, is summed on the way.
  lxw_row_t row = 5;
  const auto grouped = shifts_by_employee(data);
  std::vector<int64_t> totals(data.employees.size(), 0);
  for (size_t e = 0; e < data.employees.size(); ++e) {
    const ExportEmployee& employee = data.employees[e];
    auto own = grouped.find(employee.id);
    if (own == grouped.end()) continue;
    for (const ExportShift* listed : own->second) {
      const ExportShift& shift = *listed;
      int64_t minutes = shift_week_minutes(data, shift);
      totals[e] += minutes;
      schedule.text(row, 0, employee.name, wrapped);
      schedule.text(row, 1, employee.roles, wrapped);
      schedule.text(row, 2, shift.local_start, wrapped);
      schedule.text(row, 3, shift.local_end, wrapped);
      schedule.text(row, 4, shift.timezone, wrapped);
      schedule.number(row, 5, static_cast<double>(shift.break_minutes), nullptr);
      schedule.number(row, 6, static_cast<double>(minutes), nullptr);
      schedule.number(row, 7, static_cast<double>(minutes) / 60.0, hours);
      schedule.text(row, 8, shift.role, wrapped);
      schedule.text(row, 9, shift.notes, wrapped);
      schedule.text(row, 10, shift.location, wrapped);
      schedule.height(row, schedule_row_pixels(employee.name, employee.roles, shift.role, shift.notes));
      if (error != LXW_NO_ERROR) return fail(lxw_strerror(error));
      ++row;
    }
  }
  schedule.width(0, 0, 32);
  schedule.width(1, 8, 25);
  schedule.width(9, 9, 50);
  schedule.width(10, 10, 25);
  schedule.freeze(5, 1);
  if (row > 5) schedule.filter(4, 0, row - 1, 10);
  if (error != LXW_NO_ERROR) return fail(lxw_strerror(error));

  lxw_worksheet* totals_sheet = workbook_add_worksheet(workbook.get(), "Weekly totals");
  if (totals_sheet == nullptr) return fail(lxw_strerror(LXW_ERROR_MEMORY_MALLOC_FAILED));
  SheetWriter weekly(totals_sheet, error);
  weekly.text(0, 0, data.company_name, nullptr);
  weekly.text(1, 0, data.week_start + " to " + data.week_end + " \u00b7 " + data.timezone, nullptr);
  weekly.headers(3, {"Employee", "Role", "Status", "Scheduled minutes", "Scheduled hours"}, header);
  row = 4;
  for (size_t e = 0; e < data.employees.size(); ++e) {
    const ExportEmployee& employee = data.employees[e];
    const int64_t minutes = totals[e];
    weekly.text(row, 0, employee.name, wrapped);
    weekly.text(row, 1, employee.roles, wrapped);
    weekly.text(row, 2, employee.active ? "Active" : "Archived", nullptr);
    weekly.number(row, 3, static_cast<double>(minutes), nullptr);
    weekly.number(row, 4, static_cast<double>(minutes) / 60.0, hours);
    weekly.height(row, totals_row_pixels(employee.name, employee.roles));
    if (error != LXW_NO_ERROR) return fail(lxw_strerror(error));
    ++row;
  }
  weekly.width(0, 0, 40);
  weekly.width(1, 4, 25);
  weekly.freeze(4, 1);
  if (error != LXW_NO_ERROR) return fail(lxw_strerror(error));

  // workbook_close writes the file and frees the workbook, whatever its answer. The file is not
  // flushed here: the export publishes it, which flushes it before giving it its name.
  if (workbook_close(workbook.release()) != LXW_NO_ERROR) return fail(kWorkbookSaveError);
  return {};
}

}  // namespace qv::exports
