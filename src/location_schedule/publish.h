#pragma once
// Publishing a week: its document is stored as a snapshot.

#include "db/json_args.h"
#include "db/sqlite.h"

namespace qv {

// Operation `publish`: {week, location?}. Without a location text the week's stored status
// becomes "Published" as well.
Result publish(WorkspaceDb& db, const Json& payload);

}  // namespace qv
