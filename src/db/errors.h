#pragma once
// The user-facing texts that replace library and file-system failures; the failure itself is dropped.

namespace qv {

inline constexpr const char* kLocalDbError = "Local database operation failed";
inline constexpr const char* kBackupAccessError = "Cannot access local backup";
inline constexpr const char* kStoredResultError = "Invalid stored operation result";

}  // namespace qv
