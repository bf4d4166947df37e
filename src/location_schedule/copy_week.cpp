#include "location_schedule/copy_week.h"

#include "db/bulk_requests.h"
#include "db/data_helpers.h"
#include "db/errors.h"
#include "location_schedule/week_document.h"
#include "records/catalog_rows.h"
#include "records/company_settings.h"
#include "records/shift_validation.h"
#include "records/shifts.h"
#include "rules/time_model.h"

namespace qv {

namespace {
// The local text moved by whole days on the local calendar, the time of day kept. A stored text
// that does not parse, or a date leaving years 0 to 9999, gives no text; the copy is then refused
// with the message validation gives a local time it cannot read.
std::optional<std::string> moved_local(std::string_view local, int64_t days) {
  auto minute = rules::parse_local_datetime(local);
  if (!minute) return std::nullopt;
  auto day = rules::add_days(absl::CivilDay(*minute), days);
  if (!day) return std::nullopt;
  return rules::format_local_datetime(absl::CivilMinute(day->year(), day->month(), day->day(), minute->hour(),
                                                        minute->minute()));
}

// The trial writes each copy only so that later copies are checked against it, and then rolls
// back: the change record (an audit row in a large table, a scan of the week statuses) would be
// undone unread, so only an applied copy writes it.
Outcome<void> write_copy(sqlite::Connection& db, const Shift& shift, bool apply) {
  return apply ? upsert_shift(db, shift) : write_shift_row(db, shift);
}

std::string join(const std::vector<std::string>& texts, std::string_view separator) {
  std::string joined;
  for (const std::string& text : texts) {
    if (!joined.empty()) joined += separator;
    joined += text;
  }
  return joined;
}
}  // namespace

Result copy_week(sqlite::Connection& db, const Json& payload, bool apply) {
  auto source_week = read_text_arg(payload, "sourceWeek", 10);
  if (!source_week) return fail(source_week.error());
  auto target_week = read_text_arg(payload, "targetWeek", 10);
  if (!target_week) return fail(target_week.error());
  if (*source_week == *target_week) return fail("Choose a different destination week");
  auto source = read_week_window(db, *source_week);
  if (!source) return fail(source.error());
  if (auto target = read_week_window(db, *target_week); !target) return fail(target.error());
  // Both passed the week checks, so both parse.
  auto source_day = rules::parse_date_arg(*source_week);
  auto target_day = rules::parse_date_arg(*target_week);
  if (!source_day || !target_day) return fail("Invalid date");
  int64_t offset = *target_day - *source_day;

  auto location = text_key(payload, "location");
  if (location) {
    if (auto checked = check_catalog_reference(db, Catalog::locations, *location, ArchivedEntries::accepted); !checked) {
      return fail(checked.error());
    }
  }
  auto shifts = shifts_in_range(db, source->from, source->to);
  if (!shifts) return fail(shifts.error());
  Json sources = shifts_to_json(*shifts);
  if (location) keep_entries_at_location(sources, *location);

  auto transaction = sqlite::Transaction::begin(db);
  if (!transaction) return fail(kLocalDbError);
  std::string_view request_id;
  if (apply) {
    auto id = read_request_id(payload);
    if (!id) return fail(id.error());
    request_id = *id;
    auto stored = stored_bulk_result(db, request_id);
    if (!stored) return fail(stored.error());
    if (*stored) return std::move(**stored);
  }

  std::vector<std::string> conflicts;
  std::vector<std::string> warnings;
  Json copies = Json::array();
  ValidationCache facts(db);
  for (Json& copy : sources) {
    copy["id"] = new_record_id();
    auto start_local = moved_local(text_key(copy, "startLocal").value_or(""), offset);
    auto end_local = moved_local(text_key(copy, "endLocal").value_or(""), offset);
    if (!start_local || !end_local) {
      conflicts.emplace_back("Use a valid date and time");
      continue;
    }
    copy["startLocal"] = std::move(*start_local);
    copy["endLocal"] = std::move(*end_local);
    copy["startFold"] = "earliest";
    copy["endFold"] = "earliest";
    // Each accepted copy is written before the next is checked, so copies are checked against
    // each other as well as against the target week.
    auto validation = validate_shift(db, read_shift_request(copy), facts);
    if (!validation) {
      conflicts.push_back(std::move(validation.error()));
      continue;
    }
    warnings.insert(warnings.end(), validation->warnings.begin(), validation->warnings.end());
    if (auto written = write_copy(db, validation->shift, apply); !written) return fail(written.error());
    copies.push_back(shift_to_json(validation->shift));
  }

  if (!apply) {
    return Json{{"conflicts", std::move(conflicts)}, {"shifts", std::move(copies)}, {"warnings", std::move(warnings)}};
  }
  if (!conflicts.empty()) return fail("Copy cancelled: " + join(conflicts, "; "));
  if (!warnings.empty() && bool_key(payload, "override") != true) return warnings_result(warnings);
  auto mark = db.cached("INSERT INTO schedule_weeks VALUES(?,'Draft') ON CONFLICT(week) DO UPDATE SET status='Draft'");
  if (!mark || !mark->bind(1, *target_week) || !mark->run()) return fail(kLocalDbError);
  Json result{{"count", copies.size()}};
  if (auto saved = store_bulk_result(db, request_id, result); !saved) return fail(saved.error());
  if (!transaction->commit()) return fail(kLocalDbError);
  return result;
}

Result copy_preview(WorkspaceDb& db, const Json& payload) { return copy_week(db, payload, false); }

Result copy_week(WorkspaceDb& db, const Json& payload) { return copy_week(db, payload, true); }

}  // namespace qv
