// Writing an archive of the open workspace, keeping the newest 20, and the operation `backup`.

#include "backups/archive_format.h"
#include "backups/backup_archive.h"
#include "db/errors.h"
#include "platform/clock.h"
#include "platform/crash_points.h"
#include "platform/data_folder.h"
#include "platform/files.h"
#include "platform/uuid.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <new>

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

// The online backup of the workspace's "main" into a new database file, 100 pages per step.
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
  platform::remove_quietly(std::filesystem::path(copy.native() + std::string(kJournalSuffix)));
}

Outcome<std::string> read_image(const std::filesystem::path& copy, uint64_t max_image_bytes) {
  std::error_code error;
  const uintmax_t size = std::filesystem::file_size(copy, error);
  if (error) return fail(kBackupAccessError);
  if (size > max_image_bytes) return fail(kBackupTooLarge);
  std::string image;
  try {
    image.resize(static_cast<size_t>(size));
  } catch (const std::bad_alloc&) {
    return fail(kBackupAccessError);
  }
  std::ifstream in(copy, std::ios::binary);
  if (!in.read(image.data(), static_cast<std::streamsize>(image.size())) || in.peek() != std::char_traits<char>::eof()) {
    return fail(kBackupAccessError);
  }
  return image;
}

// Steps from the copy to the archive in place; the caller removes the working files either way.
Outcome<void> write_archive(const std::filesystem::path& copy, const std::filesystem::path& pending,
                            const std::filesystem::path& archive, const std::string& owner, int64_t schema_version,
                            uint64_t max_image_bytes) {
  auto image = read_image(copy, max_image_bytes);
  if (!image) return std::unexpected(image.error());
  auto created_at = rfc3339_utc(platform::now());
  auto digest = sha256_hex(*image);
  if (!created_at || !digest) return fail(kBackupAccessError);
  const std::string metadata = metadata_text(BackupMetadata{
      .created_at = *created_at, .owner = owner, .schema_version = schema_version, .sha256 = *digest,
      .size = image->size()});
  auto header = archive_header(metadata);
  if (!header) return fail(kBackupAccessError);
  const std::array<std::span<const char>, 3> chunks{std::span<const char>(*header), std::span<const char>(metadata),
                                                    std::span<const char>(*image)};
  if (!platform::write_file_synced(pending, chunks)) return fail(kBackupAccessError);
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
  if (!platform::create_private_folders(folder)) return fail(kBackupAccessError);
  // What a backup that was killed midway left behind; only this process works in the folder.
  platform::remove_working_files(folder, kBackupWorkingFileSuffixes);
  const std::filesystem::path archive =
      folder / (archive_timestamp(platform::now()) + "-" + std::string(label) + "-" +
                platform::new_uuid_v4() + "." + std::string(kArchiveExtension));
  auto schema_version = sqlite::query_integer(db, "PRAGMA user_version");
  if (!schema_version) return fail(kLocalDbError);

  const std::filesystem::path copy = folder / (platform::new_uuid_v4() + std::string(kCopySuffix));
  if (!copy_database(db, copy)) {
    remove_copy(copy);
    return fail(kBackupAccessError);
  }
  const std::filesystem::path pending = folder / (platform::new_uuid_v4() + std::string(kPendingSuffix));
  auto written = write_archive(copy, pending, archive, owner, *schema_version, max_image_bytes);
  remove_copy(copy);
  platform::remove_quietly(pending);
  if (!written) return std::unexpected(written.error());
  platform::crash_point("backup:archive-in-place");

  if (auto pruned = prune_backups(folder, kKeptBackups); !pruned) return std::unexpected(pruned.error());
  return archive;
}

Outcome<void> prune_backups(const std::filesystem::path& folder, size_t keep) {
  auto entries = archive_entries(folder);
  if (!entries) return fail(kBackupAccessError);
  if (entries->size() <= keep) return {};
  // Names begin with the UTC second the backup started, so byte order is age order.
  std::ranges::sort(*entries, {}, [](const std::filesystem::path& entry) { return entry.filename().native(); });
  const size_t surplus = entries->size() - keep;
  for (size_t i = 0; i < surplus; ++i) {
    if (!platform::remove_file((*entries)[i])) return fail(kBackupAccessError);
  }
  return {};
}

Result backup(OperationContext& context) {
  auto archive = create_backup(context.db, context.database_path.parent_path() / "backups", context.owner, "manual");
  if (!archive) return std::unexpected(archive.error());
  return Json{{"path", platform::path_text(*archive)}, {"saved", true}};
}

}  // namespace qv
