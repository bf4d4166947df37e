#pragma once
// A workspace for candidates and the automatic filler: people with roles, work locations, weekly
// minutes and availability written with plain SQL, and the operations reached by name.

#include "lib/operation_table.h"
#include "lib/shared_state.h"
#include "requirement_fixture.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace qv::test {

class FillerTest : public RequirementTest {
 public:
  static constexpr const char* kWeek = "2025-06-02";  // a Monday

  struct Person {
    std::string id;
    std::string name;
    std::vector<std::string> roles;
    std::vector<std::string> locations;  // empty: every location
    std::optional<int64_t> target;
    std::optional<int64_t> max;
    bool active = true;
  };

  void add_person(const Person& person) {
    auto employee = db_.prepare("INSERT INTO employees VALUES(?,?,?,'','',?,?,?)");
    ASSERT_TRUE(employee &&
                employee->bind_all(person.id, person.name, person.roles.empty() ? "" : person.roles.front(),
                                   person.target, person.max, int64_t{person.active}) &&
                employee->run())
        << person.id;
    for (const std::string& role : person.roles) {
      exec("INSERT INTO employee_roles VALUES('" + person.id + "','" + role + "')");
    }
    for (const std::string& location : person.locations) {
      exec("INSERT INTO employee_locations VALUES('" + person.id + "','" + location + "')");
    }
  }

  void add_weekly(const std::string& employee, int weekday, const std::string& start, const std::string& end) {
    exec("INSERT INTO employee_availability VALUES('" + new_id() + "','" + employee + "'," + std::to_string(weekday) +
         ",'" + start + "','" + end + "')");
  }

  void add_unavailable(const std::string& employee, const std::string& date, const std::string& start,
                       const std::string& end) {
    exec("INSERT INTO availability_exceptions VALUES('" + new_id() + "','" + employee + "','" + date + "','" + start +
         "','" + end + "')");
  }

  // What must not move while nothing is stored: rows of the changing tables and the week statuses.
  std::string footprint() {
    return std::to_string(count("SELECT count(*) FROM shifts")) + "/" +
           std::to_string(count("SELECT count(*) FROM local_audit_events")) + "/" +
           std::to_string(count("SELECT count(*) FROM bulk_requests")) + "/" +
           sqlite::query_text(db_, "SELECT coalesce(group_concat(week||status),'') FROM schedule_weeks").value();
  }

  // Ann and Dan work at North, cat at South, Bob anywhere; Dan may work 480 minutes a week.
  void plant_small_week() {
    add_person({"e-ann", "Ann", {"Cook"}, {"North"}, 2400, std::nullopt});
    add_person({"e-bob", "Bob", {"Cook", "Waiter"}, {}, 1200, std::nullopt});
    add_person({"e-cat", "cat", {"Waiter"}, {"South"}, std::nullopt, std::nullopt});
    add_person({"e-dan", "Dan", {"Cook"}, {"North"}, 2400, 480});
    add_person({"e-eve", "Eve", {"Cook", "Waiter"}, {}, 2400, std::nullopt, false});
    add_shift("e-ann", "2025-06-02T08:00", "2025-06-02T12:00", "Cook", "North");
    add_requirement_row("r1", "2025-06-03", "08:00", "16:00", "Cook", "North", "earliest", "earliest", "", 2, 30);
    add_requirement_row("r2", "2025-06-03", "08:00", "16:00", "Waiter", "South", "earliest", "earliest", "", 1, 30);
    add_requirement_row("r3", "2025-06-04", "10:00", "14:00", "", "North", "earliest", "earliest", "", 3, 0);
  }
};

}  // namespace qv::test
