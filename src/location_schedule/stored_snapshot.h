#pragma once
// What the week statuses keep of a stored snapshot, taken from its parsed document: its settings
// and employees as equality keys, and its shifts and requirements by location.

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

// The location an entry (a shift or a requirement) names; empty when it names none.
std::string_view location_of(const Json& entry);

// What the statuses need of a parsed snapshot document (an object).
StoredSnapshot stored_snapshot(const Json& document);

// The entry a list keeps of one equality key: the key itself, or for a shift the row it is the
// key of.
std::string stored_entry(std::string key, const StoredList& list);
std::optional<Shift> stored_entry(std::string_view key, const StoredShifts& list);

}  // namespace qv
