#include "lib/load.h"

#include "backups/backup_archive.h"
#include "base/version.h"
#include "db/data_tree.h"
#include "location_schedule/week_document.h"
#include "location_schedule/week_status.h"
#include "platform/files.h"
#include "records/company_settings.h"
#include "records/employees.h"
#include "records/shift_json.h"
#include "records/shift_templates.h"
#include "records/week_read.h"
#include "rules/time_model.h"
#include "rules/timezones.h"
#include "staffing/catalog.h"
#include "staffing/requirements.h"

#include <unordered_map>

namespace qv {

namespace {
// The first day of the week holding `date`, by the configured first weekday.
Outcome<std::string> first_day_of_week(std::string_view date, const CompanySettings& settings) {
  auto day = rules::parse_date_arg(date);
  if (!day) return std::unexpected(day.error());
  auto first = rules::first_day_of_week(*day, settings.week_start);
  auto text = first ? rules::format_date(*first) : std::nullopt;
  if (!text) return std::unexpected(std::string("Invalid date"));
  return *text;
}

// The minutes of each shift in the week, and their sums per employee id.
struct WeekMinutes {
  std::vector<int64_t> of_shift;
  std::unordered_map<std::string_view, int64_t> of_employee;
};

WeekMinutes week_minutes(const std::vector<Shift>& shifts, rules::Window window) {
  WeekMinutes minutes;
  minutes.of_shift.reserve(shifts.size());
  for (const Shift& shift : shifts) {
    const int64_t in_week =
        rules::shift_minutes_in_window(shift.start_utc, shift.end_utc, shift.break_minutes, window.from, window.to);
    minutes.of_shift.push_back(in_week);
    minutes.of_employee[shift.employee_id()] += in_week;
  }
  return minutes;
}

// Every employee, archived ones included, has an entry.
Json week_totals(const std::vector<EmployeeRecord>& employees,
                 const std::unordered_map<std::string_view, int64_t>& sums) {
  Json totals = Json::object();
  for (const EmployeeRecord& employee : employees) {
    const std::string& id = employee.row.id;
    auto found = sums.find(id);
    totals[id] = found == sums.end() ? 0 : found->second;
  }
  return totals;
}

// The installed zones do not change while the program runs: their list's text, which every load
// answers, is written once per process.
const std::string& timezones_text() {
  static const std::string text = dump_json(Json(rules::list_timezone_names()));
  return text;
}

}  // namespace

Result load(OperationContext& context) {
  WorkspaceDb& db = context.db;
  const Json& payload = context.payload;
  const std::filesystem::path& database_path = context.database_path;
  auto settings = read_company_settings(db);
  if (!settings) return fail(settings.error());
  Json answer{{"settings", company_settings_json(*settings)},
              {"shifts", Json::array()},
              {"requirements", Json::array()},
              {"week", {{"status", kDraft}}},
              {"totals", Json::object()},
              {"locationStatuses", Json::object()}};
  // The week's pieces are read once, in the order whose first failure the page is told: window,
  // shifts, employees, shift types, catalogues, requirements; the statuses reuse them.
  std::optional<WeekData> data;
  WeekMinutes minutes;
  std::vector<EmployeeRecord> employees;
  if (*settings) {
    auto week = first_day_of_week(text_key(payload, "week").value_or(""), **settings);
    if (!week) return fail(week.error());
    auto read = read_week(db, **settings, *week);
    if (!read) return fail(read.error());
    data.emplace();
    data->week = *week;
    data->window = read->window;
    data->shifts = std::move(read->shifts);
    data->settings = answer["settings"];
    data->employees = std::move(read->employees);
    answer["week"]["status"] = read_week_status(db, *week).value_or(default_week_status());
  } else {
    auto no_week_employees = read_employee_records(db);
    if (!no_week_employees) return fail(no_week_employees.error());
    employees = std::move(*no_week_employees);
  }
  auto templates = list_shift_templates(db);
  if (!templates) return templates;
  answer["templates"] = std::move(*templates);
  auto roles = list_catalog(db, kRolesCatalog);
  if (!roles) return roles;
  answer["roles"] = std::move(*roles);
  auto locations = list_catalog(db, kLocationsCatalog);
  if (!locations) return locations;
  answer["locations"] = std::move(*locations);
  if (data) {
    KnownShifts known{data->shifts, data->window};
    auto requirements = week_requirements_with_fill(db, **settings, data->week, &known);
    if (!requirements) return requirements;
    data->requirements = std::move(*requirements);
    data->roles = answer["roles"];
    data->locations = answer["locations"];
  }
  if (context.answer_text == nullptr) answer["timezones"] = rules::list_timezone_names();
  if (data) {
    auto statuses = location_week_statuses(db, *data);
    if (!statuses) return statuses;
    answer["locationStatuses"] = std::move(*statuses);
    minutes = week_minutes(data->shifts, data->window);
    answer["totals"] = week_totals(data->employees, minutes.of_employee);
    employees = std::move(data->employees);
    answer["requirements"] = std::move(data->requirements);
  }
  answer["dataLocation"] = platform::path_text(database_path);
  answer["backups"] = list_backups(database_path.parent_path() / kBackupsFolder);
  answer["version"] = kProgramVersion;
  const std::vector<Shift> no_shifts;
  const std::vector<Shift>& shifts = data ? data->shifts : no_shifts;
  if (context.answer_text != nullptr) {
    // The week's shifts and the employees, thousands of objects on a large workspace, go straight
    // from the rows into the text. Any handler may answer this way (OperationContext::answer_text,
    // dump_object_with); only this one does, because it is the one answer that grows with a week's
    // shifts and comes at every change of week. The others that list a week (the copy preview, the
    // filler's proposals, at most a thousand) come once per action the manager takes, where a tree
    // costs little beside their checks. The zones' names go in as the text made once.
    answer.erase("shifts");
    std::string& out = *context.answer_text;
    out.reserve(out.size() + (shifts.size() + 1) * 512 + employees.size() * 384 + (1 << 20));  // grown once
    auto write_shifts = [&](std::string& out) {
      out += '[';
      for (size_t i = 0; i < shifts.size(); ++i) {
        if (i > 0) out += ',';
        append_shift_json(shifts[i], minutes.of_shift[i], out);
      }
      out += ']';
    };
    dump_object_with(answer,
                     {{"employees", [&](std::string& out) { append_employees_json(employees, out); }},
                      {"shifts", write_shifts},
                      {"timezones", [](std::string& out) { out += timezones_text(); }}},
                     out);
    return Json();
  }
  answer["employees"] = employees_json(employees);
  Json::array_t objects;
  objects.reserve(shifts.size());
  for (size_t i = 0; i < shifts.size(); ++i) {
    Json object = shift_to_json(shifts[i]);
    // "weekMinutes" sorts after every key of a shift object: its place is the end.
    auto& members = object.get_ref<Json::object_t&>();
    members.emplace_hint(members.end(), "weekMinutes", minutes.of_shift[i]);
    objects.push_back(std::move(object));
  }
  answer["shifts"] = std::move(objects);
  return answer;
}

}  // namespace qv
