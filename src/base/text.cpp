/*
 * Implements the helpers declared in text.h on one strict decoder, decode_utf8, which every
 * scanning function calls unit by unit. Each call advances at least one byte, so every loop here
 * ends. lower_case_text splits the text into runs of well-formed units and runs of ill-formed
 * ones. It hands each well-formed run to lower_valid_run for ICU's case mapping and copies
 * ill-formed bytes through unchanged. The ASCII folding functions work byte by byte and need no
 * decoding.
 */
#include "base/text.h"

#include <unicode/ustring.h>
#include <unicode/utypes.h>

#include <algorithm>
#include <array>

namespace qv {

namespace {
// A linear search over the fixed list of code points treated as white space, called once per unit
// at each end of a trimmed text.
bool is_unicode_space(char32_t c) {
  static constexpr std::array<char32_t, 25> spaces = {
      0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x20, 0x85, 0xA0, 0x1680, 0x2000, 0x2001, 0x2002, 0x2003,
      0x2004, 0x2005, 0x2006, 0x2007, 0x2008, 0x2009, 0x200A, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000};
  return std::find(spaces.begin(), spaces.end(), c) != spaces.end();
}

// The range the second byte of a sequence must fall in, which rules out overlong forms,
// surrogates and values past U+10FFFF; later bytes are 80..BF.
struct LeadRule {
  // Total bytes of the sequence; 0 marks a byte that cannot lead one.
  size_t length;
  unsigned char second_low;
  unsigned char second_high;
};

// Every byte outside the listed ranges gets length 0 and so is ill-formed on its own: continuation
// bytes 80..BF, C0, C1 and F5..FF.
LeadRule lead_rule(unsigned char lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return {2, 0x80, 0xBF};
  if (lead == 0xE0) return {3, 0xA0, 0xBF};
  if (lead == 0xED) return {3, 0x80, 0x9F};
  if (lead >= 0xE1 && lead <= 0xEF) return {3, 0x80, 0xBF};
  if (lead == 0xF0) return {4, 0x90, 0xBF};
  if (lead == 0xF4) return {4, 0x80, 0x8F};
  if (lead >= 0xF1 && lead <= 0xF3) return {4, 0x80, 0xBF};
  return {0, 0, 0};
}

// Lower-cases one run of well-formed text through UTF-16; nullopt-like empty result on failure is
// signalled by `ok` false.
bool lower_valid_run(std::string_view run, std::string& out) {
  UErrorCode status = U_ZERO_ERROR;
  int32_t units = 0;
  // This first call only measures. With no buffer, ICU reports the needed UTF-16 length in `units`
  // and sets U_BUFFER_OVERFLOW_ERROR, which is expected here and not treated as failure.
  u_strFromUTF8(nullptr, 0, &units, run.data(), static_cast<int32_t>(run.size()), &status);
  if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) return false;
  std::u16string wide(static_cast<size_t>(units), u'\0');
  status = U_ZERO_ERROR;
  // The buffer holds exactly `units` with no room for a terminator; ICU reports that as a warning,
  // not a failure, so the check below passes.
  u_strFromUTF8(wide.data(), units, nullptr, run.data(), static_cast<int32_t>(run.size()), &status);
  if (U_FAILURE(status)) return false;

  // Lower case can lengthen the text, so a little room is added. If that is still short, ICU
  // returns the needed length, and the second attempt uses exactly that.
  std::u16string lower(wide.size() + 8, u'\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    status = U_ZERO_ERROR;
    int32_t length = u_strToLower(lower.data(), static_cast<int32_t>(lower.size()), wide.data(),
                                  static_cast<int32_t>(wide.size()), "", &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
      lower.assign(static_cast<size_t>(length), u'\0');
      continue;
    }
    if (U_FAILURE(status)) return false;
    lower.resize(static_cast<size_t>(length));
    break;
  }
  // Reached with a failure only when the second attempt also overflowed.
  if (U_FAILURE(status)) return false;

  int32_t bytes = 0;
  status = U_ZERO_ERROR;
  u_strToUTF8(nullptr, 0, &bytes, lower.data(), static_cast<int32_t>(lower.size()), &status);
  if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) return false;
  // Appends after what `out` already holds; on failure the size is cut back so no partial bytes
  // remain.
  const size_t start = out.size();
  out.resize(start + static_cast<size_t>(bytes));
  status = U_ZERO_ERROR;
  u_strToUTF8(out.data() + start, bytes, nullptr, lower.data(), static_cast<int32_t>(lower.size()), &status);
  if (U_FAILURE(status)) {
    out.resize(start);
    return false;
  }
  return true;
}
}  // namespace

