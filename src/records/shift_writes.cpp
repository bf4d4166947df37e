/*
 * Writes one shift row with a single upsert keyed on id: a new id inserts a row, an existing id
 * has every other column replaced. write_shift_row does only that; upsert_shift then adds the
 * "shift_save" change record. Neither opens or commits a transaction.
 */
#include "records/shift_writes.h"

#include "db/errors.h"
#include "db/transact.h"

namespace qv {

namespace {
// On a conflict every column except id is overwritten in place.
constexpr const char* kUpsertSql =
    "INSERT INTO shifts(id,employee_id,start_utc,end_utc,timezone,start_local,end_local,break_minutes,role,notes,"
    "location,shift_name) VALUES(?,?,?,?,?,?,?,?,?,?,?,?) ON CONFLICT(id) DO UPDATE SET "
    "employee_id=excluded.employee_id,start_utc=excluded.start_utc,end_utc=excluded.end_utc,"
    "timezone=excluded.timezone,start_local=excluded.start_local,end_local=excluded.end_local,"
    "break_minutes=excluded.break_minutes,role=excluded.role,notes=excluded.notes,location=excluded.location,"
    "shift_name=excluded.shift_name";
}  // namespace

Outcome<void> write_shift_row(sqlite::Connection& db, const Shift& shift) {
  auto upsert = db.cached(kUpsertSql);
  if (!upsert ||
      !upsert->bind_all(shift.id(), shift.employee_id(), shift.start_utc, shift.end_utc, shift.timezone(),
                        shift.start_local(), shift.end_local(), shift.break_minutes, shift.role(), shift.notes(),
                        shift.location(), shift.shift_name()) ||
      !upsert->run()) {
    return fail(kLocalDbError);
  }
  return {};
}

Outcome<void> upsert_shift(sqlite::Connection& db, const Shift& shift) {
  // The change record is made only after a successful row write; a failed write returns its error
  // without recording.
  if (auto written = write_shift_row(db, shift); !written) return written;
  return record_change(db, "shift_save");
}

}  // namespace qv
