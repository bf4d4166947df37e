/*
 * Drives the copy_preview and copy_week operations by name through the week fixture, which move a
 * source week's shifts into a target week by the whole-week difference while keeping their
 * wall-clock times. Each test plants shifts, availability or stored rows, calls an operation and
 * compares the answer. footprint() condenses every table a copy could write, so comparing it
 * before and after a call shows whether anything was stored. Preview writes nothing, copy_week
 * answers warnings alone until override is true, refuses on any conflict, and answers the stored
 * result again for a repeated requestId.
 */
#include "location_schedule/copy_week.h"

#include "platform/uuid.h"
#include "rules/time_model.h"
#include "week_fixture.h"

#include <gtest/gtest.h>

#include <set>

namespace qv {
namespace {

// The target is one week after kWeek, so every copy below moves by seven days.
constexpr const char* kTarget = "2025-03-10";
// A fixed id, so repeated copy_week calls in one test reach the same stored request.
constexpr const char* kRequestId = "aaaaaaaa-bbbb-4ccc-8ddd-eeeeeeeeeeee";

class CopyWeekTest : public test::WeekFixture {
 public:
  void SetUp() override {
    WeekFixture::SetUp();
    set_up_company();
  }

  // Keys in extra replace the defaults through update, which is how a test sends a numeric
  // requestId or a location filter.
  Json copy(const char* op, const Json& extra = Json::object()) {
    Json payload{{"sourceWeek", kWeek}, {"targetWeek", kTarget}, {"requestId", kRequestId}};
    payload.update(extra);
    return ok(op, payload);
  }
  // Answers "" when the call unexpectedly succeeds; the streamed dump is evaluated only when the
  // expectation fails, so *answer is read only when it holds a value.
  std::string refused(const char* op, const Json& payload) {
    auto answer = call(op, payload);
    EXPECT_FALSE(answer.has_value()) << dump_json(*answer);
    return answer ? "" : answer.error();
  }

  // Shift count, audit event count, bulk request count and every week's text joined with its
  // status, separated by '/'; for example "4/7/1/2025-03-03Changed,2025-03-10Draft".
  std::string footprint() {
    auto text = [this](const char* sql) { return sqlite::query_text(db_, sql).value(); };
    return text("SELECT count(*)||'/'||(SELECT count(*) FROM local_audit_events)||'/'||"
                "(SELECT count(*) FROM bulk_requests)||'/'||"
                "(SELECT coalesce(group_concat(week||status),'') FROM schedule_weeks) FROM shifts");
  }

