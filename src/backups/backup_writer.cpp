// Writing an archive of the open workspace, keeping the newest 20, and the operation `backup`.

#include "backups/archive_format.h"
#include "backups/backup_archive.h"
#include "backups/working_files.h"
#include "db/errors.h"
#include "platform/clock.h"
#include "platform/crash_points.h"
#include "platform/data_folder.h"
#include "platform/file_descriptor.h"
#include "platform/files.h"
#include "platform/uuid.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>

namespace qv {

namespace {
// Another process holding the database must fail the copy at once rather than stall the one
// worker that every operation waits for. The workspace connection carries a busy timeout for its
// own statements, and the online backup would wait through it, so it is off while copying.
class BusyWaitOff {
 public:
  explicit BusyWaitOff(WorkspaceDb& db) : db_(db) {
    if (auto timeout = sqlite::query_integer(db_, "PRAGMA busy_timeout"); timeout) {
      saved_ = static_cast<int>(*timeout);
      ready_ = sqlite3_busy_timeout(db_.raw(), 0) == SQLITE_OK;
    }
  }
  ~BusyWaitOff() {
    if (ready_) sqlite3_busy_timeout(db_.raw(), saved_);
  }
  BusyWaitOff(const BusyWaitOff&) = delete;
  BusyWaitOff& operator=(const BusyWaitOff&) = delete;
  bool ready() const { return ready_; }

