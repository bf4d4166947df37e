#pragma once
// Staffing requirements as the tests send them, JSON objects, and the coverage of one requirement
// counted by a plain SQL query over the shifts table: the reference that the program's counts from
// memory (`requirements_coverage`, `week_requirements_with_fill`) must equal.

#include "db/json_args.h"
#include "db/sqlite.h"
#include "staffing/requirements.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace qv {

// The RequirementInterval object of a requirement object (a stored one or a request payload), its
// folds copied as they stand; fails as `requirement_interval` does.
Outcome<Json> requirement_interval(sqlite::Connection& db, const Json& requirement);

// Distinct employees with a shift at the requirement's location (and role, unless it asks for any
// role) that either spans the whole interval or carries the requirement's shift name, starts on its
// date and overlaps the interval; the shift name is looked up among the shift types when the
// requirement has none. A requirement without a role or location text matches nothing. One SQL
// query. Fails with `requirement_interval`'s message or "Local database operation failed".
Outcome<uint64_t> requirement_coverage(sqlite::Connection& db, const Json& requirement);

// The program's counts (`requirements_coverage` of stored rows) for requirement objects that carry
// every key of a row, as the fixture writes them; settings read from the database.
Outcome<std::vector<uint64_t>> requirements_coverage(sqlite::Connection& db, const Json& requirements,
                                                     const KnownShifts* known = nullptr);

// `week_requirements_with_fill` with the settings read from the database.
Result week_requirements_with_fill(sqlite::Connection& db, std::string_view week, const KnownShifts* known = nullptr);

}  // namespace qv
