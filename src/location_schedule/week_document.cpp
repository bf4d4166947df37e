/*
 * Gathers one week's pieces from the database and assembles them into the document a week is
 * published as. `read_week_data` reads each piece in turn and returns at the first failure with
 * that piece's error. `week_document` needs no database and can narrow the shifts and requirements
 * to one location. `build_week_document` chains the two.
 */
#include "location_schedule/week_document.h"

#include "records/company_settings.h"
#include "records/employees.h"
#include "records/shift_json.h"
#include "records/shift_reads.h"
#include "staffing/catalog.h"
#include "staffing/requirements.h"

namespace qv {

// Settings are read here first, so the window and the requirements fill use the same settings.
Outcome<WeekData> read_week_data(sqlite::Connection& db, std::string_view week) {
  return read_week_data(db, week, require_company_settings(db));
}

Outcome<WeekData> read_week_data(sqlite::Connection& db, std::string_view week,
                                 const Outcome<CompanySettings>& settings) {
  WeekData data;
  data.week = std::string(week);
  auto window = company_week_window(settings, week);
  if (!window) return std::unexpected(window.error());
  data.settings = company_settings_json(*settings);
  data.window = *window;
  // Moves a successful result into its field, or hands back the error. Assigning it to `step`
  // inside each condition keeps the first failure for the return.
  auto read = [](Json& target, Result value) -> Outcome<void> {
    if (!value) return std::unexpected(value.error());
    target = std::move(*value);
    return {};
  };
  Outcome<void> step;
  auto shifts = shifts_in_range(db, window->from, window->to);
  if (!shifts) return std::unexpected(shifts.error());
  data.shifts = std::move(*shifts);
  // Hands the shifts just read, and the window, to the requirements reader for computing `filled`.
  KnownShifts known{data.shifts, *window};
  if (!(step = read(data.requirements, week_requirements_with_fill(db, settings, week, &known)))) {
    return std::unexpected(step.error());
  }
  auto employees = read_employee_records(db);
  if (!employees) return std::unexpected(employees.error());
  data.employees = std::move(*employees);
  // `||` stops at the first failure, so locations are not read when the roles fail.
  if (!(step = read(data.roles, list_catalog(db, kRolesCatalog))) ||
      !(step = read(data.locations, list_catalog(db, kLocationsCatalog)))) {
    return std::unexpected(step.error());
  }
  return data;
}

Json week_document(const WeekData& data, const std::optional<std::string>& location) {
  Json shifts = Json::array();
  for (const Shift& shift : data.shifts) {
    // With no location every shift is kept; otherwise only exact name matches. Both keep the
    // stored shift order.
    if (!location || shift.location() == *location) shifts.push_back(shift_to_json(shift));
  }
  Json requirements = data.requirements;
  if (location) keep_entries_at_location(requirements, *location);
  // A null location is what `stored_snapshot` later reads as a whole-week snapshot.
  return Json{{"employees", employees_json(data.employees)},
              {"location", location ? Json(*location) : Json(nullptr)},
              {"locations", data.locations},
              {"requirements", std::move(requirements)},
              {"roles", data.roles},
              {"settings", data.settings},
              {"shifts", std::move(shifts)}};
}

Outcome<Json> build_week_document(sqlite::Connection& db, std::string_view week,
                                  const std::optional<std::string>& location) {
  auto data = read_week_data(db, week);
  if (!data) return std::unexpected(data.error());
  return week_document(*data, location);
}

}  // namespace qv
