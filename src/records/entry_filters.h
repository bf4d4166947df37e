#pragma once
// Filters of JSON lists of records (shifts, requirements, employees) by one key, in place and in
// order. The week document, copying a week and the automatic filler share them.

#include "db/json_args.h"

#include <string_view>

namespace qv {

// Keeps the objects whose `location` text equals `location` byte for byte (an object without a
// text `location` counts as having the empty one).
void keep_entries_at_location(Json& list, std::string_view location);

// Keeps the objects whose `date` is a text equal to `date` byte for byte.
void keep_entries_on_date(Json& list, std::string_view date);

// Keeps the objects whose `active` is the JSON value true.
void keep_active_entries(Json& list);

}  // namespace qv
