#pragma once
// Small helpers every data operation shares: record identifiers, the change record, weekly minutes.

#include "db/json_args.h"
#include "db/sqlite.h"

#include <optional>
#include <string>
#include <string_view>

namespace qv {

// A new random version-4 UUID, lower-case hyphenated.
std::string new_record_id();

// Inside the caller's transaction: every Published week becomes Changed and one audit event is added.
Outcome<void> record_change(sqlite::Connection& db, std::string_view event);

// Absent or null: no value; an integer 0..10080: that value; anything else:
// "Weekly hours must be between 0 and 168".
Outcome<std::optional<int64_t>> read_weekly_minutes_arg(const Json& payload, std::string_view key);

}  // namespace qv
