/*
 * Adapts the program's record readers to the JSON and yes/no answers the tests compare with. Each
 * function passes a reader's failure on as its own error, except shift_row_to_json, which reports
 * kLocalDbError instead.
 */
#include "support/reference_records.h"

#include "db/errors.h"
#include "records/catalog_rows.h"
#include "records/employees.h"
#include "records/shift_json.h"
#include "records/shift_reads.h"

namespace qv {

Result list_employees(sqlite::Connection& db) {
  auto employees = read_employee_records(db);
  if (!employees) return fail(employees.error());
  return employees_json(*employees);
}

Json shifts_to_json(const std::vector<Shift>& shifts) {
  Json list = Json::array();
  for (const Shift& shift : shifts) list.push_back(shift_to_json(shift));
  return list;
}

Outcome<Json> shift_row_to_json(const sqlite::Statement& row) {
  auto shift = shift_from_row(row);
  if (!shift) return fail(kLocalDbError);
  return shift_to_json(*shift);
}

int64_t employee_week_minutes(const Json& shifts, std::string_view employee_id) {
  int64_t sum = 0;
  for (const Json& shift : shifts) {
    // Ids compare byte for byte; two shifts of 90 and 120 week minutes for the same id sum to 210.
    if (text_key(shift, "employeeId") == employee_id) sum += integer_key(shift, "weekMinutes").value_or(0);
  }
  return sum;
}

Outcome<bool> employee_has_role(sqlite::Connection& db, const Json& employee, std::string_view role) {
  if (role.empty()) return true;
  // Any refusal (archived, unknown, too long, database) simply means "not qualified".
  if (!check_catalog_reference(db, Catalog::roles, role, ArchivedEntries::refused)) return false;
  // An employee object without an id is looked up under the empty id.
  auto held = employee_role_names(db, text_key(employee, "id").value_or(""));
  if (!held) return fail(held.error());
  return contains_ignoring_ascii_case(*held, role);
}

Outcome<bool> employee_works_at(sqlite::Connection& db, std::string_view employee_id, std::string_view location) {
  auto locations = employee_location_names(db, employee_id);
  if (!locations) return fail(locations.error());
  // An employee with no locations at all counts as working at every location.
  return locations->empty() || contains_ignoring_ascii_case(*locations, location);
}

}  // namespace qv
