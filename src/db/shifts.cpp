/*
 * Converts shifts between stored rows, the Shift struct and JSON objects, and reads and writes
 * them through cached statements on the caller's connection. The reads select the twelve columns
 * in one fixed order that shift_from_row indexes by position. The writes bind the same twelve
 * through ShiftValues into one upsert keyed by id. upsert_shift records a "shift_save" change
 * after the row is written, while write_shift_row writes the row alone.
 */
#include "db/shifts.h"

#include "db/data_helpers.h"
#include "db/errors.h"

#include <optional>

namespace qv {

namespace {
// A shift is in the range when it starts before `to` and ends after `from`, so one that only
// touches an edge is left out: for a range from 100 to 200, a shift from 200 to 300 fails
// start_utc < 200.
constexpr const char* kRangeSql =
    "SELECT id,employee_id,start_utc,end_utc,timezone,start_local,end_local,break_minutes,role,notes,location,"
    "shift_name FROM shifts WHERE start_utc < ? AND end_utc > ? ORDER BY start_utc,id";
constexpr const char* kByIdSql =
    "SELECT id,employee_id,start_utc,end_utc,timezone,start_local,end_local,break_minutes,role,notes,location,"
    "shift_name FROM shifts WHERE id=?";
// A row with an existing id has every other column replaced, so a new shift and an edited one take
// the same statement.
constexpr const char* kUpsertSql =
    "INSERT INTO shifts(id,employee_id,start_utc,end_utc,timezone,start_local,end_local,break_minutes,role,notes,"
    "location,shift_name) VALUES(?,?,?,?,?,?,?,?,?,?,?,?) ON CONFLICT(id) DO UPDATE SET "
    "employee_id=excluded.employee_id,start_utc=excluded.start_utc,end_utc=excluded.end_utc,"
    "timezone=excluded.timezone,start_local=excluded.start_local,end_local=excluded.end_local,"
    "break_minutes=excluded.break_minutes,role=excluded.role,notes=excluded.notes,location=excluded.location,"
    "shift_name=excluded.shift_name";

// The bound values of one row; nullopt binds NULL.
struct ShiftValues {
  // The fields follow the placeholder order of kUpsertSql, which write_shift binds by position.
  std::optional<std::string_view> id, employee_id;
  std::optional<int64_t> start_utc, end_utc;
  std::optional<std::string_view> timezone, start_local, end_local;
  std::optional<int64_t> break_minutes;
  std::optional<std::string_view> role, notes, location, shift_name;
};

Outcome<void> write_shift(sqlite::Connection& db, const ShiftValues& v) {
  auto upsert = db.cached(kUpsertSql);
  if (!upsert ||
      !upsert->bind_all(v.id, v.employee_id, v.start_utc, v.end_utc, v.timezone, v.start_local, v.end_local,
                        v.break_minutes, v.role, v.notes, v.location, v.shift_name) ||
      !upsert->run()) {
    return fail(kLocalDbError);
  }
  return {};
}

// A key that is missing or of another JSON type reads as nullopt and binds NULL, which the columns
// declared NOT NULL refuse, failing the write; only shiftName falls back to an empty text.
ShiftValues values_of(const Json& shift) {
  auto integer = [&shift](std::string_view key) { return integer_key(shift, key); };
  auto text = [&shift](std::string_view key) { return text_key(shift, key); };
  return ShiftValues{text("id"),         text("employeeId"), integer("startUtc"),     integer("endUtc"),
                     text("timezone"),   text("startLocal"), text("endLocal"),        integer("breakMinutes"),
                     text("role"),       text("notes"),      text("location"),        text("shiftName").value_or("")};
}
}  // namespace

Json shift_to_json(const Shift& shift) {
  // Built member by member in key order: each lands at the end of the map, and no temporary
  // pairs are made, which counts when a week holds thousands of shifts.
  Json::object_t object;
  auto add = [&object](const char* key, Json value) { object.emplace_hint(object.end(), key, std::move(value)); };
  add("breakMinutes", shift.break_minutes);
  add("employeeId", shift.employee_id);
  add("endLocal", shift.end_local);
  add("endUtc", shift.end_utc);
  add("id", shift.id);
  add("location", shift.location);
  add("notes", shift.notes);
  add("role", shift.role);
  add("shiftName", shift.shift_name);
  add("startLocal", shift.start_local);
  add("startUtc", shift.start_utc);
  add("timezone", shift.timezone);
  return Json(std::move(object));
}

Json shifts_to_json(const std::vector<Shift>& shifts) {
  Json::array_t list;
  list.reserve(shifts.size());
  for (const Shift& shift : shifts) list.push_back(shift_to_json(shift));
  return Json(std::move(list));
}

// Columns are read by position in the SELECT order of kRangeSql and kByIdSql; any column that
// fails to read fails the whole row with one mismatch error.
sqlite::DbResult<Shift> shift_from_row(const sqlite::Statement& row) {
  auto id = row.text(0);
  auto employee_id = row.text(1);
  auto start_utc = row.integer(2);
  auto end_utc = row.integer(3);
  auto timezone = row.text(4);
  auto start_local = row.text(5);
  auto end_local = row.text(6);
  auto break_minutes = row.integer(7);
  auto role = row.text(8);
  auto notes = row.text(9);
  auto location = row.text(10);
  auto shift_name = row.text(11);
  if (!id || !employee_id || !start_utc || !end_utc || !timezone || !start_local || !end_local || !break_minutes ||
      !role || !notes || !location || !shift_name) {
    return std::unexpected(sqlite::DbError{SQLITE_MISMATCH, "Invalid shift row"});
  }
  return Shift{std::move(*id),          std::move(*employee_id), *start_utc,     *end_utc,         std::move(*timezone),
               std::move(*start_local), std::move(*end_local),   *break_minutes, std::move(*role), std::move(*notes),
               std::move(*location),    std::move(*shift_name)};
}

// Every row error becomes the generic local database failure.
Outcome<Json> shift_row_to_json(const sqlite::Statement& row) {
  auto shift = shift_from_row(row);
  if (!shift) return fail(kLocalDbError);
  return shift_to_json(*shift);
}

Outcome<std::vector<Shift>> shifts_in_range(sqlite::Connection& db, rules::Instant from, rules::Instant to) {
  auto stmt = db.cached(kRangeSql);
  // `to` fills the first placeholder (start_utc < ?) and `from` the second (end_utc > ?).
  if (!stmt || !stmt->bind_all(to, from)) return fail(kLocalDbError);
  std::vector<Shift> shifts;
  for (;;) {
    auto row = stmt->step();
    if (!row) return fail(kLocalDbError);
    // Rows arrive ordered by start and then id; no matching row gives an empty list.
    if (!*row) return shifts;
    auto shift = shift_from_row(*stmt);
    if (!shift) return fail(kLocalDbError);
    shifts.push_back(std::move(*shift));
  }
}

Outcome<Shift> read_shift_by_id(sqlite::Connection& db, std::string_view id) {
  auto stmt = db.cached(kByIdSql);
  if (!stmt || !stmt->bind(1, id)) return fail(kLocalDbError);
  auto row = stmt->step();
  // An id with no row answers the same failure as a failing step, so callers cannot tell a missing
  // shift apart from a database error.
  if (!row || !*row) return fail(kLocalDbError);
  auto shift = shift_from_row(*stmt);
  if (!shift) return fail(kLocalDbError);
  return std::move(*shift);
}

// Writes the row without recording a change, unlike both upsert_shift overloads.
Outcome<void> write_shift_row(sqlite::Connection& db, const Json& shift) { return write_shift(db, values_of(shift)); }

Outcome<void> upsert_shift(sqlite::Connection& db, const Json& shift) {
  if (auto written = write_shift(db, values_of(shift)); !written) return written;
  return record_change(db, "shift_save");
}

// Binds the struct's fields directly, so no JSON is built; shift_name is bound as it stands, an
// empty one included.
Outcome<void> upsert_shift(sqlite::Connection& db, const Shift& shift) {
  auto written = write_shift(
      db, ShiftValues{shift.id, shift.employee_id, shift.start_utc, shift.end_utc, shift.timezone, shift.start_local,
                      shift.end_local, shift.break_minutes, shift.role, shift.notes, shift.location, shift.shift_name});
  if (!written) return written;
  return record_change(db, "shift_save");
}

// Sums weekMinutes over the entries whose employeeId equals the id; an entry without an integer
// weekMinutes adds nothing. For entries e1 480, e2 300 and e1 120, asking for e1 gives 600.
int64_t employee_week_minutes(const Json& shifts, std::string_view employee_id) {
  int64_t sum = 0;
  for (const Json& shift : shifts) {
    if (text_key(shift, "employeeId") == employee_id) sum += integer_key(shift, "weekMinutes").value_or(0);
  }
  return sum;
}

}  // namespace qv
