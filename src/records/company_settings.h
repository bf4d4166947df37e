#pragma once
// The company's one settings row: name, workplace zone, first day of the week, clock format.

#include "db/json_args.h"
#include "db/sqlite.h"
#include "rules/time_model.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qv {

struct CompanySettings {
  std::string name;
  std::string timezone;
  int64_t week_start = 0;
  std::string time_format;
};

// The one reader of the settings row: nullopt while no company is set up. A row that cannot be
// read, or holds a value of another type than its column's, fails with "Local database operation
// failed".
Outcome<std::optional<CompanySettings>> read_company_settings(sqlite::Connection& db);

// The settings object {name, timeFormat, timezone, weekStart}, or JSON null while no company is set
// up; fails like `read_company_settings`.
Result load_company_settings(sqlite::Connection& db);

// The window of the week named by its first day, in the configured zone and with the configured
// first weekday. Settings that are missing or cannot be read answer "Complete company setup first"
// before the week text is looked at; then `rules::week_window` decides.
Outcome<rules::Window> read_week_window(sqlite::Connection& db, std::string_view week);

// Operation `settings_save`: {"ok": true}, or the first failed check's message.
Result settings_save(WorkspaceDb& db, const Json& payload);

// Shifts and staffing requirements together: once there are any, the zone and the week start are
// frozen. The library's error on failure.
sqlite::DbResult<int64_t> count_shifts_and_requirements(sqlite::Connection& db);

}  // namespace qv
