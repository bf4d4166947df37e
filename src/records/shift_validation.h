#pragma once
// The one check every path that writes or proposes a shift goes through. It reads through the
// caller's connection, inside the caller's transaction, so rows written earlier in the same
// transaction count like stored ones.

#include "db/json_args.h"
#include "db/sqlite.h"
#include "records/availability.h"
#include "rules/time_model.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace qv {

struct ShiftValidation {
  Json shift;                         // the normalised Shift with its twelve keys
  std::vector<std::string> warnings;  // overridable findings, in check order
};

// What validation reads besides the shifts, kept across the many validations of one operation:
// the company settings, week windows, every employee's availability (one read of each whole list
// instead of a scan of it per validation) and, when employees are validated again and again, each
// one's longest stored shift, which bounds how far back a shift of theirs can start and still reach
// a given instant. Only for an operation that writes nothing but validated shifts (and their change
// records) while it lasts: such writes can change none of this, and a validated shift is never
// longer than the bound allows.
class ValidationCache {
 public:
  // The longest shifts come from one read of the whole shift index per connection (a load has
  // usually made it already); an operation that looks each employee up only once may not gain it back.
  enum class Employees { each_once, repeatedly };

  explicit ValidationCache(sqlite::Connection& db, Employees employees = Employees::repeatedly)
      : db_(db), bounded_scans_(employees == Employees::repeatedly) {}

  // `load_company_settings`, read on first use.
  const Outcome<Json>& settings();
  // `read_week_window` from the kept settings.
  Outcome<rules::Window> week_window(const std::string& week);
  // `employee_role_names` and `employee_location_names`, each read once per employee.
  Outcome<const std::vector<std::string>*> role_names(const std::string& employee_id);
  Outcome<const std::vector<std::string>*> location_names(const std::string& employee_id);
  // `read_availability` of the employee, every employee's being read at the first call.
  Outcome<const Availability*> availability(const std::string& employee_id);
  // The earliest start a shift of the employee can have and still end after `instant`; nullopt
  // when the stored shifts allow no such bound (times that are not integers, a failed read) or the
  // cache keeps none.
  std::optional<rules::Instant> earliest_start_reaching(const std::string& employee_id, rules::Instant instant);

 private:
  Outcome<void> read_all_availability();

  sqlite::Connection& db_;
  bool bounded_scans_;
  std::optional<Outcome<Json>> settings_;
  std::map<std::string, Outcome<rules::Window>, std::less<>> weeks_;
  std::optional<Outcome<void>> availability_read_;
  std::unordered_map<std::string, Outcome<Availability>> availability_;
  std::unordered_map<std::string, Outcome<std::vector<std::string>>> roles_;
  std::unordered_map<std::string, Outcome<std::vector<std::string>>> locations_;
};

// The warnings as one text, separated by "; ".
std::string join_warnings(const std::vector<std::string>& warnings);

// The normalised shift with its warnings, or the first hard error's text in check order (employee,
// settings, local times, duration, break, id, role, notes, location, overlap, shift name);
// database failures answer "Local database operation failed". Writes nothing.
Outcome<ShiftValidation> validate_shift(sqlite::Connection& db, const Json& request);
// The same answer, with what the cache keeps read once for all calls that share it.
Outcome<ShiftValidation> validate_shift(sqlite::Connection& db, const Json& request, ValidationCache& cache);

// The location as the catalogue spells it; an archived entry only when the shift keeps it. Fails
// like `check_catalog_reference`.
Outcome<std::string> check_shift_location(sqlite::Connection& db, const Json& request);

// True when the employee has no work locations or one equal to `location` ignoring ASCII case.
// Fails with "Local database operation failed".
Outcome<bool> employee_works_at(sqlite::Connection& db, std::string_view employee_id, std::string_view location);

}  // namespace qv
