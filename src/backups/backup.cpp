/*
 * Writes a "manual" archive into the backups folder next to the database and answers with its
 * path.
 */
#include "backups/backup.h"

#include "backups/backup_archive.h"
#include "db/data_tree.h"
#include "platform/files.h"

namespace qv {

Result backup(OperationContext& context) {
  auto archive =
      create_backup(context.db, context.database_path.parent_path() / kBackupsFolder, context.owner, "manual");
  if (!archive) return std::unexpected(archive.error());
  return Json{{"path", platform::path_text(*archive)}, {"saved", true}};
}

}  // namespace qv
