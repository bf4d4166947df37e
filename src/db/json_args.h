#pragma once
// The typed readers of request arguments, and JSON comparison, writing and parsing.

#include "base/result.h"
#include "base/text.h"

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

namespace qv {

// The typed key readers never fail: a payload that is not an object, a missing key, or a value of
// another JSON type all read as absent.

// The value under `key`, or null when the payload is not an object or has no such key.
const Json* find_key(const Json& payload, std::string_view key);
// The text under `key`; a key holding another JSON type counts as absent.
std::optional<std::string_view> text_key(const Json& payload, std::string_view key);
// The value under `key`, or null (a value that lives as long as the program) when absent.
const Json& value_or_null(const Json& payload, std::string_view key);
// `text_key`'s answer as a string of its own.
std::optional<std::string> optional_string(std::optional<std::string_view> text);
// The integer under `key`. Only JSON integers count (30.0 is not 30), and only those that fit in
// 64 signed bits.
std::optional<int64_t> integer_key(const Json& payload, std::string_view key);
// `value` as an integer under the rule of `integer_key`.
std::optional<int64_t> json_integer(const Json& value);
// The JSON boolean under `key`; 1 and "true" are not booleans.
std::optional<bool> bool_key(const Json& payload, std::string_view key);

// The check `read_text_arg` makes of a text it found: at most `max_chars` characters, no NUL.
bool text_within(std::string_view text, size_t max_chars);

// "Missing <key>" when absent or not a string; "Invalid <key>" when longer than `max_chars`
// characters or containing NUL. The text itself is returned untrimmed.
Outcome<std::string_view> read_text_arg(const Json& payload, std::string_view key, size_t max_chars);
// The checks of `read_text_arg` on a text already taken from where it is kept (nullopt: absent).
Outcome<std::string_view> check_text_arg(std::optional<std::string_view> text, std::string_view key,
                                         size_t max_chars);

// Same JSON type and value, member by member; an absent key equals null; 1 never equals 1.0.
bool json_equal(const Json& left, const Json& right);

// A text that two values share exactly when json_equal holds between them (members that are null
// are left out; numbers keep their kind), appended to `out`. Comparing these texts spares keeping
// or walking the values themselves.
void append_equality_key(const Json& value, std::string& out);
std::string equality_key(const Json& value);
// The keys of a text and of an integer, for values kept as rows rather than as JSON.
void append_equality_text(std::string_view text, std::string& out);
void append_equality_integer(int64_t number, std::string& out);

// A string's JSON text exactly as dump_json writes it, appended to `out`.
void append_json_text(std::string_view text, std::string& out);
// Whether dump_json writes the text as it stands between its quotes (printable ASCII but the quote
// and the backslash).
bool json_text_as_is(std::string_view text);
// A member written straight into an answer's text by `write` rather than kept in its tree.
struct WrittenMember {
  std::string_view key;
  std::function<void(std::string&)> write;
};
// An object's text as dump_json writes it, with `written` (keys absent from `object`, in byte
// order) each at its place in key order: an answer with large members written straight from
// their rows, without a tree of them.
void dump_object_with(const Json& object, std::initializer_list<WrittenMember> written, std::string& out);

// Compact text with keys in byte order. Never fails: invalid UTF-8 from disk becomes U+FFFD
// instead of throwing.
std::string dump_json(const Json& value);
// dump_json's text appended to `out`, without a string of its own first.
void append_json(const Json& value, std::string& out);
// Parses text; nullopt when it is not exactly one JSON value.
std::optional<Json> parse_json(std::string_view text);

}  // namespace qv
