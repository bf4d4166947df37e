#pragma once
// An employee's weekly availability and dated unavailable periods.

#include "db/json_args.h"
#include "db/sqlite.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

// A period in which the employee can work, every week on `weekday` (0 Monday .. 6 Sunday).
struct WeeklyPeriod {
  int64_t weekday = 0;
  std::string start;  // "%H:%M" as saved
  std::string end;
  // The texts as minutes of the day, end "00:00" being 1440; nullopt for a text that is not a time
  // (only possible in data this program did not write).
  std::optional<int> start_minute;
  std::optional<int> end_minute;
};

// A dated period in which the employee cannot work, in the workplace zone.
struct DatedPeriod {
  std::string date;  // "%Y-%m-%d"
  std::string start;
  std::string end;
};

struct Availability {
  std::vector<WeeklyPeriod> weekly;
  std::vector<DatedPeriod> exceptions;  // in the order of the last save
};

// One query per list; an unknown id gives two empty lists. Fails with "Local database operation
// failed", also for a stored row of the wrong types.
Outcome<Availability> read_availability(sqlite::Connection& db, std::string_view employee_id);

// {"exceptions": [{date, end, start}], "weekly": [{end, start, weekday}]}, lists in stored order.
Json availability_to_json(const Availability& availability);

// Operation `availability_get`: the Availability of `employeeId`. Fails with the argument's
// message ("Missing employeeId" / "Invalid employeeId") or "Local database operation failed".
Result availability_get(WorkspaceDb& db, const Json& payload);

// Operation `employee_availability`: replaces both lists of `employeeId`; {"ok": true}. Fails with
// the first refused period's message or "Local database operation failed"; a refusal keeps the
// old lists.
Result employee_availability(WorkspaceDb& db, const Json& payload);

}  // namespace qv
