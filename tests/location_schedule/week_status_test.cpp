// Week statuses and publishing: the stored status of a whole week, the statuses computed per
// location from the newest matching snapshot, and the snapshot rows `publish` writes.

#include "db/transact.h"
#include "location_schedule/publish.h"
#include "location_schedule/week_document.h"
#include "location_schedule/week_fixture.h"
#include "location_schedule/week_status.h"
#include "records/company_settings.h"
#include "records/shift_json.h"
#include "records/shift_reads.h"
#include "staffing/catalog.h"
#include "staffing/requirements.h"
#include "support/reference_records.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <regex>
#include <set>

namespace qv {
namespace {

// The error text, or a fixed marker when the outcome succeeded, so an expectation can compare
// errors directly.
template <class T>
std::string error_of(const Outcome<T>& outcome) {
  return outcome ? std::string("(no error)") : outcome.error();
}

// A one-person Cook requirement in the shape requirement_save takes.
Json requirement(const std::string& date, const std::string& start, const std::string& end,
                 const std::string& location) {
  return Json{{"date", date},   {"start", start},       {"end", end},          {"breakMinutes", 0},
              {"role", "Cook"}, {"location", location}, {"headcount", 1},      {"shiftName", ""},
              {"startFold", "earliest"}, {"endFold", "earliest"}};
}

// A week with one shift at North, one at South, one without a location, and a requirement at South.
class WeekStatusTest : public test::WeekFixture {
 public:
  void SetUp() override {
    WeekFixture::SetUp();
    set_up_company();
    // The stored shifts are kept so edits can resend them and snapshots can be compared with them;
    // north_ starts earliest in the week.
    north_ = save_shift(ann_, "2025-03-04T09:00", "2025-03-04T17:00", "North", 30);
    south_ = save_shift(bob_, "2025-03-05T09:00", "2025-03-05T17:00", "South");
    none_ = save_shift(cid_, "2025-03-06T10:00", "2025-03-06T14:00", "");
    // Bob's South shift covers this whole requirement, so its fill is 1.
    ok("requirement_save", requirement("2025-03-05", "09:00", "17:00", "South"));
  }

  // The stored status and the per-location statuses, as `load` answers them.
  Json view() {
    Json answer = load();
    return Json{{"week", answer["week"]["status"]}, {"at", answer["locationStatuses"]}};
  }

  // none is the status under the empty name, which covers cid's shift without a location.
  static Json expected(const char* week, const char* none, const char* north, const char* south) {
    return Json{{"week", week}, {"at", {{"", none}, {"North", north}, {"South", south}}}};
  }

  // The newest snapshot row's text.
  std::string newest_snapshot() {
    auto text =
        sqlite::query_text(db_, "SELECT snapshot FROM published_schedule_snapshots ORDER BY rowid DESC LIMIT 1");
    EXPECT_TRUE(text.has_value());
    return text.value_or("");
  }

  // One location's status, as an export reads it.
  Outcome<std::string> status_at(std::string_view week, std::string_view location) {
    // Requires company settings to exist; every test here has set them up.
    return location_week_status(db_, week, location, require_company_settings(db_));
  }

  void plant_snapshot(const std::string& week, const std::string& text) {
    // Columns are id, week, published time and snapshot text; a planted row gets the highest rowid
    // and so becomes the newest snapshot.
    auto insert = db_.prepare("INSERT INTO published_schedule_snapshots VALUES(?,?,datetime('now'),?)");
    ASSERT_TRUE(insert && insert->bind_all(new_record_id(), week, text) && insert->run());
  }

