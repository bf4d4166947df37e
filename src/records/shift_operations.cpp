/*
 * Handles the shift editor's save, duplicate and delete requests. Save and duplicate both go
 * through save_shift, which validates against a one-shift cache and returns warnings without
 * writing unless override is true. Otherwise it writes the row and answers with the stored shift's
 * JSON. Delete removes by id and uses the change count to spot a missing shift.
 */
#include "records/shift_operations.h"

#include "db/errors.h"
#include "db/transact.h"
#include "records/shift_json.h"
#include "records/shift_reads.h"
#include "records/shift_validation.h"
#include "records/shift_writes.h"

namespace qv {

namespace {
Outcome<BodyAnswer> save_shift(WorkspaceDb& db, const ShiftRequest& request, bool override) {
  ValidationCache facts(db, ValidationCache::Employees::one_shift);
  auto validation = validate_shift(db, request, facts);
  if (!validation) return fail(validation.error());
  // Warnings stop the save before anything is written.
  if (!validation->warnings.empty() && !override) {
    return BodyAnswer{warnings_result(validation->warnings), false};
  }
  if (auto stored = write_shift_row(db, validation->shift); !stored) return fail(stored.error());
  return BodyAnswer{shift_to_json(validation->shift)};
}
}  // namespace

Outcome<BodyAnswer> shift_save(WorkspaceDb& db, const Json& payload) {
  // Only a JSON true skips the warnings; an absent or any other override value does not.
  return save_shift(db, read_shift_request(payload), bool_key(payload, "override") == true);
}

Outcome<BodyAnswer> shift_duplicate(WorkspaceDb& db, const Json& payload) {
  auto id = read_text_arg(payload, "id", 36);
  if (!id) return fail(id.error());
  auto source = read_shift_by_id(db, *id);
  if (!source) return fail(kLocalDbError);
  // The copy is a new shift at the times the request gives.
  ShiftFields copy = shift_fields(*source);
  // Clearing the id makes the save store a new shift instead of overwriting the source.
  copy.id = std::nullopt;
  copy.start_local = text_key(payload, "startLocal");
  copy.end_local = text_key(payload, "endLocal");
  copy.start_fold = text_key(payload, "startFold");
  copy.end_fold = text_key(payload, "endFold");
  return save_shift(db, read_shift_request(copy), bool_key(payload, "override") == true);
}

Result shift_delete(WorkspaceDb& db, const Json& payload) {
  auto id = read_text_arg(payload, "id", 36);
  if (!id) return fail(id.error());
  auto removal = db.cached("DELETE FROM shifts WHERE id=?");
  if (!removal || !removal->bind(1, *id) || !removal->run()) return fail(kLocalDbError);
  // A delete that matched no row still runs without error, so only changes() reveals the missing
  // shift.
  if (db.changes() == 0) return fail("Shift no longer exists");
  return ok_result();
}

}  // namespace qv
