#pragma once
// The rows of the roles and locations catalogues as the data operations read them: checking a
// reference, registering a role, and an employee's roles and work locations.
//
// A catalogue is named by its table name, "roles" or "locations"; each name maps onto fixed SQL
// texts of its own, so no caller text ever reaches a statement.

#include "db/json_args.h"
#include "db/sqlite.h"

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace qv {

enum class Catalog { roles, locations };

inline constexpr std::string_view kRolesCatalog = "roles";
inline constexpr std::string_view kLocationsCatalog = "locations";
inline constexpr const char* kUnknownCatalog = "Unknown catalog";

// "roles" or "locations" exactly; nullopt for any other text.
std::optional<Catalog> catalog_from_name(std::string_view name);
std::string_view catalog_name(Catalog catalog);

// Registers the trimmed role as an active entry unless some entry already has that name (in any
// letter case, archived or not). Blank roles do nothing. Records no change: the caller does.
// Fails with "Invalid role" for more than 100 characters or a NUL, otherwise only on the database.
Outcome<void> ensure_role_entry(sqlite::Connection& db, std::string_view role);

// Whether a reference may name an archived entry: a new reference may not, one that a record
// already holds (or a filter of stored records) may.
enum class ArchivedEntries { refused, accepted };

// The catalogue's spelling of `name` (the empty text for an empty name), or the message:
// "Invalid name", "Unknown catalog", "Local database operation failed" (also for a name the
// catalogue lacks), or the archived-entry message when archived entries are refused and the entry
// is archived.
Outcome<std::string> check_catalog_reference(sqlite::Connection& db, std::string_view catalog, std::string_view name,
                                             ArchivedEntries archived);
Outcome<std::string> check_catalog_reference(sqlite::Connection& db, Catalog catalog, std::string_view name,
                                             ArchivedEntries archived);

// One employee's roles / work locations, ordered under NOCASE (names equal under it in byte
// order); an unknown id gives none. Fail with "Local database operation failed".
Outcome<std::vector<std::string>> employee_role_names(sqlite::Connection& db, std::string_view employee_id);
Outcome<std::vector<std::string>> employee_location_names(sqlite::Connection& db, std::string_view employee_id);

// Every employee's roles / work locations in one query each, keyed by employee id; each list is
// in the order the per-employee readers give. Fail with "Local database operation failed".
using NamesByEmployee = std::unordered_map<std::string, std::vector<std::string>>;
Outcome<NamesByEmployee> all_employee_role_names(sqlite::Connection& db);
Outcome<NamesByEmployee> all_employee_location_names(sqlite::Connection& db);

}  // namespace qv
