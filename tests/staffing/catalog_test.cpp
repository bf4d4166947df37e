/*
 * Tests the roles and locations catalogue: the ASCII-only case folding that names are compared
 * with, saving with its validation order, trimming, first spelling and audit records, ordered
 * listing, checking a referenced name, adding missing role names, and reading employees' roles and
 * locations. CatalogTest saves entries through the recorded role_save and location_save
 * operations. It writes employees and their links directly in SQL, so links can spell a name
 * differently from its entry.
 */
#include "db/errors.h"
#include "staffing/catalog.h"
#include "support/reference_records.h"
#include "support/workspace_fixture.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

TEST(EqualIgnoringAsciiCase, FoldsOnlyAsciiLetters) {
  // Each pair is checked both ways round, so the comparison must be symmetric. "@[" against "`{"
  // holds bytes that differ by 0x20 like case pairs, which a fold that merely flips that bit would
  // wrongly equate. "straße" against "STRASSE" shows that ß is not expanded.
  const std::tuple<const char*, const char*, bool> cases[] = {
      {"Cook", "cOOK", true},
      {"Z-a_9", "z-A_9", true},
      {"", "", true},
      {"Cook", "Cook ", false},
      {"@[", "`{", false},              // the bytes just outside A-Z and a-z stay distinct
      {"\xC3\xA9", "\xC3\x89", false},  // é and É: non-ASCII bytes compare exactly
      {"stra\xC3\x9F"
       "e",
       "STRASSE", false},
  };
  for (const auto& [left, right, equal] : cases) {
    EXPECT_EQ(equal_ignoring_ascii_case(left, right), equal) << left << " / " << right;
    EXPECT_EQ(equal_ignoring_ascii_case(right, left), equal) << right << " / " << left;
  }
}

class CatalogTest : public test::WorkspaceTest {
 protected:
  // Through the operation of the catalogue, which records the change.
  void save(std::string_view catalog, Json payload) {
    // The catalogue name picks the operation: anything but the roles catalogue goes to
    // location_save.
    auto saved = call(catalog == kRolesCatalog ? "role_save" : "location_save", payload);
    ASSERT_TRUE(saved.has_value()) << saved.error();
    EXPECT_EQ(*saved, ok_result());
  }
  Json list(std::string_view catalog) {
    auto listed = list_catalog(db_, catalog);
    EXPECT_TRUE(listed.has_value()) << listed.error();
    return listed.value_or(Json());
  }
  // An employee row with the given roles, written directly.
  void employee_with_roles(const std::string& id, const std::vector<std::string>& roles) {
    // Bypasses the catalogue, so the role names linked below need not match a saved entry's
    // spelling.
    exec("INSERT INTO employees VALUES('" + id + "','E','','','',NULL,NULL,1)");
    for (const auto& role : roles) exec("INSERT INTO employee_roles VALUES('" + id + "','" + role + "')");
  }
};

TEST_F(CatalogTest, SaveRefusesInCheckOrderAndStoresNothing) {
  std::string address500, address501;
  for (int i = 0; i < 500; ++i) address500 += "\xC3\xA9";  // 500 characters, 1000 bytes
  address501 = address500 + "x";
  // Where a payload fails several checks, the earlier check names the error: the empty object
  // lacks both name and active but reports the name. A non-string name counts as missing. A name
  // of 101 bytes or one holding a NUL is invalid. Whitespace including the ideographic space trims
  // to nothing. active must be a JSON boolean, not 1 or "true". An address of 501 characters or
  // one holding a NUL is refused.
  const std::tuple<const char*, Json, const char*> cases[] = {
      {"staff", Json{{"name", "Cook"}, {"active", true}}, kUnknownCatalog},
      {"roles", Json::object(), "Missing name"},
      {"roles", Json{{"name", 5}, {"active", true}}, "Missing name"},
      {"roles", Json{{"name", std::string(101, 'a')}, {"active", true}}, "Invalid name"},
      {"roles", Json{{"name", std::string("Co\0ok", 5)}, {"active", true}}, "Invalid name"},
      {"roles", Json{{"name", " \t\u3000 "}, {"active", true}}, "Name is required"},
      {"roles", Json{{"name", "Cook"}}, "Active status required"},
      {"roles", Json{{"name", "Cook"}, {"active", 1}}, "Active status required"},
      {"roles", Json{{"name", "Cook"}, {"active", "true"}}, "Active status required"},
      {"locations", Json{{"name", "North"}, {"active", true}, {"address", address501}}, "Invalid address"},
      {"locations", Json{{"name", "North"}, {"active", true}, {"address", std::string("a\0b", 3)}}, "Invalid address"},
      {"roles", Json::array({"Cook", true}), "Missing name"},
  };
  for (const auto& [catalog, payload, message] : cases) {
    auto saved = save_catalog_entry(db_, catalog, payload);
    ASSERT_FALSE(saved.has_value()) << payload.dump();
    EXPECT_EQ(saved.error(), message) << payload.dump();
  }
  // Refused saves leave no rows, no audit events and no open transaction behind.
  EXPECT_EQ(query_count("SELECT (SELECT count(*) FROM roles)+(SELECT count(*) FROM locations)"), 0);
  EXPECT_EQ(query_count("SELECT count(*) FROM local_audit_events"), 0);
  EXPECT_FALSE(db_.in_transaction());

  // A role ignores any address; a location takes 500 characters (not bytes).
  save("roles", Json{{"name", "Cook"}, {"active", true}, {"address", address501}});
  // 500 two-byte characters, 1000 bytes, pass, so the limit counts characters; address501 passed
  // above only because roles ignore addresses.
  save("locations", Json{{"name", "North"}, {"active", true}, {"address", address500}});
  EXPECT_EQ(list("locations")[0]["address"], address500);
}

