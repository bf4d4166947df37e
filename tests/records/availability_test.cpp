/*
 * Exercises saving and reading an employee's weekly and dated availability through the
 * employee_availability operation and availability_get. The workspace fixture's SetUp inserts the
 * employee row that the requests name. The helpers weekly, dated and payload build request JSON.
 * save calls the operation and requires the ok result, and get reads back through
 * availability_get. Refused requests must leave the stored lists, the transaction state and the
 * audit count untouched, and accepted ones must read back in the order sent. Dated periods depend
 * on the company zone, so tests that use them call save_settings first.
 */
#include "db/errors.h"
#include "records/availability.h"
#include "rules/time_model.h"
#include "support/workspace_fixture.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

constexpr const char* kEmployee = "0b8a6c1e-2f43-4d5a-9e61-7c2d3b4a5f60";

Json weekly(int weekday, Json start, Json end) { return Json{{"weekday", weekday}, {"start", start}, {"end", end}}; }
Json dated(const char* date, const char* start, const char* end) {
  return Json{{"date", date}, {"start", start}, {"end", end}};
}
// Builds an employee_availability request. A weekly or exceptions value that is discarded, as
// test::kAbsent is used here, drops that key, so the refusals for a missing list can be reached.
Json payload(Json weekly_list, Json exceptions = Json::array(), Json employee = kEmployee) {
  Json result{{"employeeId", employee}, {"weekly", weekly_list}, {"exceptions", exceptions}};
  for (const char* key : {"weekly", "exceptions"}) {
    if (result[key].is_discarded()) result.erase(key);
  }
  return result;
}
using test::kAbsent;

class AvailabilityTest : public test::WorkspaceTest {
 protected:
  void SetUp() override {
    WorkspaceTest::SetUp();
    // The inserted id equals kEmployee, so payload's default names an existing employee. The last
    // refusal case shows that an id absent from this table makes a non-empty save fail with
    // kLocalDbError.
    ASSERT_TRUE(db_.exec("INSERT INTO employees VALUES('0b8a6c1e-2f43-4d5a-9e61-7c2d3b4a5f60','Ann','','','',"
                         "NULL,NULL,1)")
                    .has_value());
  }
  void save(const Json& request) {
    auto saved = call("employee_availability", request);
    ASSERT_TRUE(saved.has_value()) << saved.error() << " for " << request.dump();
    EXPECT_EQ(*saved, ok_result());
  }
  // Returns null after recording a failure when the read is refused, so the comparison that
  // follows fails instead of reading an empty optional.
  Json get(const Json& employee = kEmployee) {
    auto got = availability_get(db_, Json{{"employeeId", employee}});
    EXPECT_TRUE(got.has_value()) << got.error();
    return got.value_or(Json());
  }
};

TEST_F(AvailabilityTest, RefusalsKeepTheStoredListsWhole) {
  save_settings("Europe/Berlin");
  const Json stored =
      payload(Json::array({weekly(0, "09:00", "17:00")}), Json::array({dated("2025-05-02", "08:00", "12:00")}));
  save(stored);
  const Json ok_week = Json::array({weekly(1, "09:00", "10:00")});
  // Each case fails one check and must answer that check's exact text. Some cases fail a limit: 37
  // characters is one over a 36-character id, and 731 items is one over the 730 accepted later.
  // Others fail a format: "9:00" lacks a two-digit hour, and "24:00" is refused although "00:00"
  // as an end means midnight. A span crossing midnight or of zero length is refused. Weekday must
  // be an integer from 0 to 6. The dates are refused for a day past the month's end, a one-digit
  // month and a trailing character.
  const std::pair<Json, std::string> cases[] = {
      {Json::object(), "Missing employeeId"},
      {payload(ok_week, Json::array(), std::string(37, 'a')), "Invalid employeeId"},
      {payload(kAbsent), "Availability arrays required"},
      {payload(Json::object()), "Availability arrays required"},
      {payload(ok_week, kAbsent), "Availability arrays required"},  // after the weekly list was written
      {payload(ok_week, nullptr), "Availability arrays required"},
      {payload(Json(std::vector<Json>(731, weekly(0, "09:00", "10:00")))), "Too many availability periods"},
      {payload(Json::array({5})), "Missing start"},
      {payload(Json::array({Json{{"weekday", 0}, {"start", 900}, {"end", "10:00"}}})), "Missing start"},
      {payload(Json::array({weekly(0, "09:00:", "10:00")})), "Invalid start"},
      {payload(Json::array({Json{{"weekday", 0}, {"start", "09:00"}}})), "Missing end"},
      {payload(Json::array({weekly(0, "09:00", std::string("10:0\0", 5))})), "Invalid end"},
      {payload(Json::array({weekly(0, "9:00", "10:00")})), "Invalid time"},
      {payload(Json::array({weekly(0, "09:00", "24:00")})), "Invalid time"},
      {payload(Json::array({weekly(0, "22:00", "06:00")})),
       "Availability end must follow start; split overnight periods"},
      {payload(Json::array({weekly(0, "09:00", "09:00")})),
       "Availability end must follow start; split overnight periods"},
      {payload(Json::array({weekly(7, "09:00", "10:00")})), "Invalid weekday"},
      {payload(Json::array({weekly(-1, "09:00", "10:00")})), "Invalid weekday"},
      {payload(Json::array({Json{{"weekday", 1.0}, {"start", "09:00"}, {"end", "10:00"}}})), "Invalid weekday"},
      {payload(Json::array({Json{{"weekday", "1"}, {"start", "09:00"}, {"end", "10:00"}}})), "Invalid weekday"},
      {payload(Json::array({Json{{"start", "09:00"}, {"end", "10:00"}}})), "Invalid weekday"},
      {payload(ok_week, Json::array({Json{{"start", "09:00"}, {"end", "10:00"}}})), "Missing date"},
      {payload(ok_week, Json::array({dated("2025-02-30", "09:00", "10:00")})), "Invalid date"},
      {payload(ok_week, Json::array({dated("2025-5-02", "09:00", "10:00")})), "Invalid date"},
      {payload(ok_week, Json::array({dated("2025-05-02x", "09:00", "10:00")})), "Invalid date"},
      {payload(ok_week, Json::array({dated("2025-03-30", "02:30", "04:00")})), rules::kSkippedTimeError},
      {payload(ok_week, Json::array({dated("2025-10-26", "01:00", "02:30")})), rules::kRepeatedTimeError},
      {payload(ok_week, Json::array(), "1b8a6c1e-2f43-4d5a-9e61-7c2d3b4a5f60"), kLocalDbError},
  };
  for (const auto& [request, message] : cases) {
    auto saved = call("employee_availability", request);
    ASSERT_FALSE(saved.has_value()) << request.dump();
    EXPECT_EQ(saved.error(), message) << request.dump();
  }
  // None of the refusals, including the one after the weekly list was written, may leave a
  // transaction open or disturb the first save's lists. That save's audit event stays the only
  // one.
  EXPECT_FALSE(db_.in_transaction());
  EXPECT_EQ(get(), (Json{{"weekly", stored.at("weekly")}, {"exceptions", stored.at("exceptions")}}));
  EXPECT_EQ(query_count("SELECT count(*) FROM local_audit_events WHERE event='availability_save'"), 1);
}

