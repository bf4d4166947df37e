#pragma once
// The read side of staffing requirements: a week's rows, the period a requirement stands for, and how
// many employees already cover it.

#include "db/json_args.h"
#include "db/sqlite.h"
#include "records/shift_record.h"
#include "rules/time_model.h"

#include <cstdint>
#include <optional>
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

// The requirements dated inside the week (the week text must name the configured first day), ordered
// by date, start and id as stored texts. Fails with `read_week_window`'s message or "Local database
// operation failed".
Result requirements_in_week(sqlite::Connection& db, std::string_view week);

// The RequirementInterval of a requirement object (a stored one or a request payload): local texts,
// instants in the workplace zone, the checked break and copies of both folds. Fails with "Complete
// company setup first", the date's and times' messages, the zone's (skipped or repeated local
// times), "Staffing interval must be shorter than 24 hours" or "Invalid staffing break".
Outcome<Json> requirement_interval(sqlite::Connection& db, const Json& requirement);

// Distinct employees with a shift at the requirement's location (and role, unless it asks for any
// role) that either spans the whole interval or carries the requirement's shift name, starts on its
// date and overlaps the interval. The shift name is looked up among the shift types when the
// requirement has none. Fails with `requirement_interval`'s message or "Local database operation
// failed".
Outcome<uint64_t> requirement_coverage(sqlite::Connection& db, const Json& requirement);

// Every shift overlapping `window`, already read by the caller (as `shifts_in_range` gives them).
struct KnownShifts {
  const std::vector<Shift>& shifts;
  rules::Window window;
};

// `requirement_coverage` of every element of a JSON array, in order, answering the same counts with one
// read of the shifts involved. The first error (intervals are resolved in list order) is the answer.
// With `known` covering the intervals, the shifts are taken from it instead of being read again.
Outcome<std::vector<uint64_t>> requirements_coverage(sqlite::Connection& db, const Json& requirements,
                                                     const KnownShifts* known = nullptr);

// `requirements_in_week`, each object with its coverage under `filled`, counted from the rows as
// `requirements_coverage` counts their objects; the first failure of either is answered.
Result week_requirements_with_fill(sqlite::Connection& db, std::string_view week,
                                   const KnownShifts* known = nullptr);

}  // namespace qv
