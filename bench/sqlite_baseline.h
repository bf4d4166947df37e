#pragma once
// The SQLite baseline of the benchmarks: a connection of its own on a workspace file that reads
// rows the way a reader of the record would (every column of every row) and writes in immediate
// transactions, so that an operation's time can be put beside SQLite's own for the same rows.

#include "rules/time_model.h"

#include <sqlite3.h>

#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace qv::bench {

using Value = std::variant<int64_t, std::string>;

class Baseline {
 public:
  explicit Baseline(const std::filesystem::path& file) : file_(file) {
    if (sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
      throw std::runtime_error("cannot open " + file.string());
    }
    sqlite3_busy_timeout(db_, 5000);
  }
  ~Baseline() {
    for (auto& [sql, stmt] : statements_) sqlite3_finalize(stmt);
    sqlite3_close(db_);
  }

  const std::filesystem::path& file() const { return file_; }

  // Steps through every row, touching every column as a reader of the record would.
  void read(const char* sql, const std::vector<Value>& values = {}) {
    sqlite3_stmt* stmt = prepared(sql, values);
    while (sqlite3_step(stmt) == SQLITE_ROW) {
      for (int column = 0; column < sqlite3_column_count(stmt); ++column) {
        if (sqlite3_column_type(stmt, column) == SQLITE_INTEGER) {
          sink_.push_back(static_cast<char>(sqlite3_column_int64(stmt, column)));
        } else {
          const unsigned char* text = sqlite3_column_text(stmt, column);
          if (text != nullptr) sink_.append(reinterpret_cast<const char*>(text), sqlite3_column_bytes(stmt, column));
        }
      }
    }
    sqlite3_reset(stmt);
  }

  void write(const char* sql, const std::vector<Value>& values = {}) {
    sqlite3_stmt* stmt = prepared(sql, values);
    int rc = sqlite3_step(stmt);
    sqlite3_reset(stmt);
    if (rc != SQLITE_DONE && rc != SQLITE_ROW) throw std::runtime_error(std::string(sql) + ": " + sqlite3_errmsg(db_));
  }

  // What every writing operation ends with: Published weeks become Changed, an audit event.
  void change_record(const char* event) {
    write("UPDATE schedule_weeks SET status='Changed' WHERE status='Published'");
    write("INSERT INTO local_audit_events VALUES(lower(hex(randomblob(16))),?,datetime('now'))", {event});
  }

  // The text read so far, for a write that stores what was read (the published snapshot).
  std::string take_sink() { return std::exchange(sink_, {}); }

 private:
  sqlite3_stmt* prepared(const char* sql, const std::vector<Value>& values) {
    auto& stmt = statements_[sql];
    if (stmt == nullptr &&
        sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr) != SQLITE_OK) {
      throw std::runtime_error(std::string(sql) + ": " + sqlite3_errmsg(db_));
    }
    for (size_t i = 0; i < values.size(); ++i) {
      if (const auto* number = std::get_if<int64_t>(&values[i])) {
        sqlite3_bind_int64(stmt, static_cast<int>(i + 1), *number);
      } else {
        const auto& text = std::get<std::string>(values[i]);
        sqlite3_bind_text(stmt, static_cast<int>(i + 1), text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
      }
    }
    return stmt;
  }

  std::filesystem::path file_;
  sqlite3* db_ = nullptr;
  std::map<std::string, sqlite3_stmt*> statements_;
  std::string sink_;
};

struct Transaction {
  Baseline& db;
  explicit Transaction(Baseline& b) : db(b) { db.write("BEGIN IMMEDIATE"); }
  ~Transaction() { db.write("COMMIT"); }
};

inline int64_t instant(const char* local) { return *rules::local_to_utc(local, "Europe/Berlin", "earliest"); }

// The rows of one week as the week document and the load need them, but for its shifts.
inline void read_week_around_shifts(Baseline& db) {
  db.read("SELECT * FROM company_settings");
  db.read("SELECT * FROM employees");
  db.read("SELECT * FROM employee_roles");
  db.read("SELECT * FROM employee_locations");
  db.read("SELECT * FROM roles");
  db.read("SELECT * FROM locations");
  db.read("SELECT * FROM shift_templates");
  db.read("SELECT * FROM staffing_requirements WHERE date>=? AND date<?", {"2025-06-02", "2025-06-09"});
  db.read("SELECT * FROM schedule_weeks");
}

// The rows of one week, its shifts by the one plan SQLite finds for the bare condition: every row
// of the table (no index begins with the start instant).
inline void read_week(Baseline& db) {
  read_week_around_shifts(db);
  db.read("SELECT * FROM shifts WHERE start_utc<? AND end_utc>?",
          {instant("2025-06-09T00:00"), instant("2025-06-02T00:00")});
}

// The employee ids the shifts index holds, in its order.
inline std::vector<std::string> shift_employee_ids(const std::filesystem::path& file) {
  sqlite3* db = nullptr;
  std::vector<std::string> ids;
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT DISTINCT employee_id FROM shifts ORDER BY employee_id", -1, &stmt, nullptr) ==
        SQLITE_OK) {
      while (sqlite3_step(stmt) == SQLITE_ROW) ids.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
    }
    sqlite3_finalize(stmt);
  }
  sqlite3_close(db);
  if (ids.empty()) throw std::runtime_error("no shifts in " + file.string());
  return ids;
}

// The rows of one week, its shifts found as the load finds them: through the index on (employee_id,
// start_utc, end_utc), one range of start instants per employee reaching back a day, which is the
// load's reach when no stored shift is longer. The ids are read beforehand, as the load keeps them
// per connection.
inline void read_week_by_employee(Baseline& db, const std::vector<std::string>& employee_ids) {
  read_week_around_shifts(db);
  const int64_t start = instant("2025-06-02T00:00");
  const int64_t end = instant("2025-06-09T00:00");
  for (const std::string& id : employee_ids) {
    db.read("SELECT * FROM shifts WHERE employee_id=? AND start_utc>=? AND start_utc<? AND end_utc>?",
            {id, start - 86400 - 1, end, start});
  }
}

// Every row of the eleven tables the schedule revision digests, in rowid order.
inline void read_revision_tables(Baseline& db) {
  for (const char* sql :
       {"SELECT * FROM company_settings ORDER BY rowid", "SELECT * FROM employees ORDER BY rowid",
        "SELECT * FROM employee_roles ORDER BY rowid", "SELECT * FROM employee_locations ORDER BY rowid",
        "SELECT * FROM roles ORDER BY rowid", "SELECT * FROM locations ORDER BY rowid",
        "SELECT * FROM employee_availability ORDER BY rowid", "SELECT * FROM availability_exceptions ORDER BY rowid",
        "SELECT * FROM shifts ORDER BY rowid", "SELECT * FROM staffing_requirements ORDER BY rowid",
        "SELECT * FROM schedule_weeks ORDER BY rowid"}) {
    db.read(sql);
  }
}

}  // namespace qv::bench
