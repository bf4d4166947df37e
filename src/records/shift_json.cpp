#include "records/shift_json.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <initializer_list>

namespace qv {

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

}  // namespace qv
