#pragma once
// Where the program keeps its data: the per-user local data folder.

#include <expected>
#include <filesystem>
#include <string>

namespace qv::platform {

// LOCALAPPDATA when set and not empty, else XDG_DATA_HOME, else $HOME/.local/share,
// joined with "Quorvale/Schedule". Fails with "Windows local application data is unavailable".
std::expected<std::filesystem::path, std::string> app_data_folder();

// Creates the folder and its missing parents; folders made here are private to the user. False when
// a folder cannot be made (an existing one is fine).
bool create_private_folders(const std::filesystem::path& folder);

}  // namespace qv::platform
