#include "backups/storage_classes.h"

#include "db/errors.h"

namespace qv {

namespace {
// Doubles every double quote so that any name stays a single SQL identifier: a"b becomes "a""b".
std::string quoted(std::string_view name) {
  std::string text = "\"";
  for (char c : name) {
    if (c == '"') text += '"';
    text += c;
  }
  return text + "\"";
}

// "typeof(column) NOT IN (...)" for a column of the declared type, or nothing for a type the
// program declares nowhere.
std::string foreign_class_condition(std::string_view column, std::string_view declared, bool null_allowed) {
  std::string classes;
  if (declared == "INTEGER") {
    classes = "'integer'";
  } else if (declared == "TEXT") {
    classes = "'text'";
  } else {
    return {};
  }
  if (null_allowed) classes += ",'null'";
  return "typeof(" + quoted(column) + ") NOT IN (" + classes + ")";
}

Outcome<std::string> foreign_class_conditions(sqlite::Connection& db, std::string_view table) {
  auto stmt = db.prepare("SELECT name,upper(type),\"notnull\",pk FROM pragma_table_info(?)");
  if (!stmt || !stmt->bind(1, table)) return fail(kLocalDbError);
  std::string conditions;
  for (;;) {
    auto row = stmt->step();
    if (!row) return fail(kLocalDbError);
    // A step with no row ends the columns. An empty result means no column was checked, and the
    // caller then answers false without querying the table.
    if (!*row) return conditions;
    auto column = stmt->text(0);
    auto declared = stmt->text(1);
    auto not_null = stmt->integer(2);
    auto key = stmt->integer(3);
    if (!column || !declared || !not_null || !key) return fail(kLocalDbError);
    // SQLite lets a key column that is not a rowid hold NULL unless it says NOT NULL; the program
    // never stores one.
    const std::string condition = foreign_class_condition(*column, *declared, *not_null == 0 && *key == 0);
    // Columns of other declared types add no test, so " OR " only ever joins real conditions.
    if (condition.empty()) continue;
    if (!conditions.empty()) conditions += " OR ";
    conditions += condition;
  }
}
}  // namespace

Outcome<std::vector<std::string>> stored_tables(sqlite::Connection& db) {
  // SQLite's internal tables, such as sqlite_sequence, carry the prefix "sqlite_" and are left
  // out.
  auto stmt = db.prepare("SELECT name FROM sqlite_master WHERE type='table' AND substr(name,1,7)<>'sqlite_'");
  if (!stmt) return fail(kLocalDbError);
  std::vector<std::string> tables;
  for (;;) {
    auto row = stmt->step();
    if (!row) return fail(kLocalDbError);
    if (!*row) return tables;
    auto name = stmt->text(0);
    if (!name) return fail(kLocalDbError);
    tables.push_back(std::move(*name));
  }
}

Outcome<bool> holds_foreign_storage_class(sqlite::Connection& db, std::string_view table) {
  auto conditions = foreign_class_conditions(db, table);
  if (!conditions) return fail(conditions.error());
  if (conditions->empty()) return false;
  // For example, an INTEGER key id and a nullable TEXT name give typeof("id") NOT IN ('integer')
  // OR typeof("name") NOT IN ('text','null').
  auto found = sqlite::query_integer(db, "SELECT EXISTS(SELECT 1 FROM " + quoted(table) + " WHERE " + *conditions + ")");
  if (!found) return fail(kLocalDbError);
  return *found != 0;
}

}  // namespace qv
