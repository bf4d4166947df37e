/*
 * Validates single staffing requirement rows and upserts them, and provides the single-row save
 * and delete operations. write_requirement_row is the shared writer. It checks the times through
 * requirement_interval using the caller's zone, resolves role and location against the catalogues,
 * bounds the headcount and the per-date row count, then upserts all eleven columns by id.
 * save_requirement_row reads the zone once and calls it, and requirement_save forwards its payload
 * there. No code here opens a transaction.
 */
#include "staffing/requirement_rows.h"

#include "db/errors.h"
#include "db/transact.h"
#include "platform/uuid.h"
#include "records/catalog_rows.h"
#include "records/company_settings.h"
#include "staffing/requirements.h"

namespace qv {

Outcome<SavedRequirementRow> write_requirement_row(sqlite::Connection& db, const Json& request,
                                                   CompanyZone& zone) {
  // This call only validates. The stored start, end, folds and break are the request's own values,
  // bound again below.
  if (auto interval = requirement_interval(requirement_times(request), zone); !interval) return fail(interval.error());
  auto role = check_catalog_reference(db, Catalog::roles, text_key(request, "role").value_or(""), ArchivedEntries::refused);
  if (!role) return fail(role.error());
  auto location = check_catalog_reference(db, Catalog::locations, text_key(request, "location").value_or(""), ArchivedEntries::refused);
  if (!location) return fail(location.error());
  auto headcount = integer_key(request, "headcount");
  // A missing headcount fails with the same message as one out of range.
  if (!headcount || *headcount < 1 || *headcount > 100) return fail("Required employees must be between 1 and 100");
  auto sent_id = text_key(request, "id");
  std::string id = sent_id ? std::string(*sent_id) : new_record_id();
  // Any RFC 9562 text form is kept exactly as sent.
  if (!platform::is_uuid_text(id)) return fail("Invalid staffing ID");

  auto date = text_key(request, "date");
  // Leaving out the row's own id lets an update pass. With 100 rows already on the date, a new id
  // fails, while re-saving one of those rows counts 99 and succeeds.
  auto per_date = db.cached("SELECT count(*) FROM staffing_requirements WHERE date=? AND id<>?");
  if (!per_date || !per_date->bind(1, date) || !per_date->bind(2, id)) return fail(kLocalDbError);
  auto counted = per_date->step();
  if (!counted || !*counted) return fail(kLocalDbError);
  auto rows_on_date = per_date->integer(0);
  if (!rows_on_date) return fail(kLocalDbError);
  if (*rows_on_date >= 100) return fail("At most 100 staffing intervals per date");
  per_date->reset();

  // Wrapping shiftName lets the shared text reader enforce its 100-character limit. A missing name
  // is stored as empty text.
  Json name_arg{{"name", text_key(request, "shiftName").value_or("")}};
  auto shift_name = read_text_arg(name_arg, "name", 100);
  if (!shift_name) return fail(shift_name.error());

  // The binds follow the table's column order. An existing id has every column overwritten, not
  // merged.
  auto insert = db.cached(
      "INSERT INTO staffing_requirements VALUES(?,?,?,?,?,?,?,?,?,?,?) ON CONFLICT(id) DO UPDATE SET "
      "date=excluded.date,start=excluded.start,end=excluded.end,break_minutes=excluded.break_minutes,"
      "role=excluded.role,location=excluded.location,headcount=excluded.headcount,start_fold=excluded.start_fold,"
      "end_fold=excluded.end_fold,shift_name=excluded.shift_name");
  if (!insert || !insert->bind(1, id) || !insert->bind(2, date) ||
      !insert->bind(3, text_key(request, "start")) ||
      !insert->bind(4, text_key(request, "end")) ||
      !insert->bind(5, integer_key(request, "breakMinutes")) || !insert->bind(6, *role) ||
      !insert->bind(7, *location) || !insert->bind(8, *headcount) ||
      !insert->bind(9, text_key(request, "startFold")) ||
      !insert->bind(10, text_key(request, "endFold")) || !insert->bind(11, *shift_name) ||
      !insert->run()) {
    return fail(kLocalDbError);
  }
  return SavedRequirementRow{std::move(id), std::move(*location)};
}

Result save_requirement_row(sqlite::Connection& db, const Json& request) {
  CompanyZone zone(db);
  auto saved = write_requirement_row(db, request, zone);
  if (!saved) return fail(saved.error());
  return Json{{"id", std::move(saved->id)}};
}

Result requirement_save(WorkspaceDb& db, const Json& payload) {
  return save_requirement_row(db, payload);
}

Result requirement_delete(WorkspaceDb& db, const Json& payload) {
  // The change is recorded even when no row had the id.
  auto id = read_text_arg(payload, "id", 36);
  if (!id) return fail(id.error());
  auto remove = db.cached("DELETE FROM staffing_requirements WHERE id=?");
  if (!remove || !remove->bind(1, *id) || !remove->run()) return fail(kLocalDbError);
  return ok_result();
}

}  // namespace qv
