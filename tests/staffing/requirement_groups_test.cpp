/*
 * Tests the grouped and ranged requirement operations through call(). requirement_group_save
 * replaces the rows sent as originals for one shift with one row per role.
 * requirement_group_delete removes those rows. requirement_range_save writes a new group on each
 * day of the date's week or month and skips days that already hold the shift. Each case saves a
 * group, reads it back as the form would, alters the payload or the table, then checks the answer,
 * stored ids, audit events and schedule week status. The file also checks lower_case_text, on
 * which role comparison depends, and the same operations through the router.
 */
#include "staffing/requirement_groups.h"

#include "lib/router.h"
#include "reference_coverage.h"
#include "requirement_fixture.h"
#include "staffing/requirements.h"

#include <gtest/gtest.h>

#include <functional>

namespace qv {
namespace {

using test::kDbError;
constexpr const char* kFormChanged = "Shift requirements changed. Close and reopen this form.";
constexpr const char* kGroupExists = "A requirement already exists for this shift. Edit its roles instead.";

// Pairs are held as Json so cases can send a non-string role such as 5 or a non-integer headcount
// such as 1.0.
Json roles_of(std::initializer_list<std::pair<Json, Json>> roles) {
  Json list = Json::array();
  for (const auto& [role, headcount] : roles) list.push_back(Json{{"role", role}, {"headcount", headcount}});
  return list;
}

Json group(const std::string& date, Json roles, Json originals = Json::array()) {
  // The shift is fixed at 08:00 to 14:00 at North. The "id" key must not become a row id, as the
  // first test checks.
  return Json{{"date", date},         {"start", "08:00"},    {"end", "14:00"},     {"breakMinutes", 0},
              {"location", "North"},  {"shiftName", ""},     {"roles", std::move(roles)},
              {"originals", std::move(originals)}, {"id", "ignored"}};
}

class RequirementGroupTest : public test::RequirementTest {
 public:
  // The week's rows of the shift starting at `start` on `date`, as the form loads them.
  Json loaded(const std::string& date, const std::string& start = "08:00") {
    Json rows = Json::array();
    // Always loads the week starting 2024-05-06, so only dates inside that week can be found.
    Json week = week_requirements_with_fill(db_, "2024-05-06").value();
    for (const Json& row : week) {
      // Rows are matched on date and start only, so rows of any location or end time at that start
      // come back.
      if (row["date"] == date && row["start"] == start) rows.push_back(row);
    }
    return rows;
  }
  std::vector<std::string> stored_ids() {
    std::vector<std::string> ids;
    auto stmt = db_.prepare("SELECT id FROM staffing_requirements ORDER BY id");
    while (stmt->step().value()) ids.push_back(stmt->text(0).value());
    return ids;
  }
  Json save_new(const std::string& date, Json roles) {
    // group() defaults originals to an empty array, which is what makes this a new group. On
    // failure the test records the error and an empty Json is returned.
    auto saved = call("requirement_group_save", group(date, std::move(roles)));
    EXPECT_TRUE(saved.has_value()) << saved.error();
    return saved.value_or(Json());
  }
};

TEST_F(RequirementGroupTest, NewGroupAndItsReplacement) {
  // "cook" matches the catalogue entry "Cook" regardless of case. The total is the sum of
  // headcounts, 2 + 3 = 5.
  Json created = save_new("2024-05-06", roles_of({{"cook", 2}, {"Waiter", 3}}));
  ASSERT_EQ(created["ids"].size(), 2u);
  EXPECT_EQ(created["total"], 5);
  EXPECT_EQ(count("SELECT count(*) FROM staffing_requirements WHERE start_fold='earliest' AND end_fold='earliest'"), 2);
  Json rows = loaded("2024-05-06");
  ASSERT_EQ(rows.size(), 2u);
  // Ids answer in the order of the roles; the catalogue spelling is stored.
  for (const Json& row : rows) {
    // The Cook row takes ids[0] and the Waiter row ids[1], because that is the order the roles
    // were sent in.
    EXPECT_EQ(row["id"], created["ids"][row["role"] == "Cook" ? 0 : 1]);
    EXPECT_NE(row["id"], "ignored");
  }

  // The originals are the two rows just loaded. After the replace, only the single any-role row
  // with headcount 4 remains.
  Json replaced = call("requirement_group_save", group("2024-05-06", roles_of({{"", 4}}), rows)).value();
  EXPECT_EQ(replaced["total"], 4);
  EXPECT_EQ(stored_ids(), std::vector<std::string>{replaced["ids"][0]});

  // Moving the group to other times leaves nothing at the old ones.
  Json moved_payload = group("2024-05-06", roles_of({{"Cook", 1}}), loaded("2024-05-06"));
  // The originals still name the rows at 08:00, so the save deletes them and writes the new row at
  // 09:00.
  moved_payload["start"] = "09:00";
  ASSERT_TRUE(call("requirement_group_save", moved_payload).has_value());
  EXPECT_TRUE(loaded("2024-05-06").empty());
  EXPECT_EQ(loaded("2024-05-06", "09:00").size(), 1u);
  // Create, replace and move each record one event.
  EXPECT_EQ(events("staffing_requirement_group"), 3);
}

TEST_F(RequirementGroupTest, StaleOriginalsAreRefusedAndNothingChanges) {
  struct Case {
    std::function<void(RequirementGroupTest&, Json&)> change;
    std::string message;
    bool delete_refused_too;  // the group delete shares the check of originals, not the rest
  };
  // Every case starts from a Cook 2 plus Waiter 3 group loaded as originals. The first seven cases
  // break the originals' shape or ids. The rest make the stored rows or the sent copies disagree,
  // including a float 2.0 against a stored headcount of 2. The last two pass every originals check
  // and fail later.
  const Case cases[] = {
      {[](auto&, Json& payload) { payload.erase("originals"); }, "Original requirements required", true},
      {[](auto&, Json& payload) { payload["originals"] = Json::object(); }, "Original requirements required", true},
      {[](auto&, Json& payload) { payload["originals"] = Json(std::vector<int>(101, 1)); },
       "Too many original requirements", true},
      {[](auto&, Json& payload) { payload["originals"][1] = payload["originals"][0]; }, "Duplicate original requirement",
       true},
      {[](auto&, Json& payload) { payload["originals"][0]["id"] = std::string(37, 'a'); }, "Invalid id", true},
      {[](auto&, Json& payload) { payload["originals"][0].erase("id"); }, "Missing id", true},
      {[](auto&, Json& payload) { payload["originals"][0]["id"] = "x"; }, "Invalid staffing ID", true},
      {[](auto& t, Json&) { t.exec("DELETE FROM staffing_requirements WHERE role='Waiter'"); }, kDbError, true},
      {[](auto& t, Json&) { t.exec("UPDATE staffing_requirements SET headcount=9 WHERE role='Waiter'"); }, kFormChanged,
       true},
      {[](auto& t, Json&) { t.exec("UPDATE staffing_requirements SET role='cook' WHERE role='Cook'"); }, kFormChanged,
       true},
      {[](auto&, Json& payload) { payload["originals"][0]["headcount"] = 2.0; }, kFormChanged, true},
      {[](auto&, Json& payload) { payload["originals"][0].erase("startFold"); }, kFormChanged, true},
      {[](auto& t, Json&) { t.exec("UPDATE staffing_requirements SET shift_name='Early'"); },
       "Shift name changed. Close and reopen this form.", true},
      {[](auto&, Json& payload) { payload["originals"].erase(1); }, kFormChanged, true},
      {[](auto& t, Json&) { t.add_requirement_row(t.new_id(), "2024-05-06", "08:00", "14:00", "", "North"); },
       kFormChanged, true},
      {[](auto& t, Json& payload) {
         // Adds a second shift at 15:00 on the same day and swaps it in as an original, so the
         // originals span two shifts.
         t.add_requirement_row(t.new_id(), "2024-05-06", "15:00", "18:00", "Cook", "North");
         payload["originals"][1] = t.loaded("2024-05-06", "15:00")[0];
       },
       "Requirements must belong to one shift", true},
      // Failures after the old rows are deleted roll the deletes back too.
      {[](auto&, Json& payload) { payload["end"] = "8:00"; }, "Invalid time", false},
      {[](auto&, Json& payload) { payload["roles"] = roles_of({{"Cook", 1}, {"Baker", 1}}); }, kDbError, false},
  };
  for (const auto& [change, message, delete_refused_too] : cases) {
    // Starting each case from an empty table keeps one case's rows from leaking into the next.
    exec("DELETE FROM staffing_requirements");
    save_new("2024-05-06", roles_of({{"Cook", 2}, {"Waiter", 3}}));
    Json payload = group("2024-05-06", roles_of({{"Cook", 1}}), loaded("2024-05-06"));
    // The change may edit the payload, the table or both.
    change(*this, payload);
    auto before = stored_ids();
    auto saved = call("requirement_group_save", payload);
    ASSERT_FALSE(saved.has_value()) << payload.dump();
    EXPECT_EQ(saved.error(), message) << payload.dump();
    // The delete is sent the same payload. Only cases whose failure comes from the originals check
    // expect the same refusal from it.
    if (delete_refused_too) {
      auto deleted = call("requirement_group_delete", payload);
      ASSERT_FALSE(deleted.has_value()) << payload.dump();
      EXPECT_EQ(deleted.error(), message) << payload.dump();
    }
    // Ids stay the same even in the last two cases, where the old rows had already been deleted
    // before the failure.
    EXPECT_EQ(stored_ids(), before) << payload.dump();
  }
  // No group delete succeeded in any case.
  EXPECT_EQ(events("staffing_requirement_group_delete"), 0);
  // Every refusal also ended its transaction.
  EXPECT_FALSE(db_.in_transaction());
}

TEST_F(RequirementGroupTest, RoleListRules) {
  // Inactive, so it is refused as archived rather than as unknown.
  add_catalog_entry("roles", "Retired", false);
  // Names that differ only outside ASCII are separate catalogue entries but the same role.
  for (const char* role : {"\xC3\xA4rztin", "\xC3\x84rztin", "\xCE\x9F\xCE\x94\xCE\x9F\xCE\xA3",
                           "\xCE\x9F\xCE\xB4\xCE\xBF\xCF\x82"}) {
    add_catalog_entry("roles", role, true);
  }
  Json twenty_one = Json::array();
  for (int i = 0; i < 21; ++i) twenty_one.push_back(Json{{"role", "Cook"}, {"headcount", 1}});
  // The list must be an array of 1 to 20 entries. Each role must be a string of at most 100
  // characters naming an active catalogue entry, and no two may be equal ignoring case. An empty
  // role, meaning any role, must stand alone. Each headcount must be an integer from 1 to 100, and
  // the sum at most 100: 60 + 50 = 110 is refused.
  const std::pair<Json, std::string> cases[] = {
      {Json::array(), "Choose between 1 and 20 roles"},
      {twenty_one, "Choose between 1 and 20 roles"},
      {Json("Cook"), "Choose between 1 and 20 roles"},
      {roles_of({{5, 1}}), "Missing role"},
      {roles_of({{std::string(101, 'r'), 1}}), "Invalid role"},
      {roles_of({{"Baker", 1}}), kDbError},
      {roles_of({{"Retired", 1}}), "Retired is archived; choose an active roles entry"},
      {roles_of({{"Cook", 1}, {"COOK", 1}}), "Choose a different role for each row"},
      {roles_of({{"\xC3\xA4rztin", 1}, {"\xC3\x84rztin", 1}}), "Choose a different role for each row"},
      {roles_of({{"\xCE\x9F\xCE\x94\xCE\x9F\xCE\xA3", 1}, {"\xCE\x9F\xCE\xB4\xCE\xBF\xCF\x82", 1}}),
       "Choose a different role for each row"},
      {roles_of({{"", 1}, {"Cook", 1}}), "Any role can only be used on its own"},
      {roles_of({{"Cook", 1}, {"", 1}}), "Any role can only be used on its own"},
      {roles_of({{"Cook", 0}}), "Employees needed must be between 1 and 100"},
      {roles_of({{"Cook", 101}}), "Employees needed must be between 1 and 100"},
      {roles_of({{"Cook", 1.0}}), "Employees needed must be between 1 and 100"},
      {roles_of({{"Cook", 60}, {"Waiter", 50}}), "A shift can require at most 100 employees"},
  };
  for (const auto& [roles, message] : cases) {
    auto saved = call("requirement_group_save", group("2024-05-06", roles));
    ASSERT_FALSE(saved.has_value()) << roles.dump();
    EXPECT_EQ(saved.error(), message) << roles.dump();
  }
  // No refusal stored anything.
  EXPECT_TRUE(stored_ids().empty());
  // A single any-role row at headcount 100 is accepted, the upper bound of both the row and the
  // sum.
  EXPECT_EQ(save_new("2024-05-06", roles_of({{"", 100}}))["total"], 100);
}

TEST_F(RequirementGroupTest, AnotherGroupOnTheSameShift) {
  save_new("2024-05-06", roles_of({{"Cook", 1}}));
  // The payload has no originals and the shift already has a group, so it is refused even though
  // Waiter is not stored.
  EXPECT_EQ(call("requirement_group_save", group("2024-05-06", roles_of({{"Waiter", 1}}))).error(), kGroupExists);
  // When the roles also repeat the stored Cook, differing only in case, the database error is
  // answered instead of kGroupExists.
  EXPECT_EQ(call("requirement_group_save", group("2024-05-06", roles_of({{"Waiter", 1}, {"cook", 1}}))).error(),
            kDbError);
  // Only the first group's row remains.
  EXPECT_EQ(stored_ids().size(), 1u);
}

TEST_F(RequirementGroupTest, LocationIsCountedAsStored) {
  // The rows store the catalogue's spelling, or no location at all when none is sent.
  Json lower = group("2024-05-06", roles_of({{"Cook", 1}}));
  lower["location"] = "north";
  // Sent as "north", stored as the catalogue's "North".
  ASSERT_TRUE(call("requirement_group_save", lower).has_value());
  Json none = group("2024-05-07", roles_of({{"Cook", 1}}));
  none.erase("location");
  ASSERT_TRUE(call("requirement_group_save", none).has_value());
  // Ordered by date, the rows give "North" then an empty location, joined as "North|".
  EXPECT_EQ(sqlite::query_text(db_, "SELECT group_concat(location,'|') FROM (SELECT location FROM "
                                    "staffing_requirements ORDER BY date)").value(),
            "North|");
  // The guard still holds with the stored spelling.
  lower["roles"] = roles_of({{"Waiter", 1}});
  // Sent again as "north", the save finds the row stored as "North" and refuses it.
  EXPECT_EQ(call("requirement_group_save", lower).error(), kGroupExists);
}

TEST_F(RequirementGroupTest, ReplacingOnAFullDate) {
  save_new("2024-05-06", roles_of({{"Cook", 1}, {"Waiter", 1}}));
  // The two group rows plus 98 filled rows put exactly 100 rows on the date.
  fill_date("2024-05-06", 98, "South", 15 * 60);
  add_catalog_entry("roles", "Bar", true);
  auto before = stored_ids();
  // Replacing two rows with three would make 101, so the save is refused and the deletes are not
  // kept.
  EXPECT_EQ(call("requirement_group_save", group("2024-05-06", roles_of({{"Cook", 1}, {"Waiter", 1}, {"Bar", 1}}),
                                              loaded("2024-05-06")))
                .error(),
            "At most 100 staffing intervals per date");
  EXPECT_EQ(stored_ids(), before);
  // Two new rows for two old ones keeps the date at 100, so this replace succeeds.
  EXPECT_TRUE(
      call("requirement_group_save", group("2024-05-06", roles_of({{"Bar", 1}, {"Cook", 1}}), loaded("2024-05-06")))
          .has_value());
  EXPECT_EQ(count("SELECT count(*) FROM staffing_requirements"), 100);
}

TEST_F(RequirementGroupTest, DeleteTheLoadedGroup) {
  save_new("2024-05-06", roles_of({{"Cook", 1}, {"Waiter", 1}}));
  save_new("2024-05-07", roles_of({{"Cook", 1}}));
  exec("INSERT INTO schedule_weeks VALUES('2024-05-06','Published')");
  // An empty list of originals is refused before anything else.
  EXPECT_EQ(call("requirement_group_delete", Json{{"originals", Json::array()}}).error(), "Choose a shift requirement");
  // Only the rows sent as originals go, so the group on 2024-05-07 stays.
  EXPECT_EQ(call("requirement_group_delete", Json{{"originals", loaded("2024-05-06")}}).value(), ok_result());
  EXPECT_TRUE(loaded("2024-05-06").empty());
  EXPECT_EQ(loaded("2024-05-07").size(), 1u);
  EXPECT_EQ(events("staffing_requirement_group_delete"), 1);
  // The deleted rows fall in the published week, so its status becomes "Changed".
  EXPECT_EQ(sqlite::query_text(db_, "SELECT status FROM schedule_weeks").value(), "Changed");
}

class RequirementRangeTest : public RequirementGroupTest {
 protected:
  // group() already supplies an empty originals array, which is what a range save requires.
  Json range(const std::string& date, Json scope, Json roles = roles_of({{"Cook", 1}})) {
    Json payload = group(date, std::move(roles));
    payload["scope"] = std::move(scope);
    return payload;
  }
  std::vector<std::string> stored_dates() {
    std::vector<std::string> dates;
    auto stmt = db_.prepare("SELECT DISTINCT date FROM staffing_requirements ORDER BY date");
    while (stmt->step().value()) dates.push_back(stmt->text(0).value());
    return dates;
  }
};

TEST_F(RequirementRangeTest, FillsTheWeekOrMonthOfTheDate) {
  struct Case {
    const char* date;
    const char* scope;
    int week_start;
    const char* first;
    const char* last;
    int64_t days;
  };
  // With week start 0, 2024-05-08 gives 2024-05-06 to 2024-05-12. Week start 6 moves the week one
  // day earlier. 2024-05-04 is then the last day of its week, so that week starts 2024-04-28.
  // Month scope yields 29 days for a leap February and 28 otherwise, and reaches the last month of
  // year 9999.
  const Case cases[] = {
      {"2024-05-08", "week", 0, "2024-05-06", "2024-05-12", 7},
      {"2024-05-08", "week", 6, "2024-05-05", "2024-05-11", 7},
      {"2024-05-05", "week", 6, "2024-05-05", "2024-05-11", 7},
      {"2024-05-04", "week", 6, "2024-04-28", "2024-05-04", 7},
      {"2028-02-15", "month", 0, "2028-02-01", "2028-02-29", 29},
      {"2027-02-28", "month", 0, "2027-02-01", "2027-02-28", 28},
      {"9999-12-15", "month", 0, "9999-12-01", "9999-12-31", 31},
  };
  for (const auto& [date, scope, week_start, first, last, days] : cases) {
    exec("DELETE FROM staffing_requirements");
    save_settings(kZone, week_start);
    auto saved = call("requirement_range_save", range(date, scope));
    ASSERT_TRUE(saved.has_value()) << date << " " << saved.error();
    // On an empty table every day is created and none skipped.
    EXPECT_EQ(*saved, (Json{{"created", days}, {"skipped", 0}})) << date;
    auto dates = stored_dates();
    ASSERT_EQ(static_cast<int64_t>(dates.size()), days) << date;
    EXPECT_EQ(dates.front(), first);
    EXPECT_EQ(dates.back(), last);
  }
}

TEST_F(RequirementRangeTest, SkipsDaysThatHoldTheShift) {
  // Location "north" still counts as the shift's North, so 2024-05-07 is skipped.
  add_requirement_row(new_id(), "2024-05-07", "11:00", "14:00", "Waiter", "north");                   // same times
  // A row with the same shift name counts even at other times, so 2024-05-08 is skipped.
  add_requirement_row(new_id(), "2024-05-08", "07:00", "10:00", "Waiter", "North", "earliest", "earliest", "Lunch");
  add_requirement_row(new_id(), "2024-05-09", "11:00", "14:00", "Waiter", "South");                   // elsewhere
  // This row is unnamed while the range is named "Lunch", so 2024-05-10 still gets a row. Of seven
  // days, 7 - 2 = 5 are created.
  add_requirement_row(new_id(), "2024-05-10", "15:00", "16:00", "Waiter", "North");                   // other shift
  Json payload = range("2024-05-08", "week");
  payload["start"] = "11:00";
  payload["shiftName"] = "Lunch";
  exec("INSERT INTO schedule_weeks VALUES('2024-05-06','Published')");
  EXPECT_EQ(call("requirement_range_save", payload).value(), (Json{{"created", 5}, {"skipped", 2}}));
  EXPECT_EQ(count("SELECT count(*) FROM staffing_requirements WHERE shift_name='Lunch' AND role='Cook'"), 5);
  // The whole range records a single event.
  EXPECT_EQ(events("staffing_requirement_range"), 1);

  // Every day taken: nothing is checked, nothing recorded, published weeks stay published.
  exec("UPDATE schedule_weeks SET status='Published'");
  // Headcount 0 and an unknown role would be refused, but every day is skipped before the roles
  // are checked.
  payload["roles"] = roles_of({{"Baker", 0}});
  EXPECT_EQ(call("requirement_range_save", payload).value(), (Json{{"created", 0}, {"skipped", 7}}));
  EXPECT_EQ(sqlite::query_text(db_, "SELECT status FROM schedule_weeks").value(), "Published");
  // An unnamed range matches every unnamed row of the day and location.
  Json unnamed = range("2024-05-08", "week");
  // Of the days, only 2024-05-07 and 2024-05-10 hold unnamed North rows, and their times differ
  // from 05:00. Those two are skipped and the other five created.
  unnamed["start"] = "05:00";
  unnamed["location"] = "NORTH";
  EXPECT_EQ(call("requirement_range_save", unnamed).value(), (Json{{"created", 5}, {"skipped", 2}}));
  EXPECT_EQ(events("staffing_requirement_range"), 2);
}

TEST_F(RequirementRangeTest, OneFailingDayStoresNothing) {
  // 2024-05-10 already has 100 rows, so adding its row would make 101.
  fill_date("2024-05-10", 100, "South");
  exec("INSERT INTO schedule_weeks VALUES('2024-05-06','Published')");
  EXPECT_EQ(call("requirement_range_save", range("2024-05-08", "week")).error(),
            "At most 100 staffing intervals per date");
  // None of the other six days kept a row, and the week's status and audit events stay as they
  // were.
  EXPECT_EQ(stored_dates(), std::vector<std::string>{"2024-05-10"});
  EXPECT_EQ(events("staffing_requirement_range"), 0);
  EXPECT_EQ(sqlite::query_text(db_, "SELECT status FROM schedule_weeks").value(), "Published");
}

TEST_F(RequirementRangeTest, RefusesBeforeWritingAnything) {
  Json no_originals = range("2024-05-08", "week");
  no_originals.erase("originals");
  Json loaded_originals = range("2024-05-08", "week");
  loaded_originals["originals"] = Json::array({Json::object()});
  Json no_date = range("2024-05-08", "week");
  no_date.erase("date");
  // Originals must be present and empty. A missing key and a non-empty array are both refused. The
  // scope must be exactly "week" or "month", and an overlong date answers a different message from
  // a malformed or impossible one.
  const std::pair<Json, const char*> cases[] = {
      {no_date, "Missing date"},
      {range("2024-05-081", "week"), "Invalid date"},
      {range("2024-5-08", "week"), "Invalid requirement date"},
      {range("2024-02-30", "month"), "Invalid requirement date"},
      {range("2024-05-08", "Week"), "Choose this week or this month"},
      {range("2024-05-08", nullptr), "Choose this week or this month"},
      {range("2024-05-08", 1), "Choose this week or this month"},
      {no_originals, "Range creation requires a new shift requirement"},
      {loaded_originals, "Range creation requires a new shift requirement"},
      // Weeks that reach past the last or before the first writable date.
      {range("9999-12-31", "week"), "Invalid requirement date"},
      {range("0000-01-01", "week"), "Invalid requirement date"},
  };
  // Nothing may be written by any of these refusals, as checked after the loop.
  for (const auto& [payload, message] : cases) {
    auto saved = call("requirement_range_save", payload);
    ASSERT_FALSE(saved.has_value()) << payload.dump();
    EXPECT_EQ(saved.error(), message) << payload.dump();
  }
  EXPECT_TRUE(stored_dates().empty());
}

// Has no settings, roles or locations, unlike RequirementTest.
class BareWorkspaceTest : public test::WorkspaceTest {};

TEST_F(BareWorkspaceTest, AWeekRangeNeedsTheCompany) {
  Json payload = group("2024-05-08", roles_of({{"", 1}}));
  payload["scope"] = "week";
  // With no settings saved, each scope answers its own message.
  EXPECT_EQ(call("requirement_range_save", payload).error(), "Set up company first");
  payload["scope"] = "month";
  EXPECT_EQ(call("requirement_range_save", payload).error(), "Complete company setup first");
}

// ASCII letters, letters with a single small form, letters whose small form is longer, and text
// with no case. The last case mixes bytes that are not valid UTF-8 with ASCII letters: the bad
// bytes pass through unchanged while the letters are still lowered.
TEST(LowerCaseText, LettersOfTheCommonScripts) {
  const std::pair<const char*, const char*> cases[] = {
      {"Cook AZ az 09", "cook az az 09"},
      {"\xC3\x84\xC3\x96\xC3\x9C\xC3\x9E \xC3\x97", "\xC3\xA4\xC3\xB6\xC3\xBC\xC3\xBE \xC3\x97"},     // ÄÖÜÞ ×
      {"\xC5\x81\xC3\x93" "D\xC5\xB9", "\xC5\x82\xC3\xB3" "d\xC5\xBA"},                                 // ŁÓDŹ
      {"\xC5\xB8", "\xC3\xBF"},                                                                      // Ÿ
      {"\xC7\x84\xC7\x85", "\xC7\x86\xC7\x86"},                                                      // Ǆǅ
      {"\xC4\xB0", "i\xCC\x87"},                                                                     // İ
      {"\xCE\x9F\xCE\x94\xCE\x9F\xCE\xA3", "\xCE\xBF\xCE\xB4\xCE\xBF\xCF\x82"},                      // ΟΔΟΣ: final sigma
      {"\xCE\xA3\xCE\x91", "\xCF\x83\xCE\xB1"},                                                      // ΣΑ
      {"\xCE\x86\xCE\x8F", "\xCE\xAC\xCF\x8E"},                                                      // ΆΏ
      {"\xD0\x94\xD0\x9E\xD0\x9C \xD0\x81", "\xD0\xB4\xD0\xBE\xD0\xBC \xD1\x91"},                    // ДОМ Ё
      {"\xD2\x90\xD3\x80", "\xD2\x91\xD3\x8F"},                                                      // Ґ Ӏ
      {"\xD4\xB1", "\xD5\xA1"},                                                                      // Armenian Ա
      {"\xE1\xBA\x9E\xE1\xBA\xA0", "\xC3\x9F\xE1\xBA\xA1"},                                          // ẞẠ
      {"\xEF\xBC\xA1", "\xEF\xBD\x81"},                                                              // fullwidth A
      {"\xE4\xB8\xAD\xE6\x96\x87", "\xE4\xB8\xAD\xE6\x96\x87"},                                      // no case
      {"A\xFF" "B\xC3", "a\xFF" "b\xC3"},                                                            // not UTF-8
  };
  // The input text is streamed on failure so the failing case can be told apart.
  for (const auto& [text, lower] : cases) EXPECT_EQ(lower_case_text(text), lower) << text;
}

// Capital letters outside the Latin, Greek and Cyrillic blocks have small forms too; two roles
// that differ only in them are the same role for a group.
TEST(LowerCaseText, LettersOfEveryCasedScript) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"\xE1\xBC\x88", "\xE1\xBC\x80"},          // Greek Extended: capital alpha with psili
      {"\xE1\xBE\xBC", "\xE1\xBE\xB3"},          // Greek Extended: alpha with prosgegrammeni
      {"\xE1\x8E\xA0", "\xEA\xAD\xB0"},          // Cherokee
      {"\xE1\xB2\x90", "\xE1\x83\x90"},          // Georgian Mtavruli
      {"\xE1\x82\xA0", "\xE2\xB4\x80"},          // Georgian Asomtavruli
      {"\xE2\x85\xA0", "\xE2\x85\xB0"},          // Roman numeral one
      {"\xE2\x92\xB6", "\xE2\x93\x90"},          // circled A
      {"\xE2\xB0\x80", "\xE2\xB0\xB0"},          // Glagolitic
      {"\xE2\xB2\x80", "\xE2\xB2\x81"},          // Coptic
      {"\xEA\x99\x80", "\xEA\x99\x81"},          // Cyrillic Extended-B
      {"\xF0\x90\x90\x80", "\xF0\x90\x90\xA8"},  // Deseret
  };
  for (const auto& [text, lower] : cases) EXPECT_EQ(lower_case_text(text), lower) << text;
}

