/*
 * Builds the reference answers that the tests check the program against. A requirement object
 * becomes an interval through the company zone, and the coverage of one requirement is counted by
 * stepping a single SQL query over the shifts table. The list and week variants only turn JSON
 * into stored rows, or read the zone or settings, and then hand off to the program's own
 * functions. Their results are therefore the program's, while the single query is the independent
 * count they are compared with.
 */
#include "reference_coverage.h"

#include "db/errors.h"
#include "records/company_settings.h"

#include <string>

namespace qv {

namespace {
// The requirement's own shift name, else the name of the shift type with its times, at its location
// before one without a location, ties going to the smallest name; then the employees.
constexpr const char* kCoverageSql =
    "WITH named(name) AS (SELECT CASE WHEN ?3<>'' THEN ?3 ELSE coalesce((SELECT name FROM shift_templates WHERE "
    "start=?5 AND end=?6 AND (location='' OR location=?8 COLLATE NOCASE) ORDER BY CASE WHEN location='' THEN 1 ELSE "
    "0 END,name LIMIT 1),'') END) "
    "SELECT DISTINCT employee_id FROM shifts,named WHERE ((start_utc<=?1 AND end_utc>=?2) OR (shift_name<>'' AND "
    "shift_name=named.name AND substr(start_local,1,10)=?4 AND start_utc<?2 AND end_utc>?1)) AND (?7='' OR "
    "role=?7 COLLATE NOCASE) AND location=?8 COLLATE NOCASE";

// Gives an empty text wherever text_key yields no value, so a row built from a partial object
// still gets every text field.
std::string text_or_empty(const Json& object, std::string_view key) {
  return std::string(text_key(object, key).value_or(""));
}

// The stored row a requirement object stands for.
RequirementRow row_of(const Json& requirement) {
  // Folds go through optional_string rather than text_or_empty, while a missing break or headcount
  // becomes 0.
  auto fold = [&requirement](std::string_view key) { return optional_string(text_key(requirement, key)); };
  return RequirementRow{text_or_empty(requirement, "id"),       text_or_empty(requirement, "date"),
                        text_or_empty(requirement, "start"),    text_or_empty(requirement, "end"),
                        integer_key(requirement, "breakMinutes").value_or(0),
                        text_or_empty(requirement, "role"),     text_or_empty(requirement, "location"),
                        integer_key(requirement, "headcount").value_or(0),
                        fold("startFold"),                      fold("endFold"),
                        text_or_empty(requirement, "shiftName")};
}
}  // namespace

// The zone is read after the texts are checked inside the overload, so text errors win over
// missing settings. Folds are copied through value_or_null, so an absent fold appears as null in
// the result.
Outcome<Json> requirement_interval(sqlite::Connection& db, const Json& requirement) {
  CompanyZone zone(db);
  auto interval = requirement_interval(requirement_times(requirement), zone);
  if (!interval) return fail(interval.error());
  return requirement_interval_json(*interval, value_or_null(requirement, "startFold"),
                                   value_or_null(requirement, "endFold"));
}

// The query's CTE always yields exactly one row, so joining it never multiplies shifts. An empty
// role (?7) matches any role. For example, a requirement from 08:00 to 14:00 counts a 07:00–15:00
// shift by spanning, and counts a 09:00–15:00 shift only if that shift carries the chosen name and
// starts on the requirement's date.
Outcome<uint64_t> requirement_coverage(sqlite::Connection& db, const Json& requirement) {
  CompanyZone zone(db);
  const RequirementTimes times = requirement_times(requirement);
  auto interval = requirement_interval(times, zone);
  if (!interval) return fail(interval.error());
  // The interval has read the date and times as texts already.
  auto stmt = db.cached(kCoverageSql);
  // Parameters bind in the order the SQL numbers them: UTC start and end, shift name, date, start,
  // end, role, location. Any bind failure is reported as a database error.
  if (!stmt || !stmt->bind(1, interval->start_utc) || !stmt->bind(2, interval->end_utc) ||
      !stmt->bind(3, text_key(requirement, "shiftName").value_or("")) || !stmt->bind(4, *times.date) ||
      !stmt->bind(5, *times.start) || !stmt->bind(6, *times.end) || !stmt->bind(7, text_key(requirement, "role")) ||
      !stmt->bind(8, text_key(requirement, "location"))) {
    return fail(kLocalDbError);
  }
  // DISTINCT makes each result row one employee, so counting the rows until step reports no row
  // gives the coverage. A failed step fails the whole count.
  uint64_t count = 0;
  for (;;) {
    auto row = stmt->step();
    if (!row) return fail(kLocalDbError);
    if (!*row) return count;
    ++count;
  }
}

// The rows are converted without any checks of their own, so every interval error comes from the
// program's requirements_coverage.
Outcome<std::vector<uint64_t>> requirements_coverage(sqlite::Connection& db, const Json& requirements,
                                                     const KnownShifts* known) {
  std::vector<RequirementRow> rows;
  for (const Json& requirement : requirements) rows.push_back(row_of(requirement));
  CompanyZone zone(db);
  return requirements_coverage(db, rows, zone, known);
}

// require_company_settings is used as it is, so a workspace without settings is handled the way
// that function handles it.
Result week_requirements_with_fill(sqlite::Connection& db, std::string_view week, const KnownShifts* known) {
  return week_requirements_with_fill(db, require_company_settings(db), week, known);
}

}  // namespace qv
