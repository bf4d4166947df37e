// The backups folder as the page's history of local snapshots. Only the folder listing is read:
// no archive is opened.

#include "backups/archive_format.h"
#include "backups/backup_archive.h"
#include "platform/files.h"

#include <algorithm>

namespace qv {

std::optional<std::vector<std::filesystem::path>> archive_entries(const std::filesystem::path& folder) {
  std::error_code error;
  std::filesystem::directory_iterator it(folder, error);
  std::vector<std::filesystem::path> entries;
  for (; !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
    if (has_archive_extension(it->path().filename().native())) entries.push_back(it->path());
  }
  if (error) return std::nullopt;
  return entries;
}

Json list_backups(const std::filesystem::path& folder) {
  struct Listed {
    std::string created_at;
    std::string name;
  };
  std::vector<Listed> listed;
  if (auto entries = archive_entries(folder)) {
    for (const auto& entry : *entries) {
      // An entry gone since the listing, or with a time the RFC 3339 form cannot hold, is skipped.
      auto time = platform::entry_last_write_time(entry);
      if (!time) continue;
      auto created_at = rfc3339_utc(time->seconds, time->nanoseconds);
      if (!created_at) continue;
      listed.push_back({std::move(*created_at), platform::path_text(entry.filename())});
    }
  }
  // Equal times keep the listing's order.
  std::ranges::stable_sort(listed, std::ranges::greater{}, &Listed::created_at);
  Json answer = Json::array();
  for (auto& entry : listed) answer.push_back(Json{{"createdAt", std::move(entry.created_at)}, {"name", std::move(entry.name)}});
  return answer;
}

}  // namespace qv