TEST_F(CatalogTest, SaveTrimsKeepsFirstSpellingAndRecordsTheChange) {
  exec("INSERT INTO schedule_weeks VALUES('2025-03-03','Published')");
  // The no-break space and the tab are trimmed; "LINE COOK" then matches "Line Cook" ignoring
  // case, updating active but keeping the first spelling.
  save("roles", Json{{"name", "\u00a0 Line Cook\t"}, {"active", true}});
  save("roles", Json{{"name", "LINE COOK"}, {"active", false}});
  EXPECT_EQ(list("roles"), Json::parse(R"([{"active":false,"address":"","name":"Line Cook"}])"));
  EXPECT_EQ(query_count("SELECT count(*) FROM local_audit_events WHERE event='roles'"), 2);
  // Saving a role turns the published week into a changed one.
  EXPECT_EQ(query_count("SELECT count(*) FROM schedule_weeks WHERE status='Changed'"), 1);

  save("locations", Json{{"name", "North"}, {"active", true}, {"address", " 1 Main St "}});
  // Unlike names, addresses are stored untrimmed.
  EXPECT_EQ(list("locations")[0]["address"], " 1 Main St ");
  // Absent, null and non-text addresses all clear the stored one.
  const Json north{{"name", "NORTH"}, {"active", true}};
  auto with_address = [](Json address) { return Json{{"name", "NORTH"}, {"active", true}, {"address", address}}; };
  for (const Json& payload : {north, with_address(nullptr), with_address(42)}) {
    save("locations", Json{{"name", "north"}, {"active", true}, {"address", "x"}});
    save("locations", payload);
    EXPECT_EQ(list("locations"), Json::parse(R"([{"active":true,"address":"","name":"North"}])")) << payload.dump();
  }
  // The first location save plus two saves for each of the three payloads: 1+3*2=7 events.
  EXPECT_EQ(query_count("SELECT count(*) FROM local_audit_events WHERE event='locations'"), 7);
}

TEST_F(CatalogTest, ListsOrderedByNameIgnoringAsciiCase) {
  for (const char* name : {"bravo", "Alpha", "_under", "Charlie"})
    save("roles", Json{{"name", name}, {"active", true}});
  Json names = Json::array();
  for (const Json& entry : list("roles")) names.push_back(entry["name"]);
  // '_' lies between the upper- and lower-case letters, so byte order would differ.
  EXPECT_EQ(names, Json::parse(R"(["_under","Alpha","bravo","Charlie"])"));
  // Catalogue names match exactly: "Roles" is unknown where "roles" is known.
  auto unknown = list_catalog(db_, "Roles");
  ASSERT_FALSE(unknown.has_value());
  EXPECT_EQ(unknown.error(), kUnknownCatalog);
}

TEST_F(CatalogTest, CheckReferenceAnswers) {
  save("roles", Json{{"name", "Cook"}, {"active", true}});
  save("roles", Json{{"name", "Old Role"}, {"active", false}});
  save("locations", Json{{"name", "Gone"}, {"active", false}});
  // Each case expects either the answer or the error, compared as one string. An empty name is
  // accepted in any catalogue, even an unknown one. A name matched ignoring case answers with the
  // stored spelling. A name not found, including one with a leading space, yields kLocalDbError.
  // An archived entry is named as stored when archived entries are accepted, and refused with a
  // message otherwise.
  const std::tuple<const char*, std::string, bool, std::string> cases[] = {
      {"anything", "", true, ""},
      {"roles", "cOOK", true, "Cook"},
      {"roles", " Cook", false, kLocalDbError},  // never trimmed
      {"roles", "Baker", false, kLocalDbError},
      {"roles", std::string(101, 'a'), false, "Invalid name"},
      {"roles", std::string("Co\0ok", 5), false, "Invalid name"},
      {"staff", "Cook", false, kUnknownCatalog},
      {"roles", "old role", false, "Old Role"},
      {"roles", "old role", true, "Old Role is archived; choose an active roles entry"},
      {"locations", "GONE", true, "Gone is archived; choose an active locations entry"},
      {"locations", "Cook", false, kLocalDbError},
  };
  for (const auto& [catalog, name, require_active, answer] : cases) {
    auto checked = check_catalog_reference(db_, catalog, name, require_active ? ArchivedEntries::refused : ArchivedEntries::accepted);
    EXPECT_EQ(checked.has_value() ? *checked : checked.error(), answer) << catalog << " " << name;
  }
}

