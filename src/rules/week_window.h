#pragma once
// The window of instants a named week covers in the workplace zone.

#include "db/sqlite.h"
#include "rules/time_model.h"

namespace qv::rules {

// [local midnight of the week's first date, local midnight seven days later).
Outcome<Window> week_window(sqlite::Connection& db, std::string_view week);

}  // namespace qv::rules
