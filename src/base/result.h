#pragma once
// The answer of every operation: a JSON value for the page, or the user-facing error text.

#include "base/outcome.h"

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace qv {

// std::map-backed: object keys are always written in ascending byte order.
using Json = nlohmann::json;
using Result = std::expected<Json, std::string>;

// {"ok": true}, the answer of operations that return no data.
inline Json ok_result() { return Json{{"ok", true}}; }
// {"warnings": [...]}, the answer while overridable rules are broken.
inline Json warnings_result(const std::vector<std::string>& warnings) { return Json{{"warnings", warnings}}; }

}  // namespace qv
