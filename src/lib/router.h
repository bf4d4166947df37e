#pragma once
// The command channel: the one command `dispatch` and the operation router. The lock they run
// under is SharedState (lib/shared_state.h).

#include "db/json_args.h"
#include "db/operation_context.h"
#include "lib/shared_state.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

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
// after a failed restore, or "Unknown native operation". With `answer_text`, the handler may write
// its answer there as JSON text instead of returning it (see OperationContext).
Result dispatch_native_op(AppState& state, FileDialogs& dialogs, Request request,
                          std::string* answer_text = nullptr);

// The operation `op` on the context's workspace, inside the transaction its kind asks for
// (RouterTransaction); "Unknown native operation" when there is none of that name.
Result run_operation(std::string_view op, OperationContext& context);

// Runs the request under the state lock; a poisoned lock or an exception answers as
// `SharedState::run_locked` says.
Result with_locked_state(SharedState& shared, Request request);

// The whole command as the page calls it: the arguments object {request} to the operation's result.
// Arguments that hold no request answer kInvalidRequest.
Result dispatch_command(SharedState& shared, const Json& arguments);
// The same, with the result as the JSON text that leaves the process (the bridge, the driver): the
// text of dump_json(result), written by the handler itself where that is cheaper, appended to
// `reply` (which holds what the reply puts before it). On failure `reply` is as it was.
Outcome<void> dispatch_command_text(SharedState& shared, const Json& arguments, std::string& reply);

}  // namespace qv
