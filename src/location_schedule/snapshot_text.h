#pragma once
// Reading a stored snapshot's text: whether the week statuses can read it, where it was published
// for, and the one-pass reader of the plain form this program writes.

#include "location_schedule/stored_snapshot.h"

#include <optional>
#include <string>
#include <string_view>

namespace qv {

// Where a snapshot was published for, as SQLite's JSON functions read its text: for the whole
// week (no location, or null), for the location a text names, for a location value of another
// kind (which names no location), or not JSON at all.
enum class SnapshotPlace { whole_week, at_location, other_location_value, unreadable };

// What a week answers while its newest snapshot cannot be read.
inline constexpr const char* kInvalidSnapshot = "Invalid published snapshot";

// Whether the week statuses can read the text as a snapshot: a JSON object. Any other text makes
// every load of its week answer kInvalidSnapshot.
bool is_readable_snapshot(std::string_view text);

struct PlainSnapshot {
  SnapshotPlace place = SnapshotPlace::whole_week;
  std::string location;  // for at_location
  StoredSnapshot content;
};

// The place and content of a snapshot text read in one pass without building its tree, exactly as
// SQLite's JSON functions place it and as `stored_snapshot(parse_json(text))` reads it. Only for a
// text in the plain form: strict JSON with an object at the top, member names without escapes or
// repeats, integers of at most 18 digits, no surrogate escapes, a location text without escapes,
// little nesting. Any other text answers nullopt, for the general parser and SQLite to read.
std::optional<PlainSnapshot> read_plain_snapshot(std::string_view text);

}  // namespace qv
