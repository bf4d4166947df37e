/*
 * Formats the fixed parts of a backup archive: UTC timestamps for metadata and archive names, the
 * metadata JSON, and the 22-byte header. It also provides a streaming SHA-256 digest and one-piece
 * read buffers. Sha256Stream must see add calls before a single finish.
 */
#include "backups/archive_format.h"

#include <openssl/evp.h>

#include <cstdio>

namespace qv {

bool has_archive_extension(std::string_view file_name) {
  // The last dot is taken, so "a.b.qvbk" counts while "a.qvbk.tmp" does not.
  size_t dot = file_name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return false;
  return file_name.substr(dot + 1) == kArchiveExtension;
}

std::optional<std::string> rfc3339_utc(std::chrono::sys_seconds seconds, uint32_t nanoseconds) {
  using namespace std::chrono;
  // Checked before any calendar arithmetic: a file time can be anything, and day counts far
  // outside these years are not converted reliably.
  constexpr int64_t kFirst = -62'167'219'200;  // 0000-01-01T00:00:00
  constexpr int64_t kLast = 253'402'300'799;   // 9999-12-31T23:59:59
  const int64_t count = seconds.time_since_epoch().count();
  // The fraction is checked here as well, so the digit widths below never see a value above nine
  // digits.
  if (count < kFirst || count > kLast || nanoseconds > 999'999'999) return std::nullopt;
  const sys_days day = floor<days>(seconds);
  const year_month_day date(day);
  // Subtracting the day start leaves a duration under one day, so the hours stay 0 to 23.
  const hh_mm_ss clock(seconds - day);
  char text[48];
  int length = std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02d", static_cast<int>(date.year()),
                             static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                             static_cast<int>(clock.hours().count()), static_cast<int>(clock.minutes().count()),
                             static_cast<int>(clock.seconds().count()));
  // After the range check this only rules out a whole second, which gets no fraction at all.
  if (nanoseconds % 1'000'000'000 != 0) {
    // The widest exact unit wins: 500000000 ns divides by one million and gives ".500"; 1000 ns
    // gives ".000001"; 1500 ns gives ".000001500".
    if (nanoseconds % 1'000'000 == 0) {
      length += std::snprintf(text + length, sizeof text - length, ".%03u", nanoseconds / 1'000'000);
    } else if (nanoseconds % 1'000 == 0) {
      length += std::snprintf(text + length, sizeof text - length, ".%06u", nanoseconds / 1'000);
    } else {
      length += std::snprintf(text + length, sizeof text - length, ".%09u", nanoseconds);
    }
  }
  return std::string(text, static_cast<size_t>(length)) + "+00:00";
}

std::optional<std::string> rfc3339_utc(std::chrono::system_clock::time_point time) {
  using namespace std::chrono;
  const auto whole = floor<seconds>(time);
  // The sub-second part is at most 999999999 ns after flooring, so the cast to 32 bits keeps it
  // whole.
  return rfc3339_utc(whole, static_cast<uint32_t>(duration_cast<nanoseconds>(time - whole).count()));
}

// Unlike rfc3339_utc there is no year check, and the fraction is dropped: 12.7 seconds is written
// as 12.
std::string archive_timestamp(std::chrono::system_clock::time_point time) {
  using namespace std::chrono;
  const auto whole = floor<seconds>(time);
  const sys_days day = floor<days>(whole);
  const year_month_day date(day);
  const hh_mm_ss clock(whole - day);
  char text[32];
  int length = std::snprintf(text, sizeof text, "%04d%02u%02uT%02d%02d%02d", static_cast<int>(date.year()),
                             static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                             static_cast<int>(clock.hours().count()), static_cast<int>(clock.minutes().count()),
                             static_cast<int>(clock.seconds().count()));
  return std::string(text, static_cast<size_t>(length));
}

namespace {
std::string hex_digest(const unsigned char* digest, unsigned int length) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  text.reserve(length * 2);
  for (unsigned int i = 0; i < length; ++i) {
    // The high nibble comes first, so the byte 0xA5 becomes "a5".
    text.push_back(kDigits[digest[i] >> 4]);
    text.push_back(kDigits[digest[i] & 0x0F]);
  }
  return text;
}
}  // namespace

std::unique_ptr<char[]> file_piece_buffer() {
  try {
    // The piece is left uninitialised, and a failed allocation becomes null instead of an
    // exception.
    return std::make_unique_for_overwrite<char[]>(kFilePieceBytes);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

Sha256Stream::Sha256Stream() : context_(EVP_MD_CTX_new()) {
  // A null context leaves failed_ false, but add and finish test context_ themselves, so every
  // call turns into a no-op or a nullopt.
  if (context_ != nullptr && EVP_DigestInit_ex(context_, EVP_sha256(), nullptr) != 1) failed_ = true;
}

Sha256Stream::~Sha256Stream() { EVP_MD_CTX_free(context_); }

void Sha256Stream::add(std::span<const char> bytes) {
  if (context_ == nullptr || failed_) return;
  if (EVP_DigestUpdate(context_, bytes.data(), bytes.size()) != 1) failed_ = true;
}

std::optional<std::string> Sha256Stream::finish() {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int digest_length = 0;
  if (context_ == nullptr || failed_ || EVP_DigestFinal_ex(context_, digest, &digest_length) != 1) {
    failed_ = true;
    return std::nullopt;
  }
  // This marks the stream as used up, so a second finish answers nullopt instead of digesting a
  // finalised context.
  failed_ = true;  // a context is finished once
  return hex_digest(digest, digest_length);
}

std::string metadata_text(const BackupMetadata& metadata) {
  // Json keeps its keys in byte order, which is exactly the archive's key order.
  Json object = {
      {"createdAt", metadata.created_at}, {"format", kArchiveFormat},  {"owner", metadata.owner},
      {"schemaVersion", metadata.schema_version}, {"sha256", metadata.sha256}, {"size", metadata.size},
  };
  return dump_json(object);
}

std::optional<std::string> archive_header(std::string_view metadata) {
  if (metadata.size() > UINT32_MAX) return std::nullopt;
  const auto length = static_cast<uint32_t>(metadata.size());
  std::string header(kArchiveMagic);
  // The least significant byte goes first: a length of 300 gives 0x2C, 0x01, 0x00, 0x00 after the
  // 18 magic bytes.
  for (int shift = 0; shift < 32; shift += 8) header.push_back(static_cast<char>((length >> shift) & 0xFF));
  return header;
}

}  // namespace qv
