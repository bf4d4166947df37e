#pragma once
// The zone names the program knows (the installed IANA release) and their loaded rules.

#include <absl/time/time.h>

#include <string>
#include <string_view>
#include <vector>

namespace qv::rules {

// Zone and link names of the installed release, "Factory" left out, in ascending byte order; read
// once per process. Empty when the release's name file cannot be read.
const std::vector<std::string>& list_timezone_names();

// True when `name` is exactly one of `list_timezone_names`.
bool is_known_timezone(std::string_view name);

// The rules of a known zone, loaded once per process; nullptr for a name that is not listed or
// whose rules cannot be loaded.
// The name is checked against the list before any file is read, so no text reaches a path.
const absl::TimeZone* find_timezone(std::string_view name);

}  // namespace qv::rules
