#include "records/week_read.h"

#include "records/company_settings.h"
#include "records/employees.h"

namespace qv {

Outcome<WeekRead> read_week(sqlite::Connection& db, std::string_view week) {
  auto window = read_week_window(db, week);
  if (!window) return fail(window.error());
  auto shifts = shifts_in_range(db, window->from, window->to);
  if (!shifts) return fail(shifts.error());
  auto employees = read_employee_records(db);
  if (!employees) return fail(employees.error());
  return WeekRead{*window, std::move(*shifts), std::move(*employees)};
}

}  // namespace qv