// Unlike RequirementTest, settings, roles and locations are made here through the operations
// themselves.
class RequirementRouterTest : public test::DispatchTest {};

TEST_F(RequirementRouterTest, OperationsAnswerThroughTheRouter) {
  ASSERT_TRUE(call("settings_save", {{"name", "Acme"}, {"timezone", "Europe/Berlin"}, {"weekStart", 0},
                                     {"timeFormat", "24h"}}).has_value());
  ASSERT_TRUE(call("role_save", {{"name", "Cook"}, {"active", true}}).has_value());
  ASSERT_TRUE(call("location_save", {{"name", "North"}, {"active", true}}).has_value());

  Json payload = group("2024-05-08", roles_of({{"Cook", 2}}));
  payload["scope"] = "week";
  // The second identical range finds all seven days taken.
  EXPECT_EQ(call("requirement_range_save", payload).value(), (Json{{"created", 7}, {"skipped", 0}}));
  EXPECT_EQ(call("requirement_range_save", payload).value(), (Json{{"created", 0}, {"skipped", 7}}));
  // The range put a Cook row on 2024-05-06 in the same 08:00 to 14:00 shift, so a new group there
  // is refused.
  EXPECT_EQ(call("requirement_group_save", group("2024-05-06", roles_of({{"", 1}}))).error(), kGroupExists);

  // 2024-05-13 lies outside the range's week, so the save creates a row rather than clashing.
  auto saved = call("requirement_save", test::RequirementTest::requirement("2024-05-13", "08:00", "14:00"));
  ASSERT_TRUE(saved.has_value()) << saved.error();
  EXPECT_EQ(call("requirement_delete", {{"id", saved->at("id")}}).value(), ok_result());
  EXPECT_EQ(call("requirement_group_delete", {{"originals", Json::array()}}).error(), "Choose a shift requirement");

  // Each operation is sent with no payload at all and answers the message of its first check.
  const std::pair<const char*, const char*> bare[] = {
      {"requirement_save", "Missing date"},
      {"requirement_delete", "Missing id"},
      {"requirement_group_save", "Original requirements required"},
      {"requirement_range_save", "Missing date"},
      {"requirement_group_delete", "Original requirements required"},
  };
  for (const auto& [op, message] : bare) {
    // The request array holds only the operation name.
    EXPECT_EQ(dispatch_command(shared_, Json{{"request", Json::array({op})}}).error(), message) << op;
  }
}

}  // namespace
}  // namespace qv
