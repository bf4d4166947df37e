#pragma once
// The operation `export`: the argument checks, the save dialog, and the file written beside the
// chosen destination and moved onto it in one step, so the destination only ever holds a whole file.

#include "db/json_args.h"
#include "db/operation_context.h"
#include "db/sqlite.h"
#include "exports/layout/schedule_pdf.h"
#include "platform/file_dialogs.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace qv {

// Operation `export` (the trailing underscore only because the operation's name is a C++ keyword).
// Payload {week, format: "pdf" | "xlsx", layout?: "report" | "schedule" | "schedule_weekly",
// location?, employeeId?}. Answers {saved: false} when the dialog is cancelled (nothing is written),
// else {path, saved: true}. Argument errors come before the dialog; the week, data and writer errors
// after it, and then no file is left behind and the destination keeps what it held.
Result export_(OperationContext& context);

}  // namespace qv

namespace qv::exports {

enum class ExportFormat { pdf, xlsx };

// Writes the week's document for `format` and `layout` (which only the PDF follows) to `output`.
// The location filter applies to every document; the employee filter only to the PDF by employee
// ("An employee filter requires the By employee PDF layout" otherwise).
Outcome<void> run_export(sqlite::Connection& db, std::string_view week, ExportFormat format, PdfKind layout,
                         const std::optional<std::string>& location,
                         const std::optional<std::string>& employee_id, const std::filesystem::path& output);

}  // namespace qv::exports
