#pragma once
// Writing shift rows: the one writer of a row, with or without its change record.

#include "db/json_args.h"
#include "db/sqlite.h"
#include "records/shift_record.h"

namespace qv {

// Inside the caller's transaction: inserts or replaces the row, then records the change
// "shift_save". Does not commit. Fails with "Local database operation failed".
Outcome<void> upsert_shift(sqlite::Connection& db, const Shift& shift);
// The row write of `upsert_shift` without the change record, for callers whose transaction
// records it (see `transact`). Fails with "Local database operation failed".
Outcome<void> write_shift_row(sqlite::Connection& db, const Shift& shift);

}  // namespace qv
