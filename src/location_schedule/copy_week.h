#pragma once
// Copying the shifts of one week (optionally of one location) into another week.

#include "db/json_args.h"
#include "db/sqlite.h"

namespace qv {

// Copies the week, or only tries to when `apply` is false. The trial answers
// {conflicts, shifts, warnings} and changes nothing; applying answers {"count": n}, the warnings
// while they are not overridden, or the result stored for the request id by an earlier copy.
Result copy_week(sqlite::Connection& db, const Json& payload, bool apply);

// Operation `copy_preview`: the trial.
Result copy_preview(WorkspaceDb& db, const Json& payload);
// Operation `copy_week`: the copy itself.
Result copy_week(WorkspaceDb& db, const Json& payload);

}  // namespace qv
