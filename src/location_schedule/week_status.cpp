#include "location_schedule/week_status.h"

#include <map>
#include <set>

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

// Newest first. Reading the locations in SQL keeps the snapshots themselves unparsed until needed.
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
    rows.push_back(std::move(entry));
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

// Compares each snapshot with the fresh week, parsing every snapshot once.
class StatusComparer {
 public:
  StatusComparer(sqlite::Connection& db, const WeekData& data) : db_(db), data_(data) {}

  Outcome<std::string> status(const std::vector<SnapshotRow>& rows, const std::string& name) {
    const SnapshotRow* row = newest_for(rows, name);
    if (row == nullptr) return std::string(kDraft);
    auto snapshot = parsed(row->rowid);
    if (!snapshot) return std::unexpected(snapshot.error());
    const Json& document = **snapshot;
    if (!document.is_object()) return std::unexpected(std::string(kInvalidSnapshot));
    auto same = same_people(row->rowid, document);
    if (!same) return std::unexpected(same.error());
    if (!*same) return std::string("Changed");
    bool whole_week = !document.contains("location") || document["location"].is_null();
    bool equal = same_list(document, "shifts", data_.shifts, name, whole_week) &&
                 same_list(document, "requirements", data_.requirements, name, whole_week);
    return std::string(equal ? "Published" : "Changed");
  }

 private:
  Outcome<const Json*> parsed(int64_t rowid) {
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
    if (!document) return std::unexpected(std::string(kInvalidSnapshot));
    return &snapshots_.emplace(rowid, std::move(*document)).first->second;
  }

  // Settings and employees do not depend on the location: compare them once per snapshot.
  Outcome<bool> same_people(int64_t rowid, const Json& document) {
    auto found = people_equal_.find(rowid);
    if (found != people_equal_.end()) return found->second;
    bool equal = json_equal(member(document, "settings"), data_.settings) &&
                 json_equal(member(document, "employees"), data_.employees);
    people_equal_.emplace(rowid, equal);
    return equal;
  }

  static const Json& member(const Json& object, const char* key) {
    static const Json null_value;
    auto found = object.find(key);
    return found == object.end() ? null_value : *found;
  }

  // The snapshot's list (filtered to the location for a whole-week snapshot) against the fresh
  // list at that location, without copying either.
  static bool same_list(const Json& document, const char* key, const Json& fresh, const std::string& name,
                        bool whole_week) {
    const Json& stored = member(document, key);
    if (!stored.is_array()) return false;  // the fresh list always is one
    bool filter_stored = whole_week;
    auto at_location = [&name](const Json& entry) { return text_key(entry, "location").value_or("") == name; };
    auto next = [&](const Json& list, size_t index, bool filter) {
      while (index < list.size() && filter && !at_location(list[index])) ++index;
      return index;
    };
    size_t i = next(stored, 0, filter_stored);
    size_t j = next(fresh, 0, true);
    while (i < stored.size() && j < fresh.size()) {
      if (!json_equal(stored[i], fresh[j])) return false;
      i = next(stored, i + 1, filter_stored);
      j = next(fresh, j + 1, true);
    }
    return i >= stored.size() && j >= fresh.size();
  }

  sqlite::Connection& db_;
  const WeekData& data_;
  std::map<int64_t, Json> snapshots_;
  std::map<int64_t, bool> people_equal_;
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
