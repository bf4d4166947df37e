#pragma once
// Text helpers shared by every layer. Texts are UTF-8 byte strings; nothing here depends on the
// host's locale.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

// Number of Unicode scalar values of UTF-8 text: every byte that does not continue a sequence
// counts as one.
size_t count_characters(std::string_view text);

// Trims Unicode white space at both ends. Bytes that are not UTF-8 are never white space.
std::string_view trim_unicode(std::string_view text);

// The NOCASE rule: same length in bytes, and equal bytes once A-Z are mapped onto a-z.
// Every other byte, including each byte of a non-ASCII character, must match exactly.
bool equal_ignoring_ascii_case(std::string_view left, std::string_view right);
// True when one element of `names` equals `name` under the NOCASE rule.
bool contains_ignoring_ascii_case(const std::vector<std::string>& names, std::string_view name);

}  // namespace qv
