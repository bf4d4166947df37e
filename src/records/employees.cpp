#include "records/employees.h"

#include "db/errors.h"
#include "db/transact.h"
#include "platform/uuid.h"
#include "records/catalog_rows.h"

#include <algorithm>
#include <charconv>
#include <set>
#include <vector>

namespace qv {

Outcome<std::optional<int64_t>> read_weekly_minutes_arg(const Json& payload, std::string_view key) {
  const Json* value = find_key(payload, key);
  if (value == nullptr || value->is_null()) return std::optional<int64_t>();
  auto minutes = json_integer(*value);
  if (!minutes || *minutes < 0 || *minutes > 10080) {
    return std::unexpected(std::string("Weekly hours must be between 0 and 168"));
  }
  return std::optional<int64_t>(*minutes);
}

namespace {
constexpr const char* kEmployeeColumns = "id,name,role,email,phone,target_minutes,max_minutes,active";

sqlite::DbResult<EmployeeRow> employee_from_row(const sqlite::Statement& stmt) {
  auto row = stmt.columns<std::string, std::string, std::string, std::string, std::string, std::optional<int64_t>,
                          std::optional<int64_t>, int64_t>();
  if (!row) return std::unexpected(row.error());
  auto& [id, name, role, email, phone, target, max, active] = *row;
  return EmployeeRow{std::move(id), std::move(name), std::move(role), std::move(email), std::move(phone),
                     target,        max,             active != 0};
}

// The members of an Employee object in key order, each handed to the writer's call for its kind:
// `flag`, `text`, `names` (a list of texts) and `minutes` (an integer or null). The tree, its text
// and its equality key are all written from here, so they cannot disagree on a key or its place.
template <class Writer>
void for_each_employee_member(const EmployeeRecord& employee, Writer& writer) {
  const EmployeeRow& row = employee.row;
  writer.flag("active", row.active);
  writer.text("email", row.email);
  writer.text("id", row.id);
  writer.names("locations", employee.locations);
  writer.minutes("maxMinutes", row.max_minutes);
  writer.text("name", row.name);
  writer.text("phone", row.phone);
  writer.text("role", row.role);
  writer.names("roles", employee.roles);
  writer.minutes("targetMinutes", row.target_minutes);
}

class TreeWriter {
 public:
  void flag(const char* key, bool value) { add(key, value); }
  void text(const char* key, const std::string& value) { add(key, value); }
  void names(const char* key, const std::vector<std::string>& value) { add(key, value); }
  void minutes(const char* key, const std::optional<int64_t>& value) { add(key, value ? Json(*value) : Json()); }
  Json take() { return Json(std::move(object_)); }

 private:
  // Keys come in order, so each lands at the end of the map.
  void add(const char* key, Json value) { object_.emplace_hint(object_.end(), key, std::move(value)); }
  Json::object_t object_;
};

class TextWriter {
 public:
  explicit TextWriter(std::string& out) : out_(out) {}
  void flag(const char* key, bool value) { member(key) += value ? "true" : "false"; }
  void text(const char* key, const std::string& value) { append_json_text(value, member(key)); }
  void names(const char* key, const std::vector<std::string>& value) {
    member(key) += '[';
    for (size_t i = 0; i < value.size(); ++i) {
      if (i > 0) out_ += ',';
      append_json_text(value[i], out_);
    }
    out_ += ']';
  }
  void minutes(const char* key, const std::optional<int64_t>& value) {
    if (!value) {
      member(key) += "null";
      return;
    }
    char digits[24];
    member(key).append(digits, std::to_chars(digits, digits + sizeof digits, *value).ptr);
  }

 private:
  std::string& member(const char* key) {
    out_ += first_ ? '{' : ',';
    first_ = false;
    out_ += '"';
    out_ += key;
    out_ += "\":";
    return out_;
  }
  std::string& out_;
  bool first_ = true;
};

// Null members are left out of an equality key, as append_equality_key leaves them.
class EqualityWriter {
 public:
  explicit EqualityWriter(std::string& out) : out_(out) {}
  void flag(const char* key, bool value) { member(key) += value ? 't' : 'f'; }
  void text(const char* key, const std::string& value) { append_equality_text(value, member(key)); }
  void names(const char* key, const std::vector<std::string>& value) {
    member(key) += '[';
    for (const std::string& name : value) append_equality_text(name, out_);
    out_ += ']';
  }
  void minutes(const char* key, const std::optional<int64_t>& value) {
    if (value) append_equality_integer(*value, member(key));
  }

