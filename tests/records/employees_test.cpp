/*
 * Tests saving, listing and serialising employees. The fixture registers roles and locations
 * through save_catalog_entry and archives one of each, so saves meet active, archived and unknown
 * catalogue names. valid gives a payload that passes every check, and test::changed alters one key
 * at a time, with test::kAbsent removing it. employee_save must refuse in a fixed order without
 * writing anything, store catalogue spellings, and keep archived entries only for employees that
 * already hold them. It must also keep ids as sent. The listing, its streamed text and key, and
 * find_entry_by_id are checked on their own.
 */
#include "db/errors.h"
#include "records/employees.h"
#include "staffing/catalog.h"
#include "support/reference_records.h"
#include "support/workspace_fixture.h"

#include <gtest/gtest.h>

#include <limits>
#include <map>
#include <regex>

namespace qv {
namespace {

constexpr const char* kId = "0b8a6c1e-2f43-4d5a-9e61-7c2d3b4a5f60";

class EmployeesTest : public test::WorkspaceTest {
 protected:
  void SetUp() override {
    WorkspaceTest::SetUp();
    for (const char* role : {"Cook", "Bar", "Old"}) catalog("roles", role, true);
    for (const char* location : {"North", "south", "Gone"}) catalog("locations", location, true);
    // Saving an existing name again with active false archives it, so Old and Gone remain in the
    // catalogue but are inactive.
    catalog("roles", "Old", false);
    catalog("locations", "Gone", false);
  }
  void catalog(const char* table, const char* name, bool active) {
    auto saved = save_catalog_entry(db_, table, Json{{"name", name}, {"active", active}});
    ASSERT_TRUE(saved.has_value()) << saved.error();
  }
  // A payload that passes every check; tests change one key at a time.
  static Json valid(Json changes = Json::object()) {
    return test::changed(Json{{"name", "Ann"}, {"roles", {"Cook"}}, {"active", true}}, changes);
  }
  // Returns the operation's answer, or null after recording a failure.
  Json save(const Json& payload) {
    auto saved = call("employee_save", payload);
    EXPECT_TRUE(saved.has_value()) << saved.error() << " for " << payload.dump();
    return saved.value_or(Json());
  }
  // Reads one column of an employee's rows in rowid order, which shows the order in which the save
  // inserted them.
  std::vector<std::string> stored_order(const char* table, const char* column, const std::string& id) {
    auto stmt = db_.prepare(std::string("SELECT ") + column + " FROM " + table + " WHERE employee_id=? ORDER BY rowid");
    EXPECT_TRUE(stmt && stmt->bind(1, id));
    std::vector<std::string> names;
    while (stmt->step().value_or(false)) names.push_back(stmt->text(0).value());
    return names;
  }
};

using test::kAbsent;

TEST_F(EmployeesTest, RefusesInCheckOrderAndLeavesNothingBehind) {
  std::string name200, email322;
  // Each repeat adds two bytes. name200 plus "x" is therefore 201 characters in 401 bytes, and
  // email322 is 322 bytes, two over the 320 accepted later.
  for (int i = 0; i < 200; ++i) name200 += "\xC3\xA9";
  for (int i = 0; i < 161; ++i) email322 += "\xC3\xA9";
  // The cases are grouped in the order in which the checks run. A roles value that is present must
  // be an array, and null counts as present. 21 entries is one over the limit of 20, and an entry
  // that is blank after trimming the no-break space is refused. An entry over 100 characters fails
  // the catalogue name check. An unknown name, or one with a trailing space, is not found and
  // answers kLocalDbError. Lower-case "old" finds the archived Old, and the message uses the
  // stored spelling. A non-array locations value answers the same message as 101 entries.
  const std::pair<Json, std::string> cases[] = {
      {Json::object(), "Missing name"},
      {valid({{"name", 7}}), "Missing name"},
      {valid({{"name", name200 + "x"}}), "Invalid name"},
      {valid({{"name", std::string("A\0n", 3)}}), "Invalid name"},
      {valid({{"name", "\u3000 \t"}}), "Employee name is required"},
      // Without `roles` the single `role` is read (and a new name would be registered).
      {valid({{"roles", kAbsent}, {"active", kAbsent}}), "Missing role"},
      {valid({{"roles", kAbsent}, {"role", std::string(101, 'r')}}), "Invalid role"},
      {valid({{"roles", kAbsent}, {"role", "Baker"}, {"active", kAbsent}}), "Active status required"},
      {valid({{"roles", nullptr}}), "Roles must be an array"},
      {valid({{"roles", "Cook"}}), "Roles must be an array"},
      {valid({{"roles", {"Cook", 5}}}), "Invalid role"},
      {valid({{"roles", Json(std::vector<std::string>(21, "Cook"))}}), "An employee may have up to 20 roles"},
      {valid({{"roles", {"Cook", " \u00a0"}}}), "Choose a named role"},
      {valid({{"roles", {std::string(101, 'r')}}}), "Invalid name"},
      {valid({{"roles", {"Baker"}}}), kLocalDbError},
      {valid({{"roles", {"Cook ", "Bar"}}}), kLocalDbError},  // elements are looked up untrimmed
      {valid({{"roles", {"old"}}}), "Old is archived; choose an active roles entry"},
      {valid({{"locations", "North"}}), "Choose at most 100 work locations"},
      {valid({{"locations", Json(std::vector<std::string>(101, "North"))}}), "Choose at most 100 work locations"},
      {valid({{"locations", {"North", ""}}}), "Choose a named work location"},
      {valid({{"locations", {1}}}), "Choose a named work location"},
      {valid({{"locations", {std::string(101, 'l')}}}), "Invalid name"},
      {valid({{"locations", {"West"}}}), kLocalDbError},
      {valid({{"locations", {"GONE"}}}), "Gone is archived; choose an active locations entry"},
      {valid({{"phone", std::string(81, '1')}}), "Contact information is too long"},
      {valid({{"email", email322}}), "Contact information is too long"},
      // The id is checked only after the roles and locations.
      {valid({{"id", "not-a-uuid"}, {"roles", {"Old"}}}), "Old is archived; choose an active roles entry"},
      {valid({{"id", "not-a-uuid"}, {"locations", {"Gone"}}}), "Gone is archived; choose an active locations entry"},
      {valid({{"id", "not-a-uuid"}}), "Invalid employee ID"},
      {valid({{"id", std::string(kId) + "0"}}), "Invalid employee ID"},
      {valid({{"active", kAbsent}}), "Active status required"},
      {valid({{"active", "true"}}), "Active status required"},
      {valid({{"targetMinutes", 10081}}), "Weekly hours must be between 0 and 168"},
      {valid({{"targetMinutes", 60.0}}), "Weekly hours must be between 0 and 168"},
      {valid({{"maxMinutes", -1}}), "Weekly hours must be between 0 and 168"},
      {valid({{"maxMinutes", "60"}}), "Weekly hours must be between 0 and 168"},
  };
  for (const auto& [payload, message] : cases) {
    auto saved = call("employee_save", payload);
    ASSERT_FALSE(saved.has_value()) << payload.dump();
    EXPECT_EQ(saved.error(), message) << payload.dump();
  }
  // Nothing is left behind: no transaction, no employee row, no audit event, and no Baker role,
  // even though a single new role would be registered on a successful save.
  EXPECT_FALSE(db_.in_transaction());
  EXPECT_EQ(query_count("SELECT count(*) FROM employees"), 0);
  EXPECT_EQ(query_count("SELECT count(*) FROM roles WHERE name='Baker'"), 0);
  EXPECT_EQ(query_count("SELECT count(*) FROM local_audit_events WHERE event='employee_save'"), 0);
}

TEST_F(EmployeesTest, SavesCatalogueSpellingsInTheirOrders) {
  // The name loses its em space. Roles and locations arrive in mixed case with a repeat, and each
  // resolves to its catalogue spelling with the repeat dropped.
  Json saved = save(valid({{"id", kId},
                           {"name", "  Ann Lee\u2003"},
                           {"roles", {"cook", "bar", "COOK"}},
                           {"locations", {"south", "NORTH", "north"}},
                           {"email", "ann@example.com"},
                           {"phone", ""},
                           {"targetMinutes", 10080},
                           {"maxMinutes", 600}}));
  // The answer sorts roles and locations by bytes, giving Bar before Cook and North before south.
  // role is Cook, the first role stored.
  EXPECT_EQ(saved, Json::parse(R"({"active":true,"email":"ann@example.com","id":"0b8a6c1e-2f43-4d5a-9e61-7c2d3b4a5f60",
      "locations":["North","south"],"maxMinutes":600,"name":"Ann Lee","phone":"","role":"Cook",
      "roles":["Bar","Cook"],"targetMinutes":10080})"));
  // Roles are written in the order of first mention, locations in byte order.
  EXPECT_EQ(stored_order("employee_roles", "role", kId), (std::vector<std::string>{"Cook", "Bar"}));
  EXPECT_EQ(stored_order("employee_locations", "location", kId), (std::vector<std::string>{"North", "south"}));
  EXPECT_EQ(query_count("SELECT count(*) FROM local_audit_events WHERE event='employee_save'"), 1);

  // Without `locations` the stored list stays; an empty list clears it.
  EXPECT_EQ(save(valid({{"id", kId}}))["locations"], Json::parse(R"(["North","south"])"));
  EXPECT_EQ(save(valid({{"id", kId}, {"locations", Json::array()}}))["locations"], Json::array());

  // Without `roles`, a single new role is registered as an active entry; an empty one means none.
  Json single = save(valid({{"id", kId}, {"roles", kAbsent}, {"role", " Night Porter "}, {"maxMinutes", nullptr}}));
  EXPECT_EQ(single["roles"], Json::parse(R"(["Night Porter"])"));
  EXPECT_EQ(single["maxMinutes"], nullptr);
  // A lookup in lower case returns the registered spelling.
  EXPECT_EQ(check_catalog_reference(db_, "roles", "night porter", ArchivedEntries::refused).value(), "Night Porter");
  EXPECT_EQ(save(valid({{"id", kId}, {"roles", kAbsent}, {"role", " "}}))["roles"], Json::array());

  // Contact limits count bytes; a target above the maximum is allowed.
  std::string email(320, 'e');
  Json limits =
      save(valid({{"email", email}, {"phone", std::string(80, '1')}, {"targetMinutes", 600}, {"maxMinutes", 60}}));
  EXPECT_EQ(limits["email"], email);
}

// Twenty roles and a hundred locations are the bounds that the refusal cases exceed by one.
TEST_F(EmployeesTest, TakesUpToTwentyRolesAndAHundredLocations) {
  Json roles = Json::array(), locations = Json::array();
  for (int i = 0; i < 100; ++i) {
    // The names run from L1000 to L1099 at the same width, so their byte order equals the order
    // sent, and the answer can be compared with the list as built.
    std::string name = "L" + std::to_string(1000 + i);
    catalog("locations", name.c_str(), true);
    locations.push_back(name);
    if (i < 20) {
      catalog("roles", ("R" + std::to_string(i)).c_str(), true);
      roles.push_back("R" + std::to_string(i));
    }
  }
  Json saved = save(valid({{"roles", roles}, {"locations", locations}}));
  EXPECT_EQ(saved["roles"].size(), 20u);
  EXPECT_EQ(saved["locations"], locations);
}

// Bar and South are attached first, then archived by saving differently cased names, so catalogue
// updates match names regardless of case.
TEST_F(EmployeesTest, ArchivedEntriesStayOnlyWhereTheyWere) {
  save(valid({{"id", kId}, {"roles", {"Cook", "Bar"}}, {"locations", {"South"}}}));
  catalog("roles", "bar", false);
  catalog("locations", "SOUTH", false);
  // The employee who already holds the archived entries may keep them, under their stored
  // spellings.
  Json kept = save(valid({{"id", kId}, {"roles", {"BAR"}}, {"locations", {"south"}}}));
  EXPECT_EQ(kept["roles"], Json::parse(R"(["Bar"])"));
  EXPECT_EQ(kept["locations"], Json::parse(R"(["south"])"));
  const std::string other = "1b8a6c1e-2f43-4d5a-9e61-7c2d3b4a5f60";
  // A different employee is refused either archived entry.
  EXPECT_EQ(call("employee_save", valid({{"id", other}, {"roles", {"Bar"}}})).error(),
            "Bar is archived; choose an active roles entry");
  EXPECT_EQ(call("employee_save", valid({{"id", other}, {"locations", {"south"}}})).error(),
            "south is archived; choose an active locations entry");
}

// Each spelling of the same id is stored and returned as sent: upper case, braced, urn-prefixed
// and without hyphens. Each spelling gets its own row.
TEST_F(EmployeesTest, IdsAreKeptAsSentAndMadeInLowerCaseV4) {
  std::string upper = kId;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  for (const std::string& id : {std::string(kId), upper, "{" + std::string(kId) + "}", "urn:uuid:" + std::string(kId),
                                std::string("0b8a6c1e2f434d5a9e617c2d3b4a5f60")}) {
    EXPECT_EQ(save(valid({{"id", id}}))["id"], id);
  }
  // A non-string id is replaced by a new lower-case version-4 id. The five kept ids plus this one
  // make six rows.
  Json made = save(valid({{"id", 42}}));
  EXPECT_TRUE(std::regex_match(made["id"].get<std::string>(),
                               std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")))
      << made["id"];
  EXPECT_EQ(query_count("SELECT count(*) FROM employees"), 6);
}

// Active employees come first, then names, with _x before Bob. Raw byte order would not put it
// there, because the underscore is above B, but folding to lower case puts it below b.
TEST_F(EmployeesTest, ListsActiveFirstThenByNameWithEachOwnLists) {
  const std::pair<const char*, Json> people[] = {
      {"zed", valid({{"name", "zed"}, {"roles", {"Bar"}}, {"locations", {"south"}}})},
      {"Amy", valid({{"name", "Amy"}, {"active", false}, {"roles", {"Cook", "Bar"}}})},
      {"_x", valid({{"name", "_x"}, {"roles", Json::array()}})},
      {"Bob", valid({{"name", "Bob"}, {"locations", {"North", "south"}}})},
  };
  std::map<std::string, Json> answered;  // the save's answer is the employee as the listing reads it
  for (const auto& [name, payload] : people) {
    Json saved = save(payload);
    answered[saved["id"].get<std::string>()] = saved;
  }
  auto listed = list_employees(db_);
  ASSERT_TRUE(listed.has_value()) << listed.error();
  Json names = Json::array();
  for (const Json& employee : *listed) {
    names.push_back(employee["name"]);
    const std::string& id = employee["id"].get_ref<const std::string&>();
    // Each listed employee's lists equal the per-employee lookups, and the whole object equals
    // that employee's save answer.
    EXPECT_EQ(employee["roles"], Json(employee_role_names(db_, id).value())) << id;
    EXPECT_EQ(employee["locations"], Json(employee_location_names(db_, id).value())) << id;
    EXPECT_EQ(employee, answered[id]);
  }
  EXPECT_EQ(names, Json::parse(R"(["_x","Bob","zed","Amy"])"));
  // Bob's locations come back as North, then south.
  EXPECT_EQ((*listed)[1]["locations"], Json::parse(R"(["North","south"])"));
}

// The listing's text and equality key written straight from the records are those of its objects:
// for plain texts, texts that need escapes or are not UTF-8, minutes absent and extreme, and
// empty and several-entry lists.
TEST(EmployeeTextTest, RecordTextAndKeyAreTheTreeOnes) {
  EmployeeRecord plain{{kId, "Ann", "Cook", "ann@example.com", "+1 555", 2400, 3000, true}, {"Bar", "Cook"}, {"North"}};
  EmployeeRecord escaped = plain;
  escaped.row.name = "say \"hi\"\\ back\n\t\x01";
  escaped.roles = {"K\xC3\xB6ln \xE5\x8C\x97", "tab\there"};
  EmployeeRecord not_utf8 = plain;
  not_utf8.row.email = "bad \xFF\xC3 bytes";
  not_utf8.locations = {"\xFE"};
  EmployeeRecord archived{{"x", "", "", "", "", std::nullopt, std::nullopt, false}, {}, {}};
  EmployeeRecord extreme = plain;
  // The most negative int64_t must render identically in the tree and the streamed text.
  extreme.row.target_minutes = std::numeric_limits<int64_t>::min();
  extreme.row.max_minutes = std::nullopt;
  // Three sets are tried: empty, one employee, and four awkward ones. Each set is built as a tree
  // and also appended as text and as an equality key, and the appended forms must equal dump_json
  // and equality_key of the tree. The leading x checks that the append functions add to the string
  // instead of replacing it.
  for (const std::vector<EmployeeRecord>& employees :
       {std::vector<EmployeeRecord>{}, std::vector<EmployeeRecord>{plain},
        std::vector<EmployeeRecord>{escaped, not_utf8, archived, extreme}}) {
    const Json tree = employees_json(employees);
    std::string text = "x";
    append_employees_json(employees, text);
    EXPECT_EQ(text, "x" + dump_json(tree));
    std::string key = "x";
    append_employees_equality_key(employees, key);
    EXPECT_EQ(key, "x" + equality_key(tree));
  }
}

TEST(FindEntryById, FirstObjectWithThatExactTextId) {
  // The list mixes a bare number, a numeric id, and case variants and duplicates of a text id.
  Json list = Json::parse(R"([5, {"id": 7}, {"id": "A"}, {"id": "a", "n": 1}, {"id": "a", "n": 2}])");
  // Of the two exact matches for a, the first is returned. A matches only itself, the numeric 7 is
  // not found by the text 7, and an object in place of a list yields nothing.
  EXPECT_EQ(find_entry_by_id(list, "a"), Json::parse(R"({"id": "a", "n": 1})"));
  EXPECT_EQ(find_entry_by_id(list, "A"), Json::parse(R"({"id": "A"})"));
  EXPECT_EQ(find_entry_by_id(list, "7"), std::nullopt);
  EXPECT_EQ(find_entry_by_id(Json::object(), "a"), std::nullopt);
}

}  // namespace
}  // namespace qv
