/*
 * Checks an archive the user chose and stages its database for a restore. One streaming pass
 * measures the file, keeps its head and digests its image. The head is then checked field by field
 * and the digest compared. Only after that is the image copied again into a uniquely named staged
 * file. That copy is digested again and the file validated as a database.
 */
#include "backups/archive_reader.h"

#include "backups/archive_format.h"
#include "backups/backup_validation.h"
#include "backups/working_files.h"
#include "db/errors.h"
#include "platform/data_folder.h"
#include "platform/file_descriptor.h"
#include "platform/files.h"
#include "platform/uuid.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <memory>
#include <new>
#include <optional>

namespace qv {

namespace {
// 18 bytes of magic line followed by the 4-byte metadata length.
constexpr size_t kHeaderBytes = 22;

constexpr const char* kInvalidSize = "Invalid backup size";
constexpr const char* kUnsupportedFormat = "Unsupported backup format";
constexpr const char* kInvalidMetadata = "Invalid backup metadata";
constexpr const char* kUnsupportedSchema = "Unsupported newer or incompatible schema";
constexpr const char* kOtherOwner = "Backup belongs to a different account";
constexpr const char* kInvalidCreatedAt = "Invalid backup creation date";
constexpr const char* kIntegrityFailed = "Backup integrity verification failed";

using platform::FileDescriptor;

constexpr size_t kFilePieceBytes = size_t{1} << 20;
// The header and the longest metadata: all of an archive that is not its image.
constexpr size_t kLongestHead = kHeaderBytes + kMaxMetadataBytes;

// Precondition: bytes holds at least the 22 header bytes; bytes 18 to 21 are read as
// little-endian.
uint32_t metadata_length(std::span<const char> bytes) {
  uint32_t length = 0;
  for (int i = 0; i < 4; ++i) length |= static_cast<uint32_t>(static_cast<unsigned char>(bytes[18 + i])) << (8 * i);
  return length;
}

// One reading of the whole archive through a small buffer: its length (at most one byte more than
// an archive may hold, however large it has grown), its first bytes up to the end of the longest
// metadata, and the digest of what follows the metadata its header announces. The archive is never
// held whole: touching that much fresh memory costs more than reading the file twice.
struct ArchiveScan {
  uint64_t length = 0;
  std::string head;
  std::optional<std::string> image_digest;  // none when the header announces no readable metadata
};

Outcome<ArchiveScan> scan_archive(int fd) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) return fail(kBackupAccessError);
  // This first size check uses the size at open time; the read loop below checks again, because
  // the file can change while it is read.
  if (info.st_size < static_cast<off_t>(kHeaderBytes) || static_cast<uint64_t>(info.st_size) > kMaxArchiveBytes) {
    return fail(kInvalidSize);
  }
  // One byte past the largest archive is read, so a file that grew past the limit is caught after
  // the loop without reading all of it.
  constexpr uint64_t kReadLimit = kMaxArchiveBytes + 1;
  ArchiveScan scan;
  std::optional<uint64_t> image_offset;
  Sha256Stream digest;
  const auto piece = file_piece_buffer();
  if (!piece) return fail(kBackupAccessError);
  try {
    scan.head.reserve(kLongestHead);
  } catch (const std::bad_alloc&) {
    return fail(kBackupAccessError);
  }
  while (scan.length < kReadLimit) {
    // Each read is capped at the bytes left up to kReadLimit, so the loop never reads past that
    // byte.
    const auto wanted = static_cast<size_t>(std::min<uint64_t>(kFilePieceBytes, kReadLimit - scan.length));
    const ssize_t n = ::read(fd, piece.get(), wanted);
    if (n < 0) {
      // Any error other than EINTR fails the scan, including EAGAIN on the non-blocking
      // descriptor.
      if (errno == EINTR) continue;
      return fail(kBackupAccessError);
    }
    if (n == 0) break;
    std::span<const char> bytes(piece.get(), static_cast<size_t>(n));
    const uint64_t at = scan.length;
    scan.length += bytes.size();
    // Only the first kLongestHead bytes are kept; later pieces are only digested.
    if (scan.head.size() < kLongestHead) {
      scan.head.append(bytes.data(), std::min(bytes.size(), kLongestHead - scan.head.size()));
      // The offset is fixed once the header is complete. A length above kMaxMetadataBytes leaves
      // it unset, so no digest is taken and check_archive_head rejects the metadata.
      if (!image_offset && scan.head.size() >= kHeaderBytes) {
        const uint32_t length = metadata_length(std::span<const char>(scan.head));
        if (length <= kMaxMetadataBytes) image_offset = kHeaderBytes + length;
      }
    }
    if (image_offset && scan.length > *image_offset) {
      // Only the part past the metadata is digested. With 100 metadata bytes the offset is 122, so
      // a first piece read at 0 skips 122 bytes and later pieces skip none.
      const uint64_t skip = *image_offset > at ? *image_offset - at : 0;
      digest.add(bytes.subspan(static_cast<size_t>(skip)));
    }
  }
  if (scan.length < kHeaderBytes || scan.length > kMaxArchiveBytes) return fail(kInvalidSize);
  if (image_offset) scan.image_digest = digest.finish();
  return scan;
}

