#pragma once
// An archive's bytes checked in memory, every check a chosen file gets, in the same order: what the
// tests compare the reading of a file with.

#include "backups/archive_format.h"
#include "backups/archive_reader.h"
#include "support/sha256_reference.h"

#include <span>
#include <string_view>

namespace qv {

struct ParsedArchive {
  Json metadata;                // the metadata object as read, every key kept
  int64_t schema_version = 0;   // 0 to 3
  std::span<const char> image;  // inside the bytes given to parse_backup_archive
};

// `check_archive_head` on the whole bytes, then the image's digest.
inline Outcome<ParsedArchive> parse_backup_archive(std::span<const char> bytes, std::string_view owner) {
  auto head = check_archive_head(bytes, bytes.size(), owner);
  if (!head) return fail(head.error());
  std::span<const char> image = bytes.subspan(static_cast<size_t>(head->image_offset));
  if (head->sha256 != sha256_hex(std::string_view(image.data(), image.size()))) {
    return fail("Backup integrity verification failed");
  }
  return ParsedArchive{std::move(head->metadata), head->schema_version, image};
}

}  // namespace qv
