#pragma once
// Publishing a week: its document is stored as a snapshot.

#include "db/json_args.h"
#include "db/sqlite.h"
#include "db/transact.h"

namespace qv {

// Operation `publish`: {week, location?} stores the week's document (of one location, or of the
// whole week) as a snapshot; without a location text the week's stored status becomes "Published"
// as well. Records no change. Fails with the week's or the location's message, the document's, or
// "Local database operation failed", storing nothing.
Outcome<BodyAnswer> publish(WorkspaceDb& db, const Json& payload);

}  // namespace qv
