/*
 * Validates and saves the company's single settings row, and reads it back for other operations.
 * `settings_save` checks the payload with `read_settings_input`, reads the stored row, applies the
 * freeze rule, and only then upserts row 1. `read_company_settings` is the reader;
 * `require_company_settings` turns a missing row into a failure, and `company_week_window` builds
 * week windows from that result.
 */
#include "records/company_settings.h"

#include "db/errors.h"
#include "db/transact.h"
#include "rules/timezones.h"
#include "rules/week_window.h"

namespace qv {

namespace {
struct SettingsInput {
  std::string name;
  std::string timezone;
  int64_t week_start = 0;
  std::string time_format;
};

// The checks of the payload, in the order that decides which message the user sees.
Outcome<SettingsInput> read_settings_input(const Json& payload) {
  SettingsInput input;
  auto name = read_text_arg(payload, "name", 200);
  if (!name) return fail(name.error());
  // The 200-character limit applies to the raw text before trimming, so a name of only spaces
  // passes that limit and then fails as "Company name is required".
  input.name = std::string(trim_unicode(*name));
  if (input.name.empty()) return fail("Company name is required");
  auto timezone = read_text_arg(payload, "timezone", 100);
  if (!timezone) return fail(timezone.error());
  // The zone is checked untrimmed and stored exactly as sent.
  if (!rules::is_known_timezone(*timezone)) return fail("Unknown timezone");
  input.timezone = std::string(*timezone);
  auto week_start = integer_key(payload, "weekStart");
  // The key must be an integer from 0 to 6; for example, 7 or a missing key both answer "Invalid
  // week start".
  if (!week_start || *week_start < 0 || *week_start > 6) return fail("Invalid week start");
  input.week_start = *week_start;
  // A limit of 3 fits "12h" and "24h"; longer text fails with read_text_arg's message before
  // reaching "Invalid time format".
  auto time_format = read_text_arg(payload, "timeFormat", 3);
  if (!time_format) return fail(time_format.error());
  if (*time_format != "12h" && *time_format != "24h") return fail("Invalid time format");
  input.time_format = std::string(*time_format);
  return input;
}

// Stored instants and week boundaries were computed with the zone and the week start.
Outcome<void> check_freeze_rule(sqlite::Connection& db, const std::optional<CompanySettings>& stored,
                                const SettingsInput& input) {
  // With no stored row this is the first setup, so any zone and week start pass.
  if (!stored) return {};
  // A save that changes only the name or the time format never runs the count query.
  if (stored->timezone == input.timezone && stored->week_start == input.week_start) return {};
  auto count = count_shifts_and_requirements(db);
  if (!count) return fail(kLocalDbError);
  if (*count > 0) {
    return fail(
        "Timezone and week start cannot change once shifts exist; create a backup before starting a new workspace");
  }
  return {};
}
}  // namespace

Outcome<std::optional<CompanySettings>> read_company_settings(sqlite::Connection& db) {
  auto row = sqlite::query_row<std::string, std::string, int64_t, std::string>(
      db, "SELECT name,timezone,week_start,time_format FROM company_settings WHERE id=1");
  if (!row) return fail(kLocalDbError);
  // An empty optional means no company is set up yet, which is not a failure.
  if (!*row) return std::optional<CompanySettings>();
  auto& [name, timezone, week_start, time_format] = **row;
  return CompanySettings{std::move(name), std::move(timezone), week_start, std::move(time_format)};
}

Outcome<CompanySettings> require_company_settings(sqlite::Connection& db) {
  auto settings = read_company_settings(db);
  if (!settings) return fail(settings.error());
  if (!*settings) return fail("Complete company setup first");
  return std::move(**settings);
}

Json company_settings_json(const std::optional<CompanySettings>& settings) {
  if (!settings) return Json(nullptr);
  return Json{{"name", settings->name},
              {"timezone", settings->timezone},
              {"weekStart", settings->week_start},
              {"timeFormat", settings->time_format}};
}

Outcome<rules::Window> company_week_window(const Outcome<CompanySettings>& settings, std::string_view week) {
  // Any failure here, including a database error, is answered with the setup message.
  if (!settings) return fail("Complete company setup first");
  return rules::week_window(settings->timezone, settings->week_start, week);
}

Result settings_save(WorkspaceDb& db, const Json& payload) {
  auto input = read_settings_input(payload);
  if (!input) return fail(input.error());
  auto stored = read_company_settings(db);
  if (!stored) return fail(stored.error());
  if (auto frozen = check_freeze_rule(db, *stored, *input); !frozen) return fail(frozen.error());
  // The id is always 1, so the table keeps a single row and every save rewrites all four columns.
  auto upsert = db.cached(
      "INSERT INTO company_settings VALUES(1,?,?,?,?) ON CONFLICT(id) DO UPDATE SET name=excluded.name,"
      "timezone=excluded.timezone,week_start=excluded.week_start,time_format=excluded.time_format");
  if (!upsert || !upsert->bind_all(input->name, input->timezone, input->week_start, input->time_format) ||
      !upsert->run()) {
    return fail(kLocalDbError);
  }
  return ok_result();
}

sqlite::DbResult<int64_t> count_shifts_and_requirements(sqlite::Connection& db) {
  // The two counts are added; for example, 0 shifts plus 2 requirements gives 2, which freezes the
  // settings.
  return sqlite::query_integer(db,
                               "SELECT (SELECT count(*) FROM shifts)+(SELECT count(*) FROM staffing_requirements)");
}

}  // namespace qv
