#pragma once
// One week of the schedule as every export writer reads it: gathered once per export, after the
// location filter, and handed read-only to the PDF documents and the workbook.

#include "db/json_args.h"
#include "db/sqlite.h"
#include "rules/time_model.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qv::exports {

struct ExportEmployee {
  std::string id;
  std::string name;
  std::string roles;  // role names joined with ", "
  bool active = true;
};

struct ExportShift {
  std::string shift_name;  // never empty: unnamed shifts are named after a shift pattern
  std::string employee_id;
  std::string local_start;  // "%Y-%m-%dT%H:%M"
  std::string local_end;
  std::string timezone;
  std::string role;
  std::string notes;
  std::string location;
  rules::Instant start = 0;
  rules::Instant end = 0;
  int64_t break_minutes = 0;
};

// A named shift time: a shift type, or the shift a staffing requirement asks for.
struct ShiftPattern {
  std::string name;
  std::string start;  // "%H:%M"
  std::string end;
  std::string location;  // empty: any location
};

struct ExportData {
  std::string company_name;
  std::string timezone;
  std::string week_start;  // "%Y-%m-%d"
  std::string week_end;    // the week's last day
  std::string week_status;
  std::string location_label;
  std::vector<ExportEmployee> employees;  // by name without regard to case, then id
  std::vector<ExportShift> shifts;        // by employee id, start instant, id
  std::vector<ShiftPattern> patterns;
  rules::Window window;
};

inline constexpr const char* kAllLocations = "All locations";
inline constexpr const char* kUnspecifiedLocation = "Unspecified location";
inline constexpr const char* kCustomShift = "Custom shift";

// Net minutes of the shift inside the data's week window.
int64_t shift_week_minutes(const ExportData& data, const ExportShift& shift);
// Employee id -> net minutes of that employee's shifts in the week; employees without shifts have
// no entry.
std::map<std::string, int64_t> weekly_minutes_by_employee(const ExportData& data);

// Reads the week and, when `location` is given (the empty text included), keeps only what happens
// there: the shifts at that location (ASCII case ignored), the employees who work them and the
// shift patterns that can apply there. Fails with the week checks, "Set up the company before
// exporting.", "Invalid week.", the catalogue check of the location, or a reader's message.
Outcome<ExportData> read_export_data(sqlite::Connection& db, std::string_view week,
                                     const std::optional<std::string>& location);

// The first pattern, in list order, whose times equal `start` and `end` and whose location is empty
// or equals `location` byte for byte; "Custom shift" when none does.
std::string pattern_name_for(const std::vector<ShiftPattern>& patterns, std::string_view start, std::string_view end,
                             std::string_view location);

}  // namespace qv::exports
