/*
 * Lists and saves entries of the roles and locations catalogues. Each entry point turns the
 * catalogue text into a Catalog through catalog_from_name, so an unknown name fails before any
 * statement runs. That value then picks the roles or locations SQL. role_save and location_save
 * only fix which catalogue is meant.
 */
#include "staffing/catalog.h"

#include "db/errors.h"
#include "db/transact.h"

namespace qv {

namespace {
// The roles table has no address, so a constant empty third column lets both listings share one
// three-column read and the same JSON shape.
constexpr const char* kRolesListSql = "SELECT name,active,'' FROM roles ORDER BY name COLLATE NOCASE";
constexpr const char* kLocationsListSql = "SELECT name,active,address FROM locations ORDER BY name COLLATE NOCASE";
}  // namespace

Result list_catalog(sqlite::Connection& db, std::string_view catalog_text) {
  auto catalog = catalog_from_name(catalog_text);
  if (!catalog) return fail(kUnknownCatalog);
  auto stmt = db.cached(*catalog == Catalog::roles ? kRolesListSql : kLocationsListSql);
  if (!stmt) return fail(kLocalDbError);
  Json entries = Json::array();
  for (;;) {
    auto row = stmt->step();
    if (!row) return fail(kLocalDbError);
    // An empty answer from step means the rows have run out and the array built so far is
    // returned; an empty table therefore gives [].
    if (!*row) return entries;
    auto columns = stmt->columns<std::string, int64_t, std::string>();
    if (!columns) return fail(kLocalDbError);
    auto& [name, active, address] = *columns;
    entries.push_back(Json{{"active", active != 0}, {"address", std::move(address)}, {"name", std::move(name)}});
  }
}

Result save_catalog_entry(sqlite::Connection& db, std::string_view catalog_text, const Json& payload) {
  auto catalog = catalog_from_name(catalog_text);
  if (!catalog) return fail(kUnknownCatalog);
  auto name_arg = read_text_arg(payload, "name", 100);
  if (!name_arg) return fail(name_arg.error());
  // The 100 limit is applied to the raw text, and trimming comes after it, so a name made only of
  // spaces reaches this point empty and fails as "Name is required".
  std::string_view name = trim_unicode(*name_arg);
  if (name.empty()) return fail("Name is required");
  auto active = bool_key(payload, "active");
  if (!active) return fail("Active status required");

  // The key's NOCASE collation makes a save in another letter case update the first spelling.
  if (*catalog == Catalog::roles) {
    auto upsert = db.cached("INSERT INTO roles VALUES(?,?) ON CONFLICT(name) DO UPDATE SET active=excluded.active");
    // active is stored as the bool cast to 0 or 1; list_catalog turns it back into a bool by
    // comparing with 0.
    if (!upsert || !upsert->bind_all(name, static_cast<int64_t>(*active)) || !upsert->run()) {
      return fail(kLocalDbError);
    }
    return ok_result();
  }
  // Absent, null and non-text addresses all clear the stored one.
  std::string_view address = text_key(payload, "address").value_or("");
  // Only locations carry an address, so this check runs only after the roles branch has already
  // returned.
  if (!text_within(address, 500)) return fail("Invalid address");
  auto upsert = db.cached(
      "INSERT INTO locations VALUES(?,?,?) ON CONFLICT(name) DO UPDATE SET "
      "address=excluded.address,active=excluded.active");
  if (!upsert || !upsert->bind_all(name, address, static_cast<int64_t>(*active)) || !upsert->run()) {
    return fail(kLocalDbError);
  }
  return ok_result();
}

Result role_save(WorkspaceDb& db, const Json& payload) { return save_catalog_entry(db, kRolesCatalog, payload); }

Result location_save(WorkspaceDb& db, const Json& payload) {
  return save_catalog_entry(db, kLocationsCatalog, payload);
}

}  // namespace qv
