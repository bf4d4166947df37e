#include "location_schedule/week_status.h"

#include <map>
#include <set>
#include <unordered_map>
#include <vector>

namespace qv {

namespace {

constexpr const char* kInvalidSnapshot = "Invalid published snapshot";

// One published snapshot of the week: the location it was published for (nullopt for the whole
// week; a text that is not JSON at all has no readable location and is met by every lookup).
struct SnapshotRow {
  enum class Kind { whole_week, at_location, other_location_value, unreadable };
  int64_t rowid = 0;
  Kind kind = Kind::whole_week;
  std::string location;  // for at_location
};

// Newest first, down to the newest whole-week snapshot. Reading the locations in SQL keeps the
// snapshots themselves unparsed until needed.
Outcome<std::vector<SnapshotRow>> read_snapshot_index(sqlite::Connection& db, std::string_view week) {
  auto stmt = db.prepare(
      "SELECT rowid,json_valid(snapshot),CASE WHEN json_valid(snapshot) THEN json_extract(snapshot,'$.location') END "
      "FROM published_schedule_snapshots WHERE week=? ORDER BY rowid DESC");
  if (!stmt) return std::unexpected(stmt.error().message);
  if (auto bound = stmt->bind(1, week); !bound) return std::unexpected(bound.error().message);
  std::vector<SnapshotRow> rows;
  for (;;) {
    auto row = stmt->step();
    if (!row) return std::unexpected(row.error().message);
    if (!*row) break;
    auto rowid = stmt->integer(0);
    auto valid = stmt->integer(1);
    if (!rowid || !valid) return std::unexpected(std::string("Invalid column type"));
    SnapshotRow entry;
    entry.rowid = *rowid;
    if (*valid == 0) {
      entry.kind = SnapshotRow::Kind::unreadable;
    } else if (stmt->column_type(2) == SQLITE_TEXT) {
      entry.kind = SnapshotRow::Kind::at_location;
      entry.location = stmt->text(2).value_or("");
    } else if (!stmt->is_null(2)) {
      entry.kind = SnapshotRow::Kind::other_location_value;  // matches no location name
    }
    bool governs_every_location = entry.kind == SnapshotRow::Kind::whole_week ||
                                  entry.kind == SnapshotRow::Kind::unreadable;
    rows.push_back(std::move(entry));
    // Older snapshots can no longer be the newest for any location: leave them unparsed.
    if (governs_every_location) break;
  }
  return rows;
}

const SnapshotRow* newest_for(const std::vector<SnapshotRow>& rows, const std::string& name) {
  for (const auto& row : rows) {
    switch (row.kind) {
      case SnapshotRow::Kind::whole_week:
      case SnapshotRow::Kind::unreadable:
        return &row;
      case SnapshotRow::Kind::at_location:
        if (row.location == name) return &row;
        break;
      case SnapshotRow::Kind::other_location_value:
        break;
    }
  }
  return nullptr;
}

// The entries of a list grouped by their location text (the empty text when they have none), in
// list order. Grouping once lets every location compare only its own entries.
using LocationBuckets = std::unordered_map<std::string_view, std::vector<const Json*>>;

LocationBuckets bucket_by_location(const Json& list) {
  LocationBuckets buckets;
  if (!list.is_array()) return buckets;
  for (const Json& entry : list) buckets[text_key(entry, "location").value_or("")].push_back(&entry);
  return buckets;
}

const std::vector<const Json*>& bucket_at(const LocationBuckets& buckets, std::string_view name) {
  static const std::vector<const Json*> none;
  auto found = buckets.find(name);
  return found == buckets.end() ? none : found->second;
}

bool same_entries(const std::vector<const Json*>& stored, const std::vector<const Json*>& fresh) {
  if (stored.size() != fresh.size()) return false;
  for (size_t i = 0; i < stored.size(); ++i) {
    if (!json_equal(*stored[i], *fresh[i])) return false;
  }
  return true;
}

const Json& member(const Json& object, const char* key) {
  static const Json null_value;
  auto found = object.find(key);
  return found == object.end() ? null_value : *found;
}

// A parsed snapshot with what the comparisons need of it, worked out once.
struct ParsedSnapshot {
  Json document;
  bool whole_week = false;
  bool same_people = false;  // settings and employees equal the fresh ones
  LocationBuckets shifts;    // whole-week snapshots only
  LocationBuckets requirements;
};

// Compares snapshots with the fresh week, parsing every snapshot once.
class StatusComparer {
 public:
  StatusComparer(sqlite::Connection& db, const WeekData& data)
      : db_(db),
        data_(data),
        fresh_shifts_(bucket_by_location(data.shifts)),
        fresh_requirements_(bucket_by_location(data.requirements)) {}

