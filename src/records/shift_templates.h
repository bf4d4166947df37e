#pragma once
// Shift types: named patterns of a start, an end, a break and optionally a role and a location.
// Saving or deleting one is not a schedule change: no change record, no transaction.

#include "db/json_args.h"
#include "db/sqlite.h"

namespace qv {

// [ShiftTemplate] ordered by name byte for byte. Fails with "Local database operation failed".
Result list_shift_templates(sqlite::Connection& db);

// Operation `template_save`: the saved ShiftTemplate as the listing reads it back. Fails with the
// first failed check's message (id, name, times, duration, break, role, location) or "Local
// database operation failed".
Result template_save(WorkspaceDb& db, const Json& payload);

// Operation `template_delete`: {"ok": true}, also when no shift type has the id. Fails with the
// id's message or "Local database operation failed".
Result template_delete(WorkspaceDb& db, const Json& payload);

}  // namespace qv
