#include "db/json_args.h"

#include <algorithm>
#include <array>

namespace qv {

Json ok_result() { return Json{{"ok", true}}; }

Json warnings_result(const std::vector<std::string>& warnings) {
  return Json{{"warnings", warnings}};
}

const Json* find_key(const Json& payload, std::string_view key) {
  if (!payload.is_object()) return nullptr;
  auto found = payload.find(key);
  return found == payload.end() ? nullptr : &*found;
}

std::optional<std::string_view> text_key(const Json& payload, std::string_view key) {
  const Json* value = find_key(payload, key);
  if (value == nullptr || !value->is_string()) return std::nullopt;
  return std::string_view(value->get_ref<const std::string&>());
}

std::optional<int64_t> json_integer(const Json& value) {
  if (value.is_number_unsigned()) {
    auto number = value.get<uint64_t>();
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

size_t count_characters(std::string_view text) {
  return static_cast<size_t>(std::count_if(text.begin(), text.end(), [](char byte) {
    return (static_cast<unsigned char>(byte) & 0xC0) != 0x80;
  }));
}

Outcome<std::string_view> read_text_arg(const Json& payload, std::string_view key, size_t max_chars) {
  auto text = text_key(payload, key);
  if (!text) return std::unexpected("Missing " + std::string(key));
  if (count_characters(*text) > max_chars || text->find('\0') != std::string_view::npos) {
    return std::unexpected("Invalid " + std::string(key));
  }
  return *text;
}

namespace {
bool is_integer(const Json& value) { return value.is_number_integer(); }

bool integers_equal(const Json& left, const Json& right) {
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
  if (is_integer(left) || is_integer(right)) return is_integer(left) && is_integer(right) && integers_equal(left, right);
  if (left.type() != right.type()) return false;
  switch (left.type()) {
    case Json::value_t::object: {
      for (const auto& [key, value] : left.items()) {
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
      return left.get<double>() == right.get<double>();
    default:
      return left == right;
  }
}

std::string dump_json(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

std::optional<Json> parse_json(std::string_view text) {
  Json value = Json::parse(text, nullptr, false);
  if (value.is_discarded()) return std::nullopt;
  return value;
}

namespace {
// Decodes one scalar value at `pos`; returns its length in bytes (1 for a stray byte).
size_t decode_at(std::string_view text, size_t pos, char32_t& out) {
  auto byte = static_cast<unsigned char>(text[pos]);
  size_t length = byte < 0x80 ? 1 : byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
  if (pos + length > text.size()) length = 1;
  char32_t value = length == 1 ? byte : byte & (0x3F >> (length - 1));
  for (size_t i = 1; i < length; ++i) value = (value << 6) | (static_cast<unsigned char>(text[pos + i]) & 0x3F);
  out = value;
  return length;
}

bool is_unicode_space(char32_t c) {
  static constexpr std::array<char32_t, 25> spaces = {
      0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x20, 0x85, 0xA0, 0x1680, 0x2000, 0x2001, 0x2002, 0x2003,
      0x2004, 0x2005, 0x2006, 0x2007, 0x2008, 0x2009, 0x200A, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000};
  return std::find(spaces.begin(), spaces.end(), c) != spaces.end();
}
}  // namespace

std::string_view trim_unicode(std::string_view text) {
  size_t begin = 0;
  while (begin < text.size()) {
    char32_t c;
    size_t length = decode_at(text, begin, c);
    if (!is_unicode_space(c)) break;
    begin += length;
  }
  size_t end = text.size();
  while (end > begin) {
    size_t start = end - 1;
    while (start > begin && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
    char32_t c;
    decode_at(text, start, c);
    if (!is_unicode_space(c)) break;
    end = start;
  }
  return text.substr(begin, end - begin);
}

}  // namespace qv
