#include "backups/backup_archive.h"
#include "backups/restore.h"
#include "backups/working_files.h"
#include "platform/file_moves.h"
#include "platform/files.h"

#include <algorithm>
#include <functional>

namespace qv {

namespace {
// The rollback copies beside the workspace file, newest first.
std::vector<std::filesystem::path> rollback_copies(const std::filesystem::path& database_path) {
  std::vector<std::filesystem::path> copies = rollback_copies_in(database_path.parent_path());
  auto written = [](const std::filesystem::path& path) {
    const auto time = platform::entry_last_write_time(path);
    return time ? std::pair(time->seconds, time->nanoseconds) : std::pair(std::chrono::sys_seconds{}, 0u);
  };
  std::ranges::sort(copies, std::greater{}, written);
  return copies;
}

Outcome<WorkspaceDb> put_back(const std::filesystem::path& copy, const std::filesystem::path& database_path,
                              const std::string& owner) {
  // The log and index of the file in place would be read as the copy's under the workspace name.
  for (std::string_view ending : {"-wal", "-shm"}) {
    platform::remove_quietly(std::filesystem::path(database_path.native() + std::string(ending)));
  }
  if (!platform::move_file_replacing(copy, database_path)) return fail(restore_failed_message(copy));
  return open_workspace_database(database_path, owner, create_backup);
}
}  // namespace

Outcome<WorkspaceDb> open_workspace_after_restore(const std::filesystem::path& database_path, const std::string& owner) {
  remove_redundant_rollback_names(database_path);
  const std::vector<std::filesystem::path> copies = rollback_copies(database_path);
  if (copies.empty()) return open_workspace_database(database_path, owner, create_backup);
  // Opening a missing workspace would make an empty one and take it for the restored file.
  if (!platform::name_taken(database_path)) return put_back(copies.front(), database_path, owner);
  // A migration of the restored file writes its archives while the copies lie here, so their
  // pruning leaves the pre-restore archive, the way back once the copies go.
  auto restored = open_workspace_database(database_path, owner, create_backup);
  if (!restored) return put_back(copies.front(), database_path, owner);
  for (const auto& copy : copies) remove_database_file(copy);
  return restored;
}

}  // namespace qv