// Fails when the field runs past the text or holds a non-digit; value is then partial and must not
// be used.
bool digits(std::string_view text, size_t from, size_t count, int& value) {
  if (from + count > text.size()) return false;
  value = 0;
  for (size_t i = from; i < from + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    value = value * 10 + (text[i] - '0');
  }
  return true;
}

// Precondition: month is 1 to 12. The leap rule makes 1900 28 days and 2000 and 0000 29 days.
int days_in_month(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[month - 1];
}

bool write_all(int fd, std::span<const char> bytes) {
  while (!bytes.empty()) {
    // Short writes are resumed from where they stopped until every byte is written.
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes = bytes.subspan(static_cast<size_t>(n));
  }
  return true;
}

// The image read a second time from the open archive and written into the staged file, taking its
// digest again: the archive may have changed since it was checked, and only the image that was
// checked may be staged.
Outcome<void> stage_image(int archive, uint64_t offset, uint64_t size, const std::string& checked_digest,
                          const std::filesystem::path& staged) {
  // O_EXCL refuses a file already at the staged path and O_NOFOLLOW a symbolic link, so nothing
  // existing is overwritten.
  FileDescriptor out(::open(staged.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                            static_cast<mode_t>(platform::kPrivateFileMode)));
  if (out.get() < 0) return fail(kBackupAccessError);
  // Every failure after the file was created removes it, so a half-written image does not stay
  // behind.
  auto failed = [&](const char* message) {
    remove_database_file(staged);
    return fail(message);
  };
  const auto piece = file_piece_buffer();
  if (!piece) return failed(kBackupAccessError);
  Sha256Stream digest;
  uint64_t copied = 0;
  while (copied < size) {
    const ssize_t n = ::pread(archive, piece.get(), static_cast<size_t>(std::min<uint64_t>(kFilePieceBytes, size - copied)),
                              static_cast<off_t>(offset + copied));
    if (n < 0) {
      if (errno == EINTR) continue;
      return failed(kBackupAccessError);
    }
    // The archive ended before the checked image size was copied, so it shrank after the scan.
    if (n == 0) return failed(kIntegrityFailed);
    const std::span<const char> bytes(piece.get(), static_cast<size_t>(n));
    digest.add(bytes);
    if (!write_all(out.get(), bytes)) return failed(kBackupAccessError);
    copied += bytes.size();
  }
  // A failed digest gives nullopt, which never equals the checked text, so it fails too.
  if (digest.finish() != checked_digest) return failed(kIntegrityFailed);
  // The sync runs before close, and both results count, so a staged file is only accepted once its
  // bytes reached the disk.
  const bool synced = ::fsync(out.get()) == 0;
  if (!out.close() || !synced) return failed(kBackupAccessError);
  return {};
}
}  // namespace

bool is_rfc3339_date_time(std::string_view text) {
  // full-date "T" partial-time time-offset; RFC 3339 allows lower-case t and z, and a space
  // in place of the T.
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  // digits checks its own bounds. The size test before any direct index then makes positions up to
  // 18 readable.
  if (!digits(text, 0, 4, year) || text.size() < 19 || text[4] != '-' || !digits(text, 5, 2, month) ||
      text[7] != '-' || !digits(text, 8, 2, day)) {
    return false;
  }
  if (text[10] != 'T' && text[10] != 't' && text[10] != ' ') return false;
  if (!digits(text, 11, 2, hour) || text[13] != ':' || !digits(text, 14, 2, minute) || text[16] != ':' ||
      !digits(text, 17, 2, second)) {
    return false;
  }
  // The month is checked before days_in_month is called, which the || order ensures.
  if (month < 1 || month > 12 || day < 1 || day > days_in_month(year, month)) return false;
  if (hour > 23 || minute > 59 || second > 60) return false;  // 60: a leap second
  size_t pos = 19;
  // The fraction may have any number of digits, but at least one.
  if (pos < text.size() && text[pos] == '.') {
    size_t first = ++pos;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') ++pos;
    if (pos == first) return false;
  }
  std::string_view offset = text.substr(pos);
  if (offset == "Z" || offset == "z") return true;
  int offset_hours = 0, offset_minutes = 0;
  // The remainder must be exactly Z, z or a six-character offset, so an empty or longer tail
  // fails.
  return offset.size() == 6 && (offset[0] == '+' || offset[0] == '-') && digits(offset, 1, 2, offset_hours) &&
         offset[3] == ':' && digits(offset, 4, 2, offset_minutes) && offset_hours <= 23 && offset_minutes <= 59;
}

