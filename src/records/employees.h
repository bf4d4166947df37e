#pragma once
// Employees: the listing, the save operation, and the read of one employee's row.

#include "db/json_args.h"
#include "db/sqlite.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

// One employee as the listing shows it: the row, and the role and location names in NOCASE order.
struct EmployeeRecord {
  EmployeeRow row;
  std::vector<std::string> roles;
  std::vector<std::string> locations;
};

// The row of `employee_id` (matched byte for byte); nullopt when there is none. Fails with "Local
// database operation failed".
Outcome<std::optional<EmployeeRow>> read_employee_row(sqlite::Connection& db, std::string_view employee_id);

// Every employee: active ones first, then by name under NOCASE; roles and locations in NOCASE
// order. Fails with "Local database operation failed".
Outcome<std::vector<EmployeeRecord>> read_employee_records(sqlite::Connection& db);

// The Employee object of a record, as the listing holds it.
Json employee_json(const EmployeeRecord& employee);
// The records as the listing's array, `employee_json` of each.
Json employees_json(const std::vector<EmployeeRecord>& employees);
// dump_json's text of `employees_json(employees)`, written without building the objects.
void append_employees_json(const std::vector<EmployeeRecord>& employees, std::string& out);
// append_equality_key's text of `employees_json(employees)`, likewise.
void append_employees_equality_key(const std::vector<EmployeeRecord>& employees, std::string& out);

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
