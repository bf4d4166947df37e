#pragma once
// The operation that writes a backup when the manager asks for one.

#include "db/json_args.h"
#include "db/operation_context.h"

namespace qv {

// Operation `backup`: an archive labelled "manual" of the open workspace in the folder `backups`
// beside the database file, answered as {path, saved: true}; fails with `create_backup`'s message.
Result backup(OperationContext& context);

}  // namespace qv
