#pragma once
// Moves of whole database files that must survive a crash at any moment: a second name for a file
// (so the old name never stops holding a file), a move that replaces its destination, and the test
// whether two names are one file.

#include <filesystem>
#include <optional>

namespace qv::platform {

// Gives `existing` a second name `link` in the same folder and writes the folder through to disk.
// False when the file system cannot (the link is removed again when only the flush failed).
bool link_file(const std::filesystem::path& existing, const std::filesystem::path& link);

// Moves `from` onto `to` in one step, replacing a file of that name, then writes both folders
// through to disk. False only when the move itself failed (`from` then stays where it was): once
// the name has changed, callers must go on from the new state whatever the flush answers.
bool move_file_replacing(const std::filesystem::path& from, const std::filesystem::path& to);

// True when something (a file, a link, a folder) has this name; also true when the name cannot be
// checked, because callers use it to decide that a place is not free.
bool name_taken(const std::filesystem::path& path);

// Whether both names reach the same file; nullopt when either cannot be examined.
std::optional<bool> same_file(const std::filesystem::path& left, const std::filesystem::path& right);

}  // namespace qv::platform
