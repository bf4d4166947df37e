#include "location_schedule/copy_week.h"

#include "db/errors.h"
#include "db/transact.h"
#include "location_schedule/week_document.h"
#include "records/catalog_rows.h"
#include "records/company_settings.h"
#include "records/shift_json.h"
#include "records/shift_reads.h"
#include "records/shift_validation.h"
#include "records/shift_writes.h"
#include "rules/time_model.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <numeric>
#include <optional>
#include <vector>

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

std::string join(const std::vector<std::string>& texts, std::string_view separator) {
  std::string joined;
  for (const std::string& text : texts) {
    if (!joined.empty()) joined += separator;
    joined += text;
  }
  return joined;
}
}  // namespace

namespace {
// What the copy is planned from, once the request has passed its checks.
struct CopyPlan {
  CompanySettings settings;
  std::vector<Shift> sources;  // the source week's shifts (of the location)
  int64_t offset = 0;  // days from the source week to the target week
  std::string_view target_week;
};

Outcome<CopyPlan> plan_copy(sqlite::Connection& db, const Json& payload) {
  auto source_week = read_text_arg(payload, "sourceWeek", 10);
  if (!source_week) return fail(source_week.error());
  auto target_week = read_text_arg(payload, "targetWeek", 10);
  if (!target_week) return fail(target_week.error());
  if (*source_week == *target_week) return fail("Choose a different destination week");
  auto settings = require_company_settings(db);
  auto source = company_week_window(settings, *source_week);
  if (!source) return fail(source.error());
  if (auto target = company_week_window(settings, *target_week); !target) return fail(target.error());
  // Both passed the week checks, so both parse.
  auto source_day = rules::parse_date_arg(*source_week);
  auto target_day = rules::parse_date_arg(*target_week);
  if (!source_day || !target_day) return fail("Invalid date");

  auto location = text_key(payload, "location");
  if (location) {
    if (auto checked = check_catalog_reference(db, Catalog::locations, *location, ArchivedEntries::accepted);
        !checked) {
      return fail(checked.error());
    }
  }
  auto shifts = shifts_in_range(db, source->from, source->to);
  if (!shifts) return fail(shifts.error());
  // The location is compared byte for byte: the catalogue check above accepts any case.
  if (location) std::erase_if(*shifts, [&](const Shift& shift) { return shift.location() != *location; });
  // The week windows have been found, so the settings are there.
  return CopyPlan{std::move(*settings), std::move(*shifts), *target_day - *source_day, *target_week};
}

// The ids of the copies. Kept copies get new random ids. Tried ones are never kept: they count up
// from one random id in its last group, so that a trial's rows go into one place of the id index
// instead of onto pages all over it, which on a long history is most of what a trial costs.
class CopyIds {
 public:
  explicit CopyIds(Writes writes) : writes_(writes) {
    if (writes_ == Writes::tried) {
      const std::string first = new_record_id();
      prefix_ = first.substr(0, kPrefixLength);
      next_ = std::stoull(first.substr(kPrefixLength), nullptr, 16);
    }
  }

  std::string next() {
    if (writes_ == Writes::kept) return new_record_id();
    char last_group[13];
    std::snprintf(last_group, sizeof last_group, "%012llx", static_cast<unsigned long long>(next_++ & kLastGroupMask));
    return prefix_ + last_group;
  }