 private:
  std::string& member(const char* key) {
    append_equality_text(key, out_);
    return out_;
  }
  std::string& out_;
};

// The lists the employee holds now; none when the payload names no employee.
Outcome<std::vector<std::string>> held_names(sqlite::Connection& db, const Json& payload,
                                             Outcome<std::vector<std::string>> (*reader)(sqlite::Connection&,
                                                                                         std::string_view)) {
  auto id = text_key(payload, "id");
  if (!id) return std::vector<std::string>();
  return reader(db, *id);
}

// The roles the payload asks for, before any catalogue check: `roles` when the key is there at
// all, otherwise the single `role`, registered in the catalogue as it comes.
Outcome<std::vector<std::string>> requested_roles(sqlite::Connection& db, const Json& payload) {
  const Json* roles = find_key(payload, "roles");
  if (roles == nullptr) {
    auto role = read_text_arg(payload, "role", 100);
    if (!role) return fail(role.error());
    std::string_view trimmed = trim_unicode(*role);
    if (auto ensured = ensure_role_entry(db, trimmed); !ensured) return fail(ensured.error());
    if (trimmed.empty()) return std::vector<std::string>();
    return std::vector<std::string>{std::string(trimmed)};
  }
  if (!roles->is_array()) return fail("Roles must be an array");
  std::vector<std::string> requested;
  requested.reserve(roles->size());
  for (const Json& role : *roles) {
    if (!role.is_string()) return fail("Invalid role");
    requested.push_back(role.get_ref<const std::string&>());
  }
  // Counted as sent, before duplicates fold together.
  if (requested.size() > 20) return fail("An employee may have up to 20 roles");
  return requested;
}

// Catalogue spellings in order of first mention. A role the employee already held may be archived;
// a new one must be active.
Outcome<std::vector<std::string>> final_roles(sqlite::Connection& db, const std::vector<std::string>& requested,
                                              const std::vector<std::string>& held) {
  std::vector<std::string> roles;
  for (const std::string& role : requested) {
    if (trim_unicode(role).empty()) return fail("Choose a named role");
    // An archived entry stays only where the employee already holds it.
    auto archived = contains_ignoring_ascii_case(held, role) ? ArchivedEntries::accepted : ArchivedEntries::refused;
    auto spelling = check_catalog_reference(db, Catalog::roles, role, archived);
    if (!spelling) return fail(spelling.error());
    if (std::ranges::find(roles, *spelling) == roles.end()) roles.push_back(std::move(*spelling));
  }
  return roles;
}

// Without the key the stored list stays as it is; otherwise catalogue spellings in byte order.
Outcome<std::vector<std::string>> final_locations(sqlite::Connection& db, const Json& payload,
                                                  std::vector<std::string> held) {
  const Json* locations = find_key(payload, "locations");
  if (locations == nullptr) return held;
  if (!locations->is_array() || locations->size() > 100) return fail("Choose at most 100 work locations");
  std::set<std::string> chosen;
  for (const Json& location : *locations) {
    if (!location.is_string() || location.get_ref<const std::string&>().empty()) {
      return fail("Choose a named work location");
    }
    const std::string& name = location.get_ref<const std::string&>();
    // An archived entry stays only where the employee already holds it.
    auto archived = contains_ignoring_ascii_case(held, name) ? ArchivedEntries::accepted : ArchivedEntries::refused;
    auto spelling = check_catalog_reference(db, Catalog::locations, name, archived);
    if (!spelling) return fail(spelling.error());
    chosen.insert(std::move(*spelling));
  }
  return std::vector<std::string>(chosen.begin(), chosen.end());
}

// Deletes the employee's stored list and inserts `names` in their order.
Outcome<void> replace_list(sqlite::Connection& db, const char* delete_sql, const char* insert_sql,
                           std::string_view employee_id, const std::vector<std::string>& names) {
  auto erase = db.cached(delete_sql);
  if (!erase || !erase->bind(1, employee_id) || !erase->run()) return fail(kLocalDbError);
  for (const std::string& name : names) {
    auto insert = db.cached(insert_sql);
    if (!insert || !insert->bind_all(employee_id, name) || !insert->run()) return fail(kLocalDbError);
  }
  return {};
}
}  // namespace

Outcome<std::optional<EmployeeRow>> read_employee_row(sqlite::Connection& db, std::string_view employee_id) {
  auto stmt = db.cached(std::string("SELECT ") + kEmployeeColumns + " FROM employees WHERE id=?");
  if (!stmt || !stmt->bind(1, employee_id)) return fail(kLocalDbError);
  auto row = stmt->step();
  if (!row) return fail(kLocalDbError);
  if (!*row) return std::optional<EmployeeRow>();
  auto employee = employee_from_row(*stmt);
  if (!employee) return fail(kLocalDbError);
  return std::optional<EmployeeRow>(std::move(*employee));
}

Outcome<std::vector<EmployeeRecord>> read_employee_records(sqlite::Connection& db) {
  std::vector<EmployeeRecord> employees;
  {
    auto stmt = db.cached(std::string("SELECT ") + kEmployeeColumns +
                          " FROM employees ORDER BY active DESC,name COLLATE NOCASE");
    if (!stmt) return fail(kLocalDbError);
    for (;;) {
      auto row = stmt->step();
      if (!row) return fail(kLocalDbError);
      if (!*row) break;
      auto employee = employee_from_row(*stmt);
      if (!employee) return fail(kLocalDbError);
      employees.push_back(EmployeeRecord{std::move(*employee), {}, {}});
    }
  }
  // One query per list for everyone rather than two per employee: this runs inside `load`, the
  // week document and the filler.
  auto roles = all_employee_role_names(db);
  if (!roles) return fail(roles.error());
  auto locations = all_employee_location_names(db);
  if (!locations) return fail(locations.error());
  for (EmployeeRecord& employee : employees) {
    auto take = [&employee](NamesByEmployee& names) {
      auto found = names.find(employee.row.id);
      return found == names.end() ? std::vector<std::string>() : std::move(found->second);
    };
    employee.roles = take(*roles);
    employee.locations = take(*locations);
  }
  return employees;
}

Json employee_json(const EmployeeRecord& employee) {
  TreeWriter writer;
  for_each_employee_member(employee, writer);
  return writer.take();
}

Json employees_json(const std::vector<EmployeeRecord>& employees) {
  Json::array_t list;
  list.reserve(employees.size());
  for (const EmployeeRecord& employee : employees) list.push_back(employee_json(employee));
  return Json(std::move(list));
}

void append_employees_json(const std::vector<EmployeeRecord>& employees, std::string& out) {
  out += '[';
  for (size_t i = 0; i < employees.size(); ++i) {
    if (i > 0) out += ',';
    TextWriter writer(out);
    for_each_employee_member(employees[i], writer);
    out += '}';
  }
  out += ']';
}

void append_employees_equality_key(const std::vector<EmployeeRecord>& employees, std::string& out) {
  out += '[';
  for (const EmployeeRecord& employee : employees) {
    out += '{';
    EqualityWriter writer(out);
    for_each_employee_member(employee, writer);
    out += '}';
  }
  out += ']';
}

Result employee_save(WorkspaceDb& db, const Json& payload) {
  auto name_arg = read_text_arg(payload, "name", 200);
  if (!name_arg) return fail(name_arg.error());
  std::string name(trim_unicode(*name_arg));
  if (name.empty()) return fail("Employee name is required");

  auto held_roles = held_names(db, payload, employee_role_names);
  if (!held_roles) return fail(held_roles.error());
  auto requested = requested_roles(db, payload);
  if (!requested) return fail(requested.error());
  auto roles = final_roles(db, *requested, *held_roles);
  if (!roles) return fail(roles.error());

  auto held_locations = held_names(db, payload, employee_location_names);
  if (!held_locations) return fail(held_locations.error());
  auto locations = final_locations(db, payload, std::move(*held_locations));
  if (!locations) return fail(locations.error());

  // Contact limits are in bytes, as stored.
  std::string_view email = text_key(payload, "email").value_or("");
  std::string_view phone = text_key(payload, "phone").value_or("");
  if (phone.size() > 80 || email.size() > 320) return fail("Contact information is too long");

  // Kept exactly as sent: another text form of the same UUID is another employee.
  auto sent_id = text_key(payload, "id");
  std::string id = sent_id ? std::string(*sent_id) : new_record_id();
  if (!platform::is_uuid_text(id)) return fail("Invalid employee ID");

  auto active = bool_key(payload, "active");
  if (!active) return fail("Active status required");
  auto target = read_weekly_minutes_arg(payload, "targetMinutes");
  if (!target) return fail(target.error());
  auto max = read_weekly_minutes_arg(payload, "maxMinutes");
  if (!max) return fail(max.error());

  auto upsert = db.cached(
      "INSERT INTO employees VALUES(?,?,?,?,?,?,?,?) ON CONFLICT(id) DO UPDATE SET name=excluded.name,"
      "role=excluded.role,email=excluded.email,phone=excluded.phone,target_minutes=excluded.target_minutes,"
      "max_minutes=excluded.max_minutes,active=excluded.active");
  std::string first_role = roles->empty() ? std::string() : roles->front();
  if (!upsert ||
      !upsert->bind_all(id, name, first_role, email, phone, *target, *max, static_cast<int64_t>(*active)) ||
      !upsert->run()) {
    return fail(kLocalDbError);
  }
  if (auto written = replace_list(db, "DELETE FROM employee_roles WHERE employee_id=?",
                                  "INSERT INTO employee_roles VALUES(?,?)", id, *roles);
      !written) {
    return fail(written.error());
  }
  if (auto written = replace_list(db, "DELETE FROM employee_locations WHERE employee_id=?",
                                  "INSERT INTO employee_locations VALUES(?,?)", id, *locations);
      !written) {
    return fail(written.error());
  }
  // The saved employee as the listing reads it back (the same row, roles and locations in the same
  // order), without listing every employee for the one answer.
  auto row = read_employee_row(db, id);
  if (!row || !*row) return fail(kLocalDbError);
  auto saved_roles = employee_role_names(db, id);
  auto saved_locations = employee_location_names(db, id);
  if (!saved_roles || !saved_locations) return fail(kLocalDbError);
  return employee_json(EmployeeRecord{std::move(**row), std::move(*saved_roles), std::move(*saved_locations)});
}

std::optional<Json> find_entry_by_id(Json list, std::string_view id) {
  if (!list.is_array()) return std::nullopt;
  for (Json& entry : list) {
    if (text_key(entry, "id") == id) return std::move(entry);
  }
  return std::nullopt;
}

}  // namespace qv
