#pragma once
// The filter of JSON lists of records (shifts, requirements) by location, in place and in order.

#include "db/json_args.h"

#include <string_view>

namespace qv {

// Keeps the objects whose `location` text equals `location` byte for byte (an object without a
// text `location` counts as having the empty one).
void keep_entries_at_location(Json& list, std::string_view location);

}  // namespace qv
