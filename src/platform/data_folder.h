#pragma once
// Where the program keeps its data: the per-user local data folder.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>

namespace qv::platform {

// What a start without a data folder says: what a user of this system can set.
extern const char* const kNoDataFolder;

// LOCALAPPDATA, else XDG_DATA_HOME, else $HOME/.local/share, each only when it is an absolute
// path, joined with "Quorvale/Schedule". Fails with kNoDataFolder.
std::expected<std::filesystem::path, std::string> app_data_folder();

// Creates the folder and its missing parents; folders made here are private to the user. False when
// a folder cannot be made (an existing one is fine).
bool create_private_folders(const std::filesystem::path& folder);

}  // namespace qv::platform
