#pragma once
// The one text module: UTF-8 decoding, validation and repair, trimming, ASCII folding and Unicode
// lower-casing. Texts are UTF-8 byte strings that may hold ill-formed bytes (text read from disk);
// nothing here depends on the host's locale.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

// --- UTF-8 -------------------------------------------------------------------------------------

// One step of a strict UTF-8 decoder.
struct Utf8Unit {
  char32_t value = 0;  // the scalar value; 0 when not `valid`
  size_t length = 1;   // bytes taken: a well-formed sequence, or the maximal ill-formed part of one
  bool valid = false;  // false: the bytes start no well-formed sequence (overlong forms, surrogates,
                       // values past U+10FFFF, stray continuation bytes, cut-off sequences)
};

// Decodes the unit at byte `pos`, which must lie inside `text`. An ill-formed unit is the longest
// prefix of a well-formed sequence found there (at least one byte), so that a following byte that
// can start a sequence is decoded on its own.
Utf8Unit decode_utf8(std::string_view text, size_t pos);

// Appends the UTF-8 form of the scalar value `c` (which must be one).
void append_utf8(std::string& out, char32_t c);

// The scalar values of the text, every ill-formed unit becoming one U+FFFD (as in
// `replace_invalid_utf8`).
std::u32string utf8_to_utf32(std::string_view text);

// The text with every ill-formed unit replaced by U+FFFD, as the JSON writer repairs text;
// well-formed text comes back unchanged.
std::string replace_invalid_utf8(std::string_view text);

// Number of Unicode scalar values of UTF-8 text: every byte that does not continue a sequence
// counts as one.
size_t count_characters(std::string_view text);

// Trims Unicode white space at both ends. Ill-formed bytes are never white space.
std::string_view trim_unicode(std::string_view text);

// --- ASCII folding -----------------------------------------------------------------------------

// A-Z become a-z; every other byte stays as it is.
char fold_ascii(char c);
std::string fold_ascii_text(std::string_view text);

// The NOCASE rule: same length in bytes, and equal bytes once A-Z are mapped onto a-z.
// Every other byte, including each byte of a non-ASCII character, must match exactly.
bool equal_ignoring_ascii_case(std::string_view left, std::string_view right);
// True when one element of `names` equals `name` under the NOCASE rule.
bool contains_ignoring_ascii_case(const std::vector<std::string>& names, std::string_view name);
// The NOCASE order: bytes compared unsigned once A-Z are mapped onto a-z, a prefix first.
bool less_ignoring_ascii_case(std::string_view left, std::string_view right);

// --- Unicode case --------------------------------------------------------------------------------

// Unicode lower case with the root locale's full mappings (capital I with dot above becomes i and a
// combining dot, capital sigma ending a word takes the final form), for telling names apart. Runs
// of ill-formed bytes are kept as they are and end a word. Never fails: should the case mapping
// itself fail, the text comes back unchanged.
std::string lower_case_text(std::string_view text);

}  // namespace qv
