#pragma once
// The one check every path that writes or proposes a shift goes through. It reads through the
// caller's connection, inside the caller's transaction, so rows written earlier in the same
// transaction count like stored ones.

#include "db/json_args.h"
#include "db/sqlite.h"

#include <string>
#include <string_view>
#include <vector>

namespace qv {

struct ShiftValidation {
  Json shift;                         // the normalised Shift with its twelve keys
  std::vector<std::string> warnings;  // overridable findings, in check order
};

// The normalised shift with its warnings, or the first hard error's text in check order (employee,
// settings, local times, duration, break, id, role, notes, location, overlap, shift name);
// database failures answer "Local database operation failed". Writes nothing.
Outcome<ShiftValidation> validate_shift(sqlite::Connection& db, const Json& request);

// The location as the catalogue spells it; an archived entry only when the shift keeps it. Fails
// like `check_catalog_reference`.
Outcome<std::string> check_shift_location(sqlite::Connection& db, const Json& request);

// True when the employee has no work locations or one equal to `location` ignoring ASCII case.
// Fails with "Local database operation failed".
Outcome<bool> employee_works_at(sqlite::Connection& db, std::string_view employee_id, std::string_view location);

}  // namespace qv
