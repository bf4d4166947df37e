#pragma once
// The read side of staffing requirements: a week's rows, the period a requirement stands for, and how
// many employees already cover it.

#include "db/json_args.h"
#include "db/sqlite.h"
#include "records/company_settings.h"
#include "records/shift_record.h"
#include "rules/time_model.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

// The columns every read of whole requirement rows selects, in this order.
inline constexpr const char* kRequirementColumns =
    "id,date,start,end,break_minutes,role,location,headcount,start_fold,end_fold,shift_name";

// One row of `staffing_requirements`; a NULL fold is none.
struct RequirementRow {
  std::string id;
  std::string date;
  std::string start;
  std::string end;
  int64_t break_minutes = 0;
  std::string role;
  std::string location;
  int64_t headcount = 0;
  std::optional<std::string> start_fold;
  std::optional<std::string> end_fold;
  std::string shift_name;
};

// The row of a statement that selects kRequirementColumns. A value of another type than the
// column's (a NULL text, a text headcount) fails with "Local database operation failed".
Outcome<RequirementRow> read_requirement_row(const sqlite::Statement& row);

// The StaffingRequirement object of a row; a NULL fold is JSON null.
Json requirement_json(RequirementRow row);

// The rows dated inside the week (the week text must name the configured first day), ordered by
// date, start and id as stored texts. Fails with the week window's message ("Complete company setup
// first" without settings) or "Local database operation failed".
Outcome<std::vector<RequirementRow>> requirement_rows_in_week(sqlite::Connection& db,
                                                              const Outcome<CompanySettings>& settings,
                                                              std::string_view week);

// What a requirement's period is worked out from, taken from a stored row or a request (a save
// checks its interval this way): a text or a number that is absent (or of another type) is
// nullopt. The views point into the source.
struct RequirementTimes {
  std::optional<std::string_view> date, start, end;
  std::optional<std::string_view> start_fold, end_fold;
  std::optional<int64_t> break_minutes;
};
RequirementTimes requirement_times(const RequirementRow& row);
RequirementTimes requirement_times(const Json& requirement);

// The period a requirement stands for: local texts, instants in the workplace zone, the checked break.
struct RequirementInterval {
  std::string start_local;
  std::string end_local;
  rules::Instant start_utc = 0;
  rules::Instant end_utc = 0;
  int64_t break_minutes = 0;
};

// Fails with "Complete company setup first" (from the zone), the date's and times' messages, the
// zone's (skipped or repeated local times), "Staffing interval must be shorter than 24 hours" or
// "Invalid staffing break".
Outcome<RequirementInterval> requirement_interval(const RequirementTimes& times, CompanyZone& zone);

// The RequirementInterval object {breakMinutes, endFold, endLocal, endUtc, startFold, startLocal,
// startUtc}, with the folds given.
Json requirement_interval_json(const RequirementInterval& interval, Json start_fold, Json end_fold);

// Every shift overlapping `window`, already read by the caller (as `shifts_in_range` gives them).
struct KnownShifts {
  const std::vector<Shift>& shifts;
  rules::Window window;
};

// How many employees cover each row, in order, from one read of the shifts involved: distinct
// employees with a shift at the requirement's location (and role, unless it asks for any role)
// that either spans the whole interval or carries the requirement's shift name, starts on its date
// and overlaps the interval. The shift name is looked up among the shift types when the row has
// none. The intervals are placed in the zone the caller holds, in list order; the first failure
// (`requirement_interval`'s message or "Local database operation failed") is the answer. With
// `known` covering the intervals, the shifts are taken from it instead of being read again.
Outcome<std::vector<uint64_t>> requirements_coverage(sqlite::Connection& db, std::span<const RequirementRow> rows,
                                                     CompanyZone& zone, const KnownShifts* known = nullptr);

// The StaffingRequirement objects of the week's rows, each with its coverage under `filled`; the
// first failure of the read or the counts is answered. `settings` are the ones the caller has read
// (`require_company_settings`).
Result week_requirements_with_fill(sqlite::Connection& db, const Outcome<CompanySettings>& settings,
                                   std::string_view week, const KnownShifts* known = nullptr);

}  // namespace qv
