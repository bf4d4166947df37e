/*
 * Creates and checks the private working folders, and finds or removes the working files of
 * backups and restores by their name patterns. A database file is always removed together with
 * each companion ending in platform::kSqliteCompanions.
 */
#include "backups/working_files.h"

#include "db/errors.h"
#include "platform/data_folder.h"
#include "platform/file_moves.h"

namespace qv {

Outcome<void> make_working_folder(const std::filesystem::path& folder) {
  if (!platform::create_private_folders(folder)) return fail(kBackupAccessError);
  if (!platform::is_own_folder(folder)) {
    return fail(std::string(kBackupAccessError) + ": " + platform::path_text(folder) +
                " is a link or not a folder of this user");
  }
  return {};
}

void remove_database_file(const std::filesystem::path& path) {
  platform::remove_quietly(path);
  for (std::string_view ending : platform::kSqliteCompanions) {
    platform::remove_quietly(std::filesystem::path(path.native() + std::string(ending)));
  }
}

std::vector<std::filesystem::path> rollback_copies_in(const std::filesystem::path& folder) {
  // Uses the rollback pattern without its companion endings, so journals lying beside a copy are
  // never returned as copies themselves.
  const platform::WorkingFilePattern copies_only[] = {{kRollbackPattern.prefix, kRollbackPattern.ending, {}}};
  return platform::working_files_in(folder, copies_only);
}

void remove_redundant_rollback_names(const std::filesystem::path& database) {
  const platform::WorkingFilePattern patterns[] = {kRollbackPattern};
  for (const auto& path : platform::working_files_in(database.parent_path(), patterns)) {
    // Comparing with == true treats an unanswered comparison like a different file, so a copy that
    // may hold the only original is kept.
    if (platform::same_file(path, database) == true) platform::remove_file(path);
  }
}

}  // namespace qv
