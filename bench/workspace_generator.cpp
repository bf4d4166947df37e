/*
 * Builds a synthetic benchmark workspace on disk and reports where it lives. generated_data_folder
 * is the entry point: unless a finished marker exists, it calls generate, which opens a fresh
 * workspace database and fills roles, locations, employees, shifts and staffing requirements
 * inside one transaction. Each writer reuses a prepared statement through Inserter, and every id
 * comes from a loop index, so rerunning with the same WorkspaceSize gives identical rows.
 */
#include "workspace_generator.h"

#include "db/sqlite.h"
#include "db/workspace.h"
#include "rules/time_model.h"

#include <cstdio>
#include <fstream>
#include <stdexcept>

namespace qv::bench {

namespace {

constexpr int kRoles = 8;
constexpr const char* kZone = "Europe/Berlin";
constexpr const char* kProfile = "bench";

// Any failed step throws, so generate stops at the first error rather than writing a partial
// workspace.
void check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string("generating the workspace failed: ") + what);
}

template <class T>
void check_result(const T& result, const char* what) {
  check(result.has_value(), what);
}

// Roles cycle through eight names: index 9 gives "Role 2".
std::string role_name(int index) { return "Role " + std::to_string(index % kRoles + 1); }

// Prepares the statement once; each call binds a full row, runs it and resets the statement so the
// next row can reuse it.
struct Inserter {
  sqlite::Statement stmt;
  explicit Inserter(sqlite::Connection& db, const char* sql) : stmt(db.prepare(sql).value()) {}
  template <class... Values>
  void operator()(const Values&... values) {
    check_result(stmt.bind_all(values...), "bind");
    check_result(stmt.run(), "insert");
    stmt.reset();
  }
};

void write_catalogues(sqlite::Connection& db, const WorkspaceSize& size) {
  Inserter role(db, "INSERT INTO roles VALUES(?,1)");
  for (int r = 0; r < kRoles; ++r) role(role_name(r));
  Inserter location(db, "INSERT INTO locations VALUES(?,?,1)");
  for (int l = 0; l < size.locations; ++l) location(location_name(l), "Street " + std::to_string(l + 1));
}

void write_employees(sqlite::Connection& db, const WorkspaceSize& size) {
  Inserter employee(db, "INSERT INTO employees VALUES(?,?,?,'','',2400,2400,1)");
  Inserter role(db, "INSERT INTO employee_roles VALUES(?,?)");
  Inserter location(db, "INSERT INTO employee_locations VALUES(?,?)");
  Inserter weekly(db, "INSERT INTO employee_availability VALUES(?,?,?,'05:00','00:00')");
  // Employee e gets role_name(e) as both main and only role and location e % locations; with 25
  // employees and 3 locations, employee 4 gets "Role 5" at "Location 2".
  for (int e = 0; e < size.employees; ++e) {
    std::string id = employee_id(e);
    employee(id, "Employee " + std::to_string(e + 1), role_name(e));
    role(id, role_name(e));
    location(id, location_name(e % size.locations));
    for (int day = 0; day < 5; ++day) weekly(id + "-a" + std::to_string(day), id, day);
  }
}

std::string local_text(absl::CivilDay day, int hour) {
  return rules::format_local_datetime(absl::CivilMinute(day.year(), day.month(), day.day(), hour, 0));
}

