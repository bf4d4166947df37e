/*
 * Checks saving, listing and deleting shift-type templates with template_save,
 * list_shift_templates and template_delete on a workspace database. The fixture seeds a locations
 * catalogue with active and archived entries and a published schedule week. With these, tests can
 * show that a refused location is named by its stored spelling and that saving a template leaves
 * the week published. Saves reuse one id unless a test sends another, so repeated saves update a
 * single row.
 */
#include "db/errors.h"
#include "records/shift_templates.h"
#include "staffing/catalog.h"
#include "support/workspace_fixture.h"

#include <gtest/gtest.h>

#include <regex>

namespace qv {
namespace {

// Fixed so every save of pattern() without its own id updates the same row; the count of one after
// the overnight test depends on it.
constexpr const char* kTemplateId = "5f0c2e7a-91b3-4c6d-8e2f-a1b2c3d4e5f6";
using test::kAbsent;

// A night pattern that passes every check; tests change one key at a time.
Json pattern(Json changes = Json::object()) {
  // 22:00 to 06:00 runs past midnight and lasts 480 minutes, so a break of 480 is refused below
  // while 479 is accepted.
  return test::changed(Json{{"id", kTemplateId},
                            {"name", "Night"},
                            {"start", "22:00"},
                            {"end", "06:00"},
                            {"breakMinutes", 30},
                            {"role", ""}},
                       changes);
}

class ShiftTemplatesTest : public test::WorkspaceTest {
 protected:
  void SetUp() override {
    WorkspaceTest::SetUp();
    for (const char* location : {"North", "Gone"}) {
      ASSERT_TRUE(save_catalog_entry(db_, "locations", Json{{"name", location}, {"active", true}}).has_value());
    }
    // Saved with active false after the active "Gone". The "GONE" refusal case expects a message
    // naming "Gone" as archived, so it relies on this save.
    ASSERT_TRUE(save_catalog_entry(db_, "locations", Json{{"name", "gone"}, {"active", false}}).has_value());
    ASSERT_TRUE(db_.exec("INSERT INTO schedule_weeks VALUES('2025-03-03','Published')").has_value());
  }
  // EXPECT rather than ASSERT lets a test go on after a failed save; the null Json returned then
  // makes later comparisons fail instead of crashing.
  Json save(const Json& payload) {
    auto saved = template_save(db_, payload);
    EXPECT_TRUE(saved.has_value()) << saved.error() << " for " << payload.dump();
    return saved.value_or(Json());
  }
};

// The first case breaks both id and name but gets the id message. "start":"xx" with no end gets
// the missing-end message, so the presence of end is checked before the format of start. 30.0 and
// "30" show the break must be an integer.
TEST_F(ShiftTemplatesTest, RefusesInCheckOrderAndStoresNothing) {
  const std::pair<Json, std::string> cases[] = {
      {pattern({{"id", "night-shift"}, {"name", kAbsent}}), "Invalid shift type ID"},
      {pattern({{"name", kAbsent}}), "Missing name"},
      {pattern({{"name", std::string(201, 'n')}}), "Invalid name"},
      {pattern({{"name", " \u3000"}}), "Shift name required"},
      {pattern({{"start", kAbsent}}), "Missing start"},
      {pattern({{"start", "xx"}, {"end", kAbsent}}), "Missing end"},
      {pattern({{"start", "22:00:00"}}), "Invalid start"},
      {pattern({{"end", "24:00"}}), "Invalid time"},
      {pattern({{"start", "7:00"}}), "Invalid time"},
      {pattern({{"start", "08:00"}, {"end", "08:00"}}), "Shift must have positive duration"},
      {pattern({{"breakMinutes", kAbsent}}), "Invalid break"},
      {pattern({{"breakMinutes", 480}}), "Invalid break"},
      {pattern({{"breakMinutes", -1}}), "Invalid break"},
      {pattern({{"breakMinutes", 30.0}}), "Invalid break"},
      {pattern({{"breakMinutes", "30"}}), "Invalid break"},
      {pattern({{"role", kAbsent}}), "Missing role"},
      {pattern({{"role", std::string(101, 'r')}}), "Invalid role"},
      {pattern({{"location", "GONE"}, {"role", "Brand New"}}), "Gone is archived; choose an active locations entry"},
      {pattern({{"location", "West"}}), kLocalDbError},
      {pattern({{"location", std::string(101, 'l')}}), "Invalid name"},
  };
  for (const auto& [payload, message] : cases) {
    auto saved = template_save(db_, payload);
    ASSERT_FALSE(saved.has_value()) << payload.dump();
    EXPECT_EQ(saved.error(), message) << payload.dump();
  }
  // Refused saves write nothing, not even the "Brand New" role sent with the archived location.
  EXPECT_EQ(query_count("SELECT count(*) FROM shift_templates"), 0);
  EXPECT_EQ(query_count("SELECT count(*) FROM roles"), 0);
}

TEST_F(ShiftTemplatesTest, SavesOvernightPatternsAsSent) {
  // Name and role come back untrimmed, while the location is answered in the catalogue's spelling
  // "North".
  Json saved = save(pattern({{"name", " Night "}, {"breakMinutes", 479}, {"location", "north"}, {"role", " Porter "}}));
  EXPECT_EQ(saved, Json::parse(R"({"breakMinutes":479,"end":"06:00","id":"5f0c2e7a-91b3-4c6d-8e2f-a1b2c3d4e5f6",
      "location":"North","name":" Night ","role":" Porter ","start":"22:00"})"));
  // The role came along into the catalogue, trimmed and active.
  EXPECT_EQ(check_catalog_reference(db_, "roles", "porter", ArchivedEntries::refused).value(), "Porter");
  // Not a schedule change: no audit event, the published week stays published.
  EXPECT_EQ(query_count("SELECT count(*) FROM local_audit_events WHERE event NOT IN ('locations')"), 0);
  EXPECT_EQ(query_count("SELECT count(*) FROM schedule_weeks WHERE status='Published'"), 1);

  // Same id updates; an absent, null or numeric location means none; "00:00" as end is midnight.
  for (Json location : {kAbsent, Json(nullptr), Json(3)}) {
    Json updated = save(pattern({{"start", "18:00"}, {"end", "00:00"}, {"breakMinutes", 119}, {"location", location}}));
    EXPECT_EQ(updated["location"], "");
    EXPECT_EQ(updated["end"], "00:00");
  }
  EXPECT_EQ(query_count("SELECT count(*) FROM shift_templates"), 1);
}

TEST_F(ShiftTemplatesTest, IdsListingAndDeletion) {
  std::string upper = kTemplateId;
  // Casting to unsigned char keeps std::toupper defined for any byte value.
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  save(pattern({{"name", "alpha"}}));
  save(pattern({{"id", upper}, {"name", "Zulu"}}));
  // A non-string id is replaced by a generated lower-case version-4 UUID, as the pattern checks.
  Json made = save(pattern({{"id", 7}, {"name", "Mid"}}));
  EXPECT_TRUE(std::regex_match(made["id"].get<std::string>(),
                               std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")));
  auto listed = list_shift_templates(db_);
  ASSERT_TRUE(listed.has_value()) << listed.error();
  Json names = Json::array();
  for (const Json& entry : *listed) names.push_back(entry["name"]);
  EXPECT_EQ(names, Json::parse(R"(["Mid","Zulu","alpha"])"));  // byte order

  const std::pair<Json, Result> deletions[] = {
      {Json{{"id", upper}}, ok_result()},
      {Json{{"id", "no such shift type"}}, ok_result()},
      {Json{{"id", std::string(37, 'a')}}, std::unexpected(std::string("Invalid id"))},
      {Json::object(), std::unexpected(std::string("Missing id"))},
  };
  // An unknown id deletes nothing yet succeeds; a 37-character id and a missing id are refused
  // with their own messages.
  for (const auto& [payload, answer] : deletions) EXPECT_EQ(template_delete(db_, payload), answer) << payload;
  // The "alpha" row under the lower-case id and the generated "Mid" row remain. Only the
  // upper-case row went, so ids are matched by exact bytes.
  EXPECT_EQ(query_count("SELECT count(*) FROM shift_templates"), 2);
  EXPECT_EQ(query_count("SELECT count(*) FROM shift_templates WHERE id='" + upper + "'"), 0);
}

}  // namespace
}  // namespace qv
