#include "location_schedule/week_status.h"

#include "location_schedule/snapshot_text.h"

#include <map>
#include <memory>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace qv {

namespace {

// One published snapshot row: the location it was published for (a text that is not JSON at all
// has no readable location and is met by every lookup), and, once needed, its content.
struct SnapshotRow {
  using Kind = SnapshotPlace;
  int64_t rowid = 0;
  // A rowid given again after a rollback belongs to another row, which the id tells apart; a row
  // whose id is no text is read afresh every time.
  std::optional<std::string> id;
  Kind kind = Kind::whole_week;
  std::string location;  // for at_location
  std::shared_ptr<const StoredSnapshot> content;
  std::optional<std::string> unreadable_content;  // the failure, once found
};

// A connection cache (Connection::connection_cache). Snapshot rows are only ever added, so what
// was read of one stays true for this connection until another connection changes the file.
struct SnapshotCache {
  bool read = false;
  int64_t data_version = 0;
  std::unordered_map<int64_t, SnapshotRow> rows;
};

Outcome<SnapshotCache*> snapshot_cache(sqlite::Connection& db) {
  auto& cache = db.connection_cache<SnapshotCache>();
  auto version = db.data_version();
  if (!version) return std::unexpected(version.error().message);
  if (!cache.read || cache.data_version != *version) {
    cache = SnapshotCache{};
    cache.read = true;
    cache.data_version = *version;
  }
  return &cache;
}

// Where the row was published for, as SQLite's JSON functions read it.
Outcome<SnapshotRow> classify_row(sqlite::Connection& db, int64_t rowid) {
  auto stmt = db.cached(
      "SELECT json_valid(snapshot),CASE WHEN json_valid(snapshot) THEN json_extract(snapshot,'$.location') END "
      "FROM published_schedule_snapshots WHERE rowid=?");
  if (!stmt) return std::unexpected(stmt.error().message);
  if (auto bound = stmt->bind(1, rowid); !bound) return std::unexpected(bound.error().message);
  auto row = stmt->step();
  if (!row) return std::unexpected(row.error().message);
  if (!*row) return std::unexpected(std::string("Query returned no rows"));
  auto valid = stmt->integer(0);
  if (!valid) return std::unexpected(std::string("Invalid column type"));
  SnapshotRow entry;
  if (*valid == 0) {
    entry.kind = SnapshotRow::Kind::unreadable;
  } else if (stmt->column_type(1) == SQLITE_TEXT) {
    entry.kind = SnapshotRow::Kind::at_location;
    entry.location = stmt->text(1).value_or("");
  } else if (!stmt->is_null(1)) {
    entry.kind = SnapshotRow::Kind::other_location_value;  // matches no location name
  }
  return entry;
}

// The row read from its text in one pass when the text is in the plain form this program writes
// (its content then kept at once), otherwise placed by SQLite's JSON functions.
Outcome<SnapshotRow> read_row(sqlite::Connection& db, int64_t rowid) {
  {
    auto stmt = db.cached("SELECT snapshot FROM published_schedule_snapshots WHERE rowid=?");
    if (!stmt) return std::unexpected(stmt.error().message);
    if (auto bound = stmt->bind(1, rowid); !bound) return std::unexpected(bound.error().message);
    auto row = stmt->step();
    if (!row) return std::unexpected(row.error().message);
    if (*row && stmt->column_type(0) == SQLITE_TEXT) {
      auto text = stmt->text_view(0);
      if (!text) return std::unexpected(text.error().message);
      if (auto plain = read_plain_snapshot(*text)) {
        SnapshotRow entry;
        entry.kind = plain->place;
        entry.location = std::move(plain->location);
        entry.content = std::make_shared<const StoredSnapshot>(std::move(plain->content));
        return entry;
      }
    }
  }
  return classify_row(db, rowid);
}

// The week's snapshots, newest first, down to the newest whole-week snapshot: older ones can no
// longer be the newest for any location.
Outcome<std::vector<SnapshotRow*>> read_snapshot_index(sqlite::Connection& db, std::string_view week) {
  auto cache = snapshot_cache(db);
  if (!cache) return std::unexpected(cache.error());
  auto stmt = db.prepare("SELECT rowid,id FROM published_schedule_snapshots WHERE week=? ORDER BY rowid DESC");
  if (!stmt) return std::unexpected(stmt.error().message);
  if (auto bound = stmt->bind(1, week); !bound) return std::unexpected(bound.error().message);
  std::vector<SnapshotRow*> rows;
  for (;;) {
    auto row = stmt->step();
    if (!row) return std::unexpected(row.error().message);
    if (!*row) break;
    auto rowid = stmt->integer(0);
    if (!rowid) return std::unexpected(std::string("Invalid column type"));
    std::optional<std::string> id;
    if (stmt->column_type(1) == SQLITE_TEXT) id = stmt->text(1).value_or("");
    auto known = (*cache)->rows.find(*rowid);
    if (known == (*cache)->rows.end() || !id || known->second.id != id) {
      auto classified = read_row(db, *rowid);
      if (!classified) return std::unexpected(classified.error());
      classified->rowid = *rowid;
      classified->id = std::move(id);
      known = (*cache)->rows.insert_or_assign(*rowid, std::move(*classified)).first;
    }
    SnapshotRow* entry = &known->second;
    rows.push_back(entry);
    if (entry->kind == SnapshotRow::Kind::whole_week || entry->kind == SnapshotRow::Kind::unreadable) break;
  }
  return rows;
}

SnapshotRow* newest_for(const std::vector<SnapshotRow*>& rows, const std::string& name) {
  for (SnapshotRow* row : rows) {
    switch (row->kind) {
      case SnapshotRow::Kind::whole_week:
      case SnapshotRow::Kind::unreadable:
        return row;
      case SnapshotRow::Kind::at_location:
        if (row->location == name) return row;
        break;
      case SnapshotRow::Kind::other_location_value:
        break;
    }
  }
  return nullptr;
}

// The row's content, read from its text on first need.
Outcome<const StoredSnapshot*> stored_content(sqlite::Connection& db, SnapshotRow& row) {
  if (row.content) return row.content.get();
  if (row.unreadable_content) return std::unexpected(*row.unreadable_content);
  auto stmt = db.prepare("SELECT snapshot FROM published_schedule_snapshots WHERE rowid=?");
  if (!stmt) return std::unexpected(stmt.error().message);
  if (auto bound = stmt->bind(1, row.rowid); !bound) return std::unexpected(bound.error().message);
  auto found = stmt->step();
  if (!found) return std::unexpected(found.error().message);
  if (!*found) return std::unexpected(std::string("Query returned no rows"));
  auto text = stmt->text(0);
  if (!text) return std::unexpected(text.error().message);
  auto document = parse_json(*text);
  if (!document || !document->is_object()) {
    row.unreadable_content = kInvalidSnapshot;
    return std::unexpected(std::string(kInvalidSnapshot));
  }
  row.content = std::make_shared<const StoredSnapshot>(stored_snapshot(*document));
  return row.content.get();
}

// The week as it stands, in the form the stored snapshots are kept in: made only when a status
// has a snapshot to compare with.
class FreshWeek {
 public:
  explicit FreshWeek(const WeekData& data) : data_(data) {}