 private:
  static constexpr size_t kPrefixLength = 24;  // "xxxxxxxx-xxxx-4xxx-yxxx-"
  static constexpr uint64_t kLastGroupMask = 0xffffffffffffULL;
  Writes writes_;
  std::string prefix_;
  uint64_t next_ = 0;
};

struct CopyRun {
  std::vector<std::string> conflicts;
  std::vector<std::string> warnings;
  Json copies = Json::array();  // the written copies, as Shift objects
};

// What became of one source shift: its conflict, or its warnings and the written copy.
struct CopyOutcome {
  std::optional<std::string> conflict;
  std::vector<std::string> warnings;
  Json copy;
};

Outcome<CopyOutcome> write_copy(sqlite::Connection& db, const Shift& source, int64_t offset, Writes writes,
                                CopyIds& ids, ValidationCache& facts) {
  const std::string id = ids.next();
  auto start_local = moved_local(source.start_local(), offset);
  auto end_local = moved_local(source.end_local(), offset);
  if (!start_local || !end_local) return CopyOutcome{"Use a valid date and time", {}, {}};
  ShiftFields copy = shift_fields(source);
  copy.id = id;
  copy.start_local = *start_local;
  copy.end_local = *end_local;
  copy.start_fold = "earliest";
  copy.end_fold = "earliest";
  auto validation = validate_shift(db, read_shift_request(copy), facts);
  if (!validation) return CopyOutcome{std::move(validation.error()), {}, {}};
  auto written = writes == Writes::kept ? upsert_shift(db, validation->shift) : write_shift_row(db, validation->shift);
  if (!written) return fail(written.error());
  return CopyOutcome{std::nullopt, std::move(validation->warnings), shift_to_json(validation->shift)};
}

// Each accepted copy is written before the next is checked, so copies are checked against each
// other as well as against the target week. The checks of a copy read only its own employee's
// shifts, so the copies go employee by employee (each employee's in the week's order), which
// changes no answer: each employee's part of the index is then read once, not once per copy, and
// on a long history those parts together outgrow the page cache. The answer keeps the week's order.
// Kept writes record one change a copy; tried ones none.
Outcome<CopyRun> write_copies(sqlite::Connection& db, const CopyPlan& plan, Writes writes) {
  const std::vector<Shift>& sources = plan.sources;
  std::vector<size_t> order(sources.size());
  std::iota(order.begin(), order.end(), size_t{0});
  std::ranges::stable_sort(order, std::less<>(), [&](size_t at) { return sources[at].employee_id(); });

  std::vector<CopyOutcome> outcomes(sources.size());
  ValidationCache facts(db, plan.settings);
  CopyIds ids(writes);
  for (size_t at : order) {
    auto outcome = write_copy(db, sources[at], plan.offset, writes, ids, facts);
    if (!outcome) return fail(outcome.error());
    outcomes[at] = std::move(*outcome);
  }
  CopyRun run;
  for (CopyOutcome& outcome : outcomes) {
    if (outcome.conflict) {
      run.conflicts.push_back(std::move(*outcome.conflict));
      continue;
    }
    run.warnings.insert(run.warnings.end(), std::make_move_iterator(outcome.warnings.begin()),
                        std::make_move_iterator(outcome.warnings.end()));
    run.copies.push_back(std::move(outcome.copy));
  }
  return run;
}
}  // namespace

Result copy_preview(WorkspaceDb& db, const Json& payload) {
  auto plan = plan_copy(db, payload);
  if (!plan) return fail(plan.error());
  auto run = write_copies(db, *plan, Writes::tried);
  if (!run) return fail(run.error());
  return Json{{"conflicts", std::move(run->conflicts)},
              {"shifts", std::move(run->copies)},
              {"warnings", std::move(run->warnings)}};
}

Result copy_week(WorkspaceDb& db, const Json& payload) {
  auto plan = plan_copy(db, payload);
  if (!plan) return fail(plan.error());
  return transact_bulk(db, payload, [&]() -> Outcome<BodyAnswer> {
    auto run = write_copies(db, *plan, Writes::kept);
    if (!run) return fail(run.error());
    if (!run->conflicts.empty()) return fail("Copy cancelled: " + join(run->conflicts, "; "));
    if (!run->warnings.empty() && bool_key(payload, "override") != true) {
      return BodyAnswer{warnings_result(run->warnings), false};
    }
    auto mark =
        db.cached("INSERT INTO schedule_weeks VALUES(?,'Draft') ON CONFLICT(week) DO UPDATE SET status='Draft'");
    if (!mark || !mark->bind(1, plan->target_week) || !mark->run()) return fail(kLocalDbError);
    return BodyAnswer{Json{{"count", run->copies.size()}}};
  });
}

}  // namespace qv
