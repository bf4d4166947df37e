#pragma once
// Reading shift rows: one row as a Shift, the shifts overlapping a range of instants (what every
// week view and rule check starts from), and one shift by its id.

#include "db/json_args.h"
#include "db/sqlite.h"
#include "records/shift_record.h"
#include "rules/time_model.h"

#include <string_view>
#include <vector>

namespace qv {

// Rows whose columns are, in order: id, employee_id, start_utc, end_utc, timezone, start_local,
// end_local, break_minutes, role, notes, location, shift_name. A missing, NULL or mistyped column
// is a failure.
sqlite::DbResult<Shift> shift_from_row(const sqlite::Statement& row);

// Every shift overlapping [from, to), all employees and locations, by start instant, then id. A
// shift ending exactly at `from` or starting exactly at `to` is not in it. Fails with "Local
// database operation failed".
//
// Found through the index on (employee_id, start_utc, end_utc): for each employee the range from its
// last shift starting before the window to the window's end (shifts of one employee never overlap,
// so no earlier one reaches into the window), so the cost follows the window, not the table's
// whole history.
Outcome<std::vector<Shift>> shifts_in_range(sqlite::Connection& db, rules::Instant from, rules::Instant to);

// The shift with this id; no such row is a database failure like any other ("Local database
// operation failed").
Outcome<Shift> read_shift_by_id(sqlite::Connection& db, std::string_view id);

}  // namespace qv