 private:
  WorkspaceDb& db_;
  int saved_ = 0;
  bool ready_ = false;
};

// The online backup of the workspace's "main" into a new database file, 100 pages per step. The
// copy lives only until its bytes are in the archive, so it is written without a journal and
// without waiting for the disk: a copy cut short is removed, never read.
bool copy_database(WorkspaceDb& db, const std::filesystem::path& copy) {
  BusyWaitOff no_wait(db);
  if (!no_wait.ready()) return false;
  // Absolute, because the system's SQLite reads a name that begins with "file:" as a URI.
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(copy, error);
  if (error) return false;
  // Private like the workspace itself; its journal takes the same mode.
  if (!platform::create_private_file(absolute)) return false;
  auto target =
      sqlite::Connection::open(absolute.string(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX);
  if (!target) return false;
  if (!target->exec("PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF")) return false;
  sqlite3_backup* backup = sqlite3_backup_init(target->raw(), "main", db.raw(), "main");
  if (backup == nullptr) return false;
  int step = SQLITE_OK;
  do {
    step = sqlite3_backup_step(backup, 100);
    platform::crash_point("backup:copy-step");
  } while ((step & 0xFF) == SQLITE_OK);
  const int finished = sqlite3_backup_finish(backup);
  target->close();
  return (step & 0xFF) == SQLITE_DONE && finished == SQLITE_OK;
}

void remove_copy(const std::filesystem::path& copy) {
  platform::remove_quietly(copy);
  // A copy interrupted inside its transaction may leave its rollback journal beside it.
  platform::remove_quietly(std::filesystem::path(copy.native() + std::string(kRollbackJournal[0])));
}

using platform::FileDescriptor;

// Whether the archive's name is "<timestamp>-<label>-...", as create_backup names it.
bool is_labelled(const std::filesystem::path& archive, std::string_view label) {
  constexpr size_t kTimestampLength = std::string_view("YYYYMMDDTHHMMSS").size();
  const std::string name = archive.filename().string();
  return name.size() > kTimestampLength &&
         name.substr(kTimestampLength).starts_with("-" + std::string(label) + "-");
}

bool write_all_at(int fd, std::span<const char> bytes, off_t offset) {
  while (!bytes.empty()) {
    const ssize_t n = ::pwrite(fd, bytes.data(), bytes.size(), offset);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes = bytes.subspan(static_cast<size_t>(n));
    offset += n;
  }
  return true;
}

// Steps from the copy to the archive in place; the caller removes the working files either way.
// The image goes through a small buffer once: each piece is added to the digest and written at its
// place after the metadata, whose length is known before the digest (always 64 digits), and the
// header and metadata are written last, in front of it.
Outcome<void> write_archive(const std::filesystem::path& copy, const std::filesystem::path& pending,
                            const std::filesystem::path& archive, const std::string& owner, int64_t schema_version,
                            uint64_t max_image_bytes) {
  FileDescriptor in(::open(copy.c_str(), O_RDONLY | O_CLOEXEC));
  if (in.get() < 0) return fail(kBackupAccessError);
  struct stat info {};
  if (::fstat(in.get(), &info) != 0) return fail(kBackupAccessError);
  const auto size = static_cast<uint64_t>(info.st_size);
  if (size > max_image_bytes) return fail(kBackupTooLarge);

  auto created_at = rfc3339_utc(platform::now());
  if (!created_at) return fail(kBackupAccessError);
  BackupMetadata metadata{.created_at = *created_at, .owner = owner, .schema_version = schema_version,
                          .sha256 = std::string(kDigestDigits, '0'), .size = size};
  const size_t metadata_length = metadata_text(metadata).size();
  const auto image_offset = static_cast<off_t>(kArchiveMagic.size() + 4 + metadata_length);

  FileDescriptor out(::open(pending.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC,
                            static_cast<mode_t>(platform::kPrivateFileMode)));
  if (out.get() < 0) return fail(kBackupAccessError);
  const auto piece = file_piece_buffer();
  if (!piece) return fail(kBackupAccessError);
  Sha256Stream digest;
  uint64_t copied = 0;
  for (;;) {
    const ssize_t n = ::read(in.get(), piece.get(), kFilePieceBytes);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(kBackupAccessError);
    }
    if (n == 0) break;
    const std::span<const char> bytes(piece.get(), static_cast<size_t>(n));
    // The size was taken first; a copy that differs from it is not the image the metadata describes.
    if (copied + bytes.size() > size) return fail(kBackupAccessError);
    digest.add(bytes);
    if (!write_all_at(out.get(), bytes, image_offset + static_cast<off_t>(copied))) return fail(kBackupAccessError);
    copied += bytes.size();
  }
  if (copied != size) return fail(kBackupAccessError);
  auto sha256 = digest.finish();
  if (!sha256 || sha256->size() != kDigestDigits) return fail(kBackupAccessError);
  metadata.sha256 = std::move(*sha256);
  const std::string text = metadata_text(metadata);
  auto header = archive_header(text);
  if (!header || text.size() != metadata_length) return fail(kBackupAccessError);
  if (!write_all_at(out.get(), *header, 0) || !write_all_at(out.get(), text, static_cast<off_t>(header->size()))) {
    return fail(kBackupAccessError);
  }
  if (::fsync(out.get()) != 0 || !out.close()) return fail(kBackupAccessError);
  platform::crash_point("backup:pending-written");
  if (!platform::commit_file_replace(pending, archive)) return fail(kBackupAccessError);
  return {};
}
}  // namespace

Outcome<std::filesystem::path> create_backup(WorkspaceDb& db, const std::filesystem::path& folder,
                                             const std::string& owner, std::string_view label) {
  return create_backup_within(db, folder, owner, label, kMaxImageBytes);
}

Outcome<std::filesystem::path> create_backup_within(WorkspaceDb& db, const std::filesystem::path& folder,
                                                    const std::string& owner, std::string_view label,
                                                    uint64_t max_image_bytes) {
  if (auto made = make_working_folder(folder); !made) return std::unexpected(made.error());
  // What a backup that was killed midway left behind; only this process works in the folder.
  platform::remove_working_files(folder, kBackupWorkingFiles);
  const std::filesystem::path archive =
      folder / (archive_timestamp(platform::now()) + "-" + std::string(label) + "-" +
                platform::new_uuid_v4() + "." + std::string(kArchiveExtension));
  auto schema_version = sqlite::query_integer(db, "PRAGMA user_version");
  if (!schema_version) return fail(kLocalDbError);

  const std::filesystem::path copy = folder / (platform::new_uuid_v4() + std::string(kBackupCopyPattern.ending));
  if (!copy_database(db, copy)) {
    remove_copy(copy);
    return fail(kBackupAccessError);
  }
  const std::filesystem::path pending = folder / (platform::new_uuid_v4() + std::string(kPendingArchivePattern.ending));
  auto written = write_archive(copy, pending, archive, owner, *schema_version, max_image_bytes);
  remove_copy(copy);
  platform::remove_quietly(pending);
  if (!written) return std::unexpected(written.error());
  platform::crash_point("backup:archive-in-place");

  if (auto pruned = prune_backups(folder, kKeptBackups, archive); !pruned) return std::unexpected(pruned.error());
  return archive;
}

Outcome<void> prune_backups(const std::filesystem::path& folder, size_t keep, const std::filesystem::path& written) {
  auto entries = archive_entries(folder);
  if (!entries) return fail(kBackupAccessError);
  if (entries->size() <= keep) return {};
  const size_t surplus = entries->size() - keep;
  // The archive just written is what its caller answers with or relies on (a restore's way back):
  // it stays even when older names sort after it, as they do once the clock was set back. Once a
  // restore has replaced the workspace, opening the restored file may migrate it and write archives
  // of its own, in the restore itself or, after a kill, at the next start; the rollback copy goes as
  // soon as the file has opened, and the pre-restore archive is then the only way back. So none
  // goes while a rollback copy lies beside the workspace.
  const bool restore_under_way = !rollback_copies_in(folder.parent_path()).empty();
  std::erase_if(*entries, [&](const std::filesystem::path& entry) {
    return entry.filename() == written.filename() || (restore_under_way && is_labelled(entry, kPreRestoreLabel));
  });
  // Names begin with the UTC second the backup started, so byte order is age order.
  std::ranges::sort(*entries, {}, [](const std::filesystem::path& entry) { return entry.filename().native(); });
  for (size_t i = 0; i < surplus && i < entries->size(); ++i) {
    if (!platform::remove_file((*entries)[i])) return fail(kBackupAccessError);
  }
  return {};
}

}  // namespace qv