  static std::vector<std::string> starts(const Json& shifts) {
    std::vector<std::string> texts;
    for (const Json& shift : shifts) texts.push_back(shift["startLocal"].get<std::string>());
    return texts;
  }
};

TEST_F(CopyWeekTest, PreviewListsCopiesConflictsAndWarningsAndKeepsNothing) {
  save_shift(ann_, "2025-03-03T08:00", "2025-03-03T12:00", "North");
  save_shift(bob_, "2025-03-04T08:00", "2025-03-04T12:00", "South", 15, "prep");
  // Cid's shift starts before kWeek but ends inside it, and it is copied too, to the evening
  // before the target week.
  save_shift(cid_, "2025-03-02T22:00", "2025-03-03T06:00", "North");  // reaches in from the week before
  save_shift(ann_, "2025-03-10T10:00", "2025-03-10T14:00", "North");  // already in the target week
  ok("employee_availability", Json{{"employeeId", bob_},
                                   {"weekly", {{{"weekday", 0}, {"start", "06:00"}, {"end", "18:00"}}}},
                                   {"exceptions", Json::array()}});
  publish();
  std::string before = footprint();

  // Preview accepts a numeric requestId and an override without complaint. Ann's copy at 08:00 on
  // the tenth would overlap her 10:00 shift, so it shows only as the conflict, and the list keeps
  // cid's and bob's copies in start order.
  Json preview = copy("copy_preview", Json{{"requestId", 5}, {"override", true}});
  EXPECT_EQ(preview["conflicts"], Json({"Shift overlaps another shift for this employee"}));
  EXPECT_EQ(starts(preview["shifts"]), (std::vector<std::string>{"2025-03-09T22:00", "2025-03-11T08:00"}));
  // Bob's availability covers weekday 0 alone, and his copy lands on Tuesday the eleventh.
  EXPECT_EQ(preview["warnings"], Json({"Shift is outside weekly availability"}));
  const Json& moved = preview["shifts"][1];
  EXPECT_EQ(moved["endLocal"], "2025-03-11T12:00");
  EXPECT_EQ(moved["breakMinutes"], 15);
  EXPECT_EQ(moved["notes"], "prep");
  EXPECT_EQ(moved["employeeId"], bob_);
  EXPECT_EQ(moved.size(), 12u);
  // The tried copies' ids: well-formed, each its own.
  std::set<std::string> ids;
  for (const Json& tried : preview["shifts"]) {
    const std::string& id = tried["id"].get_ref<const std::string&>();
    EXPECT_TRUE(platform::is_uuid_text(id)) << id;
    EXPECT_TRUE(ids.insert(id).second) << id;
  }
  EXPECT_EQ(footprint(), before);

  // Back into an earlier week: fourteen days earlier, the same wall-clock times.
  Json back = ok("copy_preview", Json{{"sourceWeek", kTarget}, {"targetWeek", "2025-02-24"}});
  EXPECT_EQ(starts(back["shifts"]), (std::vector<std::string>{"2025-02-24T10:00"}));
}

// Copies are checked employee by employee, yet the answer lists them, their conflicts and their
// warnings in the week's order, whichever employee sorts first.
TEST_F(CopyWeekTest, TheAnswerKeepsTheWeeksOrderAcrossEmployees) {
  // Each employee is available on weekday 6 alone, so each of the six copies below also earns an
  // hours warning.
  for (const std::string& employee : {ann_, bob_, cid_}) {
    ok("employee_availability", Json{{"employeeId", employee},
                                     {"weekly", {{{"weekday", 6}, {"start", "06:00"}, {"end", "18:00"}}}},
                                     {"exceptions", Json::array()}});
  }
  save_shift(ann_, "2025-03-03T08:00", "2025-03-03T09:00", "");
  save_shift(bob_, "2025-03-04T08:00", "2025-03-04T09:00", "");
  save_shift(cid_, "2025-03-05T08:00", "2025-03-05T09:00", "");
  save_shift(ann_, "2025-03-06T08:00", "2025-03-06T09:00", "");
  save_shift(bob_, "2025-03-07T08:00", "2025-03-07T09:00", "");
  save_shift(cid_, "2025-03-08T08:00", "2025-03-08T09:00", "");
  Json preview = copy("copy_preview", Json{{"override", true}});
  EXPECT_EQ(starts(preview["shifts"]),
            (std::vector<std::string>{"2025-03-10T08:00", "2025-03-11T08:00", "2025-03-12T08:00", "2025-03-13T08:00",
                                      "2025-03-14T08:00", "2025-03-15T08:00"}));
  std::vector<std::string> owners;
  for (const Json& shift : preview["shifts"]) owners.push_back(shift["employeeId"]);
  EXPECT_EQ(owners, (std::vector<std::string>{ann_, bob_, cid_, ann_, bob_, cid_}));
  // Ann and Bob work at named locations only, so their copies also warn of the location.
  const std::string place = "Employee cannot work at this location";
  const std::string hours = "Shift is outside weekly availability";
  // Within one copy the location warning comes before the availability warning.
  EXPECT_EQ(preview["warnings"], Json({place, hours, place, hours, hours, place, hours, place, hours, hours}));
}

TEST_F(CopyWeekTest, ApplyingWithConflictsCancelsWithAllOfThemJoined) {
  // Dan gets a shift while active and is then archived, so copying his shift yields the
  // archived-employee conflict.
  std::string dan = add_employee("Dan", Json::array());
  save_shift(dan, "2025-03-03T07:00", "2025-03-03T09:00", "North");
  ok("employee_save", Json{{"id", dan}, {"name", "Dan"}, {"roles", {"Cook"}}, {"active", false}});
  save_shift(ann_, "2025-03-04T08:00", "2025-03-04T12:00", "North");
  // Already in the target week, this shift is overlapped by the copy of ann's 4 March shift.
  save_shift(ann_, "2025-03-11T10:00", "2025-03-11T14:00", "North");
  save_shift(cid_, "2025-03-05T08:00", "2025-03-05T12:00", "North");
  std::string before = footprint();
  // Both conflicts are joined with "; " in week order, Monday's before Tuesday's, and no row is
  // written, not even the bulk request.
  EXPECT_EQ(refused("copy_week", Json{{"sourceWeek", kWeek}, {"targetWeek", kTarget}, {"requestId", kRequestId}}),
            "Copy cancelled: Archived employees cannot receive new shifts; Shift overlaps another shift for this employee");
  EXPECT_EQ(footprint(), before);
}

TEST_F(CopyWeekTest, WarningsFirstThenTheSameRequestWithOverrideThenItsStoredResult) {
  save_shift(ann_, "2025-03-03T08:00", "2025-03-03T12:00", "South");  // not her location
  save_shift(cid_, "2025-03-03T08:00", "2025-03-03T12:00", "North");
  publish();
  std::string before = footprint();
  // False, the text "true" and null all count as no override: the answer is the warning list and
  // nothing is stored.
  for (Json no : {Json(false), Json("true"), Json(nullptr)}) {
    EXPECT_EQ(copy("copy_week", Json{{"override", no}}), Json({{"warnings", {"Employee cannot work at this location"}}}));
    EXPECT_EQ(footprint(), before);
  }
  EXPECT_EQ(copy("copy_week", Json{{"override", true}}), Json({{"count", 2}}));
  // Every copy records a change; the target week is a draft.
  EXPECT_EQ(footprint(), "4/" + std::to_string(std::stoi(before.substr(before.find('/') + 1)) + 2) +
                             "/1/2025-03-03Changed,2025-03-10Draft");
  std::string after = footprint();
  // Same requestId: the stored count is answered again and footprint is unchanged, so the copy is
  // not repeated.
  EXPECT_EQ(copy("copy_week", Json{{"override", true}}), Json({{"count", 2}}));
  EXPECT_EQ(footprint(), after);
  // A different id is another copy, and meets the first one's shifts.
  EXPECT_EQ(refused("copy_week", Json{{"sourceWeek", kWeek}, {"targetWeek", kTarget}, {"override", true},
                                      {"requestId", "AAAAAAAA-BBBB-4CCC-8DDD-EEEEEEEEEEEE"}}),
            "Copy cancelled: Shift overlaps another shift for this employee; Shift overlaps another shift for this "
            "employee");
}

TEST_F(CopyWeekTest, CopiesOnlyTheExactLocationTextAndEmptyWeeksToo) {
  save_shift(ann_, "2025-03-03T08:00", "2025-03-03T12:00", "North");
  save_shift(bob_, "2025-03-03T08:00", "2025-03-03T12:00", "South");
  save_shift(cid_, "2025-03-04T08:00", "2025-03-04T12:00", "");
  // The filter compares location text exactly: "South" keeps bob's shift alone.
  EXPECT_EQ(starts(copy("copy_preview", Json{{"location", "South"}})["shifts"]),
            std::vector<std::string>{"2025-03-10T08:00"});
  // "south" is accepted, yet no shift carries that exact text, so the list is empty.
  EXPECT_EQ(copy("copy_preview", Json{{"location", "south"}})["shifts"], Json::array());
  // A null location means no filter: all three shifts, including cid's with an empty location.
  EXPECT_EQ(copy("copy_preview", Json{{"location", nullptr}})["shifts"].size(), 3u);
  EXPECT_EQ(refused("copy_preview", Json{{"sourceWeek", kWeek}, {"targetWeek", kTarget}, {"location", "Nowhere"}}),
            "Local database operation failed");
  // Copying an empty week stores nothing but still creates the target week's row as Draft.
  EXPECT_EQ(ok("copy_week", Json{{"sourceWeek", "2025-01-06"}, {"targetWeek", kTarget}, {"requestId", kRequestId}}),
            Json({{"count", 0}}));
  EXPECT_EQ(sqlite::query_text(db_, "SELECT status FROM schedule_weeks WHERE week='2025-03-10'").value(), "Draft");
}

TEST_F(CopyWeekTest, ALocalTimeTheTargetWeekSkipsIsAConflict) {
  // Copied one week on, this start falls on 30 March at 02:30, an hour the Berlin zone skips when
  // clocks go forward.
  save_shift(cid_, "2025-03-23T02:30", "2025-03-23T06:00", "North");
  Json preview = ok("copy_preview", Json{{"sourceWeek", "2025-03-17"}, {"targetWeek", "2025-03-24"}});
  EXPECT_EQ(preview["conflicts"], Json({rules::kSkippedTimeError}));
}

TEST_F(CopyWeekTest, RefusesBadInputBeforeCopying) {
  save_shift(ann_, "2025-03-03T08:00", "2025-03-03T12:00", "North");
  const Json base{{"sourceWeek", kWeek}, {"targetWeek", kTarget}, {"requestId", kRequestId}};
  // The cases run in the order the checks are made: source, target format, equality, first
  // weekday, calendar date, then requestId.
  const std::pair<Json, const char*> cases[] = {
      {test::changed(base, {{"sourceWeek", test::kAbsent}}), "Missing sourceWeek"},
      {test::changed(base, {{"targetWeek", "2025-03-100"}}), "Invalid targetWeek"},
      // Equal texts are refused before either is read as a week.
      {test::changed(base, {{"sourceWeek", "x"}, {"targetWeek", "x"}}), "Choose a different destination week"},
      {test::changed(base, {{"sourceWeek", "2025-03-04"}}), "Date must be the configured first day of the week"},
      {test::changed(base, {{"targetWeek", "2025-02-30"}}), "Invalid week date"},
      {test::changed(base, {{"requestId", test::kAbsent}}), "Missing requestId"},
      {test::changed(base, {{"requestId", "aaaaaaaa-bbbb-4ccc-8ddd-eeeeeeeeeeeee"}}), "Invalid requestId"},
      {test::changed(base, {{"requestId", "not-a-uuid"}}), "Invalid request ID"},
  };
  std::string before = footprint();
  for (const auto& [payload, message] : cases) EXPECT_EQ(refused("copy_week", payload), message);
  EXPECT_EQ(footprint(), before);
  // A stored result under this id that is not readable JSON: copy_week reads the stored result
  // before copying and refuses.
  exec("INSERT INTO bulk_requests VALUES('" + std::string(kRequestId) + "','{count')");
  EXPECT_EQ(refused("copy_week", base), "Invalid stored operation result");
}

}  // namespace
}  // namespace qv