  // A whole-week snapshot stands for every location: its people are compared once, not once per
  // location, which made a published week grow with locations times employees.
  bool same_people(const StoredSnapshot& stored) {
    auto known = people_.find(&stored);
    if (known != people_.end()) return known->second;
    make();
    const bool same = stored.settings == settings_ && stored.employees == employees_;
    people_.emplace(&stored, same);
    return same;
  }

  bool same_lists(const StoredSnapshot& stored, const std::string& name) {
    make();
    // A shift is compared with the stored one field by field; a requirement by its key.
    auto same_shift = [](const std::optional<Shift>& row, const Shift* shift) { return row && *row == *shift; };
    auto same_requirement = [](const std::string& stored_key, const std::string& key) { return stored_key == key; };
    return same_list(stored.shifts, stored.whole_week, shifts_, name, same_shift) &&
           same_list(stored.requirements, stored.whole_week, requirements_, name, same_requirement);
  }

 private:
  template <class Entry>
  using Buckets = std::unordered_map<std::string_view, std::vector<Entry>>;

  void make() {
    if (made_) return;
    made_ = true;
    settings_ = equality_key(data_.settings);
    append_employees_equality_key(data_.employees, employees_);
    for (const Shift& shift : data_.shifts) shifts_[shift.location()].push_back(&shift);
    if (!data_.requirements.is_array()) return;
    for (const Json& entry : data_.requirements) requirements_[location_of(entry)].push_back(equality_key(entry));
  }

