#pragma once
// One planned week reached through the operation table on an open workspace, so that a test can
// both drive operations by name and plant rows the operations would never write.

#include "lib/router.h"
#include "lib/shared_state.h"
#include "support/workspace_fixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace qv::test {

class WeekFixture : public WorkspaceTest {
 public:
  static constexpr const char* kZone = "Europe/Berlin";
  static constexpr const char* kWeek = "2025-03-03";  // a Monday

  // The same, answered as the JSON text that leaves the process (the handler may write it itself).
  Outcome<std::string> call_as_text(std::string_view op, const Json& payload) {
    AppState state;
    std::string text;
    OperationContext context{state, db_, payload, database_path(), "owner", dialogs_, &text};
    Result result = run_operation(op, context);
    if (!result) return std::unexpected(result.error());
    return text.empty() ? dump_json(*result) : text;
  }

  // Settings, the role Cook, locations North and South, and employees ann (North), bob (South)
  // and cid (no location list: works everywhere).
  void set_up_company(int week_start = 0) {
    ok("settings_save", Json{{"name", "Acme"}, {"timezone", kZone}, {"weekStart", week_start}, {"timeFormat", "24h"}});
    ok("role_save", Json{{"name", "Cook"}, {"active", true}});
    for (const char* location : {"North", "South"}) {
      ok("location_save", Json{{"name", location}, {"active", true}, {"address", ""}});
    }
    ann_ = add_employee("Ann", {"North"});
    bob_ = add_employee("Bob", {"South"});
    cid_ = add_employee("Cid", Json::array());
  }

  std::string add_employee(const std::string& name, const Json& locations, bool active = true) {
    Json saved = ok("employee_save",
                    Json{{"name", name}, {"roles", {"Cook"}}, {"locations", locations}, {"active", active}});
    return saved.value("id", "");
  }

  // Saves a shift, overriding warnings; answers the stored shift.
  Json save_shift(const std::string& employee, const std::string& start_local, const std::string& end_local,
                  const std::string& location, int break_minutes = 0, const std::string& notes = "",
                  const std::string& id = "") {
    Json payload{{"employeeId", employee}, {"startLocal", start_local}, {"endLocal", end_local},
                 {"startFold", "earliest"}, {"endFold", "earliest"},   {"breakMinutes", break_minutes},
                 {"role", "Cook"},          {"notes", notes},           {"location", location},
                 {"shiftName", ""},         {"override", true}};
    if (!id.empty()) payload["id"] = id;
    return ok("shift_save", payload);
  }

  // The same shift with other notes: an edit that changes only the shift itself.
  void edit_notes(const Json& shift, const std::string& notes) {
    Json payload = shift;
    payload["notes"] = notes;
    payload["override"] = true;
    payload["startFold"] = "earliest";
    payload["endFold"] = "earliest";
    ok("shift_save", payload);
  }

  Json publish(const Json& extra = Json::object()) {
    Json payload{{"week", kWeek}};
    payload.update(extra);
    return ok("publish", payload);
  }

  Json load(const std::string& week = kWeek) { return ok("load", Json{{"week", week}}); }

  std::string ann_, bob_, cid_;
};

}  // namespace qv::test
