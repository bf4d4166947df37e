#pragma once
// The names of the operations and the handler each one reaches.

#include "db/json_args.h"
#include "db/operation_context.h"

#include <cstddef>
#include <string_view>

namespace qv {

// A handler in one of its two shapes: almost every operation needs only the workspace and its
// payload; the few that need dialogs or the application state take the whole context.
class OperationHandler {
 public:
  using OnWorkspace = Result (*)(WorkspaceDb&, const Json&);
  using WithContext = Result (*)(OperationContext&);

  constexpr OperationHandler(std::nullptr_t) {}
  constexpr OperationHandler(OnWorkspace handler) : on_workspace_(handler) {}
  constexpr OperationHandler(WithContext handler) : with_context_(handler) {}

  // Runs the handler; calling the empty handler is a bug.
  Result operator()(OperationContext& context) const {
    return on_workspace_ != nullptr ? on_workspace_(context.db, context.payload) : with_context_(context);
  }
  friend constexpr bool operator==(const OperationHandler& handler, std::nullptr_t) {
    return handler.on_workspace_ == nullptr && handler.with_context_ == nullptr;
  }

 private:
  OnWorkspace on_workspace_ = nullptr;
  WithContext with_context_ = nullptr;
};

// The handler of `op` (matched byte for byte), or the empty handler for an unknown name.
OperationHandler find_operation(std::string_view op);

}  // namespace qv
