#include "records/catalog_rows.h"

#include "db/errors.h"

namespace qv {

namespace {
constexpr const char* kRoleLookupSql = "SELECT name,active FROM roles WHERE name=? COLLATE NOCASE";
constexpr const char* kLocationLookupSql = "SELECT name,active FROM locations WHERE name=? COLLATE NOCASE";

// `sql` takes the employee id and answers one name per row.
Outcome<std::vector<std::string>> read_names(sqlite::Connection& db, const char* sql, std::string_view employee_id) {
  auto stmt = db.cached(sql);
  if (!stmt || !stmt->bind(1, employee_id)) return fail(kLocalDbError);
  std::vector<std::string> names;
  for (;;) {
    auto row = stmt->step();
    if (!row) return fail(kLocalDbError);
    if (!*row) return names;
    auto name = stmt->text(0);
    if (!name) return fail(kLocalDbError);
    names.push_back(std::move(*name));
  }
}

// `sql` answers (employee id, name) in the order of the table's key: by employee id, then by name
// byte by byte, read from the key's index without a sort. Each employee's names are then put in
// NOCASE order, names equal under it staying in byte order, as the per-employee readers order them.
Outcome<NamesByEmployee> read_all_names(sqlite::Connection& db, const char* sql) {
  auto stmt = db.cached(sql);
  if (!stmt) return fail(kLocalDbError);
  NamesByEmployee names;
  std::vector<std::string>* held = nullptr;  // the list of the employee of the previous row
  std::string_view held_by;
  for (;;) {
    auto row = stmt->step();
    if (!row) return fail(kLocalDbError);
    if (!*row) break;
    auto employee = stmt->text_view(0);
    auto name = stmt->text_view(1);
    if (!employee || !name) return fail(kLocalDbError);
    if (held == nullptr || *employee != held_by) {
      auto entry = names.try_emplace(std::string(*employee)).first;
      held = &entry->second;
      held_by = entry->first;
    }
    held->emplace_back(*name);
  }
  for (auto& [employee, list] : names) std::ranges::stable_sort(list, less_ignoring_ascii_case);
  return names;
}
}  // namespace

std::optional<Catalog> catalog_from_name(std::string_view name) {
  if (name == kRolesCatalog) return Catalog::roles;
  if (name == kLocationsCatalog) return Catalog::locations;
  return std::nullopt;
}

std::string_view catalog_name(Catalog catalog) { return catalog == Catalog::roles ? kRolesCatalog : kLocationsCatalog; }

Outcome<void> ensure_role_entry(sqlite::Connection& db, std::string_view role) {
  if (!text_within(role, 100)) return fail("Invalid role");
  std::string_view trimmed = trim_unicode(role);
  if (trimmed.empty()) return {};
  auto insert = db.cached("INSERT OR IGNORE INTO roles VALUES(?,1)");
  if (!insert || !insert->bind(1, trimmed) || !insert->run()) return fail(kLocalDbError);
  return {};
}

Outcome<std::string> check_catalog_reference(sqlite::Connection& db, std::string_view catalog_text,
                                             std::string_view name, ArchivedEntries archived) {
  if (!text_within(name, 100)) return fail("Invalid name");
  // An empty name means "none" and is valid whatever the catalogue text.
  if (name.empty()) return std::string();
  auto catalog = catalog_from_name(catalog_text);
  if (!catalog) return fail(kUnknownCatalog);
  return check_catalog_reference(db, *catalog, name, archived);
}

Outcome<std::string> check_catalog_reference(sqlite::Connection& db, Catalog catalog, std::string_view name,
                                             ArchivedEntries archived) {
  if (!text_within(name, 100)) return fail("Invalid name");
  if (name.empty()) return std::string();
  auto row = sqlite::query_row<std::string, int64_t>(
      db, catalog == Catalog::roles ? kRoleLookupSql : kLocationLookupSql, name);
  // A name the catalogue lacks has no message of its own.
  if (!row || !*row) return fail(kLocalDbError);
  auto& [spelling, active] = **row;
  if (archived == ArchivedEntries::refused && active == 0) {
    return fail(spelling + " is archived; choose an active " + std::string(catalog_name(catalog)) + " entry");
  }
  return std::move(spelling);
}

Outcome<std::vector<std::string>> employee_role_names(sqlite::Connection& db, std::string_view employee_id) {
  return read_names(db, "SELECT role FROM employee_roles WHERE employee_id=? ORDER BY role COLLATE NOCASE,role",
                    employee_id);
}

Outcome<std::vector<std::string>> employee_location_names(sqlite::Connection& db, std::string_view employee_id) {
  return read_names(
      db, "SELECT location FROM employee_locations WHERE employee_id=? ORDER BY location COLLATE NOCASE,location",
      employee_id);
}

Outcome<NamesByEmployee> all_employee_role_names(sqlite::Connection& db) {
  return read_all_names(db, "SELECT employee_id,role FROM employee_roles ORDER BY employee_id,role");
}

Outcome<NamesByEmployee> all_employee_location_names(sqlite::Connection& db) {
  return read_all_names(db, "SELECT employee_id,location FROM employee_locations ORDER BY employee_id,location");
}

}  // namespace qv
