#pragma once
// The working files of backups and restores in the folders of a workspace, by their exact name
// patterns, and removing a database file together with the journals SQLite keeps beside it.
//
// A working file belongs to one operation of one process. Files of these patterns that no operation
// of the running process holds are left over from an earlier run that ended abruptly; removing them
// never touches anything the program did not make itself, because only these exact patterns (a
// fixed prefix, a new identifier, a fixed ending, the journals SQLite may add) ever count.

#include "base/outcome.h"
#include "platform/files.h"

#include <filesystem>
#include <string_view>
#include <vector>

namespace qv {

inline constexpr std::string_view kRollbackJournal[] = {"-journal"};

// The temporary copy of a backup (written with a rollback journal at most) and the archive before
// it takes its name, in the folder `backups`.
inline constexpr platform::WorkingFilePattern kBackupCopyPattern{"", ".sqlite.tmp", kRollbackJournal};
inline constexpr platform::WorkingFilePattern kPendingArchivePattern{"", ".pending", {}};
inline constexpr platform::WorkingFilePattern kBackupWorkingFiles[] = {kBackupCopyPattern, kPendingArchivePattern};
// The staged databases of restore previews, in the folder `staging`.
inline constexpr platform::WorkingFilePattern kStagedRestorePattern{"restore-", ".sqlite", platform::kSqliteCompanions};
// The second name a restore gives the workspace file, beside it. Such a file holds the only copy of
// the original after a restore that could not put it back, so it is removed only while it is still
// the workspace file itself (see remove_redundant_rollback_names).
inline constexpr platform::WorkingFilePattern kRollbackPattern{"", ".rollback.sqlite", platform::kSqliteCompanions};

// Makes `folder` (private) when it is missing and checks that it is a folder of this user itself:
// a link there would have the program write, stage and prune files in another folder. Fails with
// "Cannot access local backup", with the reason when the folder is refused.
Outcome<void> make_working_folder(const std::filesystem::path& folder);

// Removes a database file and its "-wal", "-shm" and "-journal" companions, ignoring failures.
void remove_database_file(const std::filesystem::path& path);

// The rollback copies in `folder`, the workspace's, without their journals. One lies there from the
// moment a restore gives the workspace file its second name until the restored file has opened, or,
// after a kill, until the next start has opened it or put the copy back.
std::vector<std::filesystem::path> rollback_copies_in(const std::filesystem::path& folder);

// Removes the rollback names beside `database` that are merely other names of the workspace file
// itself: left when a restore ended between giving the file its second name and replacing it.
// Failures are ignored.
void remove_redundant_rollback_names(const std::filesystem::path& database);

}  // namespace qv
