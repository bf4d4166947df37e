#pragma once
// The names of the operations, the handler each one reaches and what kind of write it is.

#include "db/data_helpers.h"
#include "db/json_args.h"
#include "db/operation_context.h"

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

// What an operation does to the workspace, which decides the transaction the router runs it in.
enum class WriteKind {
  none,   // no transaction of the router's: it works on files (backups, restore) or writes rows that
          // are no schedule change (shift types), each statement on its own
  read,   // reads only
  write,  // one change: the router runs it inside `transact`, recording the operation's event
  bulk,   // idempotent under its request id: the handler calls `transact_bulk` after its own checks,
          // so that a bad week or a bad proposal is told before a bad request id
  trial,  // writes that are never kept: the router runs it inside `transact` with Writes::tried
};

struct Operation {
  std::string_view name;
  OperationHandler handler;
  WriteKind kind;
  std::string_view event = {};  // a write's change record
};

// The operation named `op` (matched byte for byte), or nullptr for an unknown name.
const Operation* find_operation(std::string_view op);

}  // namespace qv
