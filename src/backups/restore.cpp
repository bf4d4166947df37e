#include "backups/restore.h"

#include "backups/archive_format.h"
#include "backups/archive_reader.h"
#include "backups/backup_archive.h"
#include "backups/backup_validation.h"
#include "backups/working_files.h"
#include "db/data_tree.h"
#include "db/errors.h"
#include "platform/crash_points.h"
#include "platform/file_moves.h"
#include "platform/files.h"
#include "platform/uuid.h"

#include <array>
#include <algorithm>
#include <fstream>
#include <memory>
#include <new>

namespace qv {

namespace {
constexpr const char* kCannotClose = "Cannot close workspace for restore";

std::filesystem::path companion(const std::filesystem::path& database, std::string_view ending) {
  return std::filesystem::path(database.native() + std::string(ending));
}

// The staged file's digest, read through a small buffer: holding it whole would only cost fresh
// memory. A file that ends before the size taken first cannot be read.
Outcome<std::string> staged_file_digest(const std::filesystem::path& staged) {
  std::error_code error;
  const uintmax_t size = std::filesystem::file_size(staged, error);
  if (error) return fail(kBackupAccessError);
  if (size > kMaxImageBytes) return fail("Restore preview exceeds size limit");
  std::ifstream in(staged, std::ios::binary);
  if (!in) return fail(kBackupAccessError);
  const auto piece = file_piece_buffer();
  if (!piece) return fail(kBackupAccessError);
  Sha256Stream digest;
  for (uintmax_t left = size; left > 0;) {
    const auto wanted = static_cast<std::streamsize>(std::min<uintmax_t>(kFilePieceBytes, left));
    if (!in.read(piece.get(), wanted)) return fail(kBackupAccessError);
    digest.add(std::span<const char>(piece.get(), static_cast<size_t>(wanted)));
    left -= static_cast<uintmax_t>(wanted);
  }
  // A digest that cannot be taken matches no preview.
  return digest.finish().value_or("");
}

// Every frame of the write-ahead log must be in the database file before the file is moved: frames
// left behind would be read later as part of whatever file then has the workspace's name.
Outcome<void> checkpoint(WorkspaceDb& db) {
  auto stmt = db.prepare("PRAGMA wal_checkpoint(TRUNCATE)");
  if (!stmt) return fail(kLocalDbError);
  auto row = stmt->step();
  if (!row || !*row) return fail(kLocalDbError);
  auto busy = stmt->integer(0);
  auto frames = stmt->integer(1);
  auto checkpointed = stmt->integer(2);
  if (!busy || !frames || !checkpointed) return fail(kLocalDbError);
  if (*busy != 0 || *frames != *checkpointed) return fail(kCannotClose);
  return {};
}

Outcome<void> reopen(std::optional<WorkspaceDb>& connection, const std::filesystem::path& database_path,
                     const std::string& owner) {
  connection.reset();
  auto db = open_workspace_database(database_path, owner, create_backup);
  if (!db) return fail(db.error());
  connection.emplace(std::move(*db));
  return {};
}

// Closes the workspace connection for good, leaving no log beside the file. Otherwise the
// workspace stays (or is again) open and the restore stops.
Outcome<void> close_workspace(WorkspaceSlot workspace, const std::filesystem::path& database_path,
                              const std::string& owner) {
  WorkspaceDb db = std::move(*workspace.connection);
  workspace.connection.reset();
  if (!db.try_close()) {
    workspace.connection.emplace(std::move(db));
    return fail(kCannotClose);
  }
  // The log outlives the close only while another connection still has the file open.
  if (platform::name_taken(companion(database_path, "-wal"))) {
    (void)reopen(workspace.connection, database_path, owner);
    return fail(kCannotClose);
  }
  return {};
}

// Puts the original file back under the workspace name after the restored file failed, and reopens it.
Outcome<void> recover(WorkspaceSlot workspace, const std::filesystem::path& database_path,
                      const std::filesystem::path& rollback, const std::string& owner, std::string message) {
  workspace.connection.reset();
  auto same = platform::same_file(rollback, database_path);
  if (same && *same) {
    // The staged file never moved: the workspace name still holds the original.
    platform::remove_file(rollback);
  } else {
    // The restored file's log and index go first: under the workspace name SQLite would read them
    // as the original's.
    for (std::string_view ending : {"-wal", "-shm"}) platform::remove_quietly(companion(database_path, ending));
    if (platform::name_taken(companion(database_path, "-wal")) ||
        !platform::move_file_replacing(rollback, database_path)) {
      workspace.locked = true;
      return fail(restore_failed_message(rollback));
    }
    platform::crash_point("restore:original-back");
  }
  if (auto reopened = reopen(workspace.connection, database_path, owner); !reopened) return reopened;
  return fail(std::move(message));
}
}  // namespace

std::string restore_failed_message(const std::filesystem::path& rollback) {
  std::error_code error;
  std::filesystem::path full = std::filesystem::absolute(rollback, error);
  return "Restore failed; original database is preserved at " + platform::path_text(error ? rollback : full);
}

Outcome<void> replace_workspace_file(const StagedRestore& staged, const std::filesystem::path& database_path,
                                     std::optional<WorkspaceDb>& connection, const std::string& owner) {
  if (!platform::is_own_regular_file(staged.staged_path) ||
      !platform::move_file_replacing(staged.staged_path, database_path)) {
    return fail("Cannot replace workspace");
  }
  platform::crash_point("restore:staged-in-place");
  auto db = open_workspace_database(database_path, owner, create_backup);
  if (!db) return fail(db.error());
  connection.reset();
  connection.emplace(std::move(*db));
  return {};
}

Outcome<void> restore_backup(WorkspaceSlot workspace, const std::filesystem::path& database_path,
                             const StagedRestore& staged, const std::string& owner) {
  auto schema_version = integer_key(staged.preview, "schemaVersion");
  if (!schema_version) return fail("Invalid restore preview");
  // A staged file that is gone has no size to read; one that turned into a link (or anything but
  // our own file) has changed: moved into place, a link would make the workspace itself a link to
  // wherever it points.
  if (!platform::name_taken(staged.staged_path)) return fail(kBackupAccessError);
  if (!platform::is_own_regular_file(staged.staged_path)) return fail("Restore preview changed; choose the backup again");
  auto digest = staged_file_digest(staged.staged_path);
  if (!digest) return std::unexpected(digest.error());
  if (text_key(staged.preview, "sha256") != *digest) return fail("Restore preview changed; choose the backup again");
  auto counts = validate_backup_database(staged.staged_path, owner, *schema_version);
  if (!counts) return std::unexpected(counts.error());
  if (!workspace.connection || !workspace.connection->is_open()) return fail("Workspace is locked");
  if (!database_path.has_parent_path()) return fail("Invalid workspace location");
  const std::filesystem::path folder = database_path.parent_path();

  auto archive = create_backup(*workspace.connection, folder / kBackupsFolder, owner, kPreRestoreLabel);
  if (!archive) return std::unexpected(archive.error());
  platform::crash_point("restore:pre-restore-written");
  if (auto checkpointed = checkpoint(*workspace.connection); !checkpointed) return checkpointed;
  if (auto closed = close_workspace(workspace, database_path, owner); !closed) return closed;
  platform::crash_point("restore:closed");

  // The original gets its second name before the staged file takes the first: at every moment the
  // workspace name holds a whole database, the original or the restored one.
  const std::filesystem::path rollback = folder / (platform::new_uuid_v4() + ".rollback.sqlite");
  if (!platform::link_file(database_path, rollback)) {
    if (auto reopened = reopen(workspace.connection, database_path, owner); !reopened) return reopened;
    return fail("Cannot preserve current database; original workspace was reopened");
  }
  platform::crash_point("restore:rollback-kept");

  // Opening the restored file may migrate it, writing archives whose pruning leaves the pre-restore
  // archive while the rollback copy lies beside the workspace (prune_backups).
  auto replaced = replace_workspace_file(staged, database_path, workspace.connection, owner);
  if (!replaced) return recover(workspace, database_path, rollback, owner, replaced.error());
  platform::crash_point("restore:reopened");
  remove_database_file(rollback);
  platform::crash_point("restore:rollback-removed");
  return {};
}

Result restore(OperationContext& context) {
  if (bool_key(context.payload, "confirmed") != true) return fail("Restore requires explicit confirmation");
  auto token = read_text_arg(context.payload, "token", 36);
  if (!token) return fail(token.error());
  std::optional<StagedRestore>& pending = context.state.pending_restore;
  if (!pending) return fail("Choose and preview a backup first");
  StagedRestore staged = std::move(*pending);
  pending.reset();
  if (staged.token != *token) {
    pending = std::move(staged);
    return fail("Restore preview expired");
  }
  const WorkspaceSlot workspace{context.state.open_workspace, context.state.workspace_locked};
  auto restored = restore_backup(workspace, context.database_path, staged, context.owner);
  // After a success only the companions are left: the staged file itself is the workspace now.
  remove_database_file(staged.staged_path);
  if (!restored) return fail(restored.error());
  return ok_result();
}

void remove_staged_copies(const std::filesystem::path& database_path) {
  const std::filesystem::path staging = database_path.parent_path() / kStagingFolder;
  if (platform::is_own_folder(staging)) platform::remove_working_files(staging, std::array{kStagedRestorePattern});
}

Result restore_preview(OperationContext& context) {
  auto chosen = context.dialogs.open_file(FileFilter{"Quorvale backup", {std::string(kArchiveExtension)}});
  if (!chosen) return Json(nullptr);
  std::optional<StagedRestore>& pending = context.state.pending_restore;
  if (pending) {
    remove_database_file(pending->staged_path);
    pending.reset();
  }
  const std::filesystem::path staging = context.database_path.parent_path() / kStagingFolder;
  if (auto made = make_working_folder(staging); !made) return std::unexpected(made.error());
  // No restore is pending now, so every staged file in the folder is left over from an earlier
  // run that ended before its restore.
  remove_staged_copies(context.database_path);
  remove_redundant_rollback_names(context.database_path);
  auto staged = read_backup_archive(*chosen, staging, context.owner);
  if (!staged) return fail(staged.error());
  Json answer = staged->preview;
  answer["token"] = staged->token;
  pending = std::move(*staged);
  return answer;
}

}  // namespace qv
