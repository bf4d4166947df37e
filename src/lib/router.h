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

// Opens the workspace when none is open, then routes `op` to its handler.
Result dispatch_native_op(AppState& state, FileDialogs& dialogs, Request request);

// Runs the request under the state lock.
Result with_locked_state(SharedState& shared, Request request);

// The whole command as the page calls it: the arguments object {request} to the operation's result.
Result dispatch_command(SharedState& shared, const Json& arguments);

}  // namespace qv
