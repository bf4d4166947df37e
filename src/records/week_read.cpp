/*
 * Builds a WeekRead from the week's UTC window, the shifts overlapping it and every employee
 * record, returning the first failure unchanged.
 */
#include "records/week_read.h"

#include "records/company_settings.h"
#include "records/employees.h"
#include "rules/week_window.h"

namespace qv {

Outcome<WeekRead> read_week(sqlite::Connection& db, const CompanySettings& settings, std::string_view week) {
  auto window = rules::week_window(settings.timezone, settings.week_start, week);
  if (!window) return fail(window.error());
  // The window's bounds come from week_window, so the shifts match that same week.
  auto shifts = shifts_in_range(db, window->from, window->to);
  if (!shifts) return fail(shifts.error());
  auto employees = read_employee_records(db);
  if (!employees) return fail(employees.error());
  return WeekRead{*window, std::move(*shifts), std::move(*employees)};
}

}  // namespace qv
