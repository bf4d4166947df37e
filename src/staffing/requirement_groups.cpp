/*
 * Checks and rewrites the staffing requirements that together make up one shift, with one row per
 * role. check_requirement_originals confirms that the rows the form loaded are still stored
 * unchanged and form the whole shift. save_requirement_group deletes those rows and writes one row
 * per requested role. requirement_group_delete runs the same check and then removes the rows.
 * requirement_range_save repeats the save for each day of a week or month that has no matching
 * requirement yet. Every statement uses the caller's connection, and the first failure returns its
 * message.
 */
#include "staffing/requirement_groups.h"

#include "db/errors.h"
#include "db/transact.h"
#include "platform/uuid.h"
#include "records/catalog_rows.h"
#include "records/company_settings.h"
#include "rules/time_model.h"
#include "staffing/requirement_rows.h"
#include "staffing/requirements.h"

#include <algorithm>
#include <utility>

namespace qv {

namespace {
// Returned for any difference between the form's copy and the stored rows, including a shift that
// now holds more rows than the form named.
constexpr const char* kFormChanged = "Shift requirements changed. Close and reopen this form.";

struct StoredRequirement {
  // Compared key by key with the form's element in check_requirement_originals.
  Json fields;  // the keys the form compares, as a StaffingRequirement writes them
  std::string shift_name;
  RequirementShiftKey key;
};

Outcome<StoredRequirement> read_stored_requirement(sqlite::Connection& db, std::string_view id) {
  static const std::string sql =
      std::string("SELECT ") + kRequirementColumns + " FROM staffing_requirements WHERE id=?";
  auto stmt = db.cached(sql);
  if (!stmt || !stmt->bind(1, id)) return fail(kLocalDbError);
  auto row = stmt->step();
  // A row deleted since the form loaded it has no message of its own.
  if (!row || !*row) return fail(kLocalDbError);
  auto read = read_requirement_row(*stmt);
  if (!read) return fail(read.error());
  // A fold stored as NULL becomes JSON null, so it compares equal to an element whose fold is
  // absent or null.
  auto fold = [](const std::optional<std::string>& text) { return text ? Json(*text) : Json(); };
  StoredRequirement stored;
  stored.fields = Json{{"breakMinutes", read->break_minutes}, {"date", read->date},
                       {"end", read->end},                    {"endFold", fold(read->end_fold)},
                       {"headcount", read->headcount},        {"location", read->location},
                       {"role", read->role},                  {"start", read->start},
                       {"startFold", fold(read->start_fold)}};
  // Folds that are missing become "earliest", the same COALESCE that count_shift_requirement_rows
  // applies in SQL. Two rows that differ only in NULL versus "earliest" therefore belong to one
  // shift.
  stored.key = RequirementShiftKey{read->date,
                                   read->start,
                                   read->end,
                                   read->break_minutes,
                                   read->location,
                                   read->start_fold.value_or("earliest"),
                                   read->end_fold.value_or("earliest"),
                                   read->shift_name};
  stored.shift_name = std::move(read->shift_name);
  return stored;
}

// The shift key a group payload names, each value as sent.
RequirementShiftKey payload_shift_key(const Json& payload) {
  // Absent folds default to "earliest" and an absent shift name to empty, the same defaults the
  // stored key and the save apply. This lets the count after saving find the rows just written.
  return RequirementShiftKey{optional_string(text_key(payload, "date")),
                             optional_string(text_key(payload, "start")),
                             optional_string(text_key(payload, "end")),
                             integer_key(payload, "breakMinutes"),
                             optional_string(text_key(payload, "location")),
                             std::string(text_key(payload, "startFold").value_or("earliest")),
                             std::string(text_key(payload, "endFold").value_or("earliest")),
                             std::string(text_key(payload, "shiftName").value_or(""))};
}

Outcome<void> delete_requirements(sqlite::Connection& db, const std::vector<std::string>& ids) {
  // Stops at the first failed delete, leaving the ids before it already deleted.
  for (const std::string& id : ids) {
    auto remove = db.cached("DELETE FROM staffing_requirements WHERE id=?");
    if (!remove || !remove->bind(1, id) || !remove->run()) return fail(kLocalDbError);
  }
  return {};
}

// The days of a range, and the settings read to find them (a week's first day is the company's).
struct RangeDays {
  std::vector<absl::CivilDay> days;
  std::optional<CompanySettings> settings;
};

// The days of the week or month of `day`, or the message that refuses the range.
Outcome<RangeDays> range_days(sqlite::Connection& db, const Json& payload, absl::CivilDay day) {
  auto scope = text_key(payload, "scope");
  RangeDays range;
  std::vector<absl::CivilDay>& days = range.days;
  if (scope == "month") {
    absl::CivilMonth month(day);
    // Walks forward from the month's first day while the month stays the same, giving 28 to 31
    // days.
    for (absl::CivilDay each(month); absl::CivilMonth(each) == month; ++each) days.push_back(each);
  } else if (scope == "week") {
    auto settings = read_company_settings(db);
    if (!settings) return fail(settings.error());
    if (!*settings) return fail("Set up company first");
    // When no first day can be found, each offset below yields none and the range fails as
    // "Invalid requirement date".
    auto first = rules::first_day_of_week(day, (*settings)->week_start);
    // Kept so requirement_range_save can build its zone from these settings instead of reading
    // them again; the month branch reads no settings.
    range.settings = std::move(*settings);
    for (int64_t offset = 0; offset < 7; ++offset) {
      auto each = first ? rules::add_days(*first, offset) : std::nullopt;
      // A week reaching past year 9999 (or before year 0) has days that cannot be written.
      if (!each) return fail("Invalid requirement date");
      days.push_back(*each);
    }
  } else {
    return fail("Choose this week or this month");
  }
  for (absl::CivilDay each : days) {
    // After this check every day formats, which is what requirement_range_save relies on when it
    // dereferences format_date.
    if (!rules::format_date(each)) return fail("Invalid requirement date");
  }
  return range;
}
}  // namespace

Outcome<int64_t> count_shift_requirement_rows(sqlite::Connection& db, const RequirementShiftKey& key) {
  auto row = sqlite::query_row<int64_t>(
      db,
      "SELECT count(*) FROM staffing_requirements WHERE date=? AND start=? AND end=? AND break_minutes=? AND "
      "location=? AND COALESCE(start_fold,'earliest')=? AND COALESCE(end_fold,'earliest')=? AND shift_name=?",
      key.date, key.start, key.end, key.break_minutes, key.location, key.start_fold, key.end_fold, key.shift_name);
  // count(*) always yields one row, so a missing row means the statement failed.
  if (!row || !*row) return fail(kLocalDbError);
  return std::get<0>(**row);
}

Outcome<bool> shift_requirement_exists(sqlite::Connection& db, std::string_view date,
                                       std::optional<std::string_view> location, std::string_view shift_name,
                                       std::optional<std::string_view> start, std::optional<std::string_view> end) {
  // Location matches without regard to letter case. A day is taken when any requirement there has
  // the same shift name, or the same start and end. For example, a new "Late" 14:00–22:00 finds a
  // stored "Evening" 14:00–22:00 and is skipped.
  auto row = sqlite::query_row<int64_t>(
      db,
      "SELECT EXISTS(SELECT 1 FROM staffing_requirements WHERE date=? AND location=? COLLATE NOCASE AND "
      "(shift_name=? OR (start=? AND end=?)))",
      date, location, shift_name, start, end);
  if (!row || !*row) return fail(kLocalDbError);
  return std::get<0>(**row) != 0;
}

Outcome<std::vector<std::string>> check_requirement_originals(sqlite::Connection& db, const Json& payload) {
  const Json* originals = find_key(payload, "originals");
  // An empty array passes: it is how a new group names no originals, and the count check below is
  // then skipped.
  if (originals == nullptr || !originals->is_array()) return fail("Original requirements required");
  if (originals->size() > 100) return fail("Too many original requirements");
  std::vector<std::string> ids;
  std::optional<RequirementShiftKey> shift;
  for (const Json& element : *originals) {
    auto id = read_text_arg(element, "id", 36);
    if (!id) return fail(id.error());
    if (!platform::is_uuid_text(*id)) return fail("Invalid staffing ID");
    // A linear search, which stays short because the array holds at most 100 elements.
    if (std::ranges::find(ids, *id) != ids.end()) return fail("Duplicate original requirement");
    ids.emplace_back(*id);
    auto stored = read_stored_requirement(db, *id);
    if (!stored) return fail(stored.error());
    for (const char* key : {"date", "start", "end", "breakMinutes", "role", "location", "headcount", "startFold",
                            "endFold"}) {
      // Both sides go through value_or_null, so a key absent on one side and null on the other
      // compare equal.
      if (!json_equal(value_or_null(stored->fields, key), value_or_null(element, key))) return fail(kFormChanged);
    }
    if (stored->shift_name != text_key(element, "shiftName").value_or("")) {
      return fail("Shift name changed. Close and reopen this form.");
    }
    // The first element's key becomes the shift, and every later element must match it exactly.
    if (!shift) {
      shift = std::move(stored->key);
    } else if (*shift != stored->key) {
      return fail("Requirements must belong to one shift");
    }
  }
  // Rows added to the shift since, or elements naming only part of it.
  if (shift) {
    auto count = count_shift_requirement_rows(db, *shift);
    if (!count) return fail(count.error());
    // For example, if the shift now holds 3 rows and the form sends 2 of them, 3 ≠ 2 and the form
    // must be reopened.
    if (*count != static_cast<int64_t>(ids.size())) return fail(kFormChanged);
  }
  // The ids come back sorted, whatever order the form sent them in.
  std::ranges::sort(ids);
  return ids;
}

Result save_requirement_group(sqlite::Connection& db, const Json& payload, CompanyZone& zone) {
  auto originals = check_requirement_originals(db, payload);
  if (!originals) return fail(originals.error());
  const Json* roles = find_key(payload, "roles");
  if (roles == nullptr || !roles->is_array() || roles->empty() || roles->size() > 20) {
    return fail("Choose between 1 and 20 roles");
  }
  std::vector<std::string> seen;
  int64_t total = 0;
  for (const Json& element : *roles) {
    auto role = read_text_arg(element, "role", 100);
    if (!role) return fail(role.error());
    // Gives the catalogue's spelling of the role, and refuses archived roles.
    auto spelling = check_catalog_reference(db, Catalog::roles, *role, ArchivedEntries::refused);
    if (!spelling) return fail(spelling.error());
    // Duplicates are compared on the lower-cased catalogue spelling, so "Cook" and "cook" count as
    // one role.
    std::string lower = lower_case_text(*spelling);
    if (std::ranges::find(seen, lower) != seen.end()) return fail("Choose a different role for each row");
    seen.push_back(std::move(lower));
    // An empty spelling is accepted only when it is the sole element of roles.
    if (spelling->empty() && roles->size() >= 2) return fail("Any role can only be used on its own");
    auto headcount = integer_key(element, "headcount");
    if (!headcount || *headcount < 1 || *headcount > 100) return fail("Employees needed must be between 1 and 100");
    total += *headcount;
  }
  // Each row may ask for up to 100, but the sum is capped too: three roles of 40 each pass one by
  // one and fail here with 120.
  if (total > 100) return fail("A shift can require at most 100 employees");

  // The old rows go first, so a group replaced on a full date still fits.
  if (auto deleted = delete_requirements(db, *originals); !deleted) return fail(deleted.error());
  Json ids = Json::array();
  std::string stored_location;
  for (const Json& element : *roles) {
    // Each row starts as a copy of the whole payload without its id, then takes this element's
    // role and headcount, so write_requirement_row sees one requirement per role.
    Json request = payload;
    request.erase("id");
    request["role"] = value_or_null(element, "role");
    request["headcount"] = value_or_null(element, "headcount");
    for (const char* fold : {"startFold", "endFold"}) {
      // A fold that is absent or null is written as "earliest", matching the default in
      // payload_shift_key so the count below finds the row.
      if (value_or_null(request, fold).is_null()) request[fold] = "earliest";
    }
    auto saved = write_requirement_row(db, request, zone);
    if (!saved) return fail(saved.error());
    ids.push_back(std::move(saved->id));
    // Every row is written with the same location, so the last one's spelling stands for all of
    // them.
    stored_location = std::move(saved->location);
  }
  // Rows store the catalogue's spelling of the location (empty when the payload has none), so the
  // shift is counted under that spelling; the payload's own text could differ in letter case.
  RequirementShiftKey key = payload_shift_key(payload);
  key.location = std::move(stored_location);
  auto count = count_shift_requirement_rows(db, key);
  if (!count) return fail(count.error());
  // The count covers every row of the shift. Any row that was not among the originals pushes it
  // past the number written: for example, 2 roles written plus 1 stored row gives 3 ≠ 2.
  if (*count != static_cast<int64_t>(roles->size())) {
    return fail("A requirement already exists for this shift. Edit its roles instead.");
  }
  return Json{{"ids", std::move(ids)}, {"total", total}};
}

Result requirement_group_save(WorkspaceDb& db, const Json& payload) {
  CompanyZone zone(db);
  return save_requirement_group(db, payload, zone);
}

Result requirement_group_delete(WorkspaceDb& db, const Json& payload) {
  auto ids = check_requirement_originals(db, payload);
  if (!ids) return fail(ids.error());
  // An empty originals array passes the check, but it names nothing to delete.
  if (ids->empty()) return fail("Choose a shift requirement");
  if (auto deleted = delete_requirements(db, *ids); !deleted) return fail(deleted.error());
  return ok_result();
}

Outcome<BodyAnswer> requirement_range_save(WorkspaceDb& db, const Json& payload) {
  auto date = read_text_arg(payload, "date", 10);
  if (!date) return fail(date.error());
  auto day = rules::parse_date(*date);
  if (!day) return fail("Invalid requirement date");
  auto range = range_days(db, payload, *day);
  if (!range) return fail(range.error());
  const Json* originals = find_key(payload, "originals");
  // originals must be present and empty, because each day's save checks the originals again and
  // would otherwise look for the same rows on every day.
  if (originals == nullptr || !originals->is_array() || !originals->empty()) {
    return fail("Range creation requires a new shift requirement");
  }

  auto location = text_key(payload, "location");
  auto shift_name = text_key(payload, "shiftName").value_or("");
  auto start = text_key(payload, "start");
  auto end = text_key(payload, "end");
  // The week scope passes the settings it has already read; for the month scope CompanyZone is
  // given the database instead.
  CompanyZone zone = range->settings ? CompanyZone(*range->settings) : CompanyZone(db);
  int64_t created = 0;
  int64_t skipped = 0;
  for (absl::CivilDay each : range->days) {
    // range_days has already checked that every day formats.
    std::string day_text = *rules::format_date(each);
    // A day that already holds a matching requirement is counted as skipped, not as a failure.
    auto taken = shift_requirement_exists(db, day_text, location, shift_name, start, end);
    if (!taken) return fail(taken.error());
    if (*taken) {
      ++skipped;
      continue;
    }
    Json request = payload;
    request["date"] = day_text;
    // A failure on any day ends the whole range with that day's message, and no counts are
    // returned.
    if (auto saved = save_requirement_group(db, request, zone); !saved) return fail(saved.error());
    ++created;
  }
  // Nothing written: published weeks stay as they are.
  return BodyAnswer{Json{{"created", created}, {"skipped", skipped}}, created > 0};
}

}  // namespace qv
