/*
 * Tests the staffing_preview operation in two ways: against fixed expectations on planted weeks,
 * and against literal_staffing_preview, a slow reference that must give the same answers. The
 * reference first filters the week's requirements by date and location. It orders them by how many
 * active employees hold each role, then by date and start. Inside a transaction, it fills each
 * requirement one place at a time. Each round ranks the employees who pass location, role and full
 * validation with no warnings, and writes the winner's shift so that later rounds see it. The
 * tests also check that a preview leaves the database footprint and revision unchanged.
 */
#include "staffing/staffing_preview.h"

#include "filler_fixture.h"
#include "platform/uuid.h"
#include "records/catalog_rows.h"
#include "records/company_settings.h"
#include "records/employees.h"
#include "records/entry_filters.h"
#include "records/shift_reads.h"
#include "records/shift_validation.h"
#include "records/shift_writes.h"
#include "reference_coverage.h"
#include "staffing/requirements.h"
#include "staffing/schedule_revision.h"
#include "support/reference_records.h"

#include <gtest/gtest.h>

#include <random>
#include <set>

namespace qv {
namespace {

// Moves out the entries whose "date" text equals the given date and replaces the list with them;
// an entry without a text date is dropped.
void keep_entries_on_date(Json& list, std::string_view date) {
  Json kept = Json::array();
  for (Json& entry : list) {
    if (text_key(entry, "date") == date) kept.push_back(std::move(entry));
  }
  list = std::move(kept);
}

// Only an "active" value equal to JSON true is kept; entries where it is missing, false or of
// another type are dropped.
void keep_active_entries(Json& list) {
  Json kept = Json::array();
  for (Json& entry : list) {
    if (entry["active"] == true) kept.push_back(std::move(entry));
  }
  list = std::move(kept);
}

// A requirement object with the number of active employees who hold its role, ordered by that
// number, then date, then start.
using LiteralEntry = std::pair<uint64_t, Json>;
// Sorts by eligible count ascending, then by date and start as JSON values. ISO date and time
// strings compare lexically in calendar order.
bool literal_entry_order(const LiteralEntry& left, const LiteralEntry& right) {
  if (left.first != right.first) return left.first < right.first;
  if (left.second["date"] != right.second["date"]) return left.second["date"] < right.second["date"];
  return left.second["start"] < right.second["start"];
}

// Each of this employee's shifts adds what rules::shift_minutes_in_window gives for the week's
// bounds. Shifts reaching in from neighbouring weeks are therefore measured against the same
// window.
int64_t literal_week_minutes(const std::vector<Shift>& shifts, const std::string& employee_id, rules::Window week) {
  int64_t sum = 0;
  for (const Shift& shift : shifts) {
    if (shift.employee_id() == employee_id) {
      sum += rules::shift_minutes_in_window(shift.start_utc, shift.end_utc, shift.break_minutes, week.from, week.to);
    }
  }
  return sum;
}

// The preview in its plainest form: the week re-read and every active employee checked
// from the database (role, location, full validation) for every place. Slow, and the reference the
// operation's answers must match.
Result literal_staffing_preview(sqlite::Connection& db, const Json& payload) {
  // The week must be a text of at most ten characters; the test's "2025-06-022" is refused here as
  // "Invalid week".
  auto week = read_text_arg(payload, "week", 10);
  if (!week) return fail(week.error());
  // Refuses a week date that is not the configured first day of the week, before any requirement
  // is read.
  auto window = company_week_window(require_company_settings(db), *week);
  if (!window) return fail(window.error());
  // The revision is taken before any trial shift is written, so it describes the stored data the
  // apply will later compare against.
  auto revision = schedule_revision(db);
  if (!revision) return fail(revision.error());
  auto rows = requirement_rows_in_week(db, require_company_settings(db), *week);
  if (!rows) return fail(rows.error());
  Json requirements = Json::array();
  for (const RequirementRow& row : *rows) requirements.push_back(requirement_json(row));
  // The date filter applies only when "date" is text, so null or numeric filters are ignored; a
  // text date that does not parse is refused.
  if (auto date = text_key(payload, "date")) {
    if (!rules::parse_date(*date)) return fail("Invalid date");
    keep_entries_on_date(requirements, *date);
  }
  if (auto location = text_key(payload, "location")) keep_entries_at_location(requirements, *location);
  auto employees = list_employees(db);
  if (!employees) return fail(employees.error());
  keep_active_entries(*employees);
  std::vector<LiteralEntry> order;
  // The eligible count looks only at the role among active employees, not at location or
  // availability, so it is a rough measure of scarcity.
  for (const Json& requirement : requirements) {
    uint64_t eligible = 0;
    for (const Json& employee : *employees) {
      auto held = employee_has_role(db, employee, requirement["role"].get<std::string>());
      if (!held) return fail(held.error());
      eligible += *held ? 1 : 0;
    }
    order.emplace_back(eligible, requirement);
  }
  // stable_sort keeps the week's row order for requirements that tie on count, date and start.
  std::ranges::stable_sort(order, literal_entry_order);

  // Chosen shifts are written inside this transaction so that overlap and weekly-maximum checks in
  // later rounds see the earlier choices.
  auto transaction = sqlite::Transaction::begin(db);
  if (!transaction) return fail("Local database operation failed");
  Json proposals = Json::array();
  Json unfilled = Json::array();
  for (const auto& [eligible, requirement] : order) {
    auto interval = requirement_interval(db, requirement);
    if (!interval) return fail(interval.error());
    int64_t headcount = requirement["headcount"].get<int64_t>();
    auto filled = requirement_coverage(db, requirement);
    if (!filled) return fail(filled.error());
    std::set<std::string> reasons;
    // Coverage is re-read after each written shift; the loop ends when headcount is met or no
    // candidate is left.
    while (static_cast<int64_t>(*filled) < headcount) {
      int64_t missing = headcount - static_cast<int64_t>(*filled);
      // Checked before each new proposal. A preview of exactly 1000 proposals passes, but a 1001st
      // open place fails the whole preview.
      if (proposals.size() >= 1000) return fail("Preview exceeds 1000 shifts; plan one date at a time");
      // Shifts are re-read every round because the previous round may have written one, which
      // changes weekly minutes.
      auto shifts = shifts_in_range(db, window->from, window->to);
      if (!shifts) return fail(shifts.error());
      std::vector<std::pair<FillCandidate, Json>> candidates;
      for (const Json& employee : *employees) {
        const std::string& id = employee["id"].get_ref<const std::string&>();
        auto works = employee_works_at(db, id, requirement["location"].get<std::string>());
        if (!works) return fail(works.error());
        // Reasons build up across rounds and employees of one requirement; the set removes
        // duplicates and sorts them for the unfilled entry.
        if (!*works) {
          reasons.insert(kNoEligibleLocation);
          continue;
        }
        auto held = employee_has_role(db, employee, requirement["role"].get<std::string>());
        if (!held) return fail(held.error());
        if (!*held) {
          reasons.insert(kNoEligibleRole);
          continue;
        }
        Json proposal = *interval;
        proposal["employeeId"] = id;
        for (const char* key : {"role", "location", "shiftName"}) proposal[key] = requirement[key];
        proposal["notes"] = "";
        // A fresh cache per candidate, so no facts carry over from another employee or an earlier
        // trial write.
        ValidationCache facts(db, ValidationCache::Employees::one_shift);
        auto validation = validate_shift(db, read_shift_request(proposal), facts);
        if (!validation) {
          reasons.insert(validation.error());
          continue;
        }
        // A proposal that only raises warnings is still skipped, and its warnings become reasons.
        if (!validation->warnings.empty()) {
          reasons.insert(validation->warnings.begin(), validation->warnings.end());
          continue;
        }
        int64_t weekly = literal_week_minutes(*shifts, id, *window);
        int64_t target = json_integer(employee["targetMinutes"]).value_or(0);
        // With least_hours every deficit is zero, so fill_candidate_order falls back to its other
        // keys. In the small week this puts Bob (450 minutes) before Ann (690) for r3.
        int64_t deficit = text_key(payload, "priority") == "least_hours" ? 0 : std::max<int64_t>(target - weekly, 0);
        candidates.emplace_back(
            FillCandidate{employee["name"].get<std::string>(), id, validation->shift, deficit, weekly}, proposal);
      }
      std::ranges::stable_sort(candidates, [](const auto& left, const auto& right) {
        return fill_candidate_order(left.first, right.first);
      });
      // Only the places still missing are reported, for example 1 of r3's places; break moves on
      // to the next requirement.
      if (candidates.empty()) {
        Json entry = requirement;
        entry["missing"] = missing;
        entry["reasons"] = Json(std::vector<std::string>(reasons.begin(), reasons.end()));
        unfilled.push_back(entry);
        break;
      }
      // The top-ranked candidate's validated shift is written, and its id becomes the proposal's
      // id.
      auto& [chosen, chosen_proposal] = candidates.front();
      if (auto written = upsert_shift(db, chosen.shift); !written) return fail(written.error());
      chosen_proposal["id"] = chosen.shift.id();
      chosen_proposal["requirementId"] = requirement["id"];
      chosen_proposal["employeeName"] = chosen.name;
      proposals.push_back(chosen_proposal);
      // Coverage now includes the just-written shift, so the next round asks for one fewer place.
      filled = requirement_coverage(db, requirement);
      if (!filled) return fail(filled.error());
    }
  }
  // The revision is the one read before the trial writes, not one computed afterwards.
  return Json{{"proposals", proposals}, {"revision", *revision}, {"unfilled", unfilled}, {"week", *week}};
}

// Proposal ids are new random ids on every run; everything else must be the same.
Json without_ids(Json preview) {
  for (Json& proposal : preview["proposals"]) {
    EXPECT_TRUE(platform::is_uuid_text(proposal["id"].get<std::string>()));
    proposal["id"] = "";
  }
  return preview;
}

class StaffingPreviewTest : public test::FillerTest {
 public:
  // "employee@requirement" per proposal, in order.
  static std::vector<std::string> choices(const Json& preview) {
    std::vector<std::string> lines;
    for (const Json& proposal : preview["proposals"]) {
      // Each proposal must carry exactly 15 fields.
      EXPECT_EQ(proposal.size(), 15u);
      lines.push_back(proposal["employeeId"].get<std::string>() + "@" + proposal["requirementId"].get<std::string>());
    }
    return lines;
  }
};

TEST_F(StaffingPreviewTest, ProposesTheCertainChoicesOfASmallWeek) {
  plant_small_week();
  ok("publish", Json{{"week", kWeek}});
  std::string before = footprint();
  // Taken after publish and before the preview, so the comparison at the end shows the preview
  // wrote nothing covered.
  std::string revision = schedule_revision(db_).value();

  Json preview = ok("staffing_preview", Json{{"week", kWeek}});
  // r2 first (two people hold Waiter), then r1 (three Cooks), then r3 (any role: four people).
  // r2: Bob's deficit 1200 beats cat's 0. r1: Dan (deficit 2400) before Ann (2160: she works 240
  // minutes already); Bob is busy with r2. r3: Ann (2400-690) before Bob (1200-450); Dan would pass his
  // maximum, cat works at South, and the others now overlap.
  EXPECT_EQ(choices(preview), (std::vector<std::string>{"e-bob@r2", "e-dan@r1", "e-ann@r1", "e-ann@r3", "e-bob@r3"}));
  EXPECT_EQ(preview["revision"], revision);
  EXPECT_EQ(preview["week"], kWeek);
  const Json& first = preview["proposals"][0];
  EXPECT_EQ(first["startLocal"], "2025-06-03T08:00");
  EXPECT_EQ(first["endLocal"], "2025-06-03T16:00");
  EXPECT_EQ(first["startUtc"], utc("2025-06-03T08:00"));
  EXPECT_EQ(first["breakMinutes"], 30);
  EXPECT_EQ(first["employeeName"], "Bob");
  EXPECT_EQ(first["notes"], "");
  EXPECT_EQ(first["role"], "Waiter");
  EXPECT_EQ(first["location"], "South");

  ASSERT_EQ(preview["unfilled"].size(), 1u);
  const Json& open = preview["unfilled"][0];
  EXPECT_EQ(open["id"], "r3");
  EXPECT_EQ(open["missing"], 1);
  // 13 fields: the requirement's own fields plus "missing" and "reasons".
  EXPECT_EQ(open.size(), 13u);
  EXPECT_EQ(open["reasons"], (Json{"Configured weekly maximum exceeded for week 2025-06-02",
                                   "No eligible employee can work at this location",
                                   "Shift overlaps another shift for this employee"}));

  // Nothing stays: no shift, no change record, the published week still published.
  EXPECT_EQ(footprint(), before);
  // The revision is unchanged, which shows the trial shifts were not kept.
  EXPECT_EQ(schedule_revision(db_).value(), revision);

  // Fewest planned minutes instead: Bob (450) before Ann (690) for r3.
  Json least = ok("staffing_preview", Json{{"week", kWeek}, {"priority", "least_hours"}});
  EXPECT_EQ(choices(least), (std::vector<std::string>{"e-bob@r2", "e-dan@r1", "e-ann@r1", "e-bob@r3", "e-ann@r3"}));
}

// Only text filters count. Location matches case-sensitively, and filters of other types are
// ignored rather than refused.
TEST_F(StaffingPreviewTest, FiltersByDateAndLocationTextsAndIgnoresOtherTypes) {
  plant_small_week();
  auto requirement_ids = [&](const Json& payload) {
    std::set<std::string> ids;
    Json preview = ok("staffing_preview", payload);
    for (const Json& proposal : preview["proposals"]) ids.insert(proposal["requirementId"].get<std::string>());
    for (const Json& open : preview["unfilled"]) ids.insert(open["id"].get<std::string>());
    return ids;
  };
  using Ids = std::set<std::string>;
  EXPECT_EQ(requirement_ids({{"week", kWeek}, {"date", "2025-06-04"}}), Ids{"r3"});
  EXPECT_EQ(requirement_ids({{"week", kWeek}, {"date", "2025-06-10"}}), Ids{});
  EXPECT_EQ(requirement_ids({{"week", kWeek}, {"location", "South"}}), Ids{"r2"});
  EXPECT_EQ(requirement_ids({{"week", kWeek}, {"location", "south"}}), Ids{});
  // Null date and numeric location are ignored, so all three requirements come back.
  EXPECT_EQ(requirement_ids({{"week", kWeek}, {"date", nullptr}, {"location", 7}}), (Ids{"r1", "r2", "r3"}));

  const std::pair<Json, const char*> refused[] = {
      {Json::object(), "Missing week"},
      {{{"week", "2025-06-022"}}, "Invalid week"},
      {{{"week", "2025-06-03"}}, "Date must be the configured first day of the week"},
      {{{"week", kWeek}, {"date", "2025-6-04"}}, "Invalid date"},
  };
  for (const auto& [payload, message] : refused) EXPECT_EQ(error("staffing_preview", payload), message);
}

// 100 Cooks and ten any-role requirements of headcount 100 (five days, two periods each) give
// exactly the 1000-proposal limit.
TEST_F(StaffingPreviewTest, StopsAtAThousandProposals) {
  // One transaction around the many inserts.
  exec("BEGIN");
  for (int e = 0; e < 100; ++e) {
    char id[16];
    std::snprintf(id, sizeof id, "e%03d", e);
    add_person({id, id, {"Cook"}, {}, std::nullopt, std::nullopt});
  }
  for (int day = 0; day < 5; ++day) {
    std::string date = "2025-06-0" + std::to_string(2 + day);
    add_requirement_row("a" + std::to_string(day), date, "06:00", "10:00", "", "North", "earliest", "earliest", "", 100);
    add_requirement_row("b" + std::to_string(day), date, "12:00", "16:00", "", "North", "earliest", "earliest", "", 100);
  }
  exec("COMMIT");
  std::string before = footprint();
  Json preview = ok("staffing_preview", Json{{"week", kWeek}});
  EXPECT_EQ(preview["proposals"].size(), 1000u);
  EXPECT_EQ(preview["unfilled"], Json::array());
  // One more open place on another day pushes the week past 1000, so the whole preview is refused.
  add_requirement_row("c", "2025-06-08", "06:00", "10:00", "", "North");
  EXPECT_EQ(error("staffing_preview", Json{{"week", kWeek}}), "Preview exceeds 1000 shifts; plan one date at a time");
  // The requirements that one person can take first are worked first, so planning one date works.
  EXPECT_EQ(ok("staffing_preview", Json{{"week", kWeek}, {"date", "2025-06-08"}})["proposals"].size(), 1u);
  EXPECT_EQ(footprint(), before);
}

// A week of random people, availability, shifts and requirements, built from a seed.
class PreviewEquivalenceTest : public test::FillerTest, public ::testing::WithParamInterface<unsigned> {
 public:
  // Every choice is drawn from mt19937 seeded by the test parameter, so each seed builds the same
  // week on every run.
  void plant_random_week(unsigned seed) {
    std::mt19937 random(seed);
    auto pick = [&random](const auto& options) { return options[random() % std::size(options)]; };
    auto chance = [&random](int percent) { return static_cast<int>(random() % 100) < percent; };
    add_catalog_entry("roles", "Bar", false);
    add_catalog_entry("locations", "East", false);
    add_shift_type("Morning", "06:00", "14:00", "North");
    const std::string days[] = {"2025-06-02", "2025-06-03", "2025-06-04", "2025-06-05",
                                "2025-06-06", "2025-06-07", "2025-06-08"};
    const std::pair<const char*, const char*> periods[] = {
        {"06:00", "14:00"}, {"14:00", "22:00"}, {"22:00", "06:00"}, {"10:00", "14:00"}, {"09:00", "17:00"}};
    const std::optional<int64_t> targets[] = {std::nullopt, 600, 1200, 2400};
    const std::optional<int64_t> maximums[] = {std::nullopt, std::nullopt, 480, 960, 1500};

    exec("BEGIN");
    std::vector<std::string> people;
    for (int e = 0; e < 12; ++e) {
      Person person;
      person.id = "p" + std::to_string(e);
      person.name = pick(std::array{"Ann", "bob", "Cy", "Ann", "Dee", "eli"});
      for (const char* role : {"Cook", "Waiter", "Bar"}) {
        if (chance(45)) person.roles.push_back(role);
      }
      for (const char* location : {"North", "South", "East"}) {
        if (chance(30)) person.locations.push_back(location);
      }
      person.target = pick(targets);
      person.max = pick(maximums);
      person.active = chance(85);
      add_person(person);
      people.push_back(person.id);
      if (chance(40)) {
        for (int weekday = 0; weekday < 7; ++weekday) {
          if (chance(70)) add_weekly(person.id, weekday, pick(std::array{"00:00", "06:00"}), pick(std::array{"00:00", "22:00"}));
        }
      }
      if (chance(20)) add_unavailable(person.id, pick(days), "12:00", "18:00");
    }
    // Shifts already planned, some reaching in from the week before or on into the week after.
    for (int s = 0; s < 20; ++s) {
      // Shifts 0–1 start the day before the week and 2–3 the day after, to test how the week's
      // bounds are handled.
      std::string day = s < 2 ? "2025-06-01" : s < 4 ? "2025-06-09" : pick(days);
      auto [start, end] = pick(periods);
      std::string end_day = std::string(end) < std::string(start) ? (day == "2025-06-01" ? "2025-06-02" : day) : day;
      // A period whose end text sorts before its start, such as 22:00–06:00, ends on the next
      // calendar day.
      if (std::string(end) < std::string(start)) end_day = *rules::format_date(*rules::add_days(*rules::parse_date(day), 1));
      add_shift(pick(people), day + "T" + start, end_day + "T" + end, pick(std::array{"Cook", "Waiter", ""}),
                pick(std::array{"North", "South", "north"}), pick(std::array{"", "Morning"}));
    }
    std::set<std::string> keys;
    for (int r = 0; r < 14; ++r) {
      std::string day = pick(days);
      auto [start, end] = pick(periods);
      std::string role = pick(std::array{"", "Cook", "Waiter", "Bar"});
      std::string location = pick(std::array{"North", "South", "East", "North"});
      // Skips a requirement whose day, times, role and location repeat an earlier one.
      if (!keys.insert(day + start + end + role + location).second) continue;
      add_requirement_row("q" + std::to_string(r), day, start, end, role, location, "earliest",
                          chance(20) ? std::optional<std::string>() : std::optional<std::string>("earliest"),
                          pick(std::array{"", "Morning"}), 1 + static_cast<int64_t>(random() % 4),
                          pick(std::array{0, 30}));
    }
    exec("COMMIT");
  }
};

// Both implementations run on the same database, the fast one first. Matching answers also show
// the fast call left no trial shifts that would change the literal run.
TEST_P(PreviewEquivalenceTest, AnswersWhatTheLiteralRunAnswers) {
  plant_random_week(GetParam());
  std::string before = footprint();
  const Json payloads[] = {
      {{"week", kWeek}},
      {{"week", kWeek}, {"priority", "least_hours"}},
      {{"week", kWeek}, {"location", "North"}},
      {{"week", kWeek}, {"date", "2025-06-04"}},
  };
  size_t proposals = 0, unfilled = 0;
  for (const Json& payload : payloads) {
    auto fast = call("staffing_preview", payload);
    auto literal = literal_staffing_preview(db_, payload);
    // When exactly one side failed, the message shown is that side's error.
    ASSERT_EQ(fast.has_value(), literal.has_value()) << (fast ? literal.error() : fast.error());
    if (!fast) {
      EXPECT_EQ(fast.error(), literal.error());
      continue;
    }
    EXPECT_EQ(without_ids(*fast), without_ids(*literal)) << dump_json(payload);
    proposals += (*fast)["proposals"].size();
    unfilled += (*fast)["unfilled"].size();
  }
  // The seeds give weeks where both things happen.
  EXPECT_GT(proposals, 0u);
  EXPECT_GT(unfilled, 0u);
  // Neither implementation may leave any written change behind.
  EXPECT_EQ(footprint(), before);
}

// Range excludes its end, so the seeds are 1 to 12.
INSTANTIATE_TEST_SUITE_P(Seeds, PreviewEquivalenceTest, ::testing::Range(1u, 13u));

}  // namespace
}  // namespace qv
