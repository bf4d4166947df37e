#pragma once
// The company's one settings row: name, workplace zone, first day of the week, clock format.

#include "db/json_args.h"
#include "db/sqlite.h"

namespace qv {

// The settings object, or JSON null while no company is set up.
Result load_company_settings(sqlite::Connection& db);

// Operation `settings_save`.
Result save_company_settings(sqlite::Connection& db, const Json& payload);

sqlite::DbResult<int64_t> count_shifts_and_requirements(sqlite::Connection& db);

}  // namespace qv
