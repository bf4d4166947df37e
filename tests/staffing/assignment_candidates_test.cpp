/*
 * Asks the assignment_candidates operation, through the filler fixture, whom a proposed shift
 * could go to. It checks the ranking, the week's minutes and deficits it reports, who is left out,
 * and which payloads it refuses. Each test seeds people and shifts, builds a payload with shift(),
 * and reads the answer through ranked() as one line per candidate, so whole rankings compare at
 * once.
 */
#include "staffing/assignment_candidates.h"

#include "filler_fixture.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

class AssignmentCandidatesTest : public test::FillerTest {
 public:
  void SetUp() override {
    FillerTest::SetUp();
    // The fourth value sets the deficit: it minus the minutes already worked that week (Ann:
    // 2400-0=2400). A person without one always shows deficit 0.
    add_person({"e-ann", "Ann", {"Cook"}, {"North"}, 2400, std::nullopt});
    add_person({"e-bob", "Bob", {"Cook"}, {}, 600, std::nullopt});
    // Cat has neither the Cook role nor the North location, so she is listed but unavailable, with
    // both reasons joined by "; ".
    add_person({"e-cat", "cat", {"Waiter"}, {"South"}, std::nullopt, std::nullopt});
    // Dan matches Ann except for his 8-hour shift below, which gives him 480 minutes in the week
    // and a deficit of 2400-480=1920.
    add_person({"e-dan", "Dan", {"Cook"}, {"North"}, 2400, std::nullopt});
    // The trailing false archives Eve. She is left out of the ranking unless the payload names her
    // as the shift's employee.
    add_person({"e-eve", "Eve", {"Cook"}, {"North"}, 2400, std::nullopt, false});
    // Zoe and adam tie at deficit 0 and minutes 0, so only the byte order of their names decides
    // who comes first.
    add_person({"e-zoe", "Zoe", {"Cook"}, {}, std::nullopt, std::nullopt});
    add_person({"e-adam", "adam", {"Cook"}, {}, std::nullopt, std::nullopt});
    add_shift("e-dan", "2025-06-03T09:00", "2025-06-03T17:00", "Cook", "North");
  }

  // A new Cook shift at North with neither id nor employeeId. Tests add those fields to make it an
  // edit of a stored shift or a shift already assigned.
  static Json shift(const std::string& start, const std::string& end) {
    return Json{{"startLocal", start}, {"endLocal", end}, {"breakMinutes", 0},
                {"role", "Cook"},      {"notes", ""},     {"location", "North"}};
  }

  // "id:available:deficit:weeklyMinutes:reason" per candidate, in answer order.
  std::vector<std::string> ranked(const Json& payload) {
    std::vector<std::string> lines;
    for (const Json& candidate : ok("assignment_candidates", payload)) {
      // Every candidate object carries exactly six fields, so a change in the answer's shape fails
      // here even though the line uses only five of them.
      EXPECT_EQ(candidate.size(), 6u);
      lines.push_back(candidate["employeeId"].get<std::string>() + ":" +
                      (candidate["available"].get<bool>() ? "yes" : "no") + ":" + candidate["deficit"].dump() + ":" +
                      candidate["weeklyMinutes"].dump() + ":" + candidate["reason"].get<std::string>());
    }
    return lines;
  }
};

TEST_F(AssignmentCandidatesTest, RanksAvailableByDeficitMinutesAndNameBytes) {
  // Compared again at the end: asking for candidates must leave the footprint unchanged.
  std::string before = footprint();
  EXPECT_EQ(ranked(shift("2025-06-03T17:00", "2025-06-03T20:00")),
            (std::vector<std::string>{
                "e-ann:yes:2400:0:",
                "e-dan:yes:1920:480:",  // his 09:00-17:00 shift only touches this one
                "e-bob:yes:600:0:",
                "e-zoe:yes:0:0:",  // upper-case letters sort before lower-case ones
                "e-adam:yes:0:0:",
                "e-cat:no:0:0:Employee cannot work at this location; Employee is not qualified for role Cook",
            }));
  // Someone already working then is not offered at all; archived people never are.
  auto overlapping = ranked(shift("2025-06-03T16:00", "2025-06-03T20:00"));
  // Six candidates less Dan, whose 09:00-17:00 shift overlaps 16:00-20:00.
  EXPECT_EQ(overlapping.size(), 5u);
  for (const std::string& line : overlapping) EXPECT_NE(line.substr(0, 5), "e-dan");
  EXPECT_EQ(footprint(), before);
}

