#include "backups/working_files.h"

#include "platform/file_moves.h"

namespace qv {

void remove_database_file(const std::filesystem::path& path) {
  platform::remove_quietly(path);
  for (std::string_view ending : platform::kSqliteCompanions) {
    platform::remove_quietly(std::filesystem::path(path.native() + std::string(ending)));
  }
}

void remove_redundant_rollback_names(const std::filesystem::path& database) {
  const platform::WorkingFilePattern patterns[] = {kRollbackPattern};
  for (const auto& path : platform::working_files_in(database.parent_path(), patterns)) {
    if (platform::same_file(path, database) == true) platform::remove_file(path);
  }
}

}  // namespace qv
