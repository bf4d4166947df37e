#pragma once
// Shift rows: the Shift record, the range query every week view and rule check uses, the read of
// one shift, and the one writer of shift rows.

#include "db/json_args.h"
#include "db/sqlite.h"
#include "rules/time_model.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

// One row of `shifts`; its JSON form is the Shift object. The nine texts live in one buffer and
// are read as views: a week's read makes tens of thousands of shifts, and five of the texts (the
// two ids, the time zone and the local times) are too long to sit inside a std::string of their
// own, which cost five allocations a shift where one does.
class Shift {
 public:
  // The texts of a shift, to build one from or to change some of them.
  struct Texts {
    std::string_view id, employee_id, timezone;
    std::string_view start_local, end_local;  // "%Y-%m-%dT%H:%M" in `timezone`, as saved
    std::string_view role, notes, location, shift_name;
  };

  Shift() = default;
  Shift(const Texts& texts, rules::Instant start_utc, rules::Instant end_utc, int64_t break_minutes)
      : start_utc(start_utc), end_utc(end_utc), break_minutes(break_minutes) {
    set_texts(texts);
  }
  // In the order of the table's columns.
  Shift(std::string_view id, std::string_view employee_id, rules::Instant start_utc, rules::Instant end_utc,
        std::string_view timezone, std::string_view start_local, std::string_view end_local, int64_t break_minutes,
        std::string_view role, std::string_view notes, std::string_view location, std::string_view shift_name)
      : Shift(Texts{id, employee_id, timezone, start_local, end_local, role, notes, location, shift_name}, start_utc,
              end_utc, break_minutes) {}

  std::string_view id() const { return text(0); }
  std::string_view employee_id() const { return text(1); }
  std::string_view timezone() const { return text(2); }
  std::string_view start_local() const { return text(3); }
  std::string_view end_local() const { return text(4); }
  std::string_view role() const { return text(5); }
  std::string_view notes() const { return text(6); }
  std::string_view location() const { return text(7); }
  std::string_view shift_name() const { return text(8); }

  Texts texts() const {
    return Texts{id(), employee_id(), timezone(), start_local(), end_local(), role(), notes(), location(), shift_name()};
  }
  // The views may point into this shift's own texts.
  void set_texts(const Texts& texts);

  rules::Instant start_utc = 0;
  rules::Instant end_utc = 0;
  int64_t break_minutes = 0;

  // Every field equal: the three numbers and the nine texts.
  bool operator==(const Shift&) const = default;

 private:
  std::string_view text(size_t k) const {
    const size_t from = k == 0 ? 0 : ends_[k - 1];
    return std::string_view(texts_.data() + from, ends_[k] - from);
  }
  std::string texts_;  // the texts one after another, in the order of Texts
  std::array<size_t, 9> ends_{};
};

// The twelve keys: breakMinutes, employeeId, endLocal, endUtc, id, location, notes, role,
// shiftName, startLocal, startUtc, timezone.
Json shift_to_json(const Shift& shift);
Json shifts_to_json(const std::vector<Shift>& shifts);
// dump_json(shift_to_json(shift)), with `weekMinutes` after the twelve keys when given, written
// straight from the row.
void append_shift_json(const Shift& shift, std::optional<int64_t> week_minutes, std::string& out);
// The shift whose equality_key(shift_to_json(shift)) is `key`; nullopt when no shift has that key
// (another member, a member missing or of another type). Two shifts have the same key exactly when
// they are ==, so a stored key is compared with rows field by field once read back this way.
std::optional<Shift> shift_from_equality_key(std::string_view key);

// Rows whose columns are, in order: id, employee_id, start_utc, end_utc, timezone, start_local,
// end_local, break_minutes, role, notes, location, shift_name. A missing, NULL or mistyped column
// is a failure.
sqlite::DbResult<Shift> shift_from_row(const sqlite::Statement& row);
// The Shift object of such a row; a mistyped column fails with "Local database operation failed".
Outcome<Json> shift_row_to_json(const sqlite::Statement& row);

// Every shift overlapping [from, to), all employees and locations, by start instant, then id. A
// shift ending exactly at `from` or starting exactly at `to` is not in it. Fails with "Local
// database operation failed".
//
// Found through the index on (employee_id, start_utc, end_utc), one range of start instants per
// employee, reaching back from `from` by the longest a shift may last (rules::kLongestShiftSeconds),
// so the cost follows the window, not the table's whole history.
Outcome<std::vector<Shift>> shifts_in_range(sqlite::Connection& db, rules::Instant from, rules::Instant to);

// The shift with this id; no such row is a database failure like any other ("Local database
// operation failed").
Outcome<Shift> read_shift_by_id(sqlite::Connection& db, std::string_view id);

// Inside the caller's transaction: inserts or replaces the row, then records the change
// "shift_save". Does not commit. The JSON form binds a text key holding another type, or an
// integer key holding a non-integer, as NULL (the table's constraints refuse it); an absent or
// non-text `shiftName` is stored as the empty text. Fails with "Local database operation failed".
Outcome<void> upsert_shift(sqlite::Connection& db, const Json& shift);
Outcome<void> upsert_shift(sqlite::Connection& db, const Shift& shift);
// The row write of `upsert_shift` without the change record, for callers whose transaction
// records it (see `transact`). Fails with "Local database operation failed".
Outcome<void> write_shift_row(sqlite::Connection& db, const Json& shift);
Outcome<void> write_shift_row(sqlite::Connection& db, const Shift& shift);

// Sum of `weekMinutes` over the Shift objects of `employee_id` (byte-equal ids); a shift without
// an integer `weekMinutes` adds nothing.
int64_t employee_week_minutes(const Json& shifts, std::string_view employee_id);

}  // namespace qv
