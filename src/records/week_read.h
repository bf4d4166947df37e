#pragma once
// The reads that every view of one week starts with: its window (from the settings the caller has
// read), the shifts reaching into it and every employee. Fails with the first failed read's
// message, in that order.

#include "db/json_args.h"
#include "db/sqlite.h"
#include "records/company_settings.h"
#include "records/employees.h"
#include "records/shift_reads.h"
#include "rules/time_model.h"

#include <string_view>
#include <vector>

namespace qv {

struct WeekRead {
  rules::Window window;
  std::vector<Shift> shifts;  // `shifts_in_range` of the window
  std::vector<EmployeeRecord> employees;  // `read_employee_records`
};

Outcome<WeekRead> read_week(sqlite::Connection& db, const CompanySettings& settings, std::string_view week);

}  // namespace qv
