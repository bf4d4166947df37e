#pragma once
// A value or the user-facing text of why there is none: the failure protocol of every layer.

#include <expected>
#include <string>
#include <utility>

namespace qv {

template <class T>
using Outcome = std::expected<T, std::string>;

// The error side of a Result or an Outcome: the user-facing text, unchanged.
inline std::unexpected<std::string> fail(std::string message) { return std::unexpected(std::move(message)); }

}  // namespace qv
