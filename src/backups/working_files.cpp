#include "backups/working_files.h"

#include "platform/file_moves.h"
#include "platform/files.h"
#include "platform/uuid.h"

#include <array>
#include <vector>

namespace qv {

namespace {
constexpr std::array<std::string_view, 4> kJournalEndings = {"", "-wal", "-shm", "-journal"};

bool is_new_identifier(std::string_view text) {
  if (text.size() != 36 || !platform::is_uuid_text(text)) return false;
  for (char c : text) {
    if (c >= 'A' && c <= 'F') return false;
  }
  return true;
}

bool matches(std::string_view name, const WorkingFilePattern& pattern) {
  if (!name.starts_with(pattern.prefix)) return false;
  name.remove_prefix(pattern.prefix.size());
  if (name.size() < 36 || !is_new_identifier(name.substr(0, 36))) return false;
  name.remove_prefix(36);
  if (!name.starts_with(pattern.ending)) return false;
  name.remove_prefix(pattern.ending.size());
  for (std::string_view journal : kJournalEndings) {
    if (name == journal) return true;
  }
  return false;
}
}  // namespace

bool is_working_file_name(std::string_view file_name, std::span<const WorkingFilePattern> patterns) {
  for (const auto& pattern : patterns) {
    if (matches(file_name, pattern)) return true;
  }
  return false;
}

void remove_database_file(const std::filesystem::path& path) {
  for (std::string_view ending : kJournalEndings) {
    platform::remove_quietly(std::filesystem::path(path.native() + std::string(ending)));
  }
}

namespace {
std::vector<std::filesystem::path> working_files_in(const std::filesystem::path& folder,
                                                    std::span<const WorkingFilePattern> patterns,
                                                    const std::optional<std::filesystem::path>& keep) {
  std::vector<std::filesystem::path> found;
  std::error_code error;
  std::filesystem::directory_iterator it(folder, error);
  for (; !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
    const std::string name = it->path().filename().native();
    if (!is_working_file_name(name, patterns)) continue;
    if (keep && name.starts_with(keep->filename().native())) continue;
    std::error_code type_error;
    if (!it->is_regular_file(type_error) || it->is_symlink(type_error)) continue;
    found.push_back(it->path());
  }
  return found;
}
}  // namespace

void remove_redundant_rollback_names(const std::filesystem::path& database) {
  const std::array patterns{kRollbackPattern};
  for (const auto& path : working_files_in(database.parent_path(), patterns, std::nullopt)) {
    if (platform::same_file(path, database) == true) platform::remove_file(path);
  }
}

void remove_stale_working_files(const std::filesystem::path& folder, std::span<const WorkingFilePattern> patterns,
                                const std::optional<std::filesystem::path>& keep) {
  // Removed after the listing, which is not promised to stay whole while entries disappear.
  for (const auto& path : working_files_in(folder, patterns, keep)) platform::remove_file(path);
}

}  // namespace qv
