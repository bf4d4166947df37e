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

// The settings of a company that is set up: fails with "Complete company setup first" while none
// is, or like `read_company_settings`.
Outcome<CompanySettings> read_company_setup(sqlite::Connection& db);
// Its workplace zone, failing the same way.
Outcome<std::string> read_company_zone(sqlite::Connection& db);

// The workplace zone, read at the first use only: nothing an operation writes between two uses
// changes the settings row, and some operations need the zone for a few of their entries only.
// A failed read answers the same failure at every use.
class CompanyZoneOnce {
 public:
  explicit CompanyZoneOnce(sqlite::Connection& db) : db_(db) {}
  const Outcome<std::string>& get() {
    if (!zone_) zone_ = read_company_zone(db_);
    return *zone_;
  }

 private:
  sqlite::Connection& db_;
  std::optional<Outcome<std::string>> zone_;
};

// The window of the week named by its first day, in the configured zone and with the configured
// first weekday. Settings that are missing or cannot be read answer "Complete company setup first"
// before the week text is looked at; then `rules::week_window` decides.
Outcome<rules::Window> read_week_window(sqlite::Connection& db, std::string_view week);
// The same from settings read before (`read_company_setup`).
Outcome<rules::Window> company_week_window(const Outcome<CompanySettings>& settings, std::string_view week);

// Operation `settings_save`: {"ok": true}, or the first failed check's message.
Result settings_save(WorkspaceDb& db, const Json& payload);

// Shifts and staffing requirements together: once there are any, the zone and the week start are
// frozen. The library's error on failure.
sqlite::DbResult<int64_t> count_shifts_and_requirements(sqlite::Connection& db);

}  // namespace qv
