#pragma once
// What the week statuses keep of a stored snapshot, and the one-pass reader of a snapshot text in
// the plain form this program writes.

#include "db/json_args.h"
#include "records/shift_record.h"

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace qv {

// One list of a stored snapshot (its shifts or its requirements) as the comparisons need it: each
// entry, and where each location's entries are.
template <class Entry>
struct StoredEntries {
  bool is_array = false;
  std::vector<Entry> entries;
  std::unordered_map<std::string, std::vector<size_t>> at_location;

  bool operator==(const StoredEntries&) const = default;
};
// Requirements by their equality keys.
using StoredList = StoredEntries<std::string>;
// Shifts as the rows their equality keys are the keys of (nullopt: no row has that key): a
// published week is compared with them field by field at every load, which costs less than
// writing every shift's key.
using StoredShifts = StoredEntries<std::optional<Shift>>;

// What the statuses need of one stored snapshot.
struct StoredSnapshot {
  bool whole_week = false;
  std::string settings;
  std::string employees;
  StoredShifts shifts;
  StoredList requirements;

  bool operator==(const StoredSnapshot&) const = default;
};

// Where a snapshot was published for, as SQLite's JSON functions read its text: for the whole
// week (no location, or null), for the location a text names, for a location value of another
// kind (which names no location), or not JSON at all.
enum class SnapshotPlace { whole_week, at_location, other_location_value, unreadable };

// The location an entry (a shift or a requirement) names; empty when it names none.
std::string_view location_of(const Json& entry);

// What the statuses need of a parsed snapshot document (an object).
StoredSnapshot stored_snapshot(const Json& document);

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
