#include "staffing/requirements.h"

#include "db/errors.h"
#include "records/catalog_rows.h"
#include "records/company_settings.h"
#include "records/shift_reads.h"
#include "rules/time_model.h"

#include <algorithm>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <unordered_map>
#include <utility>

namespace qv {

namespace {
const std::string kWeekRequirementsSql = std::string("SELECT ") + kRequirementColumns +
                                         " FROM staffing_requirements WHERE date>=? AND date<? ORDER BY date,start,id";

// A shift type with the requirement's times at its location wins over one without a location; ties go
// to the smallest name.
constexpr const char* kShiftTypeNameSql =
    "SELECT name FROM shift_templates WHERE start=? AND end=? AND (location='' OR location=? COLLATE NOCASE) "
    "ORDER BY CASE WHEN location='' THEN 1 ELSE 0 END,name LIMIT 1";

std::optional<std::string_view> optional_view(const std::optional<std::string>& text) {
  return text ? std::optional<std::string_view>(*text) : std::nullopt;
}
}  // namespace

RequirementTimes requirement_times(const RequirementRow& row) {
  return RequirementTimes{row.date, row.start, row.end, optional_view(row.start_fold), optional_view(row.end_fold),
                          row.break_minutes};
}

RequirementTimes requirement_times(const Json& requirement) {
  auto text = [&requirement](std::string_view key) { return text_key(requirement, key); };
  return RequirementTimes{text("date"),     text("start"),   text("end"),
                          text("startFold"), text("endFold"), integer_key(requirement, "breakMinutes")};
}

Outcome<RequirementInterval> requirement_interval(const RequirementTimes& requirement, CompanyZone& zone_source) {
  auto date = check_text_arg(requirement.date, "date", 10);
  if (!date) return fail(date.error());
  auto day = rules::parse_date(*date);
  if (!day) return fail("Invalid date");
  auto start = check_text_arg(requirement.start, "start", 5);
  if (!start) return fail(start.error());
  auto end = check_text_arg(requirement.end, "end", 5);
  if (!end) return fail(end.error());
  auto start_minute = rules::parse_time_minutes(*start);
  if (!start_minute) return fail(start_minute.error());
  auto end_minute = rules::parse_time_minutes(*end);
  if (!end_minute) return fail(end_minute.error());
  // Equal times would be a whole day; a requirement is always shorter.
  if (*start_minute == *end_minute) return fail("Staffing interval must be shorter than 24 hours");
  auto end_day = *end_minute < *start_minute ? rules::add_days(*day, 1) : std::optional<absl::CivilDay>(*day);
  // The day after 9999-12-31 cannot be written with a four-digit year.
  auto end_date = end_day ? rules::format_date(*end_day) : std::nullopt;
  if (!end_date) return fail("Invalid date");

  const auto& zone = zone_source.get();
  if (!zone) return fail(zone.error());
  RequirementInterval interval;
  interval.start_local = std::string(*date) + "T" + std::string(*start);
  interval.end_local = *end_date + "T" + std::string(*end);
  auto start_utc = rules::local_to_utc(interval.start_local, *zone, requirement.start_fold);
  if (!start_utc) return fail(start_utc.error());
  auto end_utc = rules::local_to_utc(interval.end_local, *zone, requirement.end_fold);
  if (!end_utc) return fail(end_utc.error());
  // Folds inside a repeated hour can put the end before the start; no break fits such a period.
  const auto& break_minutes = requirement.break_minutes;
  if (!break_minutes || *break_minutes < 0 || *break_minutes >= (*end_utc - *start_utc) / 60) {
    return fail("Invalid staffing break");
  }
  interval.start_utc = *start_utc;
  interval.end_utc = *end_utc;
  interval.break_minutes = *break_minutes;
  return interval;
}

namespace {

// Any failure of the lookup, like finding nothing, leaves the requirement without a name.
std::string shift_type_name(sqlite::Connection& db, std::string_view start, std::string_view end,
                            std::string_view location) {
  auto stmt = db.cached(kShiftTypeNameSql);
  if (!stmt || !stmt->bind(1, start) || !stmt->bind(2, end) || !stmt->bind(3, location)) return {};
  auto row = stmt->step();
  if (!row || !*row) return {};
  auto name = stmt->text(0);
  return name ? std::move(*name) : std::string();
}

// What the coverage rules need of one requirement once its interval stands.
struct CoverageQuery {
  rules::Instant start_utc = 0;
  rules::Instant end_utc = 0;
  std::string date;
  std::string shift_name;  // N; empty: only shifts spanning the whole interval count
  std::string role;
  std::string location;
};

// The name lookups of one call, kept per (start, end, location).
using NameCache = std::map<std::tuple<std::string, std::string, std::string>, std::string>;

Outcome<CoverageQuery> coverage_query(sqlite::Connection& db, const RequirementRow& requirement, CompanyZone& zone,
                                      NameCache& names) {
  auto interval = requirement_interval(requirement_times(requirement), zone);
  if (!interval) return fail(interval.error());
  CoverageQuery query{interval->start_utc, interval->end_utc, requirement.date, requirement.shift_name,
                      requirement.role,    requirement.location};
  if (!query.shift_name.empty()) return query;
  auto key = std::make_tuple(requirement.start, requirement.end, requirement.location);
  auto found = names.find(key);
  if (found == names.end()) {
    std::string name = shift_type_name(db, requirement.start, requirement.end, requirement.location);
    found = names.emplace(std::move(key), std::move(name)).first;
  }
  query.shift_name = found->second;
  return query;
}

// The leading `count` characters as SQL's substr() takes them: a lead byte swallows the continuation
// bytes after it, and the text ends at a NUL.
std::string_view leading_characters(std::string_view text, int count) {
  size_t pos = 0;
  while (pos < text.size() && text[pos] != '\0' && count > 0) {
    auto lead = static_cast<unsigned char>(text[pos++]);
    if (lead >= 0xC0) {
      while (pos < text.size() && (static_cast<unsigned char>(text[pos]) & 0xC0) == 0x80) ++pos;
    }
    --count;
  }
  return text.substr(0, pos);
}

// A shift as the coverage rules see it; its texts are views of rows that the grouping's owner keeps.
struct WeekShift {
  rules::Instant start = 0;
  rules::Instant end = 0;
  uint32_t employee = 0;
  std::string_view shift_name;
  std::string_view start_date;  // the first ten characters of start_local
  std::string_view role;
};

// The shifts overlapping [from, to), grouped by ASCII-folded location and ordered by start; the
// views point into the shifts the caller keeps.
struct ShiftsByLocation {
  std::unordered_map<std::string, std::vector<WeekShift>> shifts;
};

// Views rather than copies, and one folding per location rather than per shift: the load groups a
// whole week's shifts this way every time.
class ShiftGrouper {
 public:
  void add(std::string_view employee, rules::Instant start, rules::Instant end, std::string_view shift_name,
           std::string_view start_local, std::string_view role, std::string_view location) {
    auto [index, added] = employees_.try_emplace(employee, static_cast<uint32_t>(employees_.size()));
    bucket_of(location).push_back(
        WeekShift{start, end, index->second, shift_name, leading_characters(start_local, 10), role});
  }
  ShiftsByLocation finish() {
    // Shifts read in start order stay in it, and then need no sorting.
    for (auto& [location, shifts] : result_.shifts) {
      if (!std::ranges::is_sorted(shifts, {}, &WeekShift::start)) std::ranges::sort(shifts, {}, &WeekShift::start);
    }
    return std::move(result_);
  }

