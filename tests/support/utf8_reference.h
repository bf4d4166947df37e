#pragma once
// UTF-8 the way the tests check and print it, from the text module's own unit decoder and encoder.

#include "base/text.h"

#include <string>
#include <string_view>

namespace qv {

// True when the whole text is well-formed UTF-8.
inline bool is_valid_utf8(std::string_view text) {
  for (size_t pos = 0; pos < text.size();) {
    const Utf8Unit unit = decode_utf8(text, pos);
    if (!unit.valid) return false;
    pos += unit.length;
  }
  return true;
}

// The UTF-8 form of scalar values (which must be ones).
inline std::string utf32_to_utf8(std::u32string_view text) {
  std::string out;
  for (char32_t c : text) append_utf8(out, c);
  return out;
}

}  // namespace qv
