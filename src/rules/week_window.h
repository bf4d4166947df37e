#pragma once
// The window of instants a named week covers in the workplace zone.

#include "rules/time_model.h"

#include <cstdint>
#include <string_view>

namespace qv::rules {

// [local midnight of `day`, local midnight seven days later) in `zone`, for weeks that start on
// `week_start` (0 = Monday). Fails with "Invalid week date" when `day` is not a strict date or the
// week ends past year 9999, with "Date must be the configured first day of the week" when `day` is
// another weekday, and with the zone's own message when a midnight does not exist or the zone is
// unknown.
Outcome<Window> week_window(std::string_view zone, int64_t week_start, std::string_view day);

}  // namespace qv::rules
