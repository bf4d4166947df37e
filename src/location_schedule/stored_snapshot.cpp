/*
 * Reduces a parsed snapshot document to what the week statuses compare. Settings and employees
 * become equality keys, and shifts and requirements become lists indexed by location. A member
 * that is absent reads as null. A list that is not an array is kept empty, with `is_array` false.
 */
#include "location_schedule/stored_snapshot.h"

#include "records/shift_json.h"

namespace qv {

namespace {
// An absent key yields a shared static null rather than a temporary, so the returned reference
// stays valid.
const Json& member(const Json& object, const char* key) {
  static const Json null_value;
  auto found = object.find(key);
  return found == object.end() ? null_value : *found;
}

template <class Entry>
StoredEntries<Entry> stored_list(const Json& list) {
  StoredEntries<Entry> stored;
  stored.is_array = list.is_array();
  if (!stored.is_array) return stored;
  stored.entries.reserve(list.size());
  for (const Json& entry : list) {
    // The index is taken before the push, so it equals the entry's own position. Entries naming no
    // location gather under "".
    stored.at_location[std::string(location_of(entry))].push_back(stored.entries.size());
    stored.entries.push_back(stored_entry(equality_key(entry), stored));
  }
  return stored;
}
}  // namespace

std::string_view location_of(const Json& entry) { return text_key(entry, "location").value_or(""); }

std::string stored_entry(std::string key, const StoredList&) { return key; }

std::optional<Shift> stored_entry(std::string_view key, const StoredShifts&) { return shift_from_equality_key(key); }

StoredSnapshot stored_snapshot(const Json& document) {
  StoredSnapshot content;
  // Both a missing and a null location mark a whole-week snapshot.
  content.whole_week = member(document, "location").is_null();
  content.settings = equality_key(member(document, "settings"));
  content.employees = equality_key(member(document, "employees"));
  content.shifts = stored_list<std::optional<Shift>>(member(document, "shifts"));
  content.requirements = stored_list<std::string>(member(document, "requirements"));
  return content;
}

}  // namespace qv
