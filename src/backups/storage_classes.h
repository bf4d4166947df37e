#pragma once
// The storage classes a backup's columns may hold: those the program itself writes. SQLite keeps
// whatever class a value arrives with, so a real number in an integer column or a text where an
// instant belongs would pass every check of the rows and then make each later read of them fail.

#include "db/json_args.h"
#include "db/sqlite.h"

#include <string>
#include <string_view>
#include <vector>

namespace qv {

// The tables of the database but SQLite's own, by name.
Outcome<std::vector<std::string>> stored_tables(sqlite::Connection& db);

// Whether a row of `table` holds a value the program never writes there: an integer column holds
// integers, a text column texts, and NULL only where the column allows it and is no key. Fails with
// "Local database operation failed".
Outcome<bool> holds_foreign_storage_class(sqlite::Connection& db, std::string_view table);

}  // namespace qv
