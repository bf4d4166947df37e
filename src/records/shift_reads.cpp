#include "records/shift_reads.h"

#include "db/errors.h"
#include "platform/process_memory.h"
#include "records/shift_json.h"

#include <algorithm>
#include <cstdint>
#include <future>

namespace qv {

namespace {
// Every shift that overlaps [?1, ?2), through the index on (employee_id, start_utc, end_utc): for each
// employee one range, from the last shift starting before the window to the window's end. Shifts of
// one employee never overlap (every write, restore and migration refuses it), so each ends by the
// time the next begins and no earlier one can reach into the window. One more seek an employee
// finds where the range begins: beside a range reaching back by the longest a shift may last (31
// days), it read an L week's rows in 0.44x the time. The employees come first, so that each is one
// range of the index; every shift names an employee (the foreign key).
constexpr const char* kEmployeeRangesSql =
    "SELECT s.id,s.employee_id,s.start_utc,s.end_utc,s.timezone,s.start_local,s.end_local,s.break_minutes,s.role,"
    "s.notes,s.location,s.shift_name FROM employees e CROSS JOIN shifts s WHERE s.employee_id=e.id AND "
    "s.start_utc>=coalesce((SELECT p.start_utc FROM shifts p WHERE p.employee_id=e.id AND p.start_utc<?1 "
    "ORDER BY p.start_utc DESC LIMIT 1),?1) AND s.start_utc<?2 AND s.end_utc>?1";
constexpr const char* kEmployeeCountSql = "SELECT count(*) FROM employees";
// A connection's first week fills its page cache from nothing, then the load writes the week out:
// on a long history, a leaf page of the index or two and a page of the table an employee, the rows
// read from them, then their text, 20 KiB an employee on the largest workspaces.
constexpr size_t kFirstWeekHeapPerEmployee = 20 << 10;
constexpr const char* kByIdSql =
    "SELECT id,employee_id,start_utc,end_utc,timezone,start_local,end_local,break_minutes,role,notes,location,"
    "shift_name FROM shifts WHERE id=?";

// Fills `shift` from the twelve columns of the current row, its texts copied once straight from
// the statement into the shift's one buffer; false at the first missing, NULL or mistyped column.
bool read_shift_columns(const sqlite::Statement& row, Shift& shift) {
  auto text = [&row](int column, std::string_view& into) {
    auto value = row.text_view(column);
    if (value) into = *value;
    return value.has_value();
  };
  auto integer = [&row](int column, int64_t& into) {
    if (row.column_type(column) != SQLITE_INTEGER) return false;
    into = *row.integer(column);
    return true;
  };
  Shift::Texts texts;
  if (!(text(0, texts.id) && text(1, texts.employee_id) && integer(2, shift.start_utc) &&
        integer(3, shift.end_utc) && text(4, texts.timezone) && text(5, texts.start_local) &&
        text(6, texts.end_local) && integer(7, shift.break_minutes) && text(8, texts.role) &&
        text(9, texts.notes) && text(10, texts.location) && text(11, texts.shift_name))) {
    return false;
  }
  shift.set_texts(texts);
  return true;
}
}  // namespace

sqlite::DbResult<Shift> shift_from_row(const sqlite::Statement& row) {
  Shift shift;
  if (!read_shift_columns(row, shift)) return std::unexpected(sqlite::DbError{SQLITE_MISMATCH, "Invalid shift row"});
  return shift;
}

namespace {
// A connection cache (Connection::connection_cache): what its range reads keep for the next,
// whether it has read a week yet, and how many rows the last one found (room made at once for the
// next, which is much like it).
struct RangeReadMemory {
  bool read_before = false;
  size_t rows_last_read = 0;
};

// Each row is read into its place at the end of `shifts`: no row is built elsewhere and moved.
Outcome<void> read_rows(sqlite::Statement& stmt, std::vector<Shift>& shifts) {
  for (;;) {
    auto row = stmt.step();
    if (!row) return fail(kLocalDbError);
    if (!*row) return {};
    if (!read_shift_columns(stmt, shifts.emplace_back())) return fail(kLocalDbError);
  }
}

// The eight bytes of `id` from `at` as one number that orders as the bytes do (missing ones count
// as zero, so two such numbers that are equal leave the order to the whole ids).
uint64_t id_bytes_at(std::string_view id, size_t at) {
  uint64_t bytes = 0;
  for (size_t i = at; i < at + 8; ++i) bytes = bytes << 8 | (i < id.size() ? static_cast<unsigned char>(id[i]) : 0U);
  return bytes;
}

// Puts the rows in the order of the whole-table read: start instant, then id as SQLite compares
// text (bytes). Small keys are sorted and the rows moved into a sorted copy (moving them in place,
// cycle by cycle, took longer). Many shifts start together, so ids decide often: each key
// holds eight bytes of its id from where the week's ids begin to differ, and whole ids are
// compared only when those agree.
void order_by_start_and_id(std::vector<Shift>& shifts) {
  struct Key {
    int64_t start;
    uint64_t id_bytes;
    uint32_t row;
  };
  size_t shared = shifts.empty() ? 0 : shifts.front().id().size();
  for (const Shift& shift : shifts) {
    const std::string_view first = shifts.front().id();
    shared = std::min(shared, static_cast<size_t>(std::ranges::mismatch(first.substr(0, shared), shift.id()).in1 -
                                                  first.begin()));
  }
  std::vector<Key> keys;
  keys.reserve(shifts.size());
  for (uint32_t i = 0; i < shifts.size(); ++i) keys.push_back(Key{shifts[i].start_utc, id_bytes_at(shifts[i].id(), shared), i});
  std::ranges::sort(keys, [&shifts](const Key& a, const Key& b) {
    if (a.start != b.start) return a.start < b.start;
    if (a.id_bytes != b.id_bytes) return a.id_bytes < b.id_bytes;
    return shifts[a.row].id() < shifts[b.row].id();
  });
  std::vector<Shift> sorted;
  sorted.reserve(shifts.size());
  for (const Key& key : keys) sorted.push_back(std::move(shifts[key.row]));
  shifts = std::move(sorted);
}
}  // namespace

Outcome<std::vector<Shift>> shifts_in_range(sqlite::Connection& db, rules::Instant from, rules::Instant to) {
  RangeReadMemory& memory = db.connection_cache<RangeReadMemory>();
  std::future<void> heap_ready;  // waited for, if started, when the read is done
  if (!memory.read_before) {
    auto employees = sqlite::query_integer(db, kEmployeeCountSql);
    if (!employees) return fail(kLocalDbError);
    heap_ready = platform::fault_in_heap_ahead(static_cast<size_t>(std::max<int64_t>(*employees, 0)) *
                                               kFirstWeekHeapPerEmployee);
  }
  auto stmt = db.cached(kEmployeeRangesSql);
  if (!stmt || !stmt->bind_all(from, to)) return fail(kLocalDbError);
  std::vector<Shift> shifts;
  shifts.reserve(memory.rows_last_read);
  if (auto read = read_rows(*stmt, shifts); !read) return std::unexpected(read.error());
  order_by_start_and_id(shifts);
  memory.read_before = true;
  memory.rows_last_read = shifts.size();
  return shifts;
}

Outcome<Shift> read_shift_by_id(sqlite::Connection& db, std::string_view id) {
  auto stmt = db.cached(kByIdSql);
  if (!stmt || !stmt->bind(1, id)) return fail(kLocalDbError);
  auto row = stmt->step();
  if (!row || !*row) return fail(kLocalDbError);
  auto shift = shift_from_row(*stmt);
  if (!shift) return fail(kLocalDbError);
  return std::move(*shift);
}

}  // namespace qv
