#pragma once
// The program's own working files in the folders of a workspace: recognising them by their exact
// name patterns, and removing them together with the journals SQLite keeps beside a database file.
//
// A working file belongs to one operation of one process. Files of these patterns that no operation
// of the running process holds are left over from an earlier run that ended abruptly; removing them
// never touches anything the program did not make itself, because only these exact patterns (a
// fixed prefix, a lower-case version-4 identifier, a fixed ending) ever count.

#include <filesystem>
#include <optional>
#include <span>
#include <string_view>

namespace qv {

// name = prefix + new identifier (36 characters) + ending, optionally followed by one of the
// journal endings of SQLite ("-wal", "-shm", "-journal").
struct WorkingFilePattern {
  std::string_view prefix;
  std::string_view ending;
};

// The staged databases of restore previews, in the folder `staging`.
inline constexpr WorkingFilePattern kStagedRestorePattern{"restore-", ".sqlite"};
// The temporary copy and the pending archive of a backup, in the folder `backups`.
inline constexpr WorkingFilePattern kBackupCopyPattern{"", ".sqlite.tmp"};
inline constexpr WorkingFilePattern kPendingArchivePattern{"", ".pending"};
// The second name a restore gives the workspace file, beside it. Such a file holds the only copy of
// the original after a restore that could not put it back, so it is removed only while it is still
// the workspace file itself (see remove_redundant_rollback_names).
inline constexpr WorkingFilePattern kRollbackPattern{"", ".rollback.sqlite"};

// True when `file_name` is a working file of one of the patterns (or a journal of one).
bool is_working_file_name(std::string_view file_name, std::span<const WorkingFilePattern> patterns);

// Removes a database file and its "-wal", "-shm" and "-journal" companions, ignoring failures.
void remove_database_file(const std::filesystem::path& path);

// Removes the regular files of `folder` whose names match one of the patterns, except `keep` and
// its companions. Failures are ignored: a file that stays is tried again next time.
void remove_stale_working_files(const std::filesystem::path& folder, std::span<const WorkingFilePattern> patterns,
                                const std::optional<std::filesystem::path>& keep = std::nullopt);

// Removes the rollback names beside `database` that are merely other names of the workspace file
// itself: left when a restore ended between giving the file its second name and replacing it.
// Failures are ignored.
void remove_redundant_rollback_names(const std::filesystem::path& database);

}  // namespace qv
