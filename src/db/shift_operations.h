#pragma once
// The shift editor's operations: save, duplicate, delete.

#include "db/json_args.h"
#include "db/sqlite.h"

namespace qv {

// Operation `shift_save`: the stored shift, {"warnings": [...]} while overridable rules are broken
// and `override` is not true, or an error text.
Result shift_save(WorkspaceDb& db, const Json& payload);

// Operation `shift_duplicate`: a copy of a stored shift at other local times, saved like `shift_save`.
Result shift_duplicate(WorkspaceDb& db, const Json& payload);

// Operation `shift_delete`.
Result shift_delete(WorkspaceDb& db, const Json& payload);

}  // namespace qv
