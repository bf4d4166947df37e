#pragma once
// Everything a published week consists of, and the statuses that compare a week with what was
// published of it.

#include "db/json_args.h"
#include "db/sqlite.h"
#include "records/company_settings.h"
#include "records/employees.h"
#include "records/entry_filters.h"
#include "records/shift_record.h"
#include "rules/time_model.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

// The pieces of one week, read once and shared by the document, the statuses and `load`.
struct WeekData {
  std::string week;
  rules::Window window;
  std::vector<Shift> shifts;  // overlapping the window, by start instant (rows: their objects are made
                              // only where the document or an answer needs them)
  Json requirements;  // the week's requirements, each with `filled`
  Json settings;
  std::vector<EmployeeRecord> employees;  // written into answers as text, without objects
  Json roles;
  Json locations;
};

// Reads the pieces in the order whose first failure the user sees: window, shifts, requirements,
// settings, employees, roles, locations; that failure's message is the answer.
Outcome<WeekData> read_week_data(sqlite::Connection& db, std::string_view week);
// The same from the settings the operation has read (`require_company_settings`).
Outcome<WeekData> read_week_data(sqlite::Connection& db, std::string_view week,
                                 const Outcome<CompanySettings>& settings);

// {employees, location, locations, requirements, roles, settings, shifts}; location null for the
// whole week, otherwise the shifts and requirements kept to it.
Json week_document(const WeekData& data, const std::optional<std::string>& location);
// `read_week_data` then `week_document`; fails with the read's message.
Outcome<Json> build_week_document(sqlite::Connection& db, std::string_view week,
                                  const std::optional<std::string>& location);

}  // namespace qv