// Two four-hour shifts a day from Monday on, as many as each employee's share of the week needs.
void write_shifts(sqlite::Connection& db, const WorkspaceSize& size, absl::CivilDay first) {
  Inserter shift(db,
                 "INSERT INTO shifts(id,employee_id,start_utc,end_utc,timezone,start_local,end_local,break_minutes,"
                 "role,notes,location,shift_name) VALUES(?,?,?,?,?,?,?,15,?,'',?,?)");
  // Integer division: S gives 250 / 25 = 10 shifts each, days 0 to 4, and any remainder of
  // shifts_per_week is dropped.
  int per_employee = size.shifts_per_week / size.employees;
  char id[40];
  for (int week = size.first_week; week < size.first_week + size.weeks; ++week) {
    for (int e = 0; e < size.employees; ++e) {
      for (int k = 0; k < per_employee; ++k) {
        // Even k is the 06:00 shift and odd k the 14:00 one on day k / 2, so k = 3 is Tuesday
        // 14:00 to 18:00.
        absl::CivilDay day = first + week * 7 + k / 2;
        int hour = k % 2 == 0 ? 6 : 14;
        std::string start = local_text(day, hour);
        std::string end = local_text(day, hour + 4);
        auto start_utc = rules::local_to_utc(start, kZone, "earliest");
        auto end_utc = rules::local_to_utc(end, kZone, "earliest");
        check(start_utc && end_utc, "local time");
        // The week and e * 16 + k are printed in hex, so ids stay distinct only while per_employee
        // is at most 16.
        std::snprintf(id, sizeof id, "%08x-0000-4000-8000-%012x", week, e * 16 + k);
        shift(std::string(id), employee_id(e), *start_utc, *end_utc, std::string(kZone), start, end, role_name(e),
              location_name(e % size.locations), std::string(k % 2 == 0 ? "Morning" : "Late"));
      }
    }
  }
}

void write_requirements(sqlite::Connection& db, const WorkspaceSize& size, absl::CivilDay first) {
  Inserter requirement(db,
                       "INSERT INTO staffing_requirements VALUES(?,?,'06:00','10:00',15,?,?,2,'earliest','earliest',"
                       "'Morning')");
  char id[40];
  for (int week = size.first_week; week < size.first_week + size.weeks; ++week) {
    for (int l = 0; l < size.locations; ++l) {
      for (int day = 0; day < 5; ++day) {
        // l * 8 + day stays distinct because day never reaches 8.
        std::snprintf(id, sizeof id, "%08x-0000-4000-9000-%012x", week, l * 8 + day);
        requirement(std::string(id), *rules::format_date(first + week * 7 + day), role_name(l), location_name(l));
      }
    }
  }
}

void generate(const std::filesystem::path& data_folder, const WorkspaceSize& size) {
  std::filesystem::create_directories(data_folder / "profiles" / kProfile);
  std::ofstream(data_folder / "profile-id") << kProfile << "\n";
  // Returns the folder without writing anything, so opening the database produces no backups.
  BackupWriter no_backups = [](WorkspaceDb&, const std::filesystem::path& folder, const std::string&,
                               std::string_view) -> Outcome<std::filesystem::path> { return folder; };
  auto db = open_workspace_database(data_folder / "profiles" / kProfile / "workspace.sqlite", kProfile, no_backups);
  check(db.has_value(), "open");
  // The whole fill is one transaction, committed only after every table is written.
  check_result(db->exec("BEGIN IMMEDIATE"), "begin");
  check_result(db->exec("INSERT INTO company_settings VALUES(1,'Bench Company','Europe/Berlin',0,'24h')"),
               "settings");
  absl::CivilDay first = *rules::parse_date(kFirstWeek);
  write_catalogues(*db, size);
  write_employees(*db, size);
  write_shifts(*db, size, first);
  write_requirements(*db, size, first);
  check_result(db->exec("COMMIT"), "commit");
  // Folds the write-ahead log into the database file, so the copy left under the cache is complete
  // on its own.
  check_result(db->exec("PRAGMA wal_checkpoint(TRUNCATE)"), "checkpoint");
}

}  // namespace

// The index is padded to twelve decimal digits: 7 becomes e0000000-0000-4000-8000-000000000007.
std::string employee_id(int index) {
  char id[40];
  std::snprintf(id, sizeof id, "e0000000-0000-4000-8000-%012d", index);
  return id;
}

std::string location_name(int index) { return "Location " + std::to_string(index + 1); }

std::filesystem::path generated_data_folder(const std::filesystem::path& cache, const WorkspaceSize& size) {
  auto folder = cache / (std::string("workspace-") + size.name);
  auto done = folder / "generated";
  if (std::filesystem::exists(done)) return folder;
  // A folder without the marker is taken as unfinished and removed before generating again.
  std::filesystem::remove_all(folder);
  generate(folder / "Quorvale/Schedule", size);
  // Written only after generate returns, so a run that threw is regenerated next time.
  std::ofstream(done) << "ok\n";
  return folder;
}

}  // namespace qv::bench
