#include "exports/export_operation.h"

#include "db/employees.h"
#include "exports/export_data.h"
#include "exports/layout/schedule_pdf.h"
#include "exports/schedule_workbook.h"
#include "platform/crash_points.h"
#include "platform/files.h"
#include "platform/unnamed_file.h"
#include "platform/uuid.h"

#include <algorithm>

namespace qv::exports {

namespace {
std::optional<std::string> optional_text(const Json& payload, std::string_view key) {
  auto text = text_key(payload, key);
  if (!text) return std::nullopt;
  return std::string(*text);
}

// The proposed name is only a file name: a week text with a separator must not turn it into a path.
std::string default_file_name(std::string_view stem, std::string_view week, std::string_view format) {
  std::string name = "Quorvale-" + std::string(stem) + "-" + std::string(week) + "." + std::string(format);
  std::ranges::replace(name, '/', '_');
  std::ranges::replace(name, '\\', '_');
  return name;
}

Outcome<void> keep_employee(sqlite::Connection& db, ExportData& data, const std::string& employee_id) {
  if (!platform::is_uuid_text(employee_id)) return fail("Invalid employee ID");
  auto stored = read_employee_row(db, employee_id);
  if (!stored) return fail("Cannot check selected employee");
  if (!*stored) return fail("Selected employee no longer exists");
  std::erase_if(data.shifts, [&](const ExportShift& shift) { return shift.employee_id != employee_id; });
  std::erase_if(data.employees, [&](const ExportEmployee& employee) { return employee.id != employee_id; });
  return {};
}
}  // namespace

Outcome<void> run_export(sqlite::Connection& db, std::string_view week, std::string_view format,
                         std::string_view layout, const std::optional<std::string>& location,
                         const std::optional<std::string>& employee_id, const std::filesystem::path& output) {
  auto data = read_export_data(db, week, location);
  if (!data) return fail(data.error());
  if (layout != "schedule_weekly" && layout != "schedule" && layout != "report") return fail("Unsupported PDF layout");
  if (employee_id) {
    if (layout != "schedule" || format != "pdf") return fail("An employee filter requires the By employee PDF layout");
    if (auto kept = keep_employee(db, *data, *employee_id); !kept) return kept;
  }
  if (format == "xlsx") return write_schedule_workbook(*data, output);
  if (format == "pdf") {
    if (layout == "schedule_weekly") return write_schedule_pdf(*data, output, PdfKind::weekly);
    return write_pdf_for_layout(*data, output, layout == "schedule");
  }
  return fail("Unsupported export format.");
}

}  // namespace qv::exports

namespace qv {

Result export_(OperationContext& context) {
  const Json& payload = context.payload;
  auto week = read_text_arg(payload, "week", 10);
  if (!week) return fail(week.error());
  auto format = read_text_arg(payload, "format", 4);
  if (!format) return fail(format.error());
  if (*format != "pdf" && *format != "xlsx") return fail("Unsupported export format");
  std::string_view layout = text_key(payload, "layout").value_or("report");
  if (layout != "report" && layout != "schedule" && layout != "schedule_weekly") {
    return fail("Unsupported export layout");
  }
  std::string_view stem = layout == "report" ? "Report" : "Schedule";

  auto destination = context.dialogs.save_file(exports::default_file_name(stem, *week, *format),
                                       FileFilter{"Schedule", {std::string(*format)}});
  if (!destination) return Json{{"saved", false}};

  const char* save_error = *format == "pdf" ? exports::kPdfSaveError : exports::kWorkbookSaveError;
  // Written without a name: an export that is ended halfway leaves nothing in the user's folder.
  auto file = platform::UnnamedFile::create(destination->parent_path());
  if (!file) return fail(save_error);
  platform::crash_point("export:opened");
  auto written = exports::run_export(context.db, *week, *format, layout, exports::optional_text(payload, "location"),
                                     exports::optional_text(payload, "employeeId"), file->path());
  if (!written) return fail(written.error());
  platform::crash_point("export:written");
  if (!file->publish(*destination)) return fail(save_error);
  platform::crash_point("export:published");
  return Json{{"path", platform::path_text(*destination)}, {"saved", true}};
}

}  // namespace qv
