#pragma once
// File operations the data code needs in a form that survives a crash.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qv::platform {

// Moves a finished temporary file onto the destination in one step (rename within one folder),
// then flushes the folder so the move itself is on disk. False when the move or the flush fails; a
// failed move leaves the temporary file where it was and the destination as it was.
bool commit_file_replace(const std::filesystem::path& temporary, const std::filesystem::path& destination);

// Writes the folder's entries through to disk (the current folder when empty). False when it cannot.
bool flush_folder(const std::filesystem::path& folder);

// Permissions of a new file: private to the user (the data folder's files), or as the user's
// umask allows (documents the user saves where they choose).
inline constexpr unsigned kPrivateFileMode = 0600;
inline constexpr unsigned kSharedFileMode = 0666;

// Creates (or empties) the file with `mode` when new, writes every chunk, flushes the data to disk
// and closes it. False when any step fails; the file may then hold part of the data.
bool write_file_synced(const std::filesystem::path& path, std::span<const std::span<const char>> chunks,
                       unsigned mode = kPrivateFileMode);

// Whether the name itself (a link is not followed) is a regular file, or a folder, of this user.
bool is_own_regular_file(const std::filesystem::path& path);
bool is_own_folder(const std::filesystem::path& path);

// A file or folder itself (device and inode), whatever path names it: a second mount of a folder,
// a link or a second hard link shows the same one.
struct FileIdentity {
  uint64_t device = 0;
  uint64_t inode = 0;
  bool operator==(const FileIdentity&) const = default;
};

// What `path` names; the link itself when `follow_link` is false. nullopt when it cannot be read.
std::optional<FileIdentity> identity_of(const std::filesystem::path& path, bool follow_link = true);

// Whether the file that `path` itself names (a link is not followed) has other names (hard links).
bool has_other_names(const std::filesystem::path& path);

// Whether the system refuses `path` for its length alone: its name is longer than the file system
// of its folder takes, or the whole path longer than any path the system takes.
bool name_or_path_too_long(const std::filesystem::path& path);

// Whether `folder` (the current folder when empty) is one of `ancestors` or lies anywhere below
// one, decided on the folders themselves by walking up from `folder` through its real parents: no
// spelling of a path ("..", links, a second mount of a folder) hides one in another. False when
// `folder` cannot be opened.
bool folder_lies_within(const std::filesystem::path& folder, std::span<const FileIdentity> ancestors);

// Removes a file, ignoring every failure.
void remove_quietly(const std::filesystem::path& path);

// Removes a file or a link, never a folder (an empty folder included), as file removal does on
// Windows. False when nothing was removed.
bool remove_file(const std::filesystem::path& path);

// A file's last-write time in UTC, whole seconds and the nanoseconds within the second.
struct FileTime {
  std::chrono::sys_seconds seconds;
  uint32_t nanoseconds = 0;
};

// The entry's own last-write time as a folder listing reports it: a link is not followed. nullopt
// when the entry cannot be read (gone since the listing).
std::optional<FileTime> entry_last_write_time(const std::filesystem::path& path);

// Path as text; bytes that are not UTF-8 become U+FFFD. Never fails.
std::string path_text(const std::filesystem::path& path);

// Makes an empty file readable and writable by its owner only, unless the path exists already
// (whose mode is then left alone). A file SQLite is about to create is made here first: SQLite
// gives its journals the database file's mode. Nothing that exists is opened (a FIFO would wait
// for its other end), and a link to nothing is not followed into making a file where it points.
// False when the path neither exists nor can be made.
bool create_private_file(const std::filesystem::path& path);

// What a path names, a link followed, found without opening it: opening a FIFO waits for its
// other end, and opening a device can act on it. `unknown` when the path cannot be looked at
// (a folder on the way that cannot be searched).
enum class PathHolds { nothing, regular_file, folder, link_to_nothing, other_kind, unknown };
PathHolds what_path_holds(const std::filesystem::path& path);

// The name the program gives a working file: `prefix`, a new identifier exactly as new_uuid_v4
// writes it (36 characters, lower case, version 4), `ending`, then nothing or one of `companions`
// (the journals SQLite keeps beside a database file of that name, for a working database).
struct WorkingFilePattern {
  std::string_view prefix;
  std::string_view ending;
  std::span<const std::string_view> companions;
};

// What SQLite may keep beside a database file: its write-ahead log, the log's index, its rollback
// journal.
inline constexpr std::string_view kSqliteCompanions[] = {"-wal", "-shm", "-journal"};

// True when `file_name` is exactly one of the patterns' names.
bool is_working_file_name(std::string_view file_name, std::span<const WorkingFilePattern> patterns);

// The regular files of `folder` whose names are working-file names of the patterns; never a
// folder or a link. Empty when the folder cannot be listed.
std::vector<std::filesystem::path> working_files_in(const std::filesystem::path& folder,
                                                    std::span<const WorkingFilePattern> patterns);

// Removes the working files a process left in `folder` when it ended before cleaning up: exactly
// the files working_files_in finds, nothing else. Only for a folder that no running process is
// working in (the caller holds the instance lock, or works alone). Failures are ignored: a file
// that stays is tried again next time. Answers how many files were removed.
size_t remove_working_files(const std::filesystem::path& folder, std::span<const WorkingFilePattern> patterns);

}  // namespace qv::platform
