#pragma once
// Employees: the listing, the save operation, and the read of one employee's row.

#include "db/json_args.h"
#include "db/sqlite.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qv {

// One row of `employees`, without the role and location lists.
struct EmployeeRow {
  std::string id;
  std::string name;
  std::string role;
  std::string email;
  std::string phone;
  std::optional<int64_t> target_minutes;
  std::optional<int64_t> max_minutes;
  bool active = false;
};

// The row of `employee_id` (matched byte for byte); nullopt when there is none. Fails with "Local
// database operation failed".
Outcome<std::optional<EmployeeRow>> read_employee_row(sqlite::Connection& db, std::string_view employee_id);

// [Employee]: active ones first, then by name under NOCASE; roles and locations in NOCASE order.
// Fails with "Local database operation failed".
Result list_employees(sqlite::Connection& db);

// Operation `employee_save`: the saved Employee as the listing reads it back. Fails with the first
// failed check's message (name, roles, locations, contacts, id, active flag, weekly minutes, in
// that order) or "Local database operation failed", leaving everything as it was.
Result employee_save(WorkspaceDb& db, const Json& payload);

// Absent or null: no value; an integer 0..10080: that value; anything else:
// "Weekly hours must be between 0 and 168".
Outcome<std::optional<int64_t>> read_weekly_minutes_arg(const Json& payload, std::string_view key);

// Takes the list over and hands back the first object whose `id` is a text equal to `id` byte for byte.
std::optional<Json> find_entry_by_id(Json list, std::string_view id);

}  // namespace qv
