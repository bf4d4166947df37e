#pragma once
// The names of the operations and the handler each one reaches.

#include "lib/router.h"

#include <string_view>

namespace qv {

using OperationHandler = Result (*)(OperationContext&);

// The handler of `op` (matched byte for byte), or nullptr.
OperationHandler find_operation(std::string_view op);

}  // namespace qv
