#pragma once
// The two steps of a restore: `restore_preview` stages and checks a chosen archive, `restore`
// replaces the workspace database by the staged one, putting the original back when anything fails.

#include "db/json_args.h"
#include "db/operation_context.h"
#include "db/workspace.h"

#include <filesystem>
#include <optional>
#include <string>

namespace qv {

// The application state's slot of the open workspace database, and the flag that keeps every later
// operation out ("Workspace is locked") once a failed restore could not put the original back.
struct WorkspaceSlot {
  std::optional<WorkspaceDb>& connection;
  bool& locked;
};

// Operation `restore_preview`: asks for an archive in the open dialog; null when cancelled (the
// pending restore stays). Otherwise drops the pending restore and its staged file, reads, stages
// and validates the chosen archive (read_backup_archive) into the folder `staging` beside the
// database, keeps it as the pending restore and answers its preview with `token`. On a failure no
// restore stays pending and the message is answered unchanged.
Result restore_preview(OperationContext& context);

// Operation `restore`: {confirmed: true, token} → {ok: true}. Checks the confirmation and the token
// against the pending restore (a different token puts it back: "Restore preview expired"), then
// runs restore_backup with it; the staged file is removed whatever the outcome and another attempt
// needs a new preview. Replaces the connection that `context.db` refers to: nothing may use it
// afterwards.
Result restore(OperationContext& context);

// Checks the staged file again (digest against the preview, full validation), writes a
// "pre-restore" archive, checkpoints and closes the workspace, keeps the current file under a
// rollback name, moves the staged file into its place and opens it. When that fails the original
// file is put back and reopened and the failure's message answered; when even the original cannot
// be put back, the slot stays empty, `locked` is set, and the message names where the original is.
// The pruning of the archives a migration of the restored file writes as it opens leaves every
// pre-restore archive while the rollback copy lies beside the workspace (prune_backups).
Outcome<void> restore_backup(WorkspaceSlot workspace, const std::filesystem::path& database_path,
                             const StagedRestore& staged, const std::string& owner);

// Moves the staged file onto the workspace path ("Cannot replace workspace") and opens it into the
// slot (the opening's message).
Outcome<void> replace_workspace_file(const StagedRestore& staged, const std::filesystem::path& database_path,
                                     std::optional<WorkspaceDb>& connection, const std::string& owner);

// Opens the workspace at the start of a run, settling what a restore that was killed left beside
// it. A rollback copy that is only a second name of the workspace file goes. Another one is the
// replaced original: it goes too once the workspace in place opens and passes the opening's checks;
// otherwise (or when no workspace is in place) the newest copy is put back and opened. Fails with
// the opening's message, or restore_failed_message when the copy cannot be put back.
Outcome<WorkspaceDb> open_workspace_after_restore(const std::filesystem::path& database_path, const std::string& owner);

// Removes the staged copies of previews, with their journals, from the folder `staging` beside the
// workspace file `database_path`: only while no restore is pending, whose copy would be among them.
// A `staging` that is a link or not a folder of this user is left alone. Failures are ignored.
void remove_staged_copies(const std::filesystem::path& database_path);

// "Restore failed; original database is preserved at <path>".
std::string restore_failed_message(const std::filesystem::path& rollback);

}  // namespace qv