  // The snapshot's list (its entries at the location, for a whole-week snapshot) against the
  // fresh entries at that location; `same(stored_entry, fresh_entry)` compares two.
  template <class Stored, class Entry, class Same>
  static bool same_list(const StoredEntries<Stored>& stored, bool whole_week, const Buckets<Entry>& fresh,
                        const std::string& name, const Same& same) {
    if (!stored.is_array) return false;  // the fresh list always is one
    static const std::vector<Entry> none;
    auto bucket = fresh.find(name);
    const std::vector<Entry>& fresh_entries = bucket == fresh.end() ? none : bucket->second;
    static const std::vector<size_t> nowhere;
    const std::vector<size_t>* indices = nullptr;
    if (whole_week) {
      auto at = stored.at_location.find(name);
      indices = at == stored.at_location.end() ? &nowhere : &at->second;
    }
    const size_t count = whole_week ? indices->size() : stored.entries.size();
    if (count != fresh_entries.size()) return false;
    for (size_t i = 0; i < count; ++i) {
      if (!same(stored.entries[whole_week ? (*indices)[i] : i], fresh_entries[i])) return false;
    }
    return true;
  }

  const WeekData& data_;
  bool made_ = false;
  std::string settings_;
  std::string employees_;
  Buckets<const Shift*> shifts_;
  Buckets<std::string> requirements_;
  std::unordered_map<const StoredSnapshot*, bool> people_;
};

Outcome<std::string> status_of(sqlite::Connection& db, const std::vector<SnapshotRow*>& rows, FreshWeek& fresh,
                               const std::string& name) {
  SnapshotRow* row = newest_for(rows, name);
  if (row == nullptr) return std::string(kDraft);
  auto stored = stored_content(db, *row);
  if (!stored) return std::unexpected(stored.error());
  if (!fresh.same_people(**stored)) return std::string("Changed");
  return std::string(fresh.same_lists(**stored, name) ? "Published" : "Changed");
}

// Views of the week's own texts, in byte order like the texts. A week's every shift passes here,
// and the few names of many shifts are told apart by a hash first rather than ordered one by one.
std::set<std::string_view> week_location_names(const WeekData& data) {
  std::unordered_set<std::string_view> seen;
  for (const auto& entry : data.locations) seen.emplace(text_key(entry, "name").value_or(""));
  for (const Shift& shift : data.shifts) seen.emplace(shift.location());
  for (const auto& entry : data.requirements) seen.emplace(text_key(entry, "location").value_or(""));
  return std::set<std::string_view>(seen.begin(), seen.end());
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
  FreshWeek fresh(data);
  Json statuses = Json::object();
  for (std::string_view view : week_location_names(data)) {
    const std::string name(view);
    auto status = status_of(db, *rows, fresh, name);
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

Outcome<std::string> location_week_status(sqlite::Connection& db, std::string_view week, std::string_view location,
                                          const Outcome<CompanySettings>& settings) {
  auto rows = read_snapshot_index(db, week);
  if (!rows) return std::unexpected(rows.error());
  if (newest_for(*rows, std::string(location)) == nullptr) return std::string(kDraft);
  auto data = read_week_data(db, week, settings);
  if (!data) return std::unexpected(data.error());
  FreshWeek fresh(*data);
  return status_of(db, *rows, fresh, std::string(location));
}

}  // namespace qv
