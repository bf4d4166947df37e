/*
 * Tests the staffing_apply operation against a small planted week. SetUp plants the week and takes
 * a preview of five proposals, and request() turns that preview's revision, week and proposals
 * into an apply payload under one fixed request id. The tests check four things: a good request
 * stores each proposal and its result; a repeated id is answered from the stored result; refusals
 * come in a fixed order and write nothing; and any edit to a covered table between preview and
 * apply makes the request stale. Any test that writes to covered tables must take a new preview or
 * refresh the payload's revision.
 */
#include "staffing/staffing_apply.h"

#include "filler_fixture.h"
#include "records/shift_reads.h"
#include "reference_coverage.h"
#include "staffing/requirements.h"
#include "staffing/schedule_revision.h"

#include <gtest/gtest.h>

#include <functional>

namespace qv {
namespace {

// Every request() uses this id, so a second call in the same test is treated as a repeat of the
// first.
constexpr const char* kRequestId = "0f0e0d0c-0b0a-4009-8807-060504030201";

class StaffingApplyTest : public test::FillerTest {
 public:
  // The week must be planted before the preview, because the preview's revision and proposals are
  // computed from what is stored at that moment.
  void SetUp() override {
    FillerTest::SetUp();
    plant_small_week();
    preview_ = ok("staffing_preview", Json{{"week", kWeek}});
    ASSERT_EQ(preview_["proposals"].size(), 5u);
  }

  // The revision comes from the preview, so any covered write made after the preview makes this
  // payload stale unless the caller replaces "revision".
  Json request(const Json& proposals) const {
    return Json{{"requestId", kRequestId}, {"revision", preview_["revision"]}, {"week", kWeek}, {"proposals", proposals}};
  }
  Json request() const { return request(preview_["proposals"]); }

  Json preview_;
};

TEST_F(StaffingApplyTest, StoresEveryProposalOnceAndAnswersARepeatFromTheStoredResult) {
  // Publishing writes the week's status, which the revision covers: the preview comes after it.
  ok("publish", Json{{"week", kWeek}});
  // Publishing wrote schedule_weeks, which the revision covers, so the SetUp preview is already
  // stale here and a new one is needed.
  preview_ = ok("staffing_preview", Json{{"week", kWeek}});
  // The baseline is taken after publish, so the +5 below counts only the audit events written by
  // apply.
  int64_t audit = count("SELECT count(*) FROM local_audit_events");
  EXPECT_EQ(ok("staffing_apply", request()), Json({{"count", 5}}));
  // Six in total means the five proposals were added to the one shift the small week already
  // holds.
  EXPECT_EQ(count("SELECT count(*) FROM shifts"), 6);
  EXPECT_EQ(count("SELECT count(*) FROM local_audit_events"), audit + 5);
  // The week was Published before the apply, and after it the status reads Changed.
  EXPECT_EQ(sqlite::query_text(db_, "SELECT status FROM schedule_weeks").value(), "Changed");
  EXPECT_EQ(sqlite::query_text(db_, std::string("SELECT result FROM bulk_requests WHERE id='") + kRequestId + "'").value(),
            "{\"count\":5}");
  // The stored shifts are the proposals, under the proposals' ids.
  for (const Json& proposal : preview_["proposals"]) {
    auto stored = read_shift_by_id(db_, proposal["id"].get<std::string>());
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->employee_id(), proposal["employeeId"]);
    EXPECT_EQ(stored->start_local(), proposal["startLocal"]);
  }

