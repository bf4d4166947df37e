#pragma once
// The user-facing texts that replace library and file-system failures; the failure itself is dropped.

#include <string>

namespace qv {

inline constexpr const char* kLocalDbError = "Local database operation failed";
inline constexpr const char* kBackupAccessError = "Cannot access local backup";
inline constexpr const char* kStoredResultError = "Invalid stored operation result";
inline constexpr const char* kUnknownTimezoneError = "Unknown timezone";

// Each replaces a failure of its kind by the one user-facing text of that kind; the failure itself
// (a library message, a path) never reaches the page.
template <class Failure>
std::string local_db_error(const Failure&) { return kLocalDbError; }
template <class Failure>
std::string backup_access_error(const Failure&) { return kBackupAccessError; }
template <class Failure>
std::string stored_result_error(const Failure&) { return kStoredResultError; }
inline std::string unknown_timezone_error() { return kUnknownTimezoneError; }

}  // namespace qv
