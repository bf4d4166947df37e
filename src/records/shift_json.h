#pragma once
// The JSON forms of a shift: the Shift object as a tree and as text, and its equality key read back
// as a row.

#include "db/json_args.h"
#include "records/shift_record.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

// The twelve keys: breakMinutes, employeeId, endLocal, endUtc, id, location, notes, role,
// shiftName, startLocal, startUtc, timezone.
Json shift_to_json(const Shift& shift);
// dump_json(shift_to_json(shift)), with `weekMinutes` after the twelve keys when given, written
// straight from the row.
void append_shift_json(const Shift& shift, std::optional<int64_t> week_minutes, std::string& out);
// The shift whose equality_key(shift_to_json(shift)) is `key`; nullopt when no shift has that key
// (another member, a member missing or of another type). Two shifts have the same key exactly when
// they are ==, so a stored key is compared with rows field by field once read back this way.
std::optional<Shift> shift_from_equality_key(std::string_view key);

}  // namespace qv
