#pragma once
// The command channel: the one command `dispatch`, the state lock and the operation router.

#include "db/json_args.h"
#include "lib/app_state.h"

#include <filesystem>
#include <optional>
#include <string>

namespace qv {

struct Request {
  std::string op;
  Json payload;  // null when absent
};

inline constexpr const char* kInvalidRequest = "Invalid request: expected {op, payload} or [op, payload]";

// `request` from the command's arguments: an object with `op` (and `payload`), or [op] / [op, payload].
std::optional<Request> read_request(const Json& arguments);

// Opens the workspace when none is open, then routes `op` to its handler and answers what the
// handler answers. Fails first with the profile's or the opening's message, "Workspace is locked"
// after a failed restore, or "Unknown native operation".
Result dispatch_native_op(AppState& state, FileDialogs& dialogs, Request request);

// Runs the request under the state lock; a poisoned lock or an exception answers as
// `SharedState::run_locked` says.
Result with_locked_state(SharedState& shared, Request request);

// The whole command as the page calls it: the arguments object {request} to the operation's result.
// Arguments that hold no request answer kInvalidRequest.
Result dispatch_command(SharedState& shared, const Json& arguments);

}  // namespace qv