Outcome<CheckedHead> check_archive_head(std::span<const char> head, uint64_t length, std::string_view owner) {
  // Precondition: head holds the first min(length, 22 + kMaxMetadataBytes) bytes of the archive,
  // which is what scan_archive keeps.
  if (length < kHeaderBytes || length > kMaxArchiveBytes) return fail(kInvalidSize);
  if (std::string_view(head.data(), kArchiveMagic.size()) != kArchiveMagic) return fail(kUnsupportedFormat);
  const uint32_t n = metadata_length(head);
  // At least one database byte must follow the metadata.
  if (n > kMaxMetadataBytes || length <= kHeaderBytes + n) return fail(kInvalidMetadata);
  auto metadata = parse_json(std::string_view(head.data() + kHeaderBytes, n));
  if (!metadata) return fail(kInvalidMetadata);

  // A value that is not an object has no keys and fails here.
  auto schema_version = integer_key(*metadata, "schemaVersion");
  if (!schema_version || *schema_version < 0 || *schema_version > 3) return fail(kUnsupportedSchema);
  // A missing or non-integer key gives nullopt, which differs from the format, so it fails as
  // well; the owner test works the same way.
  if (integer_key(*metadata, "format") != kArchiveFormat) return fail(kUnsupportedFormat);
  if (text_key(*metadata, "owner") != owner) return fail(kOtherOwner);
  auto created_at = text_key(*metadata, "createdAt");
  if (!created_at || !is_rfc3339_date_time(*created_at)) return fail(kInvalidCreatedAt);

  const uint64_t image_size = length - kHeaderBytes - n;
  // This can happen when the metadata is short: with 100 metadata bytes and a file of the greatest
  // length, the image would be 8092 bytes over the image limit.
  if (image_size > kMaxImageBytes) return fail(kIntegrityFailed);
  auto size = integer_key(*metadata, "size");
  // The negative check comes first, so the cast to unsigned cannot turn a negative size into a
  // match.
  if (!size || *size < 0 || static_cast<uint64_t>(*size) != image_size) return fail(kIntegrityFailed);
  auto sha256 = text_key(*metadata, "sha256");
  if (!sha256) return fail(kIntegrityFailed);
  return CheckedHead{std::move(*metadata), *schema_version, kHeaderBytes + n, std::string(*sha256)};
}

Outcome<StagedRestore> read_backup_archive(const std::filesystem::path& archive, const std::filesystem::path& staging,
                                           const std::string& owner) {
  // Without blocking: a chosen pipe or device must not stall the worker every operation waits for.
  FileDescriptor file(::open(archive.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (file.get() < 0) return fail(kBackupAccessError);
  auto scan = scan_archive(file.get());
  if (!scan) return std::unexpected(scan.error());
  auto parsed = check_archive_head(std::span<const char>(scan->head), scan->length, owner);
  if (!parsed) return std::unexpected(parsed.error());
  // A missing digest covers both unreadable metadata and a failed digest; either way the stated
  // sha256 is not met.
  if (!scan->image_digest || *scan->image_digest != parsed->sha256) return fail(kIntegrityFailed);

  if (auto made = make_working_folder(staging); !made) return std::unexpected(made.error());
  StagedRestore staged;
  // A fresh token per restore gives every staged file its own name, which the exclusive create in
  // stage_image needs.
  staged.token = platform::new_uuid_v4();
  staged.staged_path = staging / ("restore-" + staged.token + ".sqlite");
  // The image size comes from the scan, which the head check tied to the stated size.
  if (auto written = stage_image(file.get(), parsed->image_offset, scan->length - parsed->image_offset,
                                 parsed->sha256, staged.staged_path);
      !written) {
    return std::unexpected(written.error());
  }
  // The archive is closed before validation, which only needs the staged copy.
  file.close();

  auto counts = validate_backup_database(staged.staged_path, owner, parsed->schema_version);
  if (!counts) {
    // The staged file is removed here, because stage_image only cleans up after its own failures.
    remove_database_file(staged.staged_path);
    return std::unexpected(counts.error());
  }
  // The preview is the metadata as read, every key kept, with the two counts added or replaced.
  staged.preview = std::move(parsed->metadata);
  staged.preview["employeeCount"] = counts->employees;
  staged.preview["shiftCount"] = counts->shifts;
  return staged;
}

}  // namespace qv