TEST_F(AvailabilityTest, SavesAsSentAndReadsInThatOrder) {
  save_settings("Europe/Berlin");
  // Items are neither sorted nor merged: the two weekday-0 periods overlap between 13:00 and
  // 14:00, and one period ends at midnight, yet all three are accepted.
  const Json week =
      Json::array({weekly(4, "22:00", "00:00"), weekly(0, "13:00", "17:00"), weekly(0, "08:00", "14:00")});
  const Json off = Json::array({dated("2025-06-02", "12:00", "00:00"), dated("2025-01-01", "00:00", "08:00")});
  Json sent = payload(week, off);
  sent["weekly"][0]["note"] = "other keys of an item are ignored";
  save(sent);
  // The extra note key is not echoed back, and both lists come back in the order they were sent.
  EXPECT_EQ(get(), (Json{{"exceptions", off}, {"weekly", week}}));

  auto read = read_availability(db_, kEmployee);
  ASSERT_TRUE(read.has_value()) << read.error();
  ASSERT_EQ(read->weekly.size(), 3u);
  // 22 * 60 = 1320 minutes after midnight.
  EXPECT_EQ(read->weekly[0].start_minute, 22 * 60);
  EXPECT_EQ(read->weekly[0].end_minute, 1440);  // "00:00" ends the day
  EXPECT_EQ(read->exceptions[1].date, "2025-01-01");

  // Exactly 730 periods per list; a second save replaces everything with new row ids.
  save(payload(Json(std::vector<Json>(730, weekly(2, "09:00", "10:00"))),
               Json(std::vector<Json>(730, dated("2025-06-03", "09:00", "10:00")))));
  // Counting distinct ids shows that each of the 730 weekly rows has its own id.
  EXPECT_EQ(query_count("SELECT count(DISTINCT id) FROM employee_availability"), 730);
  EXPECT_EQ(query_count("SELECT count(*) FROM availability_exceptions"), 730);

  // Empty lists clear both, for any id, and still record the change.
  save(payload(Json::array(), Json::array()));
  save(payload(Json::array(), Json::array(), "not even an employee"));
  EXPECT_EQ(get(), Json::parse(R"({"exceptions":[],"weekly":[]})"));
  EXPECT_EQ(get("nobody"), Json::parse(R"({"exceptions":[],"weekly":[]})"));
  // Four accepted saves in this test, each recording one event: the first, the 730-item save and
  // the two empty saves.
  EXPECT_EQ(query_count("SELECT count(*) FROM local_audit_events WHERE event='availability_save'"), 4);
  // availability_get refuses a 37-character id with the same message the save uses.
  EXPECT_EQ(availability_get(db_, Json{{"employeeId", std::string(37, 'a')}}).error(), "Invalid employeeId");
}

TEST_F(AvailabilityTest, DatedPeriodsNeedTheCompanyZone) {
  // No save_settings call here, so there is no company zone and a dated exception is refused. A
  // save with only weekly periods still succeeds.
  EXPECT_EQ(
      call("employee_availability", payload(Json::array(), Json::array({dated("2025-06-02", "09:00", "10:00")})))
          .error(),
      "Complete company setup first");
  save(payload(Json::array({weekly(0, "09:00", "10:00")})));
}

}  // namespace
}  // namespace qv
