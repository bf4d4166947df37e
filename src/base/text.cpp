#include "base/text.h"

#include <algorithm>
#include <array>

namespace qv {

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

char fold_ascii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
}  // namespace

size_t count_characters(std::string_view text) {
  return static_cast<size_t>(std::count_if(text.begin(), text.end(), [](char byte) {
    return (static_cast<unsigned char>(byte) & 0xC0) != 0x80;
  }));
}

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

bool equal_ignoring_ascii_case(std::string_view left, std::string_view right) {
  return left.size() == right.size() && std::equal(left.begin(), left.end(), right.begin(),
                                                   [](char a, char b) { return fold_ascii(a) == fold_ascii(b); });
}

bool contains_ignoring_ascii_case(const std::vector<std::string>& names, std::string_view name) {
  return std::ranges::any_of(names, [name](const std::string& held) { return equal_ignoring_ascii_case(held, name); });
}

}  // namespace qv