TEST_F(AssignmentCandidatesTest, EditedShiftKeepsItsArchivedEmployeeAndIsNotCharged) {
  add_shift("e-eve", "2025-06-02T08:00", "2025-06-02T10:00", "Cook", "North");
  // Eve's stored shift with the id the payload then edits. Being the edited shift, its 180 minutes
  // are not charged, which leaves her Monday's 120: 2400-120=2280, and she stays available.
  exec("INSERT INTO shifts VALUES('aaaaaaaa-0000-4000-8000-000000000001','e-eve'," +
       std::to_string(utc("2025-06-03T17:00")) + "," + std::to_string(utc("2025-06-03T20:00")) +
       ",'Europe/Berlin','2025-06-03T17:00','2025-06-03T20:00',0,'Cook','','North','')");
  Json edited = shift("2025-06-03T17:00", "2025-06-03T20:00");
  edited["id"] = "aaaaaaaa-0000-4000-8000-000000000001";
  edited["employeeId"] = "e-eve";
  auto lines = ranked(edited);
  EXPECT_NE(std::ranges::find(lines, "e-eve:yes:2280:120:"), lines.end()) << testing::PrintToString(lines);

  // The same hours a day later without an id. Both stored shifts now count, 120+180=300, giving a
  // deficit of 2100, and being archived makes her unavailable.
  Json added = shift("2025-06-04T17:00", "2025-06-04T20:00");
  added["employeeId"] = "e-eve";
  lines = ranked(added);
  // A new shift: her stored shifts all count. Unavailable people follow the available ones, by deficit.
  EXPECT_EQ(lines[lines.size() - 2], "e-eve:no:2100:300:Archived employees cannot receive new shifts");
}

TEST_F(AssignmentCandidatesTest, MeasuresTheWeekOfTheLocalStart) {
  add_shift("e-bob", "2025-06-01T08:00", "2025-06-01T12:00", "Cook", "North");  // the week before
  // 2025-06-02 is a Monday and the week runs through Sunday 06-08. Only this 240-minute shift of
  // Bob's falls in it, so his deficit is 600-240=360.
  add_shift("e-bob", "2025-06-02T08:00", "2025-06-02T12:00", "Cook", "North");
  add_shift("e-bob", "2025-06-10T08:00", "2025-06-10T12:00", "Cook", "North");  // the week after
  // Overlaps the proposed 22:00-02:00 by an hour, so Zoe is dropped even though this shift lies in
  // the following week.
  add_shift("e-zoe", "2025-06-09T01:00", "2025-06-09T03:00", "Cook", "North");  // overlaps, in the week after
  // Sunday evening into Monday belongs to the week of its start.
  auto lines = ranked(shift("2025-06-08T22:00", "2025-06-09T02:00"));
  EXPECT_NE(std::ranges::find(lines, "e-bob:yes:360:240:"), lines.end()) << testing::PrintToString(lines);
  EXPECT_TRUE(std::ranges::none_of(lines, [](const std::string& line) { return line.starts_with("e-zoe"); }));
}

TEST_F(AssignmentCandidatesTest, RefusesShiftsItCannotPlace) {
  using test::changed;
  using test::kAbsent;
  const Json base = shift("2025-06-03T17:00", "2025-06-03T20:00");
  // Each case changes one field of a valid shift. A non-string endLocal counts as missing, and an
  // end equal to the start is refused like an earlier one. The last two local times fall in a
  // skipped and a repeated clock hour, and an explicit Earliest fold on the repeated one is
  // refused.
  const std::pair<Json, const char*> cases[] = {
      {changed(base, {{"startLocal", kAbsent}}), "Missing startLocal"},
      {changed(base, {{"startLocal", "2025-06-03T17:000"}}), "Invalid startLocal"},
      {changed(base, {{"startLocal", "2025-06-03 17:00"}}), "Use a valid date and time"},
      {changed(base, {{"endLocal", 5}}), "Missing endLocal"},
      {changed(base, {{"endLocal", "2025-06-03T17:00"}}), "End time must follow start time"},
      {changed(base, {{"endLocal", "2025-06-03T16:00"}}), "End time must follow start time"},
      {changed(base, {{"startLocal", "2025-03-30T02:30"}}), rules::kSkippedTimeError},
      {changed(base, {{"startLocal", "2024-10-27T02:30"}, {"startFold", "Earliest"}}), rules::kRepeatedTimeError},
  };
  for (const auto& [payload, message] : cases) EXPECT_EQ(error("assignment_candidates", payload), message);
  // Without a fold a repeated time is taken at its earlier instant.
  EXPECT_EQ(ranked(changed(base, {{"startLocal", "2024-10-27T02:30"}, {"endLocal", "2024-10-27T05:00"}})).size(), 6u);
  // Without the company settings row every request is refused, however valid the shift.
  exec("DELETE FROM company_settings");
  EXPECT_EQ(error("assignment_candidates", base), "Complete company setup first");
}

}  // namespace
}  // namespace qv
