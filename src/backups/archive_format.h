#pragma once
// The bytes of a backup archive and the names of archives in the backups folder:
//   "QUORVALE-BACKUP-1\n", metadata length N (u32 little-endian), N bytes of metadata JSON,
//   then the database image to the end of the file.

#include "db/json_args.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

// OpenSSL's digest context, so that its header stays out of this one.
struct evp_md_ctx_st;

namespace qv {

inline constexpr std::string_view kArchiveMagic{"QUORVALE-BACKUP-1\n", 18};
inline constexpr int64_t kArchiveFormat = 1;
// Readers refuse more; the writer does not check it (the owner text is the only variable part).
inline constexpr uint32_t kMaxMetadataBytes = 8192;
// The whole image is held in memory while an archive is written or read.
inline constexpr uint64_t kMaxImageBytes = 268'435'456;
inline constexpr std::string_view kArchiveExtension = "qvbk";
inline constexpr size_t kKeptBackups = 20;
// Every digest in the metadata is this many hexadecimal digits.
inline constexpr size_t kDigestDigits = 64;

inline constexpr const char* kBackupTooLarge = "Backup exceeds size limit";

// True when the text after the last dot is exactly "qvbk". A name whose only dot is its first
// character has no extension, so ".qvbk" is not an archive.
bool has_archive_extension(std::string_view file_name);

// "2025-03-01T09:30:12.5+00:00" style: the fraction has 0, 3, 6 or 9 digits, the fewest that hold
// the nanoseconds exactly. nullopt outside years 0000 to 9999, which the four-digit form cannot hold.
std::optional<std::string> rfc3339_utc(std::chrono::sys_seconds seconds, uint32_t nanoseconds);
// The same for a time point of the system clock.
std::optional<std::string> rfc3339_utc(std::chrono::system_clock::time_point time);

// "%Y%m%dT%H%M%S" in UTC, the start of every archive name.
std::string archive_timestamp(std::chrono::system_clock::time_point time);

// Large files are read, digested and copied in pieces of this size.
inline constexpr size_t kFilePieceBytes = size_t{1} << 20;
// An uninitialised buffer of one such piece; null when the memory cannot be had.
std::unique_ptr<char[]> file_piece_buffer();

// The SHA-256 digest of bytes that arrive in pieces, so a large file need not be held whole.
class Sha256Stream {
 public:
  Sha256Stream();
  ~Sha256Stream();
  Sha256Stream(const Sha256Stream&) = delete;
  Sha256Stream& operator=(const Sha256Stream&) = delete;
  void add(std::span<const char> bytes);
  // The digest of everything added, as 64 lower-case hexadecimal digits; nullopt when any step
  // failed or it was finished before.
  std::optional<std::string> finish();

 private:
  ::evp_md_ctx_st* context_;
  bool failed_ = false;
};

struct BackupMetadata {
  std::string created_at;
  std::string owner;
  int64_t schema_version = 0;
  std::string sha256;
  uint64_t size = 0;
};

// Compact JSON, keys in byte order: createdAt, format, owner, schemaVersion, sha256, size.
std::string metadata_text(const BackupMetadata& metadata);

// The 22 bytes before the metadata: the magic line and the metadata's length. nullopt when the
// length does not fit in 32 bits.
std::optional<std::string> archive_header(std::string_view metadata);

}  // namespace qv
