/*
 * Reads typed arguments from a request's JSON payload, compares JSON values, builds byte keys for
 * equality and writes compact JSON text. The lookup helpers all go through find_key. They answer
 * nullopt or null for a missing key, a wrong type or a payload that is not an object. json_equal
 * and equality_key keep the same rules, so values equal under one give the same key under the
 * other. Integers compare by value whatever their signedness, floats never equal integers, and an
 * object member holding null counts as absent. The writers replace ill-formed UTF-8 instead of
 * failing.
 */
#include "db/json_args.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>


namespace qv {

const Json* find_key(const Json& payload, std::string_view key) {
  if (!payload.is_object()) return nullptr;
  auto found = payload.find(key);
  return found == payload.end() ? nullptr : &*found;
}

std::optional<std::string_view> text_key(const Json& payload, std::string_view key) {
  const Json* value = find_key(payload, key);
  if (value == nullptr || !value->is_string()) return std::nullopt;
  // The view points into `payload`, so it is valid only while that value lives unchanged.
  return std::string_view(value->get_ref<const std::string&>());
}

const Json& value_or_null(const Json& payload, std::string_view key) {
  // A static null, so the reference returned for a missing key outlives the call.
  static const Json null_value;
  const Json* value = find_key(payload, key);
  return value == nullptr ? null_value : *value;
}

std::optional<std::string> optional_string(std::optional<std::string_view> text) {
  return text ? std::optional<std::string>(std::string(*text)) : std::nullopt;
}

std::optional<int64_t> json_integer(const Json& value) {
  if (value.is_number_unsigned()) {
    auto number = value.get<uint64_t>();
    // Unsigned values above INT64_MAX do not fit and give nullopt, as do floats, even whole ones.
    if (number > static_cast<uint64_t>(INT64_MAX)) return std::nullopt;
    return static_cast<int64_t>(number);
  }
  if (value.is_number_integer()) return value.get<int64_t>();
  return std::nullopt;
}

std::optional<int64_t> integer_key(const Json& payload, std::string_view key) {
  const Json* value = find_key(payload, key);
  return value == nullptr ? std::nullopt : json_integer(*value);
}

std::optional<bool> bool_key(const Json& payload, std::string_view key) {
  const Json* value = find_key(payload, key);
  if (value == nullptr || !value->is_boolean()) return std::nullopt;
  return value->get<bool>();
}

bool text_within(std::string_view text, size_t max_chars) {
  // The limit counts characters, not bytes, and a NUL byte is refused at any length.
  return count_characters(text) <= max_chars && text.find('\0') == std::string_view::npos;
}

Outcome<std::string_view> read_text_arg(const Json& payload, std::string_view key, size_t max_chars) {
  return check_text_arg(text_key(payload, key), key, max_chars);
}

Outcome<std::string_view> check_text_arg(std::optional<std::string_view> text, std::string_view key,
                                         size_t max_chars) {
  // Absent and non-string both read as missing; too long or holding a NUL reads as invalid. For
  // key requestId that gives "Missing requestId" or "Invalid requestId".
  if (!text) return std::unexpected("Missing " + std::string(key));
  if (!text_within(*text, max_chars)) return std::unexpected("Invalid " + std::string(key));
  return *text;
}

namespace {
bool is_integer(const Json& value) { return value.is_number_integer(); }

bool integers_equal(const Json& left, const Json& right) {
  // Two unsigned values are compared directly, which also covers values above INT64_MAX; otherwise
  // both must fit in int64_t.
  if (left.is_number_unsigned() && right.is_number_unsigned()) return left.get<uint64_t>() == right.get<uint64_t>();
  auto a = json_integer(left);
  auto b = json_integer(right);
  return a && b && *a == *b;
}

const Json& member_or_null(const Json& object, const std::string& key) {
  static const Json null_value;
  auto found = object.find(key);
  return found == object.end() ? null_value : *found;
}
}  // namespace

bool json_equal(const Json& left, const Json& right) {
  // An integer equals only another integer, so 1 and 1.0 differ.
  if (is_integer(left) || is_integer(right)) return is_integer(left) && is_integer(right) && integers_equal(left, right);
  if (left.type() != right.type()) return false;
  switch (left.type()) {
    case Json::value_t::object: {
      for (const auto& [key, value] : left.items()) {
        // A key missing from `right` is compared against null. The second loop accepts keys found
        // only in `right` when they hold null, so {"a":null} equals {}.
        if (!json_equal(value, member_or_null(right, key))) return false;
      }
      for (const auto& [key, value] : right.items()) {
        if (!left.contains(key) && !value.is_null()) return false;
      }
      return true;
    }
    case Json::value_t::array: {
      if (left.size() != right.size()) return false;
      for (size_t i = 0; i < left.size(); ++i) {
        if (!json_equal(left[i], right[i])) return false;
      }
      return true;
    }
    case Json::value_t::number_float:
      // Compared as doubles, so -0.0 equals 0.0, as in the equality key.
      return left.get<double>() == right.get<double>();
    default:
      return left == right;
  }
}

namespace {
void append_decimal(int64_t number, std::string& out) {
  char digits[24];
  // Twenty-four characters hold any int64_t in decimal with its sign.
  out.append(digits, std::to_chars(digits, digits + sizeof digits, number).ptr);
}

// The bytes dump_json writes as they stand: printable ASCII but the quote and the backslash.
// A table, because every text of a week's answer is checked byte by byte.
constexpr std::array<bool, 256> kWrittenAsIs = [] {
  std::array<bool, 256> as_is{};
  // Only 0x20 to 0x7E, less the quote and the backslash, are true; every other byte, including
  // each byte of a non-ASCII character, is false.
  for (int c = 0x20; c < 0x7F; ++c) as_is[c] = c != '"' && c != '\\';
  return as_is;
}();
}  // namespace

void append_equality_text(std::string_view text, std::string& out) {
  out += 's';
  // The length prefix keeps concatenated keys apart: "ab" becomes s2:ab, so two texts cannot run
  // together into the same bytes.
  append_decimal(static_cast<int64_t>(text.size()), out);
  out += ':';
  out += text;
}

void append_equality_integer(int64_t number, std::string& out) {
  out += 'i';
  append_decimal(number, out);
  out += ';';
}

bool json_text_as_is(std::string_view text) {
  // Eight bytes at a time first: every text of a week's answer passes here. Each test finds
  // whether any byte of the word is of one kind (below 0x20, above 0x7E, a quote, a backslash).
  constexpr uint64_t kOnes = 0x0101010101010101ULL;
  constexpr uint64_t kHigh = 0x8080808080808080ULL;
  // True when some byte of the word is zero; a borrow can only start from a real zero byte, so
  // none is reported falsely.
  auto has_zero = [](uint64_t word) { return ((word - kOnes) & ~word & kHigh) != 0; };
  size_t at = 0;
  for (; at + 8 <= text.size(); at += 8) {
    uint64_t word;
    std::memcpy(&word, text.data() + at, 8);
    // Subtracting 0x20 from each byte sets the high bit of a byte below 0x20 that had none. Adding
    // 1 sends 0x7F to 0x80, and bytes from 0x80 up already have the high bit the OR keeps.
    const bool below_space = ((word - kOnes * 0x20) & ~word & kHigh) != 0;
    const bool above_tilde = (((word + kOnes * (0x7F - 0x7E)) | word) & kHigh) != 0;
    // XOR turns each quote or backslash byte into zero, so the zero test finds it.
    if (below_space || above_tilde || has_zero(word ^ (kOnes * '"')) || has_zero(word ^ (kOnes * '\\'))) {
      return false;
    }
  }
  // The last zero to seven bytes are checked through the table.
  return std::ranges::all_of(text.substr(at), [](char c) { return kWrittenAsIs[static_cast<unsigned char>(c)]; });
}

void append_json_text(std::string_view text, std::string& out) {
  // A false answer only sends the text through dump_json, which escapes what needs it.
  if (!json_text_as_is(text)) {
    out += dump_json(Json(std::string(text)));  // escapes, and checks UTF-8
    return;
  }
  out += '"';
  out += text;
  out += '"';
}

// Merges the object's members, iterated in ascending key order, with `written`, whose keys must
// also ascend. Each written member goes just before the first object key that is not less than it.
// Example: object {"a":1,"c":2} with written key "b" gives {"a":1,"b":...,"c":2}.
void dump_object_with(const Json& object, std::initializer_list<WrittenMember> written, std::string& out) {
  out += '{';
  bool first = true;
  auto member = [&out, &first](std::string_view name) {
    if (!first) out += ',';
    first = false;
    append_json_text(name, out);
    out += ':';
  };
  const WrittenMember* next = written.begin();
  auto write_up_to = [&](std::optional<std::string_view> name) {
    for (; next != written.end() && (!name || next->key < *name); ++next) {
      member(next->key);
      next->write(out);
    }
  };
  for (const auto& [name, value] : object.items()) {
    write_up_to(std::string_view(name));
    member(name);
    append_json(value, out);
  }
  // Written members whose keys sort after every object key go last.
  write_up_to(std::nullopt);
  out += '}';
}

void append_equality_key(const Json& value, std::string& out) {
  auto append_text = [&out](std::string_view text) { append_equality_text(text, out); };
  switch (value.type()) {
    case Json::value_t::null:
      out += 'n';
      return;
    case Json::value_t::boolean:
      out += value.get<bool>() ? 't' : 'f';
      return;
    case Json::value_t::number_integer:
      out += 'i';
      out += std::to_string(value.get<int64_t>());
      out += ';';
      return;
    case Json::value_t::number_unsigned:
      out += 'i';
      out += std::to_string(value.get<uint64_t>());
      out += ';';
      return;
    case Json::value_t::number_float: {
      double number = value.get<double>();
      // Comparing equal to zero sends -0.0 to +0.0, so both give the same bytes.
      if (number == 0) number = 0;  // -0.0 equals 0.0
      char bytes[sizeof number];
      std::memcpy(bytes, &number, sizeof number);
      out += 'd';
      // The double's raw bytes in host byte order; their fixed size needs no terminator.
      out.append(bytes, sizeof bytes);
      return;
    }
    case Json::value_t::string:
      append_text(value.get_ref<const std::string&>());
      return;
    case Json::value_t::array:
      out += '[';
      for (const Json& element : value) append_equality_key(element, out);
      out += ']';
      return;
    case Json::value_t::object:
      out += '{';
      for (const auto& [key, member] : value.items()) {
        // Null members are left out, as json_equal treats them like absent keys.
        if (member.is_null()) continue;
        append_text(key);
        append_equality_key(member, out);
      }
      out += '}';
      return;
    default:
      // Any other kind, such as a binary value, falls back on its dumped text behind its own tag.
      out += 'x';
      append_text(value.dump());
      return;
  }
}

std::string equality_key(const Json& value) {
  std::string key;
  append_equality_key(value, key);
  return key;
}

// Compact, with non-ASCII written as UTF-8 rather than escaped; ill-formed bytes become U+FFFD
// instead of throwing.
std::string dump_json(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

void append_json(const Json& value, std::string& out) {
  // What dump() does, written where the text goes instead of into a string of its own.
  nlohmann::detail::serializer<Json> writer(nlohmann::detail::output_adapter<char>(out), ' ',
                                            Json::error_handler_t::replace);
  // No pretty printing, no ASCII escaping and indent 0, giving the same text as dump_json.
  writer.dump(value, false, false, 0);
}

std::optional<Json> parse_json(std::string_view text) {
  // The parser takes a NUL byte for the end of the text and passes over a leading byte order mark,
  // so a value followed by a NUL and anything at all would be read as that value alone. Neither byte
  // belongs in a JSON text (a NUL inside a string is written escaped).
  if (text.find('\0') != std::string_view::npos || text.starts_with("\xEF\xBB\xBF")) return std::nullopt;
  // With exceptions off, a syntax error gives a discarded value rather than throwing.
  Json value = Json::parse(text, nullptr, false);
  if (value.is_discarded()) return std::nullopt;
  return value;
}

}  // namespace qv
