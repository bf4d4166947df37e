#pragma once
// The names of the operations, the handler each one reaches, and the transaction the router runs
// it in with the change it records.

#include "db/json_args.h"
#include "db/operation_context.h"
#include "db/transact.h"

#include <cstddef>
#include <string_view>

namespace qv {

// A handler in one of its three shapes: almost every operation needs only the workspace and its
// payload; a write that may leave the schedule as it was says so (BodyAnswer); the few that need
// dialogs or the application state take the whole context.
class OperationHandler {
 public:
  using OnWorkspace = Result (*)(WorkspaceDb&, const Json&);
  using Writing = Outcome<BodyAnswer> (*)(WorkspaceDb&, const Json&);
  using WithContext = Result (*)(OperationContext&);

  constexpr OperationHandler(OnWorkspace handler) : on_workspace_(handler) {}
  constexpr OperationHandler(Writing handler) : writing_(handler) {}
  constexpr OperationHandler(WithContext handler) : with_context_(handler) {}

  Outcome<BodyAnswer> operator()(OperationContext& context) const {
    if (on_workspace_ != nullptr) return on_workspace_(context.db, context.payload);
    if (writing_ != nullptr) return writing_(context.db, context.payload);
    return with_context_(context);
  }

 private:
  OnWorkspace on_workspace_ = nullptr;
  Writing writing_ = nullptr;
  WithContext with_context_ = nullptr;
};

// The transaction the router runs an operation's handler in.
enum class RouterTransaction {
  recorded,  // `transact` with Writes::kept: the handler's writes are kept under the operation's event
  tried,     // `transact` with Writes::tried: whatever the handler writes is rolled back
  none,      // none of the router's: the handler reads only, or begins what it writes itself
             // (`transact_bulk` under a request id; files for backups and restore; shift types,
             // which are no schedule change, each statement on its own)
};

struct Operation {
  std::string_view name;
  OperationHandler handler;
  RouterTransaction transaction;
  std::string_view event = {};  // the change record of a recorded one
};

// The operation named `op` (matched byte for byte), or nullptr for an unknown name.
const Operation* find_operation(std::string_view op);

}  // namespace qv
