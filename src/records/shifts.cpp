#include "records/shifts.h"

#include "db/data_helpers.h"
#include "db/errors.h"
#include "platform/process_memory.h"
#include "rules/time_model.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <future>
#include <limits>
#include <optional>

namespace qv {

namespace {
// Each employee's shifts starting from a bound before the window up to its end, through the index on
// (employee_id, start_utc, end_utc): the employees come first, so that each is one range of the index.
// Every shift names an employee (the foreign key; migrations and restores refuse one that does not).
constexpr const char* kEmployeeRangesSql =
    "SELECT s.id,s.employee_id,s.start_utc,s.end_utc,s.timezone,s.start_local,s.end_local,s.break_minutes,s.role,"
    "s.notes,s.location,s.shift_name FROM employees e CROSS JOIN shifts s WHERE s.employee_id=e.id AND "
    "s.start_utc>=?1 AND s.start_utc<?2 AND s.end_utc>?3";
constexpr const char* kEmployeeCountSql = "SELECT count(*) FROM employees";
// A connection's first week fills its page cache from nothing, then the load writes the week out:
// on a long history, a leaf page of the index or two and a page of the table an employee, the rows
// read from them, then their text, 20 KiB an employee on the largest workspaces.
constexpr size_t kFirstWeekHeapPerEmployee = 20 << 10;
constexpr const char* kByIdSql =
    "SELECT id,employee_id,start_utc,end_utc,timezone,start_local,end_local,break_minutes,role,notes,location,"
    "shift_name FROM shifts WHERE id=?";
constexpr const char* kUpsertSql =
    "INSERT INTO shifts(id,employee_id,start_utc,end_utc,timezone,start_local,end_local,break_minutes,role,notes,"
    "location,shift_name) VALUES(?,?,?,?,?,?,?,?,?,?,?,?) ON CONFLICT(id) DO UPDATE SET "
    "employee_id=excluded.employee_id,start_utc=excluded.start_utc,end_utc=excluded.end_utc,"
    "timezone=excluded.timezone,start_local=excluded.start_local,end_local=excluded.end_local,"
    "break_minutes=excluded.break_minutes,role=excluded.role,notes=excluded.notes,location=excluded.location,"
    "shift_name=excluded.shift_name";

// The bound values of one row; nullopt binds NULL.
struct ShiftValues {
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

ShiftValues values_of(const Json& shift) {
  auto integer = [&shift](std::string_view key) { return integer_key(shift, key); };
  auto text = [&shift](std::string_view key) { return text_key(shift, key); };
  return ShiftValues{text("id"),         text("employeeId"), integer("startUtc"),     integer("endUtc"),
                     text("timezone"),   text("startLocal"), text("endLocal"),        integer("breakMinutes"),
                     text("role"),       text("notes"),      text("location"),        text("shiftName").value_or("")};
}
}  // namespace

void Shift::set_texts(const Texts& texts) {
  const std::array<std::string_view, 9> parts{texts.id,   texts.employee_id, texts.timezone,
                                              texts.start_local, texts.end_local, texts.role,
                                              texts.notes, texts.location,    texts.shift_name};
  size_t size = 0;
  for (std::string_view part : parts) size += part.size();
  std::string joined;  // apart from texts_ until whole: the views may point into it
  // Sized once and written straight in: every row of a week's read passes here.
  joined.resize_and_overwrite(size, [&](char* out, size_t) {
    size_t at = 0;
    for (size_t k = 0; k < parts.size(); ++k) {
      if (!parts[k].empty()) std::memcpy(out + at, parts[k].data(), parts[k].size());
      at += parts[k].size();
      ends_[k] = at;
    }
    return at;
  });
  texts_ = std::move(joined);
}

Json shift_to_json(const Shift& shift) {
  // Built member by member in key order: each lands at the end of the map, and no temporary
  // pairs are made, which counts when a week holds thousands of shifts.
  Json::object_t object;
  auto add = [&object](const char* key, Json value) { object.emplace_hint(object.end(), key, std::move(value)); };
  add("breakMinutes", shift.break_minutes);
  add("employeeId", shift.employee_id());
  add("endLocal", shift.end_local());
  add("endUtc", shift.end_utc);
  add("id", shift.id());
  add("location", shift.location());
  add("notes", shift.notes());
  add("role", shift.role());
  add("shiftName", shift.shift_name());
  add("startLocal", shift.start_local());
  add("startUtc", shift.start_utc);
  add("timezone", shift.timezone());
  return Json(std::move(object));
}

namespace {
// The members of a shift object in key order, each key written as JSON with what comes before it
// ("{" or ","): `integer(key, number)` and `text(key, text)`.
template <class Integer, class Text>
void for_each_shift_member(const Shift& shift, std::optional<int64_t> week_minutes, Integer integer, Text text) {
  using namespace std::string_view_literals;  // the keys' lengths known when compiled
  integer("{\"breakMinutes\":"sv, shift.break_minutes);
  text(",\"employeeId\":"sv, shift.employee_id());
  text(",\"endLocal\":"sv, shift.end_local());
  integer(",\"endUtc\":"sv, shift.end_utc);
  text(",\"id\":"sv, shift.id());
  text(",\"location\":"sv, shift.location());
  text(",\"notes\":"sv, shift.notes());
  text(",\"role\":"sv, shift.role());
  text(",\"shiftName\":"sv, shift.shift_name());
  text(",\"startLocal\":"sv, shift.start_local());
  integer(",\"startUtc\":"sv, shift.start_utc);
  text(",\"timezone\":"sv, shift.timezone());
  if (week_minutes) integer(",\"weekMinutes\":"sv, *week_minutes);
}

// append_shift_json for a shift whose texts are all written as they stand: the text is at most
// its pieces' length, so `out` grows once and the pieces are copied in without a check each.
void append_plain_shift_json(const Shift& shift, std::optional<int64_t> week_minutes, std::string& out) {
  constexpr size_t kNumber = 20;  // the digits of any int64_t
  const size_t texts = shift.employee_id().size() + shift.end_local().size() + shift.id().size() + shift.location().size() +
                       shift.notes().size() + shift.role().size() + shift.shift_name().size() + shift.start_local().size() +
                       shift.timezone().size();
  const size_t at = out.size();
  out.resize(at + texts + 9 * 2 + 4 * kNumber + 192);  // the keys and the braces take 154
  char* cursor = out.data() + at;
  auto put = [&cursor](std::string_view piece) {
    std::memcpy(cursor, piece.data(), piece.size());
    cursor += piece.size();
  };
  for_each_shift_member(
      shift, week_minutes,
      [&](std::string_view key, int64_t value) {
        put(key);
        cursor = std::to_chars(cursor, cursor + kNumber, value).ptr;
      },
      [&](std::string_view key, std::string_view value) {
        put(key);
        *cursor++ = '"';
        put(value);
        *cursor++ = '"';
      });
  *cursor++ = '}';
  out.resize(static_cast<size_t>(cursor - out.data()));
}
}  // namespace

void append_shift_json(const Shift& shift, std::optional<int64_t> week_minutes, std::string& out) {
  if (std::ranges::all_of(std::initializer_list<std::string_view>{shift.employee_id(), shift.end_local(), shift.id(),
                                                                  shift.location(), shift.notes(), shift.role(),
                                                                  shift.shift_name(), shift.start_local(), shift.timezone()},
                          json_text_as_is)) {
    return append_plain_shift_json(shift, week_minutes, out);
  }
  char digits[24];
  for_each_shift_member(
      shift, week_minutes,
      [&](std::string_view key, int64_t value) {
        out += key;
        out.append(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
      },
      [&](std::string_view key, std::string_view value) {
        out += key;
        append_json_text(value, out);
      });
  out += '}';
}

namespace {
// A number of an equality key at the front of `key`, ended by `end`, taken off it with its end:
// only as to_chars writes one (no leading zero, no "-0"), so that written again it is the same.
bool take_key_number(std::string_view& key, char end, int64_t& value) {
  const char* first = key.data();
  const char* last = first + key.size();
  auto [stop, error] = std::from_chars(first, last, value);
  if (error != std::errc() || stop == last || *stop != end) return false;
  const char* digits = first + (*first == '-' ? 1 : 0);
  if (*digits == '0' && (stop - digits > 1 || digits != first)) return false;
  key.remove_prefix(static_cast<size_t>(stop + 1 - first));
  return true;
}
}  // namespace

std::optional<Shift> shift_from_equality_key(std::string_view key) {
  // Each member's name as append_equality_text writes it, and the tag of its value's type ('i'
  // for an integer, 's' for a text), made once: a published week's snapshot holds one key a shift.
  static const std::array<std::string, 12> names = [] {
    std::array<std::string, 12> texts;
    const char* keys[] = {"breakMinutes", "employeeId", "endLocal", "endUtc",     "id",       "location",
                          "notes",        "role",       "shiftName", "startLocal", "startUtc", "timezone"};
    for (size_t i = 0; i < texts.size(); ++i) {
      append_equality_text(keys[i], texts[i]);
      texts[i] += i == 0 || i == 3 || i == 10 ? 'i' : 's';
    }
    return texts;
  }();
  auto take = [&key](std::string_view piece) {
    if (!key.starts_with(piece)) return false;
    key.remove_prefix(piece.size());
    return true;
  };
  size_t member = 0;
  auto integer = [&](int64_t& into) { return take(names[member++]) && take_key_number(key, ';', into); };
  auto text = [&](std::string_view& into) {
    int64_t size = 0;
    if (!take(names[member++]) || !take_key_number(key, ':', size) || static_cast<uint64_t>(size) > key.size()) {
      return false;
    }
    into = key.substr(0, static_cast<size_t>(size));
    key.remove_prefix(static_cast<size_t>(size));
    return true;
  };
  // Every member in the order equality_key writes them, and nothing else.
  Shift::Texts texts;
  int64_t break_minutes = 0, start_utc = 0, end_utc = 0;
  if (!(take("{") && integer(break_minutes) && text(texts.employee_id) && text(texts.end_local) && integer(end_utc) &&
        text(texts.id) && text(texts.location) && text(texts.notes) && text(texts.role) && text(texts.shift_name) &&
        text(texts.start_local) && integer(start_utc) && text(texts.timezone) && take("}") && key.empty())) {
    return std::nullopt;
  }
  return Shift(texts, start_utc, end_utc, break_minutes);
}

Json shifts_to_json(const std::vector<Shift>& shifts) {
  Json::array_t list;
  list.reserve(shifts.size());
  for (const Shift& shift : shifts) list.push_back(shift_to_json(shift));
  return Json(std::move(list));
}

namespace {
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

Outcome<Json> shift_row_to_json(const sqlite::Statement& row) {
  auto shift = shift_from_row(row);
  if (!shift) return fail(kLocalDbError);
  return shift_to_json(*shift);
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
// text (bytes). Small keys are sorted, then every row is moved once, within the vector, to its
// place: a sorted copy would touch a second block of rows as large as the first, and fresh memory
// is what a large week spends most of its time on. Many shifts start together, so ids decide often:
// each key holds eight bytes of its id from where the week's ids begin to differ, and whole ids are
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
  // Row keys[k].row belongs at k. Each cycle of that permutation is followed once, holding one row
  // aside; a place already filled is marked by pointing at itself.
  for (uint32_t start = 0; start < keys.size(); ++start) {
    if (keys[start].row == start) continue;
    Shift held = std::move(shifts[start]);
    uint32_t at = start;
    while (keys[at].row != start) {
      const uint32_t from = keys[at].row;
      shifts[at] = std::move(shifts[from]);
      keys[at].row = at;
      at = from;
    }
    shifts[at] = std::move(held);
    keys[at].row = at;
  }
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
  // A shift overlaps when it starts before `to` and ends after `from`; lasting at most the longest
  // shift, it then starts after from - kLongestShiftSeconds.
  int64_t lowest = 0;
  if (__builtin_sub_overflow(from, rules::kLongestShiftSeconds - 1, &lowest)) lowest = std::numeric_limits<int64_t>::min();
  auto stmt = db.cached(kEmployeeRangesSql);
  if (!stmt || !stmt->bind_all(lowest, to, from)) return fail(kLocalDbError);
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

Outcome<void> write_shift_row(sqlite::Connection& db, const Json& shift) { return write_shift(db, values_of(shift)); }

Outcome<void> upsert_shift(sqlite::Connection& db, const Json& shift) {
  if (auto written = write_shift(db, values_of(shift)); !written) return written;
  return record_change(db, "shift_save");
}

Outcome<void> write_shift_row(sqlite::Connection& db, const Shift& shift) {
  return write_shift(
      db, ShiftValues{shift.id(), shift.employee_id(), shift.start_utc, shift.end_utc, shift.timezone(), shift.start_local(),
                      shift.end_local(), shift.break_minutes, shift.role(), shift.notes(), shift.location(), shift.shift_name()});
}

Outcome<void> upsert_shift(sqlite::Connection& db, const Shift& shift) {
  if (auto written = write_shift_row(db, shift); !written) return written;
  return record_change(db, "shift_save");
}

int64_t employee_week_minutes(const Json& shifts, std::string_view employee_id) {
  int64_t sum = 0;
  for (const Json& shift : shifts) {
    if (text_key(shift, "employeeId") == employee_id) sum += integer_key(shift, "weekMinutes").value_or(0);
  }
  return sum;
}

}  // namespace qv
