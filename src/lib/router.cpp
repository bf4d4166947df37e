/*
 * Turns a command's arguments into a Request and runs it under the shared state lock. read_request
 * checks the nesting depth and takes an object or a short array. dispatch_native_op makes sure
 * there is a profile and an open workspace, then builds the OperationContext. run_operation finds
 * the op and wraps its handler in the transaction its table entry names. The text variant lets the
 * handler write JSON straight into the reply.
 */
#include "lib/router.h"

#include "lib/operation_table.h"

namespace qv {

namespace {
// No request of the page nests deeper than a few levels; a far deeper one would only exhaust the
// stack of the code that copies it.
constexpr int kMaxNesting = 256;

// Each array or object uses one level and scalars use none. With levels 1, [1,2] passes, but [[]]
// fails because the inner array is still structured when levels reach 0.
bool nesting_within(const Json& value, int levels) {
  if (!value.is_structured()) return true;
  if (levels == 0) return false;
  for (const Json& member : value) {
    if (!nesting_within(member, levels - 1)) return false;
  }
  return true;
}
}  // namespace

std::optional<Request> read_request(const Json& arguments) {
  if (!nesting_within(arguments, kMaxNesting)) return std::nullopt;
  const Json* request = find_key(arguments, "request");
  if (request == nullptr) return std::nullopt;
  if (request->is_object()) {
    auto op = text_key(*request, "op");
    if (!op) return std::nullopt;
    const Json* payload = find_key(*request, "payload");
    return Request{std::string(*op), payload != nullptr ? *payload : Json(nullptr)};
  }
  // A one-element array gets a null payload; more than two elements, or a first element that is
  // not a string, gives no request.
  if (request->is_array() && !request->empty() && request->size() <= 2 && (*request)[0].is_string()) {
    return Request{(*request)[0].get<std::string>(), request->size() == 2 ? (*request)[1] : Json(nullptr)};
  }
  return std::nullopt;
}

Result dispatch_native_op(AppState& state, FileDialogs& dialogs, Request request, std::string* answer_text) {
  auto profile = local_profile_id(state);
  if (!profile) return std::unexpected(profile.error());
  // This is checked before any opening attempt, so a locked workspace is never reopened here.
  if (state.workspace_locked) return std::unexpected(std::string("Workspace is locked"));
  if (!state.open_workspace) {
    if (auto opened = open_profile_workspace(state, *profile); !opened) return std::unexpected(opened.error());
  }
  OperationContext context{state,    *state.open_workspace, request.payload, workspace_database_path(state, *profile),
                           *profile, dialogs,                 answer_text};
  return run_operation(request.op, context);
}

Result run_operation(std::string_view op, OperationContext& context) {
  const Operation* operation = find_operation(op);
  if (operation == nullptr) return std::unexpected(std::string("Unknown native operation"));
  auto run = [&] { return operation->handler(context); };
  switch (operation->transaction) {
    case RouterTransaction::recorded:
      return transact(context.db, Writes::kept, operation->event, run);
    case RouterTransaction::tried:
      return transact(context.db, Writes::tried, operation->event, run);
    case RouterTransaction::none:
      break;
  }
  // Reached only for RouterTransaction::none: the handler runs without a transaction, and only its
  // answer member is returned.
  auto answer = run();
  if (!answer) return std::unexpected(std::move(answer.error()));
  return std::move(answer->answer);
}

Result with_locked_state(SharedState& shared, Request request) {
  return shared.run_locked([&request](AppState& state, FileDialogs& dialogs) {
    return dispatch_native_op(state, dialogs, std::move(request));
  });
}

Result dispatch_command(SharedState& shared, const Json& arguments) {
  auto request = read_request(arguments);
  if (!request) return std::unexpected(std::string(kInvalidRequest));
  return with_locked_state(shared, std::move(*request));
}

Outcome<void> dispatch_command_text(SharedState& shared, const Json& arguments, std::string& reply) {
  auto request = read_request(arguments);
  if (!request) return std::unexpected(std::string(kInvalidRequest));
  // Marks where this request's text begins, so a failure can cut the reply back to what the caller
  // had already put there.
  const size_t before = reply.size();
  Result result = shared.run_locked([&request, &reply](AppState& state, FileDialogs& dialogs) {
    return dispatch_native_op(state, dialogs, std::move(*request), &reply);
  });
  if (!result) {
    reply.resize(before);
    return std::unexpected(std::move(result.error()));
  }
  // Written outside the state lock.
  if (reply.size() == before) append_json(*result, reply);
  return {};
}

}  // namespace qv