  // The revision has changed since, yet the same request answers its first result and writes nothing.
  std::string after = footprint();
  // The first apply added shifts, so the revision in request() no longer matches. The repeat still
  // succeeds, which shows the stored id is looked up before the revision check.
  EXPECT_EQ(ok("staffing_apply", request()), Json({{"count", 5}}));
  EXPECT_EQ(footprint(), after);
  // So does a request of another kind that reuses the id.
  EXPECT_EQ(ok("copy_week", Json{{"sourceWeek", kWeek}, {"targetWeek", "2025-06-09"}, {"requestId", kRequestId}}),
            Json({{"count", 5}}));
  EXPECT_EQ(footprint(), after);
}

// An id in uppercase without dashes is accepted and stored exactly as sent. It gets its own
// bulk_requests row apart from the dashed lowercase form.
TEST_F(StaffingApplyTest, RequestIdFormsAreKeptAsSent) {
  Json upper = request(Json::array({preview_["proposals"][0]}));
  upper["requestId"] = "0F0E0D0C0B0A40098807060504030201";
  EXPECT_EQ(ok("staffing_apply", upper), Json({{"count", 1}}));
  EXPECT_EQ(count("SELECT count(*) FROM bulk_requests WHERE id='0F0E0D0C0B0A40098807060504030201'"), 1);
}

// Each case edits a fresh request, and the answer must be the first check that fails. Cases built
// with both() break two things at once to show which check runs first: revision before week, week
// before the proposal count, and requirement lookup before interval.
TEST_F(StaffingApplyTest, RefusesInTheOrderOfItsChecksAndStoresNothing) {
  using Edit = std::function<void(Json&)>;
  // Edit builders: proposal sets one key of one proposal, erase removes it, set replaces a
  // top-level key, and both applies its two edits in order.
  auto proposal = [](int index, const char* key, Json value) -> Edit {
    return [=](Json& payload) { payload["proposals"][index][key] = value; };
  };
  auto erase = [](int index, const char* key) -> Edit {
    return [=](Json& payload) { payload["proposals"][index].erase(key); };
  };
  auto set = [](const char* key, Json value) -> Edit { return [=](Json& payload) { payload[key] = value; }; };
  auto both = [](Edit first, Edit second) -> Edit {
    return [=](Json& payload) {
      first(payload);
      second(payload);
    };
  };
  // The cases are listed in the order the checks run. For example, a 37-character id fails the
  // length check before the character check that catches the 'g'.
  const std::pair<Edit, const char*> cases[] = {
      {[](Json& payload) { payload.erase("requestId"); }, "Missing requestId"},
      {set("requestId", std::string(37, 'a')), "Invalid requestId"},
      {set("requestId", "0f0e0d0c-0b0a-4009-8807-06050403020g"), "Invalid request ID"},
      {both(set("revision", nullptr), set("week", 5)), "Schedule or staffing settings changed. Generate a new recommendation."},
      {set("revision", std::string(64, '0')), "Schedule or staffing settings changed. Generate a new recommendation."},
      {both(set("week", "2025-06-03"), set("proposals", Json::array())), "Date must be the configured first day of the week"},
      {set("proposals", Json::array()), "Choose between 1 and 1000 proposed shifts"},
      {set("proposals", "all"), "Choose between 1 and 1000 proposed shifts"},
      {[](Json& payload) { payload["proposals"] = Json(std::vector<Json>(1001, payload["proposals"][0])); },
       "Choose between 1 and 1000 proposed shifts"},
      // The requirements of another week are not found.
      {set("week", "2025-06-09"), "Staffing requirement no longer exists"},
      {both(proposal(1, "requirementId", "r9"), proposal(1, "startLocal", "x")), "Staffing requirement no longer exists"},
      {both(proposal(1, "startLocal", "2025-06-03T08:30"), proposal(1, "shiftName", "Late")),
       "Proposed shift does not match its staffing interval"},
      {proposal(1, "breakMinutes", 30.0), "Proposed shift does not match its staffing interval"},
      {proposal(1, "endFold", nullptr), "Proposed shift does not match its staffing interval"},
      {proposal(1, "shiftName", "Late"), "Proposed shift name changed"},
      {both(proposal(1, "role", "cook"), proposal(1, "id", 5)), "Proposed role or location changed"},
      {proposal(1, "location", "north"), "Proposed role or location changed"},
      {erase(1, "id"), "Missing id"},
      {proposal(1, "id", std::string(37, 'a')), "Invalid id"},
      {[](Json& payload) { payload["proposals"][2]["id"] = payload["proposals"][1]["id"]; }, "Proposed shift already exists"},
      // r2 has one place: a second proposal for it finds it filled.
      {[](Json& payload) {
         // A copy of the first proposal under a new id and another employee is placed at index 1.
         // It is checked right after the original has taken r2's single place.
         Json again = payload["proposals"][0];
         again["id"] = "11111111-2222-4333-8444-555555555555";
         again["employeeId"] = "e-cat";
         payload["proposals"].insert(payload["proposals"].begin() + 1, again);
       },
       "Staffing requirement is already filled"},
      // Bob already has r2's shift at that time.
      {proposal(1, "employeeId", "e-bob"), "Shift overlaps another shift for this employee"},
      {proposal(1, "employeeId", "e-nobody"), "Local database operation failed"},
      {proposal(1, "employeeId", "e-cat"),
       "Recommendation no longer eligible: Employee cannot work at this location; Employee is not qualified for role Cook"},
  };
  // Every refusal must leave the footprint as it was, even when earlier proposals in the same
  // request passed their checks.
  std::string before = footprint();
  for (const auto& [edit, message] : cases) {
    Json payload = request();
    edit(payload);
    // The payload dump is cut to 300 characters because the 1001-proposal case would otherwise
    // flood the failure message.
    EXPECT_EQ(error("staffing_apply", payload), message) << dump_json(payload).substr(0, 300);
    EXPECT_EQ(footprint(), before);
  }
  // A stored shift under a proposal's id: checked after the request's own ids.
  exec("INSERT INTO shifts SELECT '" + preview_["proposals"][4]["id"].get<std::string>() +
       "',employee_id,start_utc+864000,end_utc+864000,timezone,start_local,end_local,break_minutes,role,notes,location,"
       "shift_name FROM shifts LIMIT 1");
  Json payload = request();
  // The planted row changed the shifts table, which the revision covers, so the payload takes the
  // current revision to get past the staleness check.
  payload["revision"] = schedule_revision(db_).value();
  std::string planted = footprint();
  EXPECT_EQ(error("staffing_apply", payload), "Proposed shift already exists");
  EXPECT_EQ(footprint(), planted);  // not even the four proposals before it
  // The same request id, once its proposals pass, runs every check again and succeeds.
  exec("DELETE FROM shifts WHERE start_utc>" + std::to_string(utc("2025-06-10T00:00")));
  // A refused request stores nothing under its id, so the same id is not answered from a stored
  // result and runs through every check.
  EXPECT_EQ(ok("staffing_apply", request()), Json({{"count", 5}}));
}

// Each edit gets its own fresh preview, so the only difference before apply is that single edit.
TEST_F(StaffingApplyTest, AnyCoveredEditBetweenPreviewAndApplyIsStale) {
  const char* edits[] = {
      "UPDATE employees SET name='Anna' WHERE id='e-ann'",
      "DELETE FROM shifts",
      "UPDATE staffing_requirements SET headcount=3 WHERE id='r2'",
      "INSERT INTO schedule_weeks VALUES('2025-06-02','Draft')",
  };
  for (const char* edit : edits) {
    preview_ = ok("staffing_preview", Json{{"week", kWeek}});
    exec(edit);
    EXPECT_EQ(error("staffing_apply", request()), "Schedule or staffing settings changed. Generate a new recommendation.")
        << edit;
  }
  // Shift types are not covered.
  preview_ = ok("staffing_preview", Json{{"week", kWeek}});
  // Shift types are not in the revision, so adding one after the preview leaves the request
  // current.
  add_shift_type("Early", "06:00", "14:00", "");
  // Every proposal of the fresh preview is stored.
  EXPECT_EQ(ok("staffing_apply", request())["count"], preview_["proposals"].size());
}

// Passing false to add_catalog_entry creates Bar in a state apply refuses by name. This holds even
// though Barry holds the role and works at North.
TEST_F(StaffingApplyTest, AnArchivedRoleIsRefusedEvenForItsHolders) {
  add_catalog_entry("roles", "Bar", false);
  add_person({"e-bar", "Barry", {"Bar"}, {}, std::nullopt, std::nullopt});
  add_requirement_row("rb", "2025-06-05", "18:00", "23:00", "Bar", "North");
  // Takes the last requirement row of the week, which the test expects to be the newly added rb,
  // and turns its interval into a proposal.
  Json requirement = requirement_json(requirement_rows_in_week(db_, require_company_settings(db_), kWeek)->back());
  Json proposal = requirement_interval(db_, requirement).value();
  proposal.update(Json{{"employeeId", "e-bar"}, {"role", "Bar"}, {"location", "North"}, {"shiftName", ""},
                       {"notes", ""}, {"id", "11111111-2222-4333-8444-555555555555"}, {"requirementId", "rb"}});
  Json payload = request(Json::array({proposal}));
  // The new role, person and requirement changed covered tables, so the current revision is needed
  // to reach the role check.
  payload["revision"] = schedule_revision(db_).value();
  EXPECT_EQ(error("staffing_apply", payload), "Bar is archived; choose an active roles entry");
}

}  // namespace
}  // namespace qv