  Json north_, south_, none_;
};

TEST_F(WeekStatusTest, NeverPublishedWeekIsDraftEverywhere) {
  EXPECT_EQ(view(), expected("Draft", "Draft", "Draft", "Draft"));
}

TEST_F(WeekStatusTest, NamesComeFromCatalogueShiftsAndRequirements) {
  // An archived location still counts as a name of the week.
  ok("location_save", Json{{"name", "East"}, {"active", false}, {"address", ""}});
  // A requirement inserted straight into the table names "Lost", which no catalogue entry has, yet
  // it still adds a name.
  exec("INSERT INTO staffing_requirements VALUES('r-lost','2025-03-07','08:00','12:00',0,'Cook','Lost',1,"
       "'earliest','earliest','')");
  // Next week's shift names no location of this week.
  save_shift(ann_, "2025-03-11T09:00", "2025-03-11T17:00", "North");
  auto statuses = location_week_statuses(db_, kWeek);
  ASSERT_TRUE(statuses.has_value()) << statuses.error();
  EXPECT_EQ(*statuses, Json::parse(R"({"":"Draft","East":"Draft","Lost":"Draft","North":"Draft","South":"Draft"})"));
}

TEST_F(WeekStatusTest, EmptyWorkspaceWeekHasNoLocations) {
  // With no shifts or requirements there is no empty name either, so no location is left.
  exec("DELETE FROM staffing_requirements; DELETE FROM shifts; DELETE FROM employee_locations; DELETE FROM locations");
  auto statuses = location_week_statuses(db_, kWeek);
  ASSERT_TRUE(statuses.has_value()) << statuses.error();
  EXPECT_EQ(*statuses, Json::object());
}

// What one edit after publishing the whole week does to the stored and the computed statuses.
struct EditCase {
  const char* name;
  std::function<void(WeekStatusTest&)> edit;
  Json expected;
};

// gtest prints a parameter through this, so a failure names the case.
void PrintTo(const EditCase& c, std::ostream* out) { *out << c.name; }

class EditAfterPublishTest : public WeekStatusTest, public ::testing::WithParamInterface<EditCase> {};

const EditCase kEdits[] = {
    {"ShiftAtNorth", [](WeekStatusTest& t) { t.edit_notes(t.north_, "moved"); },
     WeekStatusTest::expected("Changed", "Published", "Changed", "Published")},
    {"ShiftWithoutLocation", [](WeekStatusTest& t) { t.edit_notes(t.none_, "moved"); },
     WeekStatusTest::expected("Changed", "Changed", "Published", "Published")},
    {"DeletedShiftAtNorth", [](WeekStatusTest& t) { t.ok("shift_delete", Json{{"id", t.north_["id"]}}); },
     WeekStatusTest::expected("Changed", "Published", "Changed", "Published")},
    {"RequirementAtSouth",
     [](WeekStatusTest& t) { t.ok("requirement_save", requirement("2025-03-07", "08:00", "12:00", "South")); },
     WeekStatusTest::expected("Changed", "Published", "Published", "Changed")},
    {"ShiftChangesFillAtSouth",
     [](WeekStatusTest& t) { t.save_shift(t.cid_, "2025-03-05T08:00", "2025-03-05T18:00", "South"); },
     WeekStatusTest::expected("Changed", "Published", "Published", "Changed")},
    {"Employee",
     [](WeekStatusTest& t) {
       t.ok("employee_save", Json{{"id", t.bob_}, {"name", "Bob"}, {"roles", {"Cook"}}, {"locations", {"South"}},
                                  {"active", true}, {"phone", "555"}});
     },
     WeekStatusTest::expected("Changed", "Changed", "Changed", "Changed")},
    {"Settings",
     [](WeekStatusTest& t) {
       t.ok("settings_save",
            Json{{"name", "Acme"}, {"timezone", t.kZone}, {"weekStart", 0}, {"timeFormat", "12h"}});
     },
     WeekStatusTest::expected("Changed", "Changed", "Changed", "Changed")},
    {"LocationArchived",
     [](WeekStatusTest& t) { t.ok("location_save", Json{{"name", "North"}, {"active", false}, {"address", ""}}); },
     WeekStatusTest::expected("Changed", "Published", "Published", "Published")},
    {"RoleAdded", [](WeekStatusTest& t) { t.ok("role_save", Json{{"name", "Waiter"}, {"active", true}}); },
     WeekStatusTest::expected("Changed", "Published", "Published", "Published")},
    {"Availability",
     [](WeekStatusTest& t) {
       t.ok("employee_availability",
            Json{{"employeeId", t.ann_}, {"weekly", {{{"weekday", 1}, {"start", "08:00"}, {"end", "18:00"}}}},
                 {"exceptions", Json::array()}});
     },
     WeekStatusTest::expected("Changed", "Published", "Published", "Published")},
    {"ShiftInAnotherWeek",
     [](WeekStatusTest& t) { t.save_shift(t.ann_, "2025-03-11T09:00", "2025-03-11T17:00", "North"); },
     WeekStatusTest::expected("Changed", "Published", "Published", "Published")},
    {"ShiftTypeRecordsNoChange",
     [](WeekStatusTest& t) {
       // Saving a shift type records no change, so even the stored status stays Published.
       t.ok("template_save", Json{{"name", "Early"}, {"start", "06:00"}, {"end", "14:00"}, {"breakMinutes", 0},
                                  {"role", "Cook"}, {"location", "North"}});
     },
     WeekStatusTest::expected("Published", "Published", "Published", "Published")},
};

TEST_P(EditAfterPublishTest, ChangesOnlyWhatDiffers) {
  publish();
  EXPECT_EQ(view(), expected("Published", "Published", "Published", "Published"));
  GetParam().edit(*this);
  EXPECT_EQ(view(), GetParam().expected);
}

// Each instance is named after its case's name.
INSTANTIATE_TEST_SUITE_P(Edits, EditAfterPublishTest, ::testing::ValuesIn(kEdits),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(WeekStatusTest, NewestMatchingSnapshotGovernsEachLocation) {
  // A location publish stores no week row, so the stored status stays Draft while North turns
  // Published.
  publish({{"location", "North"}});
  EXPECT_EQ(view(), expected("Draft", "Draft", "Published", "Draft"));
  edit_notes(south_, "elsewhere");  // not in the North snapshot
  EXPECT_EQ(view(), expected("Draft", "Draft", "Published", "Draft"));
  edit_notes(north_, "first edit");
  EXPECT_EQ(view(), expected("Draft", "Draft", "Changed", "Draft"));

  publish();  // a later whole-week snapshot governs North too
  EXPECT_EQ(view(), expected("Published", "Published", "Published", "Published"));
  edit_notes(north_, "second edit");
  EXPECT_EQ(view(), expected("Changed", "Published", "Changed", "Published"));

  // The newer North snapshot outranks the whole-week one for North alone, and the stored status
  // stays Changed.
  publish({{"location", "North"}});  // governs North again; the stored status stays
  EXPECT_EQ(view(), expected("Changed", "Published", "Published", "Published"));
  edit_notes(south_, "third edit");
  EXPECT_EQ(view(), expected("Changed", "Published", "Published", "Changed"));
  EXPECT_EQ(query_count("SELECT count(*) FROM published_schedule_snapshots"), 3);
}

TEST_F(WeekStatusTest, PublishLocationForms) {
  const struct {
    Json extra;
    Json stored_location;
    size_t stored_shifts;
    Json view;
  } cases[] = {
      {Json::object(), nullptr, 3, expected("Published", "Published", "Published", "Published")},
      {{{"location", nullptr}}, nullptr, 3, expected("Published", "Published", "Published", "Published")},
      {{{"location", 5}}, nullptr, 3, expected("Published", "Published", "Published", "Published")},
      {{{"location", ""}}, "", 1, expected("Draft", "Published", "Draft", "Draft")},
      {{{"location", "South"}}, "South", 1, expected("Draft", "Draft", "Draft", "Published")},
      // Passes the catalogue check, but stores and filters by the request's own text.
      {{{"location", "north"}}, "north", 0, expected("Draft", "Draft", "Draft", "Draft")},
  };
  for (const auto& c : cases) {
    // Both tables are emptied first so each case starts never-published.
    exec("DELETE FROM published_schedule_snapshots; DELETE FROM schedule_weeks");
    EXPECT_EQ(publish(c.extra), ok_result());
    Json snapshot = Json::parse(newest_snapshot());
    EXPECT_EQ(snapshot["location"], c.stored_location) << c.extra;
    EXPECT_EQ(snapshot["shifts"].size(), c.stored_shifts) << c.extra;
    // Only a whole-week publish, with null stored as its location, writes the week row.
    EXPECT_EQ(query_count("SELECT count(*) FROM schedule_weeks"), c.stored_location.is_null() ? 1 : 0) << c.extra;
    EXPECT_EQ(view(), c.view) << c.extra;
  }
}

TEST_F(WeekStatusTest, ArchivedLocationCanBePublished) {
  ok("location_save", Json{{"name", "South"}, {"active", false}, {"address", ""}});
  publish({{"location", "South"}});
  EXPECT_EQ(view(), expected("Draft", "Draft", "Draft", "Published"));
}

TEST_F(WeekStatusTest, RefusedPublishStoresNothing) {
  // A null payload, an object without week and a numeric week all answer "Missing week".
  const std::pair<Json, const char*> cases[] = {
      {nullptr, "Missing week"},
      {Json::object(), "Missing week"},
      {{{"week", 20250303}}, "Missing week"},
      {{{"week", "2025-03-03 "}}, "Invalid week"},
      {{{"week", std::string("2025-03\0-03", 10)}}, "Invalid week"},
      {{{"week", "2025-3-3"}}, "Invalid week date"},
      {{{"week", "2025-03-04"}}, "Date must be the configured first day of the week"},
      {{{"week", kWeek}, {"location", "Nowhere"}}, "Local database operation failed"},
      {{{"week", kWeek}, {"location", " North"}}, "Local database operation failed"},
      {{{"week", kWeek}, {"location", std::string(101, 'n')}}, "Invalid name"},
      // The location is checked before the week.
      {{{"week", "2025-03-04"}, {"location", "Nowhere"}}, "Local database operation failed"},
  };
  for (const auto& [payload, error] : cases) {
    auto answer = call("publish", payload);
    ASSERT_FALSE(answer.has_value()) << payload;
    EXPECT_EQ(answer.error(), error) << payload;
  }
  EXPECT_EQ(query_count("SELECT count(*) FROM published_schedule_snapshots"), 0);
  EXPECT_EQ(query_count("SELECT count(*) FROM schedule_weeks"), 0);
  // Each refusal leaves no transaction open.
  EXPECT_FALSE(db_.in_transaction());
}

TEST_F(WeekStatusTest, PublishNeedsCompanySetup) {
  exec("DELETE FROM company_settings");
  auto answer = call("publish", Json{{"week", kWeek}});
  ASSERT_FALSE(answer.has_value());
  EXPECT_EQ(answer.error(), "Complete company setup first");
  EXPECT_EQ(query_count("SELECT count(*) FROM published_schedule_snapshots"), 0);
}

TEST_F(WeekStatusTest, SnapshotRowIsTheCompactWeekDocument) {
  int64_t events = query_count("SELECT count(*) FROM local_audit_events");
  publish();
  EXPECT_EQ(query_count("SELECT count(*) FROM local_audit_events"), events);  // publishing records no change
  auto stmt = db_.prepare("SELECT id,week,published_at,snapshot FROM published_schedule_snapshots");
  ASSERT_TRUE(stmt && stmt->step().value_or(false));
  EXPECT_TRUE(std::regex_match(stmt->text(0).value(),
                               std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")));
  EXPECT_EQ(stmt->text(1).value(), kWeek);
  EXPECT_TRUE(std::regex_match(stmt->text(2).value(), std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)")));
  std::string text = stmt->text(3).value();
  Json snapshot = Json::parse(text);
  // Reserializing yields identical bytes, so the stored text is compact and its keys are sorted.
  EXPECT_EQ(dump_json(snapshot), text);  // compact, keys in byte order
  auto document = build_week_document(db_, kWeek, std::nullopt);
  ASSERT_TRUE(document.has_value()) << document.error();
  EXPECT_EQ(text, dump_json(*document));

  std::set<std::string> keys;
  for (const auto& [key, unused] : snapshot.items()) keys.insert(key);
  EXPECT_EQ(keys, (std::set<std::string>{"employees", "location", "locations", "requirements", "roles", "settings",
                                         "shifts"}));
  // The snapshot's shift matches what shift_save answered, field for field.
  EXPECT_EQ(snapshot["shifts"][0], north_);  // the stored shift, without week minutes
  EXPECT_EQ(snapshot["requirements"][0]["filled"], 1);
  EXPECT_EQ(snapshot["employees"].size(), 3u);
  EXPECT_EQ(snapshot["settings"]["timezone"], kZone);
}

TEST_F(WeekStatusTest, DocumentForALocationKeepsOnlyItsEntries) {
  auto document = build_week_document(db_, kWeek, std::string("South"));
  ASSERT_TRUE(document.has_value()) << document.error();
  EXPECT_EQ((*document)["location"], "South");
  EXPECT_EQ((*document)["shifts"], Json::array({south_}));
  EXPECT_EQ((*document)["requirements"].size(), 1u);
  // Only shifts and requirements are filtered; both catalogue locations remain.
  EXPECT_EQ((*document)["locations"].size(), 2u);  // catalogues stay whole
}

TEST(KeepEntriesAtLocation, KeepsByteEqualTextsInOrder) {
  Json list = Json::parse(R"([{"id":1,"location":"North"},{"id":2,"location":"north"},{"id":3},
    {"id":4,"location":null},{"id":5,"location":7},{"id":6,"location":""},{"id":7,"location":"North"},5])");
  const std::pair<const char*, const char*> cases[] = {
      {"North", "[1,7]"}, {"north", "[2]"}, {"", "[3,4,5,6,null]"}, {"South", "[]"}};
  for (const auto& [location, ids] : cases) {
    Json kept = list;
    keep_entries_at_location(kept, location);
    Json kept_ids = Json::array();
    for (const Json& entry : kept) kept_ids.push_back(entry.is_object() ? entry["id"] : Json());
    EXPECT_EQ(kept_ids, Json::parse(ids)) << location;
  }
}

// Two shifts that start at the same instant come back in one order whatever the rows' storage
// order, so re-creating one unchanged leaves the week as published.
TEST_F(WeekStatusTest, ShiftsStartingTogetherKeepTheirOrder) {
  // The first id sorts before the second, yet the second is saved first, so the rows are stored in
  // the opposite order.
  const std::string first = "00000000-0000-4000-8000-000000000001";
  const std::string second = "00000000-0000-4000-8000-000000000002";
  save_shift(ann_, "2025-03-07T09:00", "2025-03-07T12:00", "North", 0, "", second);
  save_shift(cid_, "2025-03-07T09:00", "2025-03-07T12:00", "North", 0, "", first);
  publish();
  ok("shift_delete", Json{{"id", second}});
  // Deleting and recreating gives the row a new place in storage; the week reads Changed because
  // both edits were recorded, while every location still reads Published.
  save_shift(ann_, "2025-03-07T09:00", "2025-03-07T12:00", "North", 0, "", second);
  EXPECT_EQ(view(), expected("Changed", "Published", "Published", "Published"));
}

TEST_F(WeekStatusTest, SnapshotThatIsNotJson) {
  publish();
  plant_snapshot(kWeek, "not json {");
  // Even "Elsewhere", a name the week lacks, reaches the bad row, since it is a newer row with no
  // readable location.
  for (const char* location : {"", "North", "South", "Elsewhere"}) {
    auto status = status_at(kWeek, location);
    ASSERT_FALSE(status.has_value()) << location;
    EXPECT_EQ(status.error(), "Invalid published snapshot");
  }
  auto answer = call("load", Json{{"week", kWeek}});
  ASSERT_FALSE(answer.has_value());
  EXPECT_EQ(answer.error(), "Invalid published snapshot");

  // A newer North snapshot shields North alone; the other names still reach the bad row.
  publish({{"location", "North"}});
  // The North publish is newer than the bad row and matches North first.
  EXPECT_EQ(status_at(kWeek, "North"), "Published");
  EXPECT_EQ(error_of(status_at(kWeek, "South")), "Invalid published snapshot");
  EXPECT_EQ(error_of(location_week_statuses(db_, kWeek)), "Invalid published snapshot");
  // Other weeks never see it.
  EXPECT_EQ(status_at("2025-03-10", "North"), "Draft");
}

// Snapshots compared strictly, and snapshots this program never writes: each answers a status or
// a message, never an abnormal end.
TEST_F(WeekStatusTest, SnapshotShapes) {
  auto whole = build_week_document(db_, kWeek, std::nullopt).value();
  Json without_nulls = whole;
  for (Json& employee : without_nulls["employees"]) {
    // Every employee here stores maxMinutes as null; without the key the compare still reads
    // Published.
    ASSERT_TRUE(employee.contains("maxMinutes") && employee["maxMinutes"].is_null());
    employee.erase("maxMinutes");
  }
  Json fractional = whole;
  // 30.0 against the stored 30: numbers compare strictly, so only North, where this shift sits,
  // reads Changed.
  fractional["shifts"][0]["breakMinutes"] = 30.0;
  Json numbered = whole;
  numbered["location"] = 5;
  Json bare_shifts = whole;
  bare_shifts["shifts"] = Json::object();
  Json at_north_bad = whole;
  at_north_bad["location"] = "North";
  at_north_bad["shifts"] = 7;
  const std::pair<std::string, const char*> cases[] = {
      {dump_json(whole), R"({"":"Published","North":"Published","South":"Published"})"},
      {dump_json(without_nulls), R"({"":"Published","North":"Published","South":"Published"})"},
      {dump_json(fractional), R"({"":"Published","North":"Changed","South":"Published"})"},
      {dump_json(numbered), R"({"":"Draft","North":"Draft","South":"Draft"})"},  // matches no name
      {"{}", R"({"":"Changed","North":"Changed","South":"Changed"})"},
      {R"({"location":null})", R"({"":"Changed","North":"Changed","South":"Changed"})"},
      {dump_json(bare_shifts), R"({"":"Changed","North":"Changed","South":"Changed"})"},
      {dump_json(at_north_bad), R"({"":"Draft","North":"Changed","South":"Draft"})"},
      {"[1,2]", nullptr},
      {"5", nullptr},
      {R"("text")", nullptr},
      {"null", nullptr},
      {"\"\xFF\"", nullptr},
  };
  for (const auto& [text, statuses] : cases) {
    exec("DELETE FROM published_schedule_snapshots");
    plant_snapshot(kWeek, text);
    Result answer = location_week_statuses(db_, kWeek);
    if (statuses != nullptr) {
      ASSERT_TRUE(answer.has_value()) << text << ": " << answer.error();
      EXPECT_EQ(*answer, Json::parse(statuses)) << text;
    } else {
      EXPECT_FALSE(answer.has_value()) << text;
    }
  }
}

TEST_F(WeekStatusTest, StoredStatusReadsDraftWithoutARow) {
  EXPECT_EQ(read_week_status(db_, kWeek), std::nullopt);
  // No week row means the default, Draft.
  EXPECT_EQ(default_week_status(), "Draft");
  publish();
  EXPECT_EQ(read_week_status(db_, kWeek), "Published");
  EXPECT_EQ(read_week_status(db_, "2025-03-10"), std::nullopt);
}

// The per-location statuses computed literally: for each name the newest matching snapshot by
// the location it was stored under, and one freshly built document for the location.
constexpr const char* kNewestSnapshotSql =
    "SELECT snapshot FROM published_schedule_snapshots WHERE week=? AND (json_extract(snapshot,'$.location')=? OR "
    "json_extract(snapshot,'$.location') IS NULL) ORDER BY rowid DESC LIMIT 1";

// The reference for one name: the newest snapshot whose location is null or exactly this text. A
// whole-week one is cut down to the name's shifts and requirements, then four keys are compared
// with a fresh document for the name. Under the SQL, a numeric location is neither null nor equal,
// so it never matches.
Outcome<std::string> literal_status(sqlite::Connection& db, const std::string& week, const std::string& name) {
  auto query = db.prepare(kNewestSnapshotSql);
  if (!query || !query->bind_all(week, name)) return std::unexpected(std::string("prepare"));
  auto row = query->step();
  if (!row) return std::unexpected(row.error().message);
  if (!*row) return std::string("Draft");
  auto snapshot = parse_json(query->text(0).value());
  if (!snapshot) return std::unexpected(std::string("Invalid published snapshot"));
  // Absent and null locations both mark a whole-week snapshot.
  if (snapshot->value("location", Json()).is_null()) {
    for (const char* key : {"shifts", "requirements"}) {
      if (snapshot->contains(key) && (*snapshot)[key].is_array()) keep_entries_at_location((*snapshot)[key], name);
    }
  }
  auto fresh = build_week_document(db, week, name);
  if (!fresh) return std::unexpected(fresh.error());
  for (const char* key : {"settings", "employees", "shifts", "requirements"}) {
    // value with a null default makes a missing key compare as null.
    if (!json_equal(snapshot->value(key, Json()), (*fresh)[key])) return std::string("Changed");
  }
  return std::string("Published");
}

// Gathers names from the location catalogue, the week window's shifts and the week's requirements;
// the set sorts them and removes duplicates, and a missing location yields "".
Result literal_statuses(sqlite::Connection& db, const std::string& week) {
  auto window = company_week_window(require_company_settings(db), week);
  if (!window) return std::unexpected(window.error());
  std::set<std::string> names;
  auto locations = list_catalog(db, kLocationsCatalog);
  if (!locations) return locations;
  for (const Json& entry : *locations) names.insert(std::string(text_key(entry, "name").value_or("")));
  auto shifts = shifts_in_range(db, window->from, window->to);
  if (!shifts) return std::unexpected(shifts.error());
  for (const Json& shift : shifts_to_json(*shifts)) names.insert(std::string(text_key(shift, "location").value_or("")));
  auto requirements = week_requirements_with_fill(db, require_company_settings(db), week);
  if (!requirements) return requirements;
  for (const Json& entry : *requirements) names.insert(std::string(text_key(entry, "location").value_or("")));
  Json statuses = Json::object();
  for (const std::string& name : names) {
    auto status = literal_status(db, week, name);
    if (!status) return std::unexpected(status.error());
    statuses[name] = *status;
  }
  return statuses;
}

TEST_F(WeekStatusTest, ComputedStatusesMatchTheLiteralComputation) {
  ok("location_save", Json{{"name", "East"}, {"active", true}, {"address", ""}});
  exec("INSERT INTO staffing_requirements VALUES('r-lost','2025-03-07','08:00','12:00',0,'Cook','Lost',1,"
       "'earliest','earliest','')");
  ok("requirement_save", requirement("2025-03-04", "09:00", "17:00", "North"));
  // A second shift starting with ann's at North, so order among equal starts is tested too.
  save_shift(cid_, "2025-03-04T09:00", "2025-03-04T17:00", "North");  // starts with ann's shift
  // Plants a snapshot built from the current document and then altered, one a publish would never
  // write.
  auto plant_changed = [this](const std::optional<std::string>& location, const std::function<void(Json&)>& change) {
    Json document = build_week_document(db_, kWeek, location).value();
    change(document);
    plant_snapshot(kWeek, dump_json(document));
  };
  // The steps build on one another, so each comparison runs against the snapshots of all earlier
  // steps.
  const std::pair<const char*, std::function<void()>> steps[] = {
      {"nothing published", [] {}},
      {"publish North", [&] { publish({{"location", "North"}}); }},
      {"edit at North", [&] { edit_notes(north_, "a"); }},
      {"publish week", [&] { publish(); }},
      {"edit at South", [&] { edit_notes(south_, "b"); }},
      {"edit without location", [&] { edit_notes(none_, "c"); }},
      {"publish empty text", [&] { publish({{"location", ""}}); }},
      {"publish other case", [&] { publish({{"location", "north"}}); }},
      {"publish next week", [&] { ok("publish", Json{{"week", "2025-03-10"}}); }},
      {"numbered location", [&] { plant_changed(std::nullopt, [](Json& d) { d["location"] = 5; d["shifts"] = {}; }); }},
      {"listed location", [&] { plant_changed(std::nullopt, [](Json& d) { d["location"] = {"North"}; }); }},
      {"fractional break at North",
       [&] { plant_changed("North", [](Json& d) { d["shifts"][0]["breakMinutes"] = 30.0; }); }},
      {"whole week without requirements",
       [&] { plant_changed(std::nullopt, [](Json& d) { d.erase("requirements"); }); }},
      {"publish South", [&] { publish({{"location", "South"}}); }},
      {"reordered whole week",
       [&] { plant_changed(std::nullopt, [](Json& d) { std::swap(d["shifts"][0], d["shifts"][1]); }); }},
      {"edit employee",
       [&] {
         ok("employee_save", Json{{"id", ann_}, {"name", "Ann B"}, {"roles", {"Cook"}}, {"locations", {"North"}},
                                  {"active", true}});
       }},
      {"publish East", [&] { publish({{"location", "East"}}); }},
      {"archive East", [&] { ok("location_save", Json{{"name", "East"}, {"active", false}, {"address", ""}}); }},
      {"publish week again", [&] { publish(); }},
      {"delete at North", [&] { ok("shift_delete", Json{{"id", north_["id"]}}); }},
      {"new location West", [&] {
         ok("location_save", Json{{"name", "West"}, {"active", true}, {"address", ""}});
         save_shift(cid_, "2025-03-08T09:00", "2025-03-08T12:00", "West");
       }},
  };
  for (const auto& [name, step] : steps) {
    step();
    auto literal = literal_statuses(db_, kWeek);
    ASSERT_TRUE(literal.has_value()) << name << ": " << literal.error();
    auto computed = location_week_statuses(db_, kWeek);
    ASSERT_TRUE(computed.has_value()) << name << ": " << computed.error();
    // The computed statuses, load's answer and each single-location read must all match the
    // reference.
    EXPECT_EQ(*computed, *literal) << name;
    EXPECT_EQ(load()["locationStatuses"], *literal) << name;
    for (const auto& [location, status] : literal->items()) {
      EXPECT_EQ(status_at(kWeek, location), status.get<std::string>()) << name << " " << location;
    }
  }
}

// What the statuses keep of the snapshots per connection follows every change of the file: one
// made through another connection, and a snapshot row number given again after a rollback.
TEST_F(WeekStatusTest, KeptSnapshotsFollowOtherConnectionsAndRollbacks) {
  publish();
  auto expect_literal = [this](const char* stage) {
    auto literal = literal_statuses(db_, kWeek);
    ASSERT_TRUE(literal.has_value()) << stage;
    EXPECT_EQ(location_week_statuses(db_, kWeek), Result(*literal)) << stage;
  };
  expect_literal("published");

  Json changed_at_north = build_week_document(db_, kWeek, std::nullopt).value();
  changed_at_north["shifts"][0]["notes"] = "published elsewhere";
  {
    auto other = sqlite::Connection::open(database_path().string(), kWorkspaceOpenFlags);
    ASSERT_TRUE(other.has_value());
    // A row added through a second connection, unseen by any cache this connection keeps.
    auto insert = other->prepare("INSERT INTO published_schedule_snapshots VALUES(?,?,datetime('now'),?)");
    ASSERT_TRUE(insert && insert->bind_all(new_record_id(), std::string(kWeek), dump_json(changed_at_north)) &&
                insert->run());
  }
  expect_literal("published through another connection");
  // The notes differ from the stored shift, and this newest whole-week row governs North.
  EXPECT_EQ(status_at(kWeek, "North"), "Changed");
  {
    // This program never rewrites a snapshot; another tool might.
    auto other = sqlite::Connection::open(database_path().string(), kWorkspaceOpenFlags);
    ASSERT_TRUE(other.has_value());
    // Rewrites that same row in place, so its rowid stays the same while its content changes.
    auto update = other->prepare(
        "UPDATE published_schedule_snapshots SET snapshot=? WHERE rowid=(SELECT max(rowid) FROM "
        "published_schedule_snapshots)");
    ASSERT_TRUE(update && update->bind_all(dump_json(build_week_document(db_, kWeek, std::nullopt).value())) &&
                update->run());
  }
  expect_literal("rewritten by another connection");
  EXPECT_EQ(status_at(kWeek, "North"), "Published");

  // Inside the transaction, the new row is seen.
  exec("BEGIN");
  plant_snapshot(kWeek, dump_json(build_week_document(db_, kWeek, std::nullopt).value()));
  EXPECT_EQ(status_at(kWeek, "North"), "Published");
  exec("ROLLBACK");
  // After the rollback SQLite hands out the same next rowid again, now for a changed document, so
  // a result kept under the row number would be stale.
  plant_snapshot(kWeek, dump_json(changed_at_north));  // the same row number as the rolled back one
  expect_literal("another row under the number of a rolled back one");
  EXPECT_EQ(status_at(kWeek, "North"), "Changed");
}

}  // namespace
}  // namespace qv