 private:
  std::vector<WeekShift>& bucket_of(std::string_view location) {
    auto known = buckets_.find(location);
    if (known != buckets_.end()) return *known->second;
    std::vector<WeekShift>& bucket = result_.shifts[fold_ascii_text(location)];
    buckets_.emplace(location, &bucket);
    return bucket;
  }

  ShiftsByLocation result_;
  std::unordered_map<std::string_view, std::vector<WeekShift>*> buckets_;  // by the location as stored
  std::unordered_map<std::string_view, uint32_t> employees_;
};

// Adds the shifts of `shifts` that overlap `window` and that `kept` accepts.
template <class Keep>
void add_overlapping(ShiftGrouper& grouper, const std::vector<Shift>& shifts, rules::Window window, Keep kept) {
  for (const Shift& shift : shifts) {
    if (shift.start_utc < window.to && shift.end_utc > window.from && kept(shift)) {
      grouper.add(shift.employee_id(), shift.start_utc, shift.end_utc, shift.shift_name(), shift.start_local(),
                  shift.role(), shift.location());
    }
  }
}

// The shifts overlapping `window`, grouped; `read` keeps the rows the grouping's views point into.
// What `known` holds is taken from it, and only the parts of the window beyond its window are read:
// a week whose last night's requirement ends after the week reads that night, not the week again.
// A shift read there that also reaches into `known`'s window is in `known` already.
Outcome<ShiftsByLocation> group_overlapping(sqlite::Connection& db, rules::Window window, const KnownShifts* known,
                                            std::deque<std::vector<Shift>>& read) {
  auto read_range = [&](rules::Instant from, rules::Instant to) -> Outcome<const std::vector<Shift>*> {
    auto shifts = shifts_in_range(db, from, to);
    if (!shifts) return fail(shifts.error());
    return &read.emplace_back(std::move(*shifts));
  };
  auto any = [](const Shift&) { return true; };
  ShiftGrouper grouper;
  if (known == nullptr) {
    auto shifts = read_range(window.from, window.to);
    if (!shifts) return fail(shifts.error());
    add_overlapping(grouper, **shifts, window, any);
    return grouper.finish();
  }
  const rules::Window held = known->window;
  add_overlapping(grouper, known->shifts, window, any);
  if (window.from < held.from) {
    auto before = read_range(window.from, std::min(window.to, held.from));
    if (!before) return fail(before.error());
    add_overlapping(grouper, **before, window, [&held](const Shift& shift) { return shift.end_utc <= held.from; });
  }
  if (held.to < window.to) {
    auto after = read_range(std::max(window.from, held.to), window.to);
    if (!after) return fail(after.error());
    add_overlapping(grouper, **after, window, [&held](const Shift& shift) { return shift.start_utc >= held.to; });
  }
  return grouper.finish();
}

uint64_t count_in_memory(const ShiftsByLocation& week, const CoverageQuery& query, std::vector<uint32_t>& hits) {
  auto bucket = week.shifts.find(fold_ascii_text(query.location));
  if (bucket == week.shifts.end()) return 0;
  hits.clear();
  for (const WeekShift& shift : bucket->second) {
    if (shift.start >= query.end_utc) break;
    if (shift.end <= query.start_utc) continue;
    if (!query.role.empty() && !equal_ignoring_ascii_case(shift.role, query.role)) continue;
    bool spans = shift.start <= query.start_utc && shift.end >= query.end_utc;
    bool named = !query.shift_name.empty() && shift.shift_name == query.shift_name && shift.start_date == query.date;
    if (spans || named) hits.push_back(shift.employee);
  }
  std::ranges::sort(hits);
  return static_cast<uint64_t>(std::ranges::distance(hits.begin(), std::ranges::unique(hits).begin()));
}

// The counts of the requirements behind `queries`, in order, from one read of the shifts involved:
// every shift that can cover a requirement overlaps its interval, so the shifts overlapping the union
// of the intervals hold them all.
Outcome<std::vector<uint64_t>> count_all(sqlite::Connection& db, const std::vector<CoverageQuery>& queries,
                                         const KnownShifts* known) {
  std::vector<uint64_t> counts;
  if (queries.empty()) return counts;
  counts.reserve(queries.size());
  auto from = std::ranges::min(queries, {}, &CoverageQuery::start_utc).start_utc;
  auto to = std::ranges::max(queries, {}, &CoverageQuery::end_utc).end_utc;
  std::deque<std::vector<Shift>> read;
  auto week = group_overlapping(db, rules::Window{from, to}, known, read);
  if (!week) return fail(week.error());
  std::vector<uint32_t> hits;
  for (const CoverageQuery& query : queries) counts.push_back(count_in_memory(*week, query, hits));
  return counts;
}

}  // namespace

Outcome<RequirementRow> read_requirement_row(const sqlite::Statement& row) {
  auto columns = row.columns<std::string, std::string, std::string, std::string, int64_t, std::string, std::string,
                             int64_t, std::optional<std::string>, std::optional<std::string>, std::string>();
  if (!columns) return fail(kLocalDbError);
  auto& [id, date, start, end, break_minutes, role, location, headcount, start_fold, end_fold, shift_name] = *columns;
  return RequirementRow{std::move(id),       std::move(date),     std::move(start),      std::move(end),
                        break_minutes,       std::move(role),     std::move(location),   headcount,
                        std::move(start_fold), std::move(end_fold), std::move(shift_name)};
}

Json requirement_json(RequirementRow row) {
  auto fold = [](std::optional<std::string>& text) { return text ? Json(std::move(*text)) : Json(); };
  return Json{{"breakMinutes", row.break_minutes},
              {"date", std::move(row.date)},
              {"end", std::move(row.end)},
              {"endFold", fold(row.end_fold)},
              {"headcount", row.headcount},
              {"id", std::move(row.id)},
              {"location", std::move(row.location)},
              {"role", std::move(row.role)},
              {"shiftName", std::move(row.shift_name)},
              {"start", std::move(row.start)},
              {"startFold", fold(row.start_fold)}};
}

Outcome<std::vector<RequirementRow>> requirement_rows_in_week(sqlite::Connection& db,
                                                              const Outcome<CompanySettings>& settings,
                                                              std::string_view week) {
  if (auto window = company_week_window(settings, week); !window) return fail(window.error());
  // The week window has accepted the text, so the date and the one a week later both exist.
  auto next = rules::add_days(*rules::parse_date(week), 7);
  auto next_text = next ? rules::format_date(*next) : std::nullopt;
  if (!next_text) return fail("Invalid week date");
  auto stmt = db.cached(kWeekRequirementsSql);
  if (!stmt || !stmt->bind_all(week, *next_text)) return fail(kLocalDbError);
  std::vector<RequirementRow> rows;
  for (;;) {
    auto row = stmt->step();
    if (!row) return fail(kLocalDbError);
    if (!*row) return rows;
    auto requirement = read_requirement_row(*stmt);
    if (!requirement) return fail(requirement.error());
    rows.push_back(std::move(*requirement));
  }
}

Json requirement_interval_json(const RequirementInterval& interval, Json start_fold, Json end_fold) {
  return Json{{"breakMinutes", interval.break_minutes},
              {"endFold", std::move(end_fold)},
              {"endLocal", interval.end_local},
              {"endUtc", interval.end_utc},
              {"startFold", std::move(start_fold)},
              {"startLocal", interval.start_local},
              {"startUtc", interval.start_utc}};
}

Outcome<std::vector<uint64_t>> requirements_coverage(sqlite::Connection& db, std::span<const RequirementRow> rows,
                                                     CompanyZone& zone, const KnownShifts* known) {
  std::vector<CoverageQuery> queries;
  NameCache names;
  queries.reserve(rows.size());
  for (const RequirementRow& requirement : rows) {
    auto query = coverage_query(db, requirement, zone, names);
    if (!query) return fail(query.error());
    queries.push_back(std::move(*query));
  }
  return count_all(db, queries, known);
}

Result week_requirements_with_fill(sqlite::Connection& db, const Outcome<CompanySettings>& settings,
                                   std::string_view week, const KnownShifts* known) {
  auto rows = requirement_rows_in_week(db, settings, week);
  if (!rows) return fail(rows.error());
  // The week has been read, so the settings are there.
  CompanyZone zone(*settings);
  auto counts = requirements_coverage(db, *rows, zone, known);
  if (!counts) return fail(counts.error());
  Json list = Json::array();
  for (size_t i = 0; i < rows->size(); ++i) {
    Json requirement = requirement_json(std::move((*rows)[i]));
    requirement["filled"] = (*counts)[i];
    list.push_back(std::move(requirement));
  }
  return list;
}

}  // namespace qv
