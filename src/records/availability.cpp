/*
 * Reads and replaces an employee's availability, kept as weekly periods by weekday and dated
 * exceptions in two tables. employee_availability deletes both lists for the employee, then passes
 * each list's PeriodList to save_period_list, which checks and inserts its periods one by one.
 * Both lists share one CompanyZone, used only by dated periods. read_availability selects both
 * tables back into an Availability, and availability_get sends it through availability_to_json.
 */
#include "records/availability.h"

#include "db/errors.h"
#include "db/transact.h"
#include "records/company_settings.h"
#include "rules/time_model.h"

namespace qv {

namespace {
// Drops the parse error: a stored start that does not parse gives nullopt instead of failing the
// whole read.
std::optional<int> start_minute_of(std::string_view text) {
  auto minutes = rules::parse_time_minutes(text);
  return minutes ? std::optional<int>(*minutes) : std::nullopt;
}

// Uses the same end parser as save_period_list, so a stored end reads back as it was checked.
std::optional<int> end_minute_of(std::string_view text) {
  auto minutes = rules::parse_end_time_minutes(text);
  return minutes ? std::optional<int>(*minutes) : std::nullopt;
}

// The two lists differ only in their day key and table; each table has its own fixed statement.
struct PeriodList {
  // key names the payload array, insert_sql the table's statement, and dated decides whether
  // parameter 3 is a weekday or a date.
  const char* key;
  const char* insert_sql;
  bool dated;
};

constexpr PeriodList kWeeklyList{"weekly", "INSERT INTO employee_availability VALUES(?,?,?,?,?)", false};
constexpr PeriodList kDatedList{"exceptions", "INSERT INTO availability_exceptions VALUES(?,?,?,?,?)", true};

Outcome<void> save_period_list(sqlite::Connection& db, const Json& payload, const PeriodList& list,
                               std::string_view employee_id, CompanyZone& zone) {
  const Json* periods = find_key(payload, list.key);
  if (periods == nullptr || !periods->is_array()) return fail("Availability arrays required");
  // The cap applies to each list on its own and is checked before any of that list's rows are
  // inserted.
  if (periods->size() > 730) return fail("Too many availability periods");
  for (const Json& period : *periods) {
    auto start = read_text_arg(period, "start", 5);
    if (!start) return fail(start.error());
    auto end = read_text_arg(period, "end", 5);
    if (!end) return fail(end.error());
    auto end_minute = rules::parse_end_time_minutes(*end);
    if (!end_minute) return fail(end_minute.error());
    auto start_minute = rules::parse_time_minutes(*start);
    if (!start_minute) return fail(start_minute.error());
    // For example, 22:00 to 06:00 gives an end of 360, which is not after the start of 1320, so it
    // is refused. Equal times are refused too, so no stored period is empty.
    if (*end_minute <= *start_minute) return fail("Availability end must follow start; split overnight periods");

    auto insert = db.cached(list.insert_sql);
    // Parameters 1 and 2 are a new record id and the employee. Parameter 3 depends on the list.
    if (!insert || !insert->bind_all(new_record_id(), employee_id)) return fail(kLocalDbError);
    if (!list.dated) {
      auto weekday = integer_key(period, "weekday");
      // Only 0 to 6 is accepted. A missing or non-integer weekday is refused the same way.
      if (!weekday || *weekday < 0 || *weekday > 6) return fail("Invalid weekday");
      if (!insert->bind(3, *weekday)) return fail(kLocalDbError);
    } else {
      auto date = read_text_arg(period, "date", 10);
      if (!date) return fail(date.error());
      if (!rules::parse_date(*date)) return fail("Invalid date");
      // The zone is read only for dated periods, so a payload of weekly periods alone never needs
      // it.
      const auto& zone_name = zone.get();
      if (!zone_name) return fail(zone_name.error());
      // Only to prove the period can be placed in the zone; the texts are what is stored.
      if (auto placed = rules::local_period_to_utc(*date, *start, *end, *zone_name); !placed) {
        return fail(placed.error());
      }
      if (!insert->bind(3, *date)) return fail(kLocalDbError);
    }
    // An id that names no employee is refused here by the foreign key.
    if (!insert->bind(4, *start) || !insert->bind(5, *end) || !insert->run()) return fail(kLocalDbError);
  }
  return {};
}
}  // namespace

Outcome<Availability> read_availability(sqlite::Connection& db, std::string_view employee_id) {
  Availability availability;
  {
    // There is no ORDER BY, so periods come back in whatever order SQLite steps them.
    auto weekly = db.cached("SELECT weekday,start,end FROM employee_availability WHERE employee_id=?");
    if (!weekly || !weekly->bind(1, employee_id)) return fail(kLocalDbError);
    for (;;) {
      auto row = weekly->step();
      // A failed step is an error, and a step with no row ends the loop.
      if (!row) return fail(kLocalDbError);
      if (!*row) break;
      auto weekday = weekly->integer(0);
      auto start = weekly->text(1);
      auto end = weekly->text(2);
      if (!weekday || !start || !end) return fail(kLocalDbError);
      // Periods whose times no longer parse are still listed, with their texts and no minutes.
      auto start_minute = start_minute_of(*start);
      auto end_minute = end_minute_of(*end);
      availability.weekly.push_back(
          WeeklyPeriod{*weekday, std::move(*start), std::move(*end), start_minute, end_minute});
    }
  }
  auto dated = db.cached("SELECT date,start,end FROM availability_exceptions WHERE employee_id=?");
  if (!dated || !dated->bind(1, employee_id)) return fail(kLocalDbError);
  for (;;) {
    auto row = dated->step();
    if (!row) return fail(kLocalDbError);
    if (!*row) break;
    auto date = dated->text(0);
    auto start = dated->text(1);
    auto end = dated->text(2);
    if (!date || !start || !end) return fail(kLocalDbError);
    // Dated periods keep only their texts; no minutes are parsed for them.
    availability.exceptions.push_back(DatedPeriod{std::move(*date), std::move(*start), std::move(*end)});
  }
  return availability;
}

// Weekly entries carry the weekday and both texts. The parsed minutes are not sent.
Json availability_to_json(const Availability& availability) {
  Json weekly = Json::array();
  for (const WeeklyPeriod& period : availability.weekly) {
    weekly.push_back(Json{{"end", period.end}, {"start", period.start}, {"weekday", period.weekday}});
  }
  Json exceptions = Json::array();
  for (const DatedPeriod& period : availability.exceptions) {
    exceptions.push_back(Json{{"date", period.date}, {"end", period.end}, {"start", period.start}});
  }
  return Json{{"exceptions", std::move(exceptions)}, {"weekly", std::move(weekly)}};
}

// An id with no rows, including one that names no employee, gives two empty arrays, not an error.
Result availability_get(WorkspaceDb& db, const Json& payload) {
  auto employee_id = read_text_arg(payload, "employeeId", 36);
  if (!employee_id) return fail(employee_id.error());
  auto availability = read_availability(db, *employee_id);
  if (!availability) return fail(availability.error());
  return availability_to_json(*availability);
}

Result employee_availability(WorkspaceDb& db, const Json& payload) {
  auto employee_id = read_text_arg(payload, "employeeId", 36);
  if (!employee_id) return fail(employee_id.error());
  // The old lists go before the new ones are checked; any refusal below rolls the deletes back.
  for (const char* erase_sql : {"DELETE FROM employee_availability WHERE employee_id=?",
                                "DELETE FROM availability_exceptions WHERE employee_id=?"}) {
    auto erase = db.cached(erase_sql);
    if (!erase || !erase->bind(1, *employee_id) || !erase->run()) return fail(kLocalDbError);
  }
  // One CompanyZone serves both lists.
  CompanyZone zone(db);
  // Weekly periods are saved first. A refused dated period still fails the whole request after the
  // weekly rows are inserted.
  for (const PeriodList* list : {&kWeeklyList, &kDatedList}) {
    if (auto saved = save_period_list(db, payload, *list, *employee_id, zone); !saved) return fail(saved.error());
  }
  return ok_result();
}

}  // namespace qv
