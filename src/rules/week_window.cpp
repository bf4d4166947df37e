#include "rules/week_window.h"

namespace qv::rules {

namespace {
struct WeekSettings {
  std::string timezone;
  int64_t week_start = 0;
};

sqlite::DbResult<WeekSettings> read_week_settings(sqlite::Connection& db) {
  auto stmt = db.cached("SELECT timezone,week_start FROM company_settings WHERE id=1");
  if (!stmt) return std::unexpected(stmt.error());
  auto row = stmt->step();
  if (!row) return std::unexpected(row.error());
  if (!*row) return std::unexpected(sqlite::DbError{SQLITE_DONE, "no settings"});
  auto timezone = stmt->text(0);
  if (!timezone) return std::unexpected(timezone.error());
  auto week_start = stmt->integer(1);
  if (!week_start) return std::unexpected(week_start.error());
  return WeekSettings{std::move(*timezone), *week_start};
}
}  // namespace

Outcome<Window> week_window(sqlite::Connection& db, std::string_view week) {
  auto settings = read_week_settings(db);
  if (!settings) return std::unexpected(std::string("Complete company setup first"));
  auto first = parse_date(week);
  if (!first) return std::unexpected(std::string("Invalid week date"));
  if (weekday_index(*first) != settings->week_start) {
    return std::unexpected(std::string("Date must be the configured first day of the week"));
  }
  auto next = add_days(*first, 7);
  if (!next) return std::unexpected(std::string("Invalid week date"));
  auto from = local_to_utc(*format_date(*first) + "T00:00", settings->timezone, std::nullopt);
  if (!from) return std::unexpected(from.error());
  auto to = local_to_utc(*format_date(*next) + "T00:00", settings->timezone, std::nullopt);
  if (!to) return std::unexpected(to.error());
  return Window{*from, *to};
}

}  // namespace qv::rules
