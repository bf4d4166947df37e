/*
 * Lists, saves and deletes shift templates. A save checks the id, name, times, break, role and
 * location in that order, and calls ensure_role_entry for a nonempty role. It then upserts the row
 * and answers with the template as the listing shows it. A delete is by id and succeeds even when
 * nothing matched.
 */
#include "records/shift_templates.h"

#include "db/errors.h"
#include "db/transact.h"
#include "platform/uuid.h"
#include "records/catalog_rows.h"
#include "records/employees.h"
#include "rules/time_model.h"

namespace qv {

Result list_shift_templates(sqlite::Connection& db) {
  // Rows come ordered by name, and each becomes an object with its keys in alphabetical order.
  auto stmt = db.cached("SELECT id,name,start,end,break_minutes,role,location FROM shift_templates ORDER BY name");
  if (!stmt) return fail(kLocalDbError);
  Json templates = Json::array();
  for (;;) {
    auto row = stmt->step();
    if (!row) return fail(kLocalDbError);
    if (!*row) return templates;
    auto columns =
        stmt->columns<std::string, std::string, std::string, std::string, int64_t, std::string, std::string>();
    if (!columns) return fail(kLocalDbError);
    auto& [id, name, start, end, break_minutes, role, location] = *columns;
    templates.push_back(Json{{"breakMinutes", break_minutes},
                             {"end", std::move(end)},
                             {"id", std::move(id)},
                             {"location", std::move(location)},
                             {"name", std::move(name)},
                             {"role", std::move(role)},
                             {"start", std::move(start)}});
  }
}

Result template_save(WorkspaceDb& db, const Json& payload) {
  // Kept exactly as sent: another text form of the same UUID is another shift type.
  auto sent_id = text_key(payload, "id");
  // With no id sent a new one is made; either way it must pass the UUID text check.
  std::string id = sent_id ? std::string(*sent_id) : new_record_id();
  if (!platform::is_uuid_text(id)) return fail("Invalid shift type ID");

  auto name = read_text_arg(payload, "name", 200);
  if (!name) return fail(name.error());
  if (trim_unicode(*name).empty()) return fail("Shift name required");

  auto start = read_text_arg(payload, "start", 5);
  if (!start) return fail(start.error());
  auto end = read_text_arg(payload, "end", 5);
  if (!end) return fail(end.error());
  // The end is parsed before the start, so when both are malformed the end's error is the one
  // reported.
  auto end_minute = rules::parse_time_minutes(*end);
  if (!end_minute) return fail(end_minute.error());
  auto start_minute = rules::parse_time_minutes(*start);
  if (!start_minute) return fail(start_minute.error());
  // An end at or before the start lies on the next day.
  int duration = (*end_minute - *start_minute + 1440) % 1440;
  if (duration == 0) return fail("Shift must have positive duration");

  auto break_minutes = integer_key(payload, "breakMinutes");
  // The break must be a nonnegative integer below the duration, so an 8-hour template allows at
  // most 479 minutes.
  if (!break_minutes || *break_minutes < 0 || *break_minutes >= duration) return fail("Invalid break");

  auto role = read_text_arg(payload, "role", 100);
  if (!role) return fail(role.error());
  // A missing or non-text location is checked as the empty text, and archived locations are
  // refused.
  auto location = check_catalog_reference(db, Catalog::locations, text_key(payload, "location").value_or(""), ArchivedEntries::refused);
  if (!location) return fail(location.error());
  if (!role->empty()) {
    if (auto ensured = ensure_role_entry(db, *role); !ensured) return fail(ensured.error());
  }

  auto upsert = db.cached(
      "INSERT INTO shift_templates(id,name,start,end,break_minutes,role,location) VALUES(?,?,?,?,?,?,?) "
      "ON CONFLICT(id) DO UPDATE SET name=excluded.name,start=excluded.start,end=excluded.end,"
      "break_minutes=excluded.break_minutes,role=excluded.role,location=excluded.location");
  if (!upsert || !upsert->bind_all(id, *name, *start, *end, *break_minutes, *role, *location) || !upsert->run()) {
    return fail(kLocalDbError);
  }
  auto templates = list_shift_templates(db);
  if (!templates) return templates;
  // Rereading through the listing makes the answer match what list_shift_templates shows; a saved
  // row missing from it counts as a database failure.
  auto saved = find_entry_by_id(std::move(*templates), id);
  if (!saved) return fail(kLocalDbError);
  return std::move(*saved);
}

Result template_delete(WorkspaceDb& db, const Json& payload) {
  auto id = read_text_arg(payload, "id", 36);
  if (!id) return fail(id.error());
  auto erase = db.cached("DELETE FROM shift_templates WHERE id=?");
  // Deleting an id that names no template still answers ok.
  if (!erase || !erase->bind(1, *id) || !erase->run()) return fail(kLocalDbError);
  return ok_result();
}

}  // namespace qv
