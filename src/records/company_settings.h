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

// The one reader of the settings row, read once by an operation and handed down: nullopt while no
// company is set up. A row that cannot be read, or holds a value of another type than its
// column's, fails with "Local database operation failed".
Outcome<std::optional<CompanySettings>> read_company_settings(sqlite::Connection& db);

// The same where a company must be set up: no row fails with "Complete company setup first".
Outcome<CompanySettings> require_company_settings(sqlite::Connection& db);

// The settings object {name, timeFormat, timezone, weekStart}, or JSON null while no company is set
// up.
Json company_settings_json(const std::optional<CompanySettings>& settings);

// The company's workplace zone, or the failure of reading it, for every entry of an operation:
// taken from the settings the operation has read, or read from the database at its first use,
// since nothing an operation writes between two uses changes the settings row and some operations
// need the zone for a few of their entries only. A failed read answers the same failure at every use.
class CompanyZone {
 public:
  explicit CompanyZone(sqlite::Connection& db) : db_(&db) {}
  // The zone of settings the operation has read already.
  explicit CompanyZone(const CompanySettings& settings) : zone_(settings.timezone) {}
  const Outcome<std::string>& get() {
    if (!zone_) {
      auto settings = require_company_settings(*db_);
      zone_ = settings ? Outcome<std::string>(std::move(settings->timezone)) : fail(settings.error());
    }
    return *zone_;
  }

 private:
  sqlite::Connection* db_ = nullptr;
  std::optional<Outcome<std::string>> zone_;
};

// The window of the week named by its first day, in the configured zone and with the configured
// first weekday, from the settings the operation has read (`require_company_settings`). Settings
// that are missing or cannot be read answer "Complete company setup first" before the week text is
// looked at; then `rules::week_window` decides.
Outcome<rules::Window> company_week_window(const Outcome<CompanySettings>& settings, std::string_view week);

// Operation `settings_save`: {"ok": true}, or the first failed check's message.
Result settings_save(WorkspaceDb& db, const Json& payload);

// Shifts and staffing requirements together: once there are any, the zone and the week start are
// frozen. The library's error on failure.
sqlite::DbResult<int64_t> count_shifts_and_requirements(sqlite::Connection& db);

}  // namespace qv
