#include "db/schema.h"

#include "db/errors.h"

#include <algorithm>
#include <cstring>

namespace qv {

const char* const kSchemaV1Script =
    "BEGIN IMMEDIATE;\n"
    " CREATE TABLE IF NOT EXISTS profile(id INTEGER PRIMARY KEY CHECK(id=1),owner TEXT NOT NULL);\n"
    " CREATE TABLE IF NOT EXISTS company_settings(id INTEGER PRIMARY KEY CHECK(id=1),name TEXT NOT NULL,timezone TEXT "
    "NOT NULL,week_start INTEGER NOT NULL CHECK(week_start BETWEEN 0 AND 6),time_format TEXT NOT NULL CHECK(time_format "
    "IN ('12h','24h')));\n"
    " CREATE TABLE IF NOT EXISTS employees(id TEXT PRIMARY KEY,name TEXT NOT NULL,role TEXT NOT NULL,email TEXT NOT "
    "NULL DEFAULT '',phone TEXT NOT NULL DEFAULT '',target_minutes INTEGER CHECK(target_minutes>=0),max_minutes INTEGER "
    "CHECK(max_minutes>=0),active INTEGER NOT NULL CHECK(active IN (0,1)));\n"
    " CREATE TABLE IF NOT EXISTS employee_availability(id TEXT PRIMARY KEY,employee_id TEXT NOT NULL REFERENCES "
    "employees(id),weekday INTEGER NOT NULL CHECK(weekday BETWEEN 0 AND 6),start TEXT NOT NULL,end TEXT NOT NULL);\n"
    " CREATE TABLE IF NOT EXISTS availability_exceptions(id TEXT PRIMARY KEY,employee_id TEXT NOT NULL REFERENCES "
    "employees(id),date TEXT NOT NULL,start TEXT NOT NULL,end TEXT NOT NULL);\n"
    " CREATE TABLE IF NOT EXISTS shift_templates(id TEXT PRIMARY KEY,name TEXT NOT NULL,start TEXT NOT NULL,end TEXT "
    "NOT NULL,break_minutes INTEGER NOT NULL,role TEXT NOT NULL);\n"
    " CREATE TABLE IF NOT EXISTS shifts(id TEXT PRIMARY KEY,employee_id TEXT NOT NULL REFERENCES "
    "employees(id),start_utc INTEGER NOT NULL,end_utc INTEGER NOT NULL CHECK(end_utc>start_utc),timezone TEXT NOT "
    "NULL,start_local TEXT NOT NULL,end_local TEXT NOT NULL,break_minutes INTEGER NOT NULL CHECK(break_minutes>=0 AND "
    "break_minutes<(end_utc-start_utc)/60),role TEXT NOT NULL,notes TEXT NOT NULL);\n"
    " CREATE INDEX IF NOT EXISTS shifts_employee_time ON shifts(employee_id,start_utc,end_utc);\n"
    " CREATE TABLE IF NOT EXISTS schedule_weeks(week TEXT PRIMARY KEY,status TEXT NOT NULL CHECK(status IN "
    "('Draft','Published','Changed')));\n"
    " CREATE TABLE IF NOT EXISTS published_schedule_snapshots(id TEXT PRIMARY KEY,week TEXT NOT NULL,published_at TEXT "
    "NOT NULL,snapshot TEXT NOT NULL);\n"
    " CREATE TABLE IF NOT EXISTS local_audit_events(id TEXT PRIMARY KEY,event TEXT NOT NULL,created_at TEXT NOT "
    "NULL);\n"
    " CREATE TABLE IF NOT EXISTS bulk_requests(id TEXT PRIMARY KEY,result TEXT NOT NULL);\n"
    " CREATE TABLE IF NOT EXISTS schema_migrations(version INTEGER PRIMARY KEY,applied_at TEXT NOT NULL);\n"
    " INSERT OR IGNORE INTO schema_migrations VALUES(1,datetime('now'));\n"
    " PRAGMA user_version=1; COMMIT;";

const char* const kSchemaV2Script =
    "BEGIN IMMEDIATE;\n"
    "CREATE TABLE roles(name TEXT PRIMARY KEY COLLATE NOCASE,active INTEGER NOT NULL CHECK(active IN (0,1)));\n"
    "CREATE TABLE employee_roles(employee_id TEXT NOT NULL REFERENCES employees(id),role TEXT NOT NULL REFERENCES "
    "roles(name),PRIMARY KEY(employee_id,role));\n"
    "CREATE TABLE locations(name TEXT PRIMARY KEY COLLATE NOCASE,address TEXT NOT NULL DEFAULT '',active INTEGER NOT "
    "NULL CHECK(active IN (0,1)));\n"
    "ALTER TABLE shifts ADD COLUMN location TEXT NOT NULL DEFAULT '';\n"
    "ALTER TABLE shift_templates ADD COLUMN location TEXT NOT NULL DEFAULT '';\n"
    "CREATE TABLE staffing_requirements(id TEXT PRIMARY KEY,date TEXT NOT NULL,start TEXT NOT NULL,end TEXT NOT "
    "NULL,break_minutes INTEGER NOT NULL CHECK(break_minutes>=0),role TEXT NOT NULL,location TEXT NOT NULL,headcount "
    "INTEGER NOT NULL CHECK(headcount BETWEEN 1 AND 100),start_fold TEXT CHECK(start_fold IN "
    "('earliest','latest')),end_fold TEXT CHECK(end_fold IN ('earliest','latest')),UNIQUE(date,start,end,role,"
    "location));\n"
    "INSERT OR IGNORE INTO roles SELECT role,1 FROM employees WHERE trim(role)<>'';\n"
    "INSERT OR IGNORE INTO roles SELECT role,1 FROM shifts WHERE trim(role)<>'';\n"
    "INSERT OR IGNORE INTO roles SELECT role,1 FROM shift_templates WHERE trim(role)<>'';\n"
    "INSERT OR IGNORE INTO employee_roles SELECT e.id,r.name FROM employees e JOIN roles r ON e.role=r.name COLLATE "
    "NOCASE WHERE trim(e.role)<>'';\n"
    "INSERT INTO schema_migrations VALUES(2,datetime('now'));\n"
    "PRAGMA user_version=2; COMMIT;";

const char* const kSchemaV3Script =
    "BEGIN IMMEDIATE;\n"
    "CREATE TABLE employee_locations(employee_id TEXT NOT NULL REFERENCES employees(id),location TEXT NOT NULL "
    "REFERENCES locations(name),PRIMARY KEY(employee_id,location));\n"
    "ALTER TABLE shifts ADD COLUMN shift_name TEXT NOT NULL DEFAULT '';\n"
    "ALTER TABLE staffing_requirements ADD COLUMN shift_name TEXT NOT NULL DEFAULT '';\n"
    "INSERT INTO schema_migrations VALUES(3,datetime('now'));\n"
    "PRAGMA user_version=3; COMMIT;";

namespace {
Outcome<void> run_script(sqlite::Connection& db, const char* script) {
  if (!db.exec(script)) return std::unexpected(std::string(kLocalDbError));
  return {};
}

// The script's statements between its opening BEGIN and its closing COMMIT.
Outcome<void> run_script_within(sqlite::Connection& db, std::string_view script) {
  constexpr std::string_view begin = "BEGIN IMMEDIATE;";
  const size_t commit = script.rfind("COMMIT;");
  const std::string body(script.substr(begin.size(), commit - begin.size()));
  return run_script(db, body.c_str());
}
}  // namespace

Outcome<void> apply_schema_v1(sqlite::Connection& db) { return run_script(db, kSchemaV1Script); }
Outcome<void> migrate_to_v2(sqlite::Connection& db) { return run_script(db, kSchemaV2Script); }
Outcome<void> migrate_to_v3(sqlite::Connection& db) { return run_script(db, kSchemaV3Script); }

Outcome<void> apply_schema_v1_within(sqlite::Connection& db) { return run_script_within(db, kSchemaV1Script); }
Outcome<void> migrate_to_v2_within(sqlite::Connection& db) { return run_script_within(db, kSchemaV2Script); }
Outcome<void> migrate_to_v3_within(sqlite::Connection& db) { return run_script_within(db, kSchemaV3Script); }

Outcome<void> insert_profile_owner(sqlite::Connection& db, const std::string& owner) {
  auto insert = db.prepare("INSERT OR IGNORE INTO profile VALUES(1,?)");
  if (!insert || !insert->bind(1, owner) || !insert->run()) return std::unexpected(std::string(kLocalDbError));
  return {};
}

sqlite::DbResult<std::string> read_profile_owner(sqlite::Connection& db) {
  return sqlite::query_text(db, "SELECT owner FROM profile WHERE id=1");
}

sqlite::DbResult<std::string> run_integrity_check(sqlite::Connection& db) {
  return sqlite::query_text(db, "PRAGMA integrity_check");
}

sqlite::DbResult<int64_t> count_invalid_shifts(sqlite::Connection& db) {
  return sqlite::query_integer(db,
                               "SELECT count(*) FROM shifts WHERE end_utc<=start_utc OR break_minutes<0 OR "
                               "break_minutes>=(end_utc-start_utc)/60");
}

sqlite::DbResult<bool> has_overlapping_shifts(sqlite::Connection& db) {
  // Two shifts of one employee overlap exactly when, walking that employee's shifts by start, one
  // starts before the latest end among those before it (shifts that only touch do not overlap). The
  // employee index holds all three columns in that order, so this is one pass over it instead of
  // comparing every pair; walked here, it costs a fraction of what a window function over the same
  // rows costs.
  auto stmt = db.prepare("SELECT employee_id,start_utc,end_utc FROM shifts ORDER BY employee_id,start_utc");
  if (!stmt) return std::unexpected(stmt.error());
  std::string employee;
  int64_t latest_end = 0;
  bool first = true;
  for (;;) {
    auto row = stmt->step();
    if (!row) return std::unexpected(row.error());
    if (!*row) return false;
    auto id = stmt->text_view(0);
    auto start = stmt->integer(1);
    auto end = stmt->integer(2);
    if (!id) return std::unexpected(id.error());
    if (!start) return std::unexpected(start.error());
    if (!end) return std::unexpected(end.error());
    if (!first && *id == employee) {
      if (*start < latest_end) return true;
      latest_end = std::max(latest_end, *end);
    } else {
      employee.assign(*id);
      latest_end = *end;
      first = false;
    }
  }
}

sqlite::DbResult<bool> holds_foreign_statistics(sqlite::Connection& db) {
  auto present = sqlite::query_integer(db, "SELECT count(*) FROM sqlite_master WHERE type='table' AND name='sqlite_stat1'");
  if (!present) return std::unexpected(present.error());
  if (*present == 0) return false;
  // ANALYZE writes at most one row for each table and index: more rows are refused by their count
  // alone, before any of them is read. The widest index of the schema has five columns: six numbers
  // of at most 19 digits each. The length comes first, so that no long value is matched against the
  // patterns.
  auto found = sqlite::query_integer(
      db,
      "SELECT CASE WHEN (SELECT count(*) FROM sqlite_stat1)>(SELECT count(*) FROM sqlite_master WHERE type IN "
      "('table','index')) THEN 1 ELSE "
      "EXISTS(SELECT 1 FROM sqlite_stat1 WHERE NOT(typeof(stat)='text' AND length(stat) BETWEEN 1 AND 120 "
      "AND stat NOT GLOB '*[^0-9 ]*' AND stat NOT GLOB ' *' AND stat NOT GLOB '* ' AND stat NOT GLOB '*  *' "
      "AND tbl IN (SELECT name FROM sqlite_master WHERE type='table' AND name<>'sqlite_stat1') "
      "AND (idx IS NULL OR idx IN (SELECT name FROM sqlite_master WHERE type='index' AND tbl_name=sqlite_stat1.tbl)))) "
      "END");
  if (!found) return std::unexpected(found.error());
  return *found != 0;
}

sqlite::DbResult<int64_t> count_invalid_fields(sqlite::Connection& db, int64_t schema_version) {
  // The shift names of version 3 (beyond what a save takes, every copy of such a shift would be
  // refused for good) are checked in the same pass over the shifts.
#define QV_INVALID_FIELDS_SQL(shift_names)                                                                         \
  "SELECT (SELECT count(*) FROM employees WHERE length(trim(name))=0 OR length(name)>200 OR length(role)>100 OR "  \
  "length(email)>320 OR length(phone)>80 OR target_minutes>10080 OR max_minutes>10080 OR instr(name,char(0))>0 OR " \
  "instr(role,char(0))>0)+(SELECT count(*) FROM shifts WHERE length(role)>100 OR length(notes)>2000 OR "            \
  "length(start_local)<>16 OR length(end_local)<>16 OR instr(role,char(0))>0 OR instr(notes,char(0))>0" shift_names ")"
  constexpr const char* kBeforeNames = QV_INVALID_FIELDS_SQL("");
  constexpr const char* kWithNames =
      QV_INVALID_FIELDS_SQL(" OR length(shift_name)>100 OR instr(shift_name,char(0))>0");
#undef QV_INVALID_FIELDS_SQL
  return sqlite::query_integer(db, schema_version > 2 ? kWithNames : kBeforeNames);
}

sqlite::DbResult<int64_t> count_employees(sqlite::Connection& db) {
  return sqlite::query_integer(db, "SELECT count(*) FROM employees");
}

sqlite::DbResult<int64_t> count_shifts(sqlite::Connection& db) {
  return sqlite::query_integer(db, "SELECT count(*) FROM shifts");
}

Outcome<std::vector<SchemaObject>> dump_schema_structure(sqlite::Connection& db) {
  auto failed = [] { return std::unexpected(std::string(kLocalDbError)); };
  // Only the indexes SQLite makes for UNIQUE and PRIMARY KEY constraints are left out: they have no
  // SQL. Its own tables are listed with the definition the file gives them, since SQLite reads its
  // statistics through that definition whenever it loads the schema.
  auto stmt = db.prepare(
      "SELECT type,name,tbl_name,coalesce(sql,'') FROM sqlite_master WHERE NOT "
      "(type='index' AND sql IS NULL AND substr(name,1,17)='sqlite_autoindex_') ORDER BY type,name");
  if (!stmt) return failed();
  std::vector<SchemaObject> objects;
  for (;;) {
    auto row = stmt->step();
    if (!row) return failed();
    if (!*row) break;
    auto type = stmt->text(0);
    auto name = stmt->text(1);
    auto table = stmt->text(2);
    auto sql = stmt->text(3);
    if (!type || !name || !table || !sql) return failed();
    objects.push_back({std::move(*type), std::move(*name), std::move(*table), std::move(*sql)});
  }
  return objects;
}

namespace {
// In a reference only SQLite can have made a table of this prefix: it refuses the name to anyone else.
bool is_sqlite_own_table(const SchemaObject& object) {
  return object.type == "table" && object.name.starts_with("sqlite_");
}
}  // namespace

bool same_schema_structure(const std::vector<SchemaObject>& found, const std::vector<SchemaObject>& reference) {
  // Both are in the same order, so one walk pairs them: every object of the reference must be
  // found as it is written there, except SQLite's own tables, which a file may lack.
  auto next = found.begin();
  for (const SchemaObject& expected : reference) {
    if (next != found.end() && *next == expected) {
      ++next;
    } else if (!is_sqlite_own_table(expected)) {
      return false;
    }
  }
  return next == found.end();
}

}  // namespace qv
