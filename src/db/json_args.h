#pragma once
// The result protocol of every operation and the typed readers of request arguments.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

// std::map-backed: object keys are always written in ascending byte order.
using Json = nlohmann::json;
// A JSON value for the page, or the user-facing error text, unchanged.
using Result = std::expected<Json, std::string>;
template <class T>
using Outcome = std::expected<T, std::string>;

// The error side of a Result or an Outcome: the user-facing text.
inline std::unexpected<std::string> fail(std::string message) { return std::unexpected(std::move(message)); }

// {"ok": true}
Json ok_result();
// {"warnings": [...]}
Json warnings_result(const std::vector<std::string>& warnings);

// The value under `key`, or null when the payload is not an object or has no such key.
const Json* find_key(const Json& payload, std::string_view key);
// A text key holding another JSON type counts as absent.
std::optional<std::string_view> text_key(const Json& payload, std::string_view key);
// Only JSON integers count: 30.0 is not 30.
std::optional<int64_t> integer_key(const Json& payload, std::string_view key);
std::optional<int64_t> json_integer(const Json& value);
std::optional<bool> bool_key(const Json& payload, std::string_view key);

// Number of Unicode scalar values of UTF-8 text.
size_t count_characters(std::string_view text);

// "Missing <key>" when absent or not a string; "Invalid <key>" when longer than `max_chars`
// characters or containing NUL. The text itself is returned untrimmed.
Outcome<std::string_view> read_text_arg(const Json& payload, std::string_view key, size_t max_chars);

// Same JSON type and value, member by member; an absent key equals null; 1 never equals 1.0.
bool json_equal(const Json& left, const Json& right);

// Compact text; invalid UTF-8 from disk becomes U+FFFD instead of throwing.
std::string dump_json(const Json& value);
// Parses text; nullopt when it is not exactly one JSON value.
std::optional<Json> parse_json(std::string_view text);

// Trims Unicode white space at both ends.
std::string_view trim_unicode(std::string_view text);

}  // namespace qv
