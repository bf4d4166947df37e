#pragma once
// The three PDF documents of a week: the weekly grid (a row group per shift time, a column per
// day), the grid by employee, and the scheduled-hours report (employee totals, then shift details).

#include "db/json_args.h"
#include "exports/export_data.h"
#include "exports/layout/pdf_writer.h"
#include "platform/clock.h"

#include <absl/time/civil_time.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

namespace qv::exports {

enum class PdfKind { weekly, employee, report };

inline constexpr const char* kPdfSaveError = "Could not save PDF; close the destination file and try again.";
// A folder, a pipe, a socket, a device or a link to none of them has the destination's name.
inline constexpr const char* kPdfNotRegularFile = "Could not save PDF; the destination is not a regular file.";
// The system takes no name or path that long.
inline constexpr const char* kPdfNameTooLong = "Could not save PDF; the file name or path is too long.";
// The destination would land in the program's own data folder or replace one of its files.
inline constexpr const char* kPdfInDataFolder =
    "Could not save PDF; the destination is inside the program's data folder.";

// Builds the whole document in memory and writes it to `path` (created or truncated, then flushed to
// disk). Fails with "Invalid week" (grids), the font and glyph errors, or the save message; nothing
// is written before the document is complete.
Outcome<void> write_schedule_pdf(const ExportData& data, const std::filesystem::path& path, PdfKind kind,
                                 std::chrono::system_clock::time_point now = platform::now());
// The pages of the document before the footer pass, in drawing order.
class PdfFonts;
Outcome<std::vector<PdfOperations>> draw_schedule_pages(const ExportData& data, PdfKind kind, PdfFonts& fonts);


// The row group of a shift in the weekly grid: (start, end, name). A shift named like a pattern that
// may apply at its location takes the pattern's times; otherwise its own.
using ShiftTimes = std::tuple<std::string, std::string, std::string>;
ShiftTimes shift_local_times(const std::vector<ShiftPattern>& patterns, const ExportShift& shift);

std::vector<absl::CivilDay> week_dates(absl::CivilDay start, int first, int past_last);
// "Mon 01/06"
std::vector<std::string> day_column_labels(const std::vector<absl::CivilDay>& dates);

}  // namespace qv::exports
