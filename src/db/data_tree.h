#pragma once
// The folders and files the program keeps under its data folder, by name, and whether a path the
// user chose could reach one of them.

#include <filesystem>
#include <string_view>

namespace qv {

// data folder/profiles/<profile id>/{workspace.sqlite, backups/, staging/}, and beside `profiles`
// the kept profile id and the instance lock.
inline constexpr std::string_view kProfilesFolder = "profiles";
inline constexpr std::string_view kProfileIdFile = "profile-id";
inline constexpr std::string_view kWorkspaceFile = "workspace.sqlite";
inline constexpr std::string_view kBackupsFolder = "backups";
inline constexpr std::string_view kStagingFolder = "staging";

enum class InDataTree { no, yes, cannot_tell };

// Whether a file written at `destination` would land in the data tree or replace one of its files
// (the workspace and its journals, the lock, the profile id, an archive, ...): its folder is one of
// the tree's folders or lies below one, or the name itself is another name of one of the files in
// them. Decided on the folders and files themselves, so no spelling, link, second mount or second
// hard link hides one, and no other file system's view of one of the tree's folders (an overlay, a
// FUSE passthrough) hides that folder. A link elsewhere that names such a file is not one of them:
// an export replaces the link. `cannot_tell` when the destination's folder cannot be checked: it is
// missing or cannot be written, so nothing could be written there either.
//
// The check leaves nothing behind in the destination's folder: the marker it makes there for a
// moment (hidden, private, locked while it exists) is removed again; a killed process leaves it to
// the next export into that folder.
InDataTree lies_in_data_tree(const std::filesystem::path& destination, const std::filesystem::path& data_folder);

}  // namespace qv
