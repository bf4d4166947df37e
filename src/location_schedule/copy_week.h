#pragma once
// Copying the shifts of one week (optionally of one location) into another week.

#include "db/json_args.h"
#include "db/sqlite.h"

namespace qv {

// Operation `copy_preview` (a trial, inside the router's transaction): the copy tried, answering {conflicts, shifts,
// warnings}; nothing changes.
Result copy_preview(WorkspaceDb& db, const Json& payload);
// Operation `copy_week`: the copy itself, answering {"count": n}, the warnings while they are not
// overridden, or the result stored for the request id by an earlier copy.
Result copy_week(WorkspaceDb& db, const Json& payload);

}  // namespace qv
