#pragma once
// The automatic filler's second half: storing the proposals a preview produced, once per request id,
// while nothing they were computed from has changed.

#include "db/json_args.h"
#include "db/sqlite.h"

#include <string_view>

namespace qv {

Outcome<bool> shift_id_exists(sqlite::Connection& db, std::string_view id);

// Operation `staffing_apply`: {requestId, revision, week, proposals} -> {"count": n}, or the result
// stored for the request id by an earlier request.
Result staffing_apply(sqlite::Connection& db, const Json& payload);

}  // namespace qv
