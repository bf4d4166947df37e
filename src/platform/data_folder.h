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

// A folder the program keeps data in, found as it is: one of another user refuses the start; one of
// the user's that the group or others may open is made private (0700). A missing folder passes (the
// program makes it private). Fails with a message naming the folder.
std::expected<void, std::string> keep_folder_private(const std::filesystem::path& folder);

// A file whose content the program trusts: it must be the user's and writable by no one else. A
// missing file passes. Fails with a message naming the file.
std::expected<void, std::string> check_trusted_file(const std::filesystem::path& file);

// Creates the folder and its missing parents; folders made here are private to the user. False when
// a folder cannot be made (an existing one is fine).
bool create_private_folders(const std::filesystem::path& folder);

}  // namespace qv::platform