  Outcome<std::string> status(const std::vector<SnapshotRow>& rows, const std::string& name) {
    const SnapshotRow* row = newest_for(rows, name);
    if (row == nullptr) return std::string(kDraft);
    auto snapshot = parsed(row->rowid);
    if (!snapshot) return std::unexpected(snapshot.error());
    const ParsedSnapshot& stored = **snapshot;
    if (!stored.same_people) return std::string("Changed");
    bool equal = same_list(stored, "shifts", stored.shifts, fresh_shifts_, name) &&
                 same_list(stored, "requirements", stored.requirements, fresh_requirements_, name);
    return std::string(equal ? "Published" : "Changed");
  }

 private:
  Outcome<const ParsedSnapshot*> parsed(int64_t rowid) {
    auto found = snapshots_.find(rowid);
    if (found != snapshots_.end()) return &found->second;
    auto stmt = db_.prepare("SELECT snapshot FROM published_schedule_snapshots WHERE rowid=?");
    if (!stmt) return std::unexpected(stmt.error().message);
    if (auto bound = stmt->bind(1, rowid); !bound) return std::unexpected(bound.error().message);
    auto row = stmt->step();
    if (!row) return std::unexpected(row.error().message);
    if (!*row) return std::unexpected(std::string("Query returned no rows"));
    auto text = stmt->text(0);
    if (!text) return std::unexpected(text.error().message);
    auto document = parse_json(*text);
    if (!document || !document->is_object()) return std::unexpected(std::string(kInvalidSnapshot));
    ParsedSnapshot& entry = snapshots_[rowid];
    entry.document = std::move(*document);
    entry.whole_week = member(entry.document, "location").is_null();
    entry.same_people = json_equal(member(entry.document, "settings"), data_.settings) &&
                        json_equal(member(entry.document, "employees"), data_.employees);
    if (entry.whole_week) {
      entry.shifts = bucket_by_location(member(entry.document, "shifts"));
      entry.requirements = bucket_by_location(member(entry.document, "requirements"));
    }
    return &entry;
  }

  // The snapshot's list (its entries at the location, for a whole-week snapshot) against the fresh
  // entries at that location.
  static bool same_list(const ParsedSnapshot& stored, const char* key, const LocationBuckets& stored_buckets,
                        const LocationBuckets& fresh, const std::string& name) {
    const Json& list = member(stored.document, key);
    if (!list.is_array()) return false;  // the fresh list always is one
    const auto& fresh_entries = bucket_at(fresh, name);
    if (stored.whole_week) return same_entries(bucket_at(stored_buckets, name), fresh_entries);
    if (list.size() != fresh_entries.size()) return false;
    for (size_t i = 0; i < list.size(); ++i) {
      if (!json_equal(list[i], *fresh_entries[i])) return false;
    }
    return true;
  }

  sqlite::Connection& db_;
  const WeekData& data_;
  LocationBuckets fresh_shifts_;
  LocationBuckets fresh_requirements_;
  std::map<int64_t, ParsedSnapshot> snapshots_;
};

std::set<std::string> week_location_names(const WeekData& data) {
  std::set<std::string> names;
  for (const auto& entry : data.locations) names.emplace(text_key(entry, "name").value_or(""));
  for (const auto* list : {&data.shifts, &data.requirements}) {
    for (const auto& entry : *list) names.emplace(text_key(entry, "location").value_or(""));
  }
  return names;
}

}  // namespace

std::optional<std::string> read_week_status(sqlite::Connection& db, std::string_view week) {
  auto stmt = db.cached("SELECT status FROM schedule_weeks WHERE week=?");
  if (!stmt || !stmt->bind(1, week)) return std::nullopt;
  auto row = stmt->step();
  if (!row || !*row) return std::nullopt;
  auto status = stmt->text(0);
  if (!status) return std::nullopt;
  return *status;
}

Result location_week_statuses(sqlite::Connection& db, const WeekData& data) {
  auto rows = read_snapshot_index(db, data.week);
  if (!rows) return std::unexpected(rows.error());
  StatusComparer comparer(db, data);
  Json statuses = Json::object();
  for (const auto& name : week_location_names(data)) {
    auto status = comparer.status(*rows, name);
    if (!status) return std::unexpected(status.error());
    statuses[name] = *status;
  }
  return statuses;
}

Result location_week_statuses(sqlite::Connection& db, std::string_view week) {
  auto data = read_week_data(db, week);
  if (!data) return std::unexpected(data.error());
  return location_week_statuses(db, *data);
}

Outcome<std::string> location_week_status(sqlite::Connection& db, std::string_view week, std::string_view location) {
  auto rows = read_snapshot_index(db, week);
  if (!rows) return std::unexpected(rows.error());
  if (newest_for(*rows, std::string(location)) == nullptr) return std::string(kDraft);
  auto data = read_week_data(db, week);
  if (!data) return std::unexpected(data.error());
  StatusComparer comparer(db, *data);
  return comparer.status(*rows, std::string(location));
}

}  // namespace qv
