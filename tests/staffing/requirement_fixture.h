/*
 * Builds the shared fixture for the staffing requirement tests. SetUp saves settings for one zone
 * and seeds two active roles and two active locations. The helpers write employees, shifts, shift
 * types and requirement rows with raw prepared statements, so the data never passes through the
 * operations under test. Shift instants come from local text in kZone through utc(), so each local
 * time given to add_shift must convert. Ids come from one process-wide counter, and requirement()
 * builds the payload the save operations receive.
 */
#pragma once
// A workspace with catalogues, employees, shifts and shift types written with plain SQL, and the
// requirement objects the staffing tests send.

#include "db/json_args.h"
#include "rules/time_model.h"
#include "support/workspace_fixture.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace qv::test {

// The text every failed database step answers.
inline constexpr const char* kDbError = "Local database operation failed";

// `object` with `key` set to `value`, or removed where `value` is kAbsent.
inline Json with(Json object, const char* key, Json value) { return changed(std::move(object), {{key, value}}); }

// Helpers are public so that tables of cases can hold lambdas that call them.
class RequirementTest : public WorkspaceTest {
 public:
  static constexpr const char* kZone = "Europe/Berlin";

  void SetUp() override {
    WorkspaceTest::SetUp();
    // Week start 0 makes the week of 2024-05-08 run from 2024-05-06 to 2024-05-12, as the range
    // tests expect. They call save_settings again to move the start day.
    save_settings(kZone, 0);
    for (const char* role : {"Cook", "Waiter"}) add_catalog_entry("roles", role, true);
    for (const char* location : {"North", "South"}) add_catalog_entry("locations", location, true);
  }

  // The result is unwrapped with value(), so the SQL must yield an integer.
  int64_t count(const std::string& sql) { return sqlite::query_integer(db_, sql).value(); }
  // The change records of one event.
  int64_t events(const std::string& name) {
    // The name is spliced into the SQL text, so it must not contain a quote.
    return count("SELECT count(*) FROM local_audit_events WHERE event='" + name + "'");
  }

  void add_catalog_entry(const std::string& table, const std::string& name, bool active) {
    // Any table other than "roles" goes to locations. That table has an extra middle column
    // written as an empty string, so binding name and active fits both statements.
    auto stmt = db_.prepare(table == "roles" ? "INSERT INTO roles VALUES(?,?)" : "INSERT INTO locations VALUES(?,'',?)");
    // The bool is bound as the integer 0 or 1.
    ASSERT_TRUE(stmt && stmt->bind_all(name, int64_t{active}) && stmt->run()) << name;
  }

  void add_employee(const std::string& id) {
    // OR IGNORE lets several shifts share an employee: the second insert for the same id leaves
    // the first row. The name is the id.
    auto stmt = db_.prepare("INSERT OR IGNORE INTO employees(id,name,role,active) VALUES(?,?,'',1)");
    ASSERT_TRUE(stmt && stmt->bind_all(id, id) && stmt->run());
  }

  // The fold chooses which occurrence of a local time that occurs twice is meant. On failure the
  // test records an error, and 0 is returned so the caller can go on.
  static rules::Instant utc(const std::string& local, std::optional<std::string_view> fold = std::nullopt) {
    auto instant = rules::local_to_utc(local, kZone, fold);
    EXPECT_TRUE(instant.has_value()) << local;
    return instant.value_or(0);
  }

  // A shift from explicit instants; `start_local` is stored as given.
  void add_shift_at(const std::string& employee, rules::Instant start, rules::Instant end,
                    const std::string& start_local, const std::string& role, const std::string& location,
                    const std::string& shift_name = "") {
    add_employee(employee);
    auto stmt = db_.prepare(
        "INSERT INTO shifts(id,employee_id,start_utc,end_utc,timezone,start_local,end_local,break_minutes,role,notes,"
        "location,shift_name) VALUES(?,?,?,?,'Europe/Berlin',?,?,0,?,'',?,?)");
    // start_local is bound twice, filling both start_local and end_local.
    ASSERT_TRUE(stmt && stmt->bind_all(new_id(), employee, start, end, start_local, start_local, role, location,
                                       shift_name) &&
                stmt->run());
  }

  // A shift between two local texts that occur once.
  void add_shift(const std::string& employee, const std::string& start_local, const std::string& end_local,
                 const std::string& role, const std::string& location, const std::string& shift_name = "") {
    // No fold is passed, so both local texts must convert without one.
    add_shift_at(employee, utc(start_local), utc(end_local), start_local, role, location, shift_name);
  }

  void add_shift_type(const std::string& name, const std::string& start, const std::string& end,
                      const std::string& location) {
    auto stmt = db_.prepare("INSERT INTO shift_templates(id,name,start,end,break_minutes,role,location) "
                            "VALUES(?,?,?,?,0,'',?)");
    ASSERT_TRUE(stmt && stmt->bind_all(new_id(), name, start, end, location) && stmt->run());
  }

  // A stored row written directly, bypassing every check.
  void add_requirement_row(const std::string& id, const std::string& date, const std::string& start,
                           const std::string& end, const std::string& role, const std::string& location,
                           std::optional<std::string> start_fold = "earliest",
                           std::optional<std::string> end_fold = "earliest", const std::string& shift_name = "",
                           int64_t headcount = 1, int64_t break_minutes = 0) {
    // The eleven values are bound by position, so their order must match the table's column order:
    // id, date, start, end, break, role, location, headcount, the two folds, shift name.
    auto stmt = db_.prepare("INSERT INTO staffing_requirements VALUES(?,?,?,?,?,?,?,?,?,?,?)");
    ASSERT_TRUE(stmt && stmt->bind_all(id, date, start, end, break_minutes, role, location, headcount, start_fold,
                                       end_fold, shift_name) &&
                stmt->run())
        << id;
  }

  // `rows` unnamed Cook rows on `date` at `location`, starting a minute apart from `first_minute`.
  void fill_date(const std::string& date, int rows, const std::string& location, int first_minute = 0) {
    // One transaction around the loop, so a hundred inserts are committed together.
    exec("BEGIN");
    for (int minute = first_minute; minute < first_minute + rows; ++minute) {
      char start[16];
      // The minute is turned into HH:MM. With first_minute 900 and 98 rows, the starts run from
      // 15:00 to 16:37, and every row ends at 23:00.
      std::snprintf(start, sizeof start, "%02d:%02d", minute / 60, minute % 60);
      add_requirement_row(new_id(), date, start, "23:00", "Cook", location);
    }
    exec("COMMIT");
  }

  static std::string new_id() {
    // Shared by every test in the process, so ids never repeat within a run, even across tables.
    static int next = 0;
    char text[40];
    // Twelve zero-padded digits keep the text at 36 characters. The seventh call gives
    // 00000000-0000-4000-8000-000000000007.
    std::snprintf(text, sizeof text, "00000000-0000-4000-8000-%012d", ++next);
    return text;
  }

  static Json requirement(const std::string& date, const std::string& start, const std::string& end,
                          const std::string& role = "Cook", const std::string& location = "North",
                          const std::string& shift_name = "") {
    // Carries no id, so requirement_save creates a row. Headcount 1, no break and both folds
    // "earliest" are the valid defaults that tests change one key at a time.
    return Json{{"date", date},           {"start", start}, {"end", end},         {"breakMinutes", 0},
                {"role", role},           {"location", location}, {"headcount", 1}, {"shiftName", shift_name},
                {"startFold", "earliest"}, {"endFold", "earliest"}};
  }
};

}  // namespace qv::test