TEST_F(CatalogTest, EnsureRoleEntryAddsOnlyMissingNames) {
  save("roles", Json{{"name", "Old Role"}, {"active", false}});
  // " Host " is trimmed and added as active. "OLD ROLE" matches the archived entry, which stays
  // archived and spelled as saved. A blank or empty name adds nothing yet succeeds.
  for (const char* role : {" Host ", "OLD ROLE", "  ", ""}) ASSERT_TRUE(ensure_role_entry(db_, role).has_value());
  EXPECT_EQ(list("roles"), Json::parse(R"([{"active":true,"address":"","name":"Host"},
                                           {"active":false,"address":"","name":"Old Role"}])"));
  EXPECT_EQ(ensure_role_entry(db_, std::string(101, 'a')).error(), "Invalid role");
  EXPECT_EQ(ensure_role_entry(db_, std::string("a\0", 2)).error(), "Invalid role");
  // Adding a missing role writes no audit event.
  EXPECT_EQ(query_count("SELECT count(*) FROM local_audit_events"), 1);  // only the save above
}

TEST_F(CatalogTest, EmployeeNamesAndQualification) {
  for (const char* role : {"Cook", "bar", "Zed", "Old"}) save("roles", Json{{"name", role}, {"active", true}});
  save("roles", Json{{"name", "Old"}, {"active", false}});
  for (const char* location : {"North", "east"}) save("locations", Json{{"name", location}, {"active", true}});
  employee_with_roles("e1", {"Zed", "Cook", "bar", "Old"});
  employee_with_roles("e2", {"Cook"});
  employee_with_roles("e3", {});
  exec("INSERT INTO employee_locations VALUES('e1','North'),('e1','east'),('e2','North')");

  // Stored as Zed, Cook, bar, Old, the names come back ordered ignoring case.
  EXPECT_EQ(employee_role_names(db_, "e1").value(), (std::vector<std::string>{"bar", "Cook", "Old", "Zed"}));
  EXPECT_EQ(employee_location_names(db_, "e1").value(), (std::vector<std::string>{"east", "North"}));
  // An unknown employee yields an empty list, not an error.
  EXPECT_TRUE(employee_role_names(db_, "nobody").value().empty());
  // Names equal under NOCASE stay in byte order whatever order they were stored in; '_' comes
  // before the letters, and bytes above ASCII after them.
  for (const char* location : {"_x", "Ax", "\xC3\xA9"}) save("locations", Json{{"name", location}, {"active", true}});
  employee_with_roles("e4", {});
  // 'north' and 'North' both link e4, though only North is saved; under NOCASE they tie, and their
  // bytes then put 'N' (0x4E) before 'n' (0x6E).
  exec("INSERT INTO employee_locations VALUES('e4','north'),('e4','\xC3\xA9'),('e4','North'),('e4','_x'),"
       "('e4','Ax'),('e4','east')");
  EXPECT_EQ(employee_location_names(db_, "e4").value(),
            (std::vector<std::string>{"_x", "Ax", "east", "North", "north", "\xC3\xA9"}));
  // The bulk readers group exactly what the per-employee readers give.
  auto all_roles = all_employee_role_names(db_).value();
  auto all_locations = all_employee_location_names(db_).value();
  for (const char* id : {"e1", "e2", "e3", "e4"}) {
    EXPECT_EQ(all_roles[id], employee_role_names(db_, id).value()) << id;
    EXPECT_EQ(all_locations[id], employee_location_names(db_, id).value()) << id;
  }

  // Matching ignores case but never trims. An empty role counts as held even by e3, who has no
  // roles. An archived role is held by nobody, although e1 is linked to Old.
  const std::tuple<const char*, const char*, bool> cases[] = {
      {"e1", "COOK", true}, {"e1", "Old", false},  // archived: nobody qualifies for it
      {"e2", "bar", false}, {"e3", "", true},     {"e1", "Baker", false}, {"e1", " Cook", false},
  };
  for (const auto& [id, role, held] : cases) {
    auto has = employee_has_role(db_, Json{{"id", id}, {"name", "E"}}, role);
    ASSERT_TRUE(has.has_value()) << has.error();
    EXPECT_EQ(*has, held) << id << " " << role;
  }
}

}  // namespace
}  // namespace qv
