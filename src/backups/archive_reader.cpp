#include "backups/archive_reader.h"

#include "backups/archive_format.h"
#include "backups/backup_validation.h"
#include "backups/working_files.h"
#include "db/errors.h"
#include "platform/data_folder.h"
#include "platform/files.h"
#include "platform/uuid.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <new>

namespace qv {

namespace {
constexpr size_t kHeaderBytes = 22;

constexpr const char* kInvalidSize = "Invalid backup size";
constexpr const char* kUnsupportedFormat = "Unsupported backup format";
constexpr const char* kInvalidMetadata = "Invalid backup metadata";
constexpr const char* kUnsupportedSchema = "Unsupported newer or incompatible schema";
constexpr const char* kOtherOwner = "Backup belongs to a different account";
constexpr const char* kInvalidCreatedAt = "Invalid backup creation date";
constexpr const char* kIntegrityFailed = "Backup integrity verification failed";

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// The whole file, read until its end or until one byte more than an archive may hold.
Outcome<std::string> read_archive_bytes(const std::filesystem::path& archive) {
  // Without blocking: a chosen pipe or device must not stall the worker every operation waits for.
  FileDescriptor file(::open(archive.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (file.get() < 0) return fail(kBackupAccessError);
  struct stat info {};
  if (::fstat(file.get(), &info) != 0) return fail(kBackupAccessError);
  if (info.st_size < static_cast<off_t>(kHeaderBytes) || static_cast<uint64_t>(info.st_size) > kMaxArchiveBytes) {
    return fail(kInvalidSize);
  }
  constexpr size_t kReadLimit = kMaxArchiveBytes + 1;
  std::string bytes;
  size_t filled = 0;
  try {
    // One byte beyond the size taken, so a file that has grown since is noticed.
    bytes.resize(static_cast<size_t>(info.st_size) + 1);
    for (;;) {
      if (filled == bytes.size()) {
        if (bytes.size() == kReadLimit) break;
        bytes.resize(std::min(kReadLimit, bytes.size() * 2));
      }
      ssize_t n = ::read(file.get(), bytes.data() + filled, bytes.size() - filled);
      if (n < 0) {
        if (errno == EINTR) continue;
        return fail(kBackupAccessError);
      }
      if (n == 0) break;
      filled += static_cast<size_t>(n);
    }
  } catch (const std::bad_alloc&) {
    return fail(kBackupAccessError);
  }
  bytes.resize(filled);
  if (bytes.size() < kHeaderBytes || bytes.size() > kMaxArchiveBytes) return fail(kInvalidSize);
  return bytes;
}

bool digits(std::string_view text, size_t from, size_t count, int& value) {
  if (from + count > text.size()) return false;
  value = 0;
  for (size_t i = from; i < from + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    value = value * 10 + (text[i] - '0');
  }
  return true;
}

int days_in_month(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[month - 1];
}

Outcome<void> stage_image(std::span<const char> image, const std::filesystem::path& staged) {
  const std::array<std::span<const char>, 1> chunks{image};
  if (!platform::write_file_synced(staged, chunks)) {
    remove_database_file(staged);
    return fail(kBackupAccessError);
  }
  return {};
}
}  // namespace

bool is_rfc3339_date_time(std::string_view text) {
  // full-date "T" partial-time time-offset; RFC 3339 allows lower-case t and z, and a space
  // in place of the T.
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  if (!digits(text, 0, 4, year) || text.size() < 19 || text[4] != '-' || !digits(text, 5, 2, month) ||
      text[7] != '-' || !digits(text, 8, 2, day)) {
    return false;
  }
  if (text[10] != 'T' && text[10] != 't' && text[10] != ' ') return false;
  if (!digits(text, 11, 2, hour) || text[13] != ':' || !digits(text, 14, 2, minute) || text[16] != ':' ||
      !digits(text, 17, 2, second)) {
    return false;
  }
  if (month < 1 || month > 12 || day < 1 || day > days_in_month(year, month)) return false;
  if (hour > 23 || minute > 59 || second > 60) return false;  // 60: a leap second
  size_t pos = 19;
  if (pos < text.size() && text[pos] == '.') {
    size_t first = ++pos;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') ++pos;
    if (pos == first) return false;
  }
  std::string_view offset = text.substr(pos);
  if (offset == "Z" || offset == "z") return true;
  int offset_hours = 0, offset_minutes = 0;
  return offset.size() == 6 && (offset[0] == '+' || offset[0] == '-') && digits(offset, 1, 2, offset_hours) &&
         offset[3] == ':' && digits(offset, 4, 2, offset_minutes) && offset_hours <= 23 && offset_minutes <= 59;
}

Outcome<ParsedArchive> parse_backup_archive(std::span<const char> bytes, std::string_view owner) {
  if (bytes.size() < kHeaderBytes || bytes.size() > kMaxArchiveBytes) return fail(kInvalidSize);
  if (std::string_view(bytes.data(), kArchiveMagic.size()) != kArchiveMagic) return fail(kUnsupportedFormat);
  uint32_t length = 0;
  for (int i = 0; i < 4; ++i) length |= static_cast<uint32_t>(static_cast<unsigned char>(bytes[18 + i])) << (8 * i);
  // At least one database byte must follow the metadata.
  if (length > kMaxMetadataBytes || bytes.size() <= kHeaderBytes + length) return fail(kInvalidMetadata);
  auto metadata = parse_json(std::string_view(bytes.data() + kHeaderBytes, length));
  if (!metadata) return fail(kInvalidMetadata);

  // A value that is not an object has no keys and fails here.
  auto schema_version = integer_key(*metadata, "schemaVersion");
  if (!schema_version || *schema_version < 0 || *schema_version > 3) return fail(kUnsupportedSchema);
  if (integer_key(*metadata, "format") != kArchiveFormat) return fail(kUnsupportedFormat);
  if (text_key(*metadata, "owner") != owner) return fail(kOtherOwner);
  auto created_at = text_key(*metadata, "createdAt");
  if (!created_at || !is_rfc3339_date_time(*created_at)) return fail(kInvalidCreatedAt);

  std::span<const char> image = bytes.subspan(kHeaderBytes + length);
  if (image.size() > kMaxImageBytes) return fail(kIntegrityFailed);
  auto size = integer_key(*metadata, "size");
  if (!size || *size < 0 || static_cast<uint64_t>(*size) != image.size()) return fail(kIntegrityFailed);
  auto digest = sha256_hex(image);
  if (!digest || text_key(*metadata, "sha256") != *digest) return fail(kIntegrityFailed);
  return ParsedArchive{std::move(*metadata), *schema_version, image};
}

Outcome<StagedRestore> read_backup_archive(const std::filesystem::path& archive, const std::filesystem::path& staging,
                                           const std::string& owner) {
  auto bytes = read_archive_bytes(archive);
  if (!bytes) return std::unexpected(bytes.error());
  auto parsed = parse_backup_archive(*bytes, owner);
  if (!parsed) return std::unexpected(parsed.error());

  if (!platform::create_private_folders(staging)) return fail(kBackupAccessError);
  StagedRestore staged;
  staged.token = platform::new_uuid_v4();
  staged.staged_path = staging / ("restore-" + staged.token + ".sqlite");
  if (auto written = stage_image(parsed->image, staged.staged_path); !written) return std::unexpected(written.error());
  bytes->clear();
  bytes->shrink_to_fit();

  auto counts = validate_backup_database(staged.staged_path, owner, parsed->schema_version);
  if (!counts) {
    remove_database_file(staged.staged_path);
    return std::unexpected(counts.error());
  }
  staged.preview = std::move(parsed->metadata);
  staged.preview["employeeCount"] = counts->employees;
  staged.preview["shiftCount"] = counts->shifts;
  return staged;
}

}  // namespace qv
