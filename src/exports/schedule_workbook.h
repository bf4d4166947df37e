#pragma once
// The week as an XLSX workbook: "Schedule" with one row per shift and "Weekly totals" with one row
// per employee. Unlike the PDF documents it keeps any text.

#include "db/json_args.h"
#include "exports/export_data.h"

#include <cstdint>
#include <filesystem>
#include <string_view>

namespace qv::exports {

inline constexpr const char* kWorkbookSaveError =
    "Could not save workbook. Check the destination and close any existing workbook.";
// A folder, a pipe, a socket, a device or a link to none of them has the destination's name.
inline constexpr const char* kWorkbookNotRegularFile = "Could not save workbook. The destination is not a regular file.";
// The system takes no name or path that long.
inline constexpr const char* kWorkbookNameTooLong = "Could not save workbook. The file name or path is too long.";
// The destination would land in the program's own data folder or replace one of its files.
inline constexpr const char* kWorkbookInDataFolder =
    "Could not save workbook. The destination is inside the program's data folder.";

// Builds the workbook in memory and saves it to `path` once, not flushed to disk (the caller
// flushes the file as it publishes it). Fails with the writer's own text for a refused cell (such
// as a text over 32,767 characters), or the save message.
Outcome<void> write_schedule_workbook(const ExportData& data, const std::filesystem::path& path);

// Row heights in pixels, from character counts alone: ceil(characters / per line) lines for each
// text, at least `minimum_lines`, 15 points a line up to 409 points, 4/3 pixel a point.
uint32_t schedule_row_pixels(std::string_view name, std::string_view roles, std::string_view shift_role,
                             std::string_view notes);
uint32_t totals_row_pixels(std::string_view name, std::string_view roles);

}  // namespace qv::exports
