#include "records/shifts.h"

#include "db/data_helpers.h"
#include "db/errors.h"
#include "platform/process_memory.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <future>
#include <iterator>
#include <limits>
#include <map>
#include <optional>
#include <system_error>

namespace qv {

namespace {
constexpr const char* kRangeSql =
    "SELECT id,employee_id,start_utc,end_utc,timezone,start_local,end_local,break_minutes,role,notes,location,"
    "shift_name FROM shifts WHERE start_utc < ? AND end_utc > ? ORDER BY start_utc,id";
constexpr const char* kEmployeeRangeSql =
    "SELECT id,employee_id,start_utc,end_utc,timezone,start_local,end_local,break_minutes,role,notes,location,"
    "shift_name FROM shifts WHERE employee_id=? AND start_utc>=? AND start_utc<? AND end_utc>?";
// Per employee id: its longest shift, the kinds of its lengths, and its latest end. The ranges hold
// when the id is a text, every length an integer and every end an integer: a real instant makes
// its length a real, and an end stored as text or blob (which compares above every number, and
// counts as nothing in a length) makes the latest end one. A start stored so is passed over by
// both reads alike. Read from the index alone, in one pass whose cost is one typeof per row.
constexpr const char* kExtentSql =
    "SELECT employee_id,max(end_utc-start_utc),max(typeof(end_utc-start_utc)),max(end_utc) FROM shifts GROUP BY "
    "employee_id";
// A day holds nearly every shift, overnight ones included. One pass over the index, grouped by
// employee id, lists each id with its earliest start and whether any of its rows ends later than a
// day after its start; when no row does, a day is every employee's bound. An end stored as text or
// a blob compares above every number, so such a row counts as ending later. A start below every
// window's end is a number: an integer, or a real that is no integer (so within 2^52 seconds of the
// epoch, where it gains at most half a second in the sum: the bound kept is two seconds more) or
// lies beyond the integers, which only an employee's earliest start can do, and which the listing
// refuses.
constexpr int64_t kCommonLongest = 86400;
constexpr const char* kCommonSelect = "SELECT employee_id,min(start_utc),max(end_utc>start_utc+?1) FROM shifts";
constexpr const char* kCommonGroup = " GROUP BY employee_id";
// The first week a connection reads comes before any of that is known. It is read as if a day were
// every bound, for the ids of the employees table, while connections of their own make the listing
// over slices of the index (by employee id): the read stands when every listed id was read.
constexpr const char* kEmployeeIdsSql = "SELECT id FROM employees ORDER BY id";
// The listing reads every entry of the index, which on a long history costs more than the week's own
// rows; beside the week's read, the first week costs about what a later one does. In four slices,
// the listing of a two-year history ended well after the read of the week (L: some 4,000 page reads
// a slice, against the read's 3,700).
constexpr size_t kSlicesBeside = 6;
// A slice reads each page of its part of the index once: its cache holds the path from the root,
// and every page is read into memory that the slice has written before.
constexpr const char* kSliceCacheSql = "PRAGMA cache_size=16";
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

void note_written_shift(sqlite::Connection& db, std::string_view employee_id, int64_t start_utc, int64_t end_utc);

Outcome<void> write_shift(sqlite::Connection& db, const ShiftValues& v) {
  auto upsert = db.cached(kUpsertSql);
  if (!upsert ||
      !upsert->bind_all(v.id, v.employee_id, v.start_utc, v.end_utc, v.timezone, v.start_local, v.end_local,
                        v.break_minutes, v.role, v.notes, v.location, v.shift_name) ||
      !upsert->run()) {
    return fail(kLocalDbError);
  }
  // Bound as integers and a text (or the write was refused): the row is well typed.
  note_written_shift(db, v.employee_id.value_or(""), v.start_utc.value_or(0), v.end_utc.value_or(0));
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
// What the range reads know of the table, for one connection.
struct ShiftExtent {
  bool read = false;  // read at `data_version`
  int64_t data_version = 0;
  bool usable = false;  // every row well typed, every length an integer
  std::map<std::string, int64_t, std::less<>> longest;  // employee id -> longest shift, seconds
  size_t rows_last_read = 0;  // room made at once for the next read, which is much like the last
};

// Gives each of `ids` (in order) a day as its bound: two seconds more, see kCommonLongest.
void bound_each_by_a_day(std::vector<std::string> ids, ShiftExtent& extent) {
  for (std::string& id : ids) extent.longest.emplace_hint(extent.longest.end(), std::move(id), kCommonLongest + 2);
}

// Ids, in the index's order; nullopt when some cannot serve the ranges with a day as their bound.
using IdList = std::optional<std::vector<std::string>>;

// The common listing (see kCommonSelect) of the ids from `first_id` (from the lowest when none) up
// to (without) `end_id` (to the highest when none): nullopt when one of them is not a text, has no
// number for its earliest start, or has a row beyond a day.
sqlite::DbResult<IdList> list_common_ids(sqlite::Connection& db, const std::optional<std::string>& first_id,
                                         const std::optional<std::string>& end_id) {
  std::string sql = kCommonSelect;
  if (first_id) sql += " WHERE employee_id>=?2";
  if (end_id) sql += first_id ? " AND employee_id<?3" : " WHERE employee_id<?3";
  sql += kCommonGroup;
  auto stmt = db.cached(sql);
  if (!stmt) return std::unexpected(stmt.error());
  if (auto bound = stmt->bind(1, kCommonLongest); !bound) return std::unexpected(bound.error());
  if (first_id) {
    if (auto bound = stmt->bind(2, std::string_view(*first_id)); !bound) return std::unexpected(bound.error());
  }
  if (end_id) {
    if (auto bound = stmt->bind(3, std::string_view(*end_id)); !bound) return std::unexpected(bound.error());
  }
  std::vector<std::string> ids;
  for (;;) {
    auto row = stmt->step();
    if (!row) return std::unexpected(row.error());
    if (!*row) break;
    const int start_type = stmt->column_type(1);
    if (stmt->column_type(0) != SQLITE_TEXT || (start_type != SQLITE_INTEGER && start_type != SQLITE_FLOAT) ||
        stmt->real(1) < std::numeric_limits<int64_t>::min() || stmt->integer(2).value_or(1) != 0) {
      stmt->reset();
      return IdList();
    }
    ids.emplace_back(*stmt->text(0));
  }
  stmt->reset();
  return IdList(std::move(ids));
}

// Every employee id a day as its bound, when the common listing holds; false to read the bounds
// employee by employee.
sqlite::DbResult<bool> read_common_extent(sqlite::Connection& db, ShiftExtent& extent) {
  auto ids = list_common_ids(db, std::nullopt, std::nullopt);
  if (!ids) return std::unexpected(ids.error());
  if (!*ids) return false;
  bound_each_by_a_day(std::move(**ids), extent);
  return true;
}

// The common listing of one slice, on a connection of its own; nullopt also when it cannot be read.
IdList list_slice(const std::string& file, const std::optional<std::string>& first_id,
                  const std::optional<std::string>& end_id) {
  auto db = sqlite::Connection::open(file, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX);
  if (!db || !db->exec(kSliceCacheSql)) return std::nullopt;
  return list_common_ids(*db, first_id, end_id).value_or(std::nullopt);
}

// The slices, started on threads of their own and split at ids of `employee_ids` (sorted); the
// first and last reach to either end, so together they hold every row.
std::vector<std::future<IdList>> start_slices(const std::string& file, const std::vector<std::string>& employee_ids) {
  std::vector<std::future<IdList>> slices;
  const size_t count = std::max<size_t>(1, std::min(kSlicesBeside, employee_ids.size()));
  for (size_t k = 0; k < count; ++k) {
    std::optional<std::string> first_id, end_id;
    if (k > 0) first_id = employee_ids[k * employee_ids.size() / count];
    if (k + 1 < count) end_id = employee_ids[(k + 1) * employee_ids.size() / count];
    try {
      slices.push_back(std::async(std::launch::async, list_slice, file, std::move(first_id), std::move(end_id)));
    } catch (const std::system_error&) {
      // No thread to be had: this slice is not known, and the read goes the usual way.
      std::promise<IdList> unknown;
      unknown.set_value(std::nullopt);
      slices.push_back(unknown.get_future());
    }
  }
  return slices;
}

// Every id the slices listed, in order; nullopt when one of them could not vouch for its rows.
IdList join_slices(std::vector<std::future<IdList>>& slices) {
  std::vector<std::string> ids;
  bool known = true;
  for (auto& slice : slices) {  // every thread waited for
    auto listed = slice.get();
    if (!listed) known = false;
    if (known) std::ranges::move(*listed, std::back_inserter(ids));
  }
  if (!known) return std::nullopt;
  return ids;
}

sqlite::DbResult<IdList> read_employee_ids(sqlite::Connection& db) {
  auto stmt = db.cached(kEmployeeIdsSql);
  if (!stmt) return std::unexpected(stmt.error());
  std::vector<std::string> ids;
  for (;;) {
    auto row = stmt->step();
    if (!row) return std::unexpected(row.error());
    if (!*row) return IdList(std::move(ids));
    if (stmt->column_type(0) != SQLITE_TEXT) return IdList();  // an id no range can name
    ids.emplace_back(*stmt->text(0));
  }
}

// The write lock of a connection outside any transaction, held as a read transaction that no other
// connection can commit under: connections opened meanwhile see what this one sees.
class HeldWriteLock {
 public:
  explicit HeldWriteLock(sqlite::Connection& db) : db_(db), held_(db.exec("BEGIN IMMEDIATE").has_value()) {}
  ~HeldWriteLock() {
    if (held_ && db_.in_transaction()) (void)db_.exec("COMMIT");
  }
  HeldWriteLock(const HeldWriteLock&) = delete;
  HeldWriteLock& operator=(const HeldWriteLock&) = delete;
  bool held() const { return held_; }

 private:
  sqlite::Connection& db_;
  bool held_;
};

ShiftExtent* current_extent(sqlite::Connection& db) {
  auto& extent = db.attachment<ShiftExtent>();
  auto version = db.data_version();
  if (!version) return nullptr;
  if (extent.read && extent.data_version == *version) return &extent;
  extent = ShiftExtent{};
  auto common = read_common_extent(db, extent);
  if (!common) return nullptr;
  if (*common) {
    extent.read = true;
    extent.data_version = *version;
    extent.usable = true;
    return &extent;
  }
  extent.longest.clear();
  auto stmt = db.cached(kExtentSql);
  if (!stmt) return nullptr;
  bool usable = true;
  for (;;) {
    auto row = stmt->step();
    if (!row) return nullptr;
    if (!*row) break;
    if (stmt->column_type(0) != SQLITE_TEXT || stmt->column_type(1) != SQLITE_INTEGER ||
        stmt->text(2).value_or("") != "integer" || stmt->column_type(3) != SQLITE_INTEGER) {
      usable = false;
      break;
    }
    extent.longest.emplace(*stmt->text(0), *stmt->integer(1));
  }
  extent.read = true;
  extent.data_version = *version;
  extent.usable = usable;
  if (!usable) extent.longest.clear();
  return &extent;
}

// A shift row written through write_shift: its employee's longest shift may grow.
void note_written_shift(sqlite::Connection& db, std::string_view employee_id, int64_t start_utc, int64_t end_utc) {
  auto& extent = db.attachment<ShiftExtent>();
  if (!extent.read || !extent.usable) return;
  const __int128 length = static_cast<__int128>(end_utc) - start_utc;
  if (length > std::numeric_limits<int64_t>::max() || length < std::numeric_limits<int64_t>::min()) {
    extent = ShiftExtent{};  // read again, and found unusable, next time
    return;
  }
  auto found = extent.longest.find(employee_id);
  if (found == extent.longest.end()) {
    extent.longest.emplace(std::string(employee_id), static_cast<int64_t>(length));
  } else {
    found->second = std::max(found->second, static_cast<int64_t>(length));
  }
}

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

std::optional<int64_t> longest_stored_shift(sqlite::Connection& db, std::string_view employee_id) {
  sqlite::ReadSnapshot snapshot(db);
  ShiftExtent* extent = current_extent(db);
  if (extent == nullptr || !extent->usable) return std::nullopt;
  auto found = extent->longest.find(employee_id);
  return found == extent->longest.end() ? 0 : found->second;
}

Outcome<std::vector<Shift>> shifts_in_range_by_scan(sqlite::Connection& db, rules::Instant from, rules::Instant to) {
  auto stmt = db.cached(kRangeSql);
  if (!stmt || !stmt->bind_all(to, from)) return fail(kLocalDbError);
  std::vector<Shift> shifts;
  if (auto read = read_rows(*stmt, shifts); !read) return std::unexpected(read.error());
  return shifts;
}

namespace {
// The rows of [from, to) in index order: one range of start instants per employee of `extent`.
Outcome<void> read_ranges(sqlite::Connection& db, const ShiftExtent& extent, rules::Instant from, rules::Instant to,
                          std::vector<Shift>& shifts) {
  auto stmt = db.cached(kEmployeeRangeSql);
  if (!stmt) return fail(kLocalDbError);
  for (const auto& [employee_id, longest] : extent.longest) {
    // A shift overlaps when it starts before `to` and ends after `from`; ending after `from` and
    // lasting at most `longest`, it starts after from - longest.
    const __int128 lowest = static_cast<__int128>(from) - longest + 1;
    if (lowest >= to) continue;
    const int64_t lower = lowest < std::numeric_limits<int64_t>::min() ? std::numeric_limits<int64_t>::min()
                                                                        : static_cast<int64_t>(lowest);
    if (!stmt->bind_all(std::string_view(employee_id), lower, to, from)) return fail(kLocalDbError);
    auto read = read_rows(*stmt, shifts);
    stmt->reset();
    if (!read) return std::unexpected(read.error());
  }
  return {};
}

// The first week a connection reads (or the first since another connection changed the file), read
// while the slices vouch for a day as every bound (see kEmployeeIdsSql). nullopt where that cannot
// be done (inside a transaction, on a database without a file, with the write lock taken elsewhere)
// or the slices find a longer or oddly stored row, or an id that is not an employee's: the caller
// then reads as usual.
std::optional<Outcome<std::vector<Shift>>> read_first_week_beside(sqlite::Connection& db, rules::Instant from,
                                                                    rules::Instant to) {
  const char* file = sqlite3_db_filename(db.raw(), "main");
  if (db.in_transaction() || file == nullptr || *file == '\0') return std::nullopt;
  ShiftExtent& extent = db.attachment<ShiftExtent>();
  auto known = [&extent](sqlite::DbResult<int64_t> version) {
    return !version || (extent.read && extent.data_version == *version);
  };
  if (known(db.data_version())) return std::nullopt;  // the usual read, or its failure
  HeldWriteLock lock(db);
  if (!lock.held()) return std::nullopt;
  auto version = db.data_version();
  if (known(version)) return std::nullopt;
  auto employee_ids = read_employee_ids(db);
  if (!employee_ids) return fail(kLocalDbError);
  if (!*employee_ids) return std::nullopt;
  auto slices = start_slices(file, **employee_ids);
  std::future<void> heap_ready;  // waited for, if started, when the read is done
  if (!extent.read) heap_ready = platform::fault_in_heap_ahead((*employee_ids)->size() * kFirstWeekHeapPerEmployee);
  ShiftExtent assumed;
  bound_each_by_a_day(**employee_ids, assumed);
  std::vector<Shift> shifts;
  auto read = read_ranges(db, assumed, from, to, shifts);
  auto listed = join_slices(slices);
  if (!read) return std::unexpected(read.error());
  if (!listed || !std::ranges::includes(**employee_ids, *listed)) return std::nullopt;
  extent = ShiftExtent{};
  bound_each_by_a_day(std::move(*listed), extent);
  extent.read = true;
  extent.data_version = *version;
  extent.usable = true;
  order_by_start_and_id(shifts);
  extent.rows_last_read = shifts.size();
  return shifts;
}
}  // namespace

Outcome<std::vector<Shift>> shifts_in_range(sqlite::Connection& db, rules::Instant from, rules::Instant to) {
  if (auto first = read_first_week_beside(db, from, to)) return std::move(*first);
  // The extent and every range read from one view of the file, as the whole-table read would.
  sqlite::ReadSnapshot snapshot(db);
  ShiftExtent* extent = current_extent(db);
  if (extent == nullptr) return fail(kLocalDbError);
  if (!extent->usable) return shifts_in_range_by_scan(db, from, to);
  std::vector<Shift> shifts;
  shifts.reserve(extent->rows_last_read);
  if (auto read = read_ranges(db, *extent, from, to, shifts); !read) return std::unexpected(read.error());
  order_by_start_and_id(shifts);
  extent->rows_last_read = shifts.size();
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
