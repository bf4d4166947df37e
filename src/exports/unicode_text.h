#pragma once
// Text as the export documents handle it: a sequence of Unicode scalar values. Bytes read from the
// database that are not UTF-8 become U+FFFD, so every writer receives well-formed text.

#include <string>
#include <string_view>

namespace qv::exports {

std::u32string decode_utf8(std::string_view text);
void append_utf8(std::string& out, char32_t c);
std::string encode_utf8(std::u32string_view text);
// The same text with every malformed sequence replaced by U+FFFD.
std::string well_formed_utf8(std::string_view text);

}  // namespace qv::exports
