#pragma once
// The shift editor's operations: save, duplicate, delete.

#include "db/json_args.h"
#include "db/sqlite.h"
#include "db/transact.h"

namespace qv {

// Operation `shift_save`: the stored shift, or {"warnings": [...]} (nothing stored) while
// overridable rules are broken and `override` is not true. Fails with the validation's message or
// "Local database operation failed", leaving everything as it was.
Outcome<BodyAnswer> shift_save(WorkspaceDb& db, const Json& payload);

// Operation `shift_duplicate`: a copy of a stored shift at other local times, saved like
// `shift_save`. An id that names no shift fails with "Local database operation failed".
Outcome<BodyAnswer> shift_duplicate(WorkspaceDb& db, const Json& payload);

// Operation `shift_delete`: {"ok": true}. Fails with the id's message, "Shift no longer exists"
// when no shift has the id, or "Local database operation failed".
Result shift_delete(WorkspaceDb& db, const Json& payload);

}  // namespace qv
