#include "exports/export_operation.h"

#include "db/data_tree.h"
#include "exports/export_data.h"
#include "exports/schedule_workbook.h"
#include "platform/crash_points.h"
#include "platform/files.h"
#include "platform/unnamed_file.h"
#include "platform/uuid.h"
#include "records/employees.h"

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

// The layout named by the request: "report" (also when absent), "schedule" (by employee) or
// "schedule_weekly".
Outcome<PdfKind> read_layout(const Json& payload) {
  std::string_view layout = text_key(payload, "layout").value_or("report");
  if (layout == "report") return PdfKind::report;
  if (layout == "schedule") return PdfKind::employee;
  if (layout == "schedule_weekly") return PdfKind::weekly;
  return fail("Unsupported export layout");
}

Outcome<ExportFormat> read_format(const Json& payload) {
  auto format = read_text_arg(payload, "format", 4);
  if (!format) return fail(format.error());
  if (*format == "pdf") return ExportFormat::pdf;
  if (*format == "xlsx") return ExportFormat::xlsx;
  return fail("Unsupported export format");
}

std::string_view format_name(ExportFormat format) { return format == ExportFormat::pdf ? "pdf" : "xlsx"; }

Outcome<void> run_export(sqlite::Connection& db, std::string_view week, ExportFormat format, PdfKind layout,
                         const std::optional<std::string>& location,
                         const std::optional<std::string>& employee_id, const std::filesystem::path& output) {
  auto data = read_export_data(db, week, location);
  if (!data) return fail(data.error());
  if (employee_id) {
    if (layout != PdfKind::employee || format != ExportFormat::pdf) {
      return fail("An employee filter requires the By employee PDF layout");
    }
    if (auto kept = keep_employee(db, *data, *employee_id); !kept) return kept;
  }
  if (format == ExportFormat::xlsx) return write_schedule_workbook(*data, output);
  return write_schedule_pdf(*data, output, layout);
}

}  // namespace qv::exports

namespace qv {

Result export_(OperationContext& context) {
  const Json& payload = context.payload;
  auto week = read_text_arg(payload, "week", 10);
  if (!week) return fail(week.error());
  auto format = exports::read_format(payload);
  if (!format) return fail(format.error());
  auto layout = exports::read_layout(payload);
  if (!layout) return fail(layout.error());
  std::string_view stem = *layout == exports::PdfKind::report ? "Report" : "Schedule";
  std::string_view extension = exports::format_name(*format);

  auto destination = context.dialogs.save_file(exports::default_file_name(stem, *week, extension),
                                               FileFilter{"Schedule", {std::string(extension)}});
  if (!destination) return Json{{"saved", false}};

  const bool pdf = *format == exports::ExportFormat::pdf;
  const char* save_error = pdf ? exports::kPdfSaveError : exports::kWorkbookSaveError;
  // The system would refuse such a name only as the finished file takes it, and the message would
  // then blame an open file.
  if (platform::name_or_path_too_long(*destination)) {
    return fail(pdf ? exports::kPdfNameTooLong : exports::kWorkbookNameTooLong);
  }
  // The program's own files are never a destination: written over, the workspace, a backup or the
  // lock would be lost, whatever the path or mount that named them.
  switch (lies_in_data_tree(*destination, context.state.data_folder)) {
    case InDataTree::no:
      break;
    case InDataTree::yes:
      return fail(pdf ? exports::kPdfInDataFolder : exports::kWorkbookInDataFolder);
    case InDataTree::cannot_tell:
      return fail(save_error);
  }
  // Written without a name: an export that is ended halfway leaves nothing in the user's folder.
  auto file = platform::UnnamedFile::create(destination->parent_path());
  if (!file) return fail(save_error);
  platform::crash_point("export:opened");
  auto written = exports::run_export(context.db, *week, *format, *layout, exports::optional_text(payload, "location"),
                                     exports::optional_text(payload, "employeeId"), file->path());
  if (!written) return fail(written.error());
  platform::crash_point("export:written");
  switch (file->publish(*destination)) {
    case platform::UnnamedFile::Publication::published:
      break;
    case platform::UnnamedFile::Publication::not_regular_file:
      return fail(pdf ? exports::kPdfNotRegularFile : exports::kWorkbookNotRegularFile);
    case platform::UnnamedFile::Publication::failed:
      return fail(save_error);
  }
  platform::crash_point("export:published");
  return Json{{"path", platform::path_text(*destination)}, {"saved", true}};
}

}  // namespace qv
