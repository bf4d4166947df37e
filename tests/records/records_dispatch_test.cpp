// The scheduling-record operations as the page reaches them through the router.

#include "lib/shared_state.h"
#include "support/workspace_fixture.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

// Calls go through the dispatch fixture's ok and call helpers, which reach each operation by the
// name the page uses.
class RecordsDispatchTest : public test::DispatchTest {};

TEST_F(RecordsDispatchTest, OperationsAreWired) {
  EXPECT_EQ(ok("role_save", Json{{"name", "Cook"}, {"active", true}}), ok_result());
  EXPECT_EQ(ok("location_save", Json{{"name", "North"}, {"active", true}, {"address", "1 Main St"}}), ok_result());
  // The lower-case role and location names resolve to the catalogue spellings Cook and North.
  Json employee =
      ok("employee_save", Json{{"name", "Ann"}, {"roles", {"cook"}}, {"locations", {"north"}}, {"active", true}});
  EXPECT_EQ(employee["roles"], Json::parse(R"(["Cook"])"));
  const Json availability{{"employeeId", employee["id"]},
                          {"weekly", {{{"weekday", 0}, {"start", "09:00"}, {"end", "17:00"}}}},
                          {"exceptions", Json::array()}};
  EXPECT_EQ(ok("employee_availability", availability), ok_result());
  // The weekly item is read back unchanged next to an empty exceptions list.
  EXPECT_EQ(ok("availability_get", Json{{"employeeId", employee["id"]}}),
            Json::parse(R"({"exceptions":[],"weekly":[{"end":"17:00","start":"09:00","weekday":0}]})"));
  // The template's location NORTH is stored under the catalogue spelling North.
  Json shift_type = ok("template_save", Json{{"name", "Early"},
                                             {"start", "06:00"},
                                             {"end", "14:00"},
                                             {"breakMinutes", 30},
                                             {"role", "Cook"},
                                             {"location", "NORTH"}});
  EXPECT_EQ(shift_type["location"], "North");
  EXPECT_EQ(ok("template_delete", Json{{"id", shift_type["id"]}}), ok_result());
}

// Payloads of every wrong shape answer messages; none may escape as an exception and poison the lock.
TEST_F(RecordsDispatchTest, MalformedPayloadsNeverEndAbnormally) {
  // The shapes are null, scalars, a mixed array, an empty object, and objects with keys of the
  // wrong types. Others carry nested nulls and arrays, an integer of 2^63, or name bytes that are
  // not UTF-8.
  const Json shapes[] = {
      Json(),
      Json(5),
      Json("text"),
      Json::array({1, "a"}),
      Json::object(),
      Json{{"name", Json::array()}, {"roles", Json::object()}, {"locations", 3}, {"active", "x"}},
      Json{{"name", "A"}, {"roles", {nullptr, Json::object()}}, {"active", true}},
      Json{{"name", "A"}, {"role", "R"}, {"locations", {Json::array()}}, {"active", true}},
      Json{{"employeeId", "e"},
           {"weekly", {nullptr, 1, Json::array(), {{"start", Json::object()}}}},
           {"exceptions", "x"}},
      Json{{"employeeId", "e"},
           {"weekly", Json::array()},
           {"exceptions", {{{"start", "09:00"}, {"end", "10:00"}, {"date", 20250101}}}}},
      Json{{"name", "N"}, {"start", 1}, {"end", nullptr}, {"breakMinutes", Json::array()}, {"id", Json::object()}},
      Json{{"name", "N"}, {"start", "06:00"}, {"end", "07:00"}, {"breakMinutes", uint64_t{1} << 63}, {"role", ""}},
      Json{{"name", "N"}, {"active", true}, {"address", Json::object()}},
      Json{{"name", "\xFF\xFE"}, {"active", true}, {"roles", Json::array()}}};
  // Every operation receives every shape. An answer may be a refusal, but never
  // kOperationIncomplete or kStateUnavailable, and the shared state must end unpoisoned.
  for (const char* op : {"role_save", "location_save", "employee_save", "employee_availability", "availability_get",
                         "template_save", "template_delete"}) {
    for (const Json& payload : shapes) {
      auto answer = call(op, payload);
      if (!answer) {
        EXPECT_NE(answer.error(), kOperationIncomplete) << op << " " << dump_json(payload);
        EXPECT_NE(answer.error(), kStateUnavailable) << op << " " << dump_json(payload);
      }
    }
  }
  EXPECT_FALSE(shared_.poisoned());
}

}  // namespace
}  // namespace qv
