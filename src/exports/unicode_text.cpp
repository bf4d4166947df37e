/*
 * Converts between UTF-8 bytes and Unicode scalar values, turning malformed input into U+FFFD.
 * decode_utf8 walks the bytes with read_sequence, which checks one sequence at its start; when
 * that fails, a single byte is replaced and the walk resumes at the next byte. encode_utf8 writes
 * each value back through append_utf8. well_formed_utf8 chains the two, but only for text holding
 * a byte of 0x80 or more, so ASCII comes back as it was.
 */
#include "exports/unicode_text.h"

#include <cstdint>

namespace qv::exports {

namespace {
constexpr char32_t kReplacement = 0xFFFD;

// The length of the well-formed sequence at the start of `text`, and its value; 0 when it is not one
// (the maximal-subpart rule then replaces one byte at a time).
size_t read_sequence(std::string_view text, char32_t& value) {
  // The cast to uint8_t keeps the range tests below correct whether plain char is signed or not.
  auto byte = [&](size_t i) { return static_cast<uint8_t>(text[i]); };
  uint8_t lead = byte(0);
  if (lead < 0x80) {
    value = lead;
    return 1;
  }
  size_t length = 0;
  char32_t min = 0;
  // Leads 0xC0 and 0xC1 fall to the final else: they could only start overlong two-byte forms.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, value = lead & 0x1F, min = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, value = lead & 0x0F, min = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, value = lead & 0x07, min = 0x10000;
  } else {
    return 0;
  }
  // A sequence cut off by the end of the text is refused, so no byte past the view is read.
  if (text.size() < length) return 0;
  for (size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return 0;
    value = (value << 6) | (byte(i) & 0x3F);
  }
  // Catches what the lead alone cannot: E0 80 80 builds 0, below 0x800 (overlong); F4 90 80 80
  // builds 0x110000; ED A0 80 builds the surrogate 0xD800.
  if (value < min || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
  return length;
}
}  // namespace

std::u32string decode_utf8(std::string_view text) {
  std::u32string out;
  // Each byte yields at most one value, so the output never outgrows this reservation.
  out.reserve(text.size());
  while (!text.empty()) {
    char32_t value = 0;
    size_t length = read_sequence(text, value);
    if (length == 0) {
      out.push_back(kReplacement);
      length = 1;
    } else {
      out.push_back(value);
    }
    text.remove_prefix(length);
  }
  return out;
}

// Expects a scalar value of at most 0x10FFFF; for example U+20AC gives E2 82 AC.
void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

std::string encode_utf8(std::u32string_view text) {
  std::string out;
  // Only a lower bound: any value above 0x7F takes two to four bytes.
  out.reserve(text.size());
  for (char32_t c : text) append_utf8(out, c);
  return out;
}

std::string well_formed_utf8(std::string_view text) {
  bool ascii = true;
  for (char c : text) ascii = ascii && static_cast<uint8_t>(c) < 0x80;
  if (ascii) return std::string(text);
  return encode_utf8(decode_utf8(text));
}

}  // namespace qv::exports
