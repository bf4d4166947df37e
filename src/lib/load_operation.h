#pragma once
// `load`: everything the page shows for one week.

#include "db/json_args.h"
#include "db/sqlite.h"

#include <filesystem>
#include <string_view>

namespace qv {

inline constexpr const char* kProgramVersion = "2.0.0";

Result load_week(sqlite::Connection& db, const Json& payload, const std::filesystem::path& database_path);

// Sum of `weekMinutes` over the shifts of `employee_id` (byte-equal ids).
int64_t employee_week_minutes(const Json& shifts, std::string_view employee_id);

}  // namespace qv
