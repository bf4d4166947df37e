#pragma once
// Records in the plain forms the tests compare with: the employee listing and shifts as JSON, and
// the one-employee checks a reference computation asks the database directly. Built from the
// program's own readers; the program itself works on the typed records.

#include "db/json_args.h"
#include "db/sqlite.h"
#include "records/shift_record.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace qv {

// The listing's [Employee] array (`employees_json` of `read_employee_records`).
Result list_employees(sqlite::Connection& db);

// `shift_to_json` of each shift, in order.
Json shifts_to_json(const std::vector<Shift>& shifts);
// The Shift object of a row of the twelve shift columns; a mistyped column fails with "Local
// database operation failed".
Outcome<Json> shift_row_to_json(const sqlite::Statement& row);

// Sum of `weekMinutes` over the Shift objects of `employee_id` (byte-equal ids); a shift without
// an integer `weekMinutes` adds nothing.
int64_t employee_week_minutes(const Json& shifts, std::string_view employee_id);

// Whether the employee (an Employee object) holds `role`: an empty role is held by everyone; a role
// that is archived or not in the catalogue is held by no one. Fails only on the database.
Outcome<bool> employee_has_role(sqlite::Connection& db, const Json& employee, std::string_view role);
// True when the employee has no work locations or one equal to `location` ignoring ASCII case.
// Fails with "Local database operation failed".
Outcome<bool> employee_works_at(sqlite::Connection& db, std::string_view employee_id, std::string_view location);

}  // namespace qv