Utf8Unit decode_utf8(std::string_view text, size_t pos) {
  auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(pos);
  // ASCII bytes are their own value, one byte long.
  if (lead < 0x80) return {lead, 1, true};
  const LeadRule rule = lead_rule(lead);
  if (rule.length == 0) return {};
  // Keeps the payload bits of the lead: for a two-byte lead, 0x7F >> 2 leaves the low five.
  // Example: C3 A9 gives 0x03, then (0x03 << 6) | 0x29 = 0xE9.
  char32_t value = lead & (0x7F >> rule.length);
  for (size_t i = 1; i < rule.length; ++i) {
    // A cut-off or out-of-range byte ends the unit after the `i` bytes already accepted, so the
    // offending byte is decoded anew. For example, E2 82 followed by 'A' gives an invalid unit of
    // length 2, then 'A'.
    if (pos + i >= text.size()) return {0, i, false};
    const unsigned char next = byte(pos + i);
    const unsigned char low = i == 1 ? rule.second_low : 0x80;
    const unsigned char high = i == 1 ? rule.second_high : 0xBF;
    if (next < low || next > high) return {0, i, false};
    value = (value << 6) | (next & 0x3F);
  }
  return {value, rule.length, true};
}

void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    // Two bytes carry 11 bits, three carry 16 and four carry 21; 0xE9 becomes C3 A9.
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

std::u32string utf8_to_utf32(std::string_view text) {
  std::u32string out;
  // Each unit takes at least one byte, so the byte count bounds the number of values.
  out.reserve(text.size());
  for (size_t pos = 0; pos < text.size();) {
    const Utf8Unit unit = decode_utf8(text, pos);
    out.push_back(unit.valid ? unit.value : U'\uFFFD');
    pos += unit.length;
  }
  return out;
}

std::string replace_invalid_utf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t pos = 0; pos < text.size();) {
    const Utf8Unit unit = decode_utf8(text, pos);
    if (unit.valid) {
      out.append(text.substr(pos, unit.length));
    } else {
      // The UTF-8 form of U+FFFD, written once per ill-formed unit however many bytes that unit
      // took.
      out += "\xEF\xBF\xBD";
    }
    pos += unit.length;
  }
  return out;
}

size_t count_characters(std::string_view text) {
  return static_cast<size_t>(std::count_if(text.begin(), text.end(), [](char byte) {
    // Ill-formed text is counted the same way, so stray continuation bytes add nothing.
    return (static_cast<unsigned char>(byte) & 0xC0) != 0x80;
  }));
}

std::string_view trim_unicode(std::string_view text) {
  size_t begin = 0;
  while (begin < text.size()) {
    const Utf8Unit unit = decode_utf8(text, begin);
    if (!unit.valid || !is_unicode_space(unit.value)) break;
    begin += unit.length;
  }
  size_t end = text.size();
  while (end > begin) {
    // Every white space character is well-formed, so only a unit that ends exactly at `end` and
    // starts at a lead byte can be one.
    size_t start = end - 1;
    while (start > begin && end - start < 4 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
    const Utf8Unit unit = decode_utf8(text, start);
    // Example: for "a" C2 A0, end 3 steps back to start 1. The unit there decodes to A0 with
    // length 2, 1 + 2 = 3, and A0 is listed, so end becomes 1 and "a" remains.
    if (!unit.valid || start + unit.length != end || !is_unicode_space(unit.value)) break;
    end = start;
  }
  return text.substr(begin, end - begin);
}

char fold_ascii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string fold_ascii_text(std::string_view text) {
  std::string folded(text);
  std::ranges::transform(folded, folded.begin(), fold_ascii);
  return folded;
}

bool equal_ignoring_ascii_case(std::string_view left, std::string_view right) {
  return left.size() == right.size() && std::equal(left.begin(), left.end(), right.begin(),
                                                   [](char a, char b) { return fold_ascii(a) == fold_ascii(b); });
}

bool contains_ignoring_ascii_case(const std::vector<std::string>& names, std::string_view name) {
  return std::ranges::any_of(names, [name](const std::string& held) { return equal_ignoring_ascii_case(held, name); });
}

bool less_ignoring_ascii_case(std::string_view left, std::string_view right) {
  return std::ranges::lexicographical_compare(left, right, [](char a, char b) {
    // Compared as unsigned, so bytes of non-ASCII characters sort after all ASCII.
    return static_cast<unsigned char>(fold_ascii(a)) < static_cast<unsigned char>(fold_ascii(b));
  });
}

std::string lower_case_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t pos = 0;
  // Alternates two kinds of run: a maximal run of well-formed units, lowered as one piece, then a
  // run of ill-formed units copied byte for byte.
  while (pos < text.size()) {
    size_t run_end = pos;
    while (run_end < text.size()) {
      const Utf8Unit unit = decode_utf8(text, run_end);
      if (!unit.valid) break;
      run_end += unit.length;
    }
    // Any mapping failure gives up on the whole text and returns it as it came, discarding what
    // was built.
    if (run_end > pos && !lower_valid_run(text.substr(pos, run_end - pos), out)) return std::string(text);
    pos = run_end;
    while (pos < text.size()) {
      const Utf8Unit unit = decode_utf8(text, pos);
      if (unit.valid) break;
      out.append(text.substr(pos, unit.length));
      pos += unit.length;
    }
  }
  return out;
}

}  // namespace qv
