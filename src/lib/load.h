#pragma once
// `load`: everything the page shows for one week.

#include "db/json_args.h"
#include "db/operation_context.h"

namespace qv {

// Operation `load`: the LoadResult of the week holding the payload's `week` date. Fails with the
// first failure of its reads, in the order window, shifts, employees, shift types, catalogues,
// requirements, statuses; a workspace without settings answers the empty week's shapes.
Result load(OperationContext& context);

}  // namespace qv
