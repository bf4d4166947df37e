/*
 * Reads the installed zone and link names once from the release's tzdata.zi and keeps them sorted
 * and unique, so a name is checked by binary search. A zone's rules are loaded only for a listed
 * name. Loaded zones stay in a process-wide map under a mutex, and the map owns each one, so the
 * pointers handed out stay valid for the whole process.
 */
#include "rules/timezones.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>

namespace qv::rules {

namespace {
// An empty TZDIR counts as unset and falls back to the system folder.
std::string zoneinfo_folder() {
  const char* tzdir = std::getenv("TZDIR");
  return tzdir != nullptr && *tzdir != '\0' ? tzdir : "/usr/share/zoneinfo";
}

// tzdata.zi holds every zone ("Z name ...") and link ("L target name") of the release.
std::vector<std::string> read_zone_names() {
  std::vector<std::string> names;
  std::ifstream file(zoneinfo_folder() + "/tzdata.zi");
  std::string line;
  while (std::getline(file, line)) {
    std::istringstream fields(line);
    std::string kind, first, second;
    // Missing fields stay empty, so a blank or short line adds nothing. In a link line the second
    // field is the link's own name and the first is its target.
    fields >> kind >> first >> second;
    if (kind == "Z" && !first.empty()) names.push_back(first);
    if (kind == "L" && !second.empty()) names.push_back(second);
  }
  std::erase(names, "Factory");
  // Sorting and dropping duplicates make the list fit the binary search in is_known_timezone.
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  return names;
}
}  // namespace

const std::vector<std::string>& list_timezone_names() {
  static const std::vector<std::string> names = read_zone_names();
  return names;
}

bool is_known_timezone(std::string_view name) {
  const auto& names = list_timezone_names();
  return std::binary_search(names.begin(), names.end(), name);
}

const absl::TimeZone* find_timezone(std::string_view name) {
  if (!is_known_timezone(name)) return nullptr;
  static std::mutex guard;
  static std::map<std::string, std::unique_ptr<absl::TimeZone>, std::less<>> loaded;
  std::lock_guard lock(guard);
  auto found = loaded.find(name);
  if (found != loaded.end()) return found->second.get();
  auto zone = std::make_unique<absl::TimeZone>();
  // A failed load is not stored, so the next call for that name reads the file again.
  if (!absl::LoadTimeZone(std::string(name), zone.get())) return nullptr;
  return loaded.emplace(std::string(name), std::move(zone)).first->second.get();
}

}  // namespace qv::rules
