#pragma once
// The one check every path that writes or proposes a shift goes through. It reads through the
// caller's connection, inside the caller's transaction, so rows written earlier in the same
// transaction count like stored ones.

#include "db/json_args.h"
#include "db/sqlite.h"
#include "records/availability.h"
#include "records/company_settings.h"
#include "records/shift_record.h"
#include "rules/time_model.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace qv {

// A shift's fields checked as a request's arguments are (`read_shift_request` of a request, or of
// ShiftFields built like one): what validation takes. Each checked field holds its text or its
// check's failure, so that validation still answers the first failure in its check order. The
// texts are views into what was read, which must outlive this.
struct ShiftRequest {
  Outcome<std::string_view> employee_id;       // at most 36 characters
  std::optional<std::string_view> id;          // a text id; without one, the shift is a new one
  Outcome<std::string_view> start_local;       // at most 16 characters each
  Outcome<std::string_view> end_local;
  std::optional<std::string_view> start_fold;  // a text fold, or none
  std::optional<std::string_view> end_fold;
  std::optional<int64_t> break_minutes;
  Outcome<std::string_view> role;              // at most 100 characters
  Outcome<std::string_view> notes;             // at most 2000 characters
  std::string_view location;                   // empty when absent or not a text
  Outcome<std::string_view> shift_name;        // at most 100 characters; empty when absent or not a text
};

// A shift's fields unchecked, as they stand in a request or as an operation builds them from
// records it holds: nullopt is absent (or, in a request, of another type). Validation never takes
// these: `read_shift_request` checks them into a ShiftRequest first. The views must outlive the
// ShiftRequest made of them.
struct ShiftFields {
  std::optional<std::string_view> employee_id, id, start_local, end_local, start_fold, end_fold;
  std::optional<int64_t> break_minutes;
  std::optional<std::string_view> role, notes, location, shift_name;
};

// The fields read with the checks a request's arguments get.
ShiftRequest read_shift_request(const ShiftFields& fields);
ShiftRequest read_shift_request(const Json& request);
// The fields of a request as they stand, each nullopt when absent or of another type; views into
// `request`.
ShiftFields shift_fields(const Json& request);
// The fields of a shift as it stands, for an operation that saves a changed copy of it.
ShiftFields shift_fields(const Shift& shift);

struct ShiftValidation {
  Shift shift;                        // the normalised shift
  std::vector<std::string> warnings;  // overridable findings, in check order
};

// What validation reads besides the shifts, kept across the validations of one operation (a lone
// validation is handed one too, for one shift): the company settings, week windows and every
// employee's availability (one read of each whole list instead of a scan of it per validation).
// Only for an operation that writes nothing but validated shifts (and their change records) while
// it lasts: such writes change none of this.
class ValidationCache {
 public:
  // How the operation looks employees up. One shift: each fact is read alone, for that employee.
  // Each employee once (or more often): every employee's availability is read in one go.
  enum class Employees { one_shift, each_once };

  // The settings are read when a validation first reaches them, after the employee's checks: an
  // operation that has not read them already.
  explicit ValidationCache(sqlite::Connection& db, Employees employees = Employees::each_once)
      : db_(db), employees_(employees) {}
  // The settings the operation has read already.
  ValidationCache(sqlite::Connection& db, const CompanySettings& settings, Employees employees = Employees::each_once)
      : db_(db), employees_(employees), settings_(Outcome<CompanySettings>(settings)) {}

  // The settings handed over, else `require_company_settings` read on first use.
  const Outcome<CompanySettings>& settings();
  // `company_week_window` of the kept settings.
  Outcome<rules::Window> week_window(const std::string& week);
  // `employee_role_names` and `employee_location_names`, each read once per employee.
  Outcome<const std::vector<std::string>*> role_names(const std::string& employee_id);
  Outcome<const std::vector<std::string>*> location_names(const std::string& employee_id);
  // `read_availability` of the employee; unless for one shift, every employee's is read at the
  // first call.
  Outcome<const Availability*> availability(const std::string& employee_id);

 private:
  Outcome<void> read_all_availability();

  sqlite::Connection& db_;
  Employees employees_;
  std::optional<Outcome<CompanySettings>> settings_;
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
Outcome<ShiftValidation> validate_shift(sqlite::Connection& db, const ShiftRequest& request, ValidationCache& facts);

}  // namespace qv
