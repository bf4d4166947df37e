#pragma once
// Reading an archive the user chose: every check of its bytes, then its database staged for a
// restore and validated.

#include "db/json_args.h"
#include "db/operation_context.h"

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

namespace qv {

// A reader accepts whole files of 22 bytes (header without metadata) to the header, the largest
// metadata and the largest image.
inline constexpr uint64_t kMaxArchiveBytes = 22 + 8192 + 268'435'456;

struct CheckedHead {
  Json metadata;               // the metadata object as read, every key kept
  int64_t schema_version = 0;  // 0 to 3
  uint64_t image_offset = 0;
  std::string sha256;  // as the metadata states it
};

// Every check up to the image's digest, on the archive's first bytes (`head`, at least up to the
// end of its metadata when the archive has one) and its whole length, in order; the first that
// fails decides the message: "Invalid backup size", "Unsupported backup format" (magic line),
// "Invalid backup metadata", "Unsupported newer or incompatible schema", "Unsupported backup
// format" (format), "Backup belongs to a different account", "Invalid backup creation date",
// "Backup integrity verification failed" (size). The image's digest is the last check, "Backup
// integrity verification failed".
Outcome<CheckedHead> check_archive_head(std::span<const char> head, uint64_t length, std::string_view owner);

// RFC 3339 date-time with a time offset ("Z" or +hh:mm / -hh:mm), the calendar checked.
bool is_rfc3339_date_time(std::string_view text);

// Reads the archive (at most kMaxArchiveBytes + 1 bytes, however large it has grown), checks it,
// writes its database to `staging`/restore-<token>.sqlite and validates that file. Answers the
// staged restore with the metadata plus employeeCount and shiftCount as its preview, or a message;
// on every failure no new staged file remains (unless removing it failed) and the archive is only
// read. File-system failures answer "Cannot access local backup".
Outcome<StagedRestore> read_backup_archive(const std::filesystem::path& archive, const std::filesystem::path& staging,
                                           const std::string& owner);

}  // namespace qv
