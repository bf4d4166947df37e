#pragma once
// Results of completed bulk operations (a week copy, applied staffing proposals), kept under the
// request id the page chose, so that a repeated request answers the first result instead of
// running again.

#include "db/json_args.h"
#include "db/sqlite.h"

#include <optional>
#include <string_view>

namespace qv {

// The request id of a bulk operation: at most 36 characters (the `requestId` key's messages) and
// a UUID in its 32-digit or hyphenated form, "Invalid request ID" otherwise. Kept as sent.
Outcome<std::string_view> read_request_id(const Json& payload);

// The result stored under `request_id`, parsed; nullopt when there is none and equally when the
// lookup fails (the operation then simply runs). Stored text that is not JSON gives
// "Invalid stored operation result".
Outcome<std::optional<Json>> stored_bulk_result(sqlite::Connection& db, std::string_view request_id);

// Inside the caller's transaction, so the result commits together with the changes it reports.
Outcome<void> store_bulk_result(sqlite::Connection& db, std::string_view request_id, const Json& result);

}  // namespace qv
