/*
 * Makes random version-4 UUID text and checks text against the UUID forms. new_uuid_v4 fills 16
 * bytes from getrandom, sets the version and variant bits, and writes them as hyphenated
 * lower-case hex. is_uuid_text picks a form by length and hands it to all_hex or is_hyphenated.
 * is_new_uuid_form narrows the hyphenated form to exactly what new_uuid_v4 writes.
 */
#include "platform/uuid.h"

#include "base/text.h"

#include <sys/random.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdlib>

namespace qv::platform {

namespace {
// getrandom may fill fewer bytes than asked or be interrupted, so it is called again for the rest
// until all 16 are filled.
void fill_random(std::array<uint8_t, 16>& bytes) {
  size_t filled = 0;
  while (filled < bytes.size()) {
    ssize_t n = ::getrandom(bytes.data() + filled, bytes.size() - filled, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      std::abort();  // no entropy source at all: nothing sensible can go on
    }
    filled += static_cast<size_t>(n);
  }
}

bool is_hex(char c) { return (c >= '0' && c <= '9') || (fold_ascii(c) >= 'a' && fold_ascii(c) <= 'f'); }

bool all_hex(std::string_view text) {
  for (char c : text) {
    if (!is_hex(c)) return false;
  }
  return true;
}

bool is_hyphenated(std::string_view text) {
  if (text.size() != 36) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    // Hyphens at 8, 13, 18 and 23 make the 8-4-4-4-12 groups.
    bool hyphen_place = i == 8 || i == 13 || i == 18 || i == 23;
    if (hyphen_place ? text[i] != '-' : !is_hex(text[i])) return false;
  }
  return true;
}

bool starts_with_urn(std::string_view text) {
  constexpr std::string_view prefix = "urn:uuid:";
  return text.size() >= prefix.size() && equal_ignoring_ascii_case(text.substr(0, prefix.size()), prefix);
}
}  // namespace

std::string new_uuid_v4() {
  std::array<uint8_t, 16> bytes{};
  fill_random(bytes);
  // Byte 6's high nibble becomes 4 (the version). Byte 8's top two bits become 10, so its first
  // hex digit is 8, 9, a or b.
  bytes[6] = static_cast<uint8_t>((bytes[6] & 0x0F) | 0x40);
  bytes[8] = static_cast<uint8_t>((bytes[8] & 0x3F) | 0x80);
  static constexpr char digits[] = "0123456789abcdef";
  std::string text;
  text.reserve(36);
  for (size_t i = 0; i < bytes.size(); ++i) {
    // A hyphen before bytes 4, 6, 8 and 10 puts byte 6's high digit at text[14] and byte 8's at
    // text[19], where is_new_uuid_form checks them.
    if (i == 4 || i == 6 || i == 8 || i == 10) text.push_back('-');
    text.push_back(digits[bytes[i] >> 4]);
    text.push_back(digits[bytes[i] & 0x0F]);
  }
  return text;
}

bool is_uuid_text(std::string_view text) {
  if (text.size() == 32) return all_hex(text);
  if (text.size() == 36) return is_hyphenated(text);
  // 38 is the 36 hyphenated characters plus the two braces.
  if (text.size() == 38 && text.front() == '{' && text.back() == '}') return is_hyphenated(text.substr(1, 36));
  // 45 is the 9 characters of "urn:uuid:" plus 36.
  if (text.size() == 45 && starts_with_urn(text)) return is_hyphenated(text.substr(9));
  return false;
}

bool is_new_uuid_form(std::string_view text) {
  // is_hyphenated also accepts upper-case digits, so the loop below rejects A to F.
  if (!is_hyphenated(text) || text[14] != '4') return false;
  if (text[19] != '8' && text[19] != '9' && text[19] != 'a' && text[19] != 'b') return false;
  for (char c : text) {
    if (c >= 'A' && c <= 'F') return false;
  }
  return true;
}

}  // namespace qv::platform
