#include "records/shift_operations.h"

#include "db/data_helpers.h"
#include "db/errors.h"
#include "records/shift_json.h"
#include "records/shift_reads.h"
#include "records/shift_validation.h"
#include "records/shift_writes.h"

namespace qv {

Outcome<BodyAnswer> shift_save(WorkspaceDb& db, const Json& payload) {
  ValidationCache facts(db, ValidationCache::Employees::one_shift);
  auto validation = validate_shift(db, read_shift_request(payload), facts);
  if (!validation) return fail(validation.error());
  // Warnings stop the save before anything is written.
  if (!validation->warnings.empty() && bool_key(payload, "override") != true) {
    return BodyAnswer{warnings_result(validation->warnings), false};
  }
  if (auto stored = write_shift_row(db, validation->shift); !stored) return fail(stored.error());
  return BodyAnswer{shift_to_json(validation->shift)};
}

Outcome<BodyAnswer> shift_duplicate(WorkspaceDb& db, const Json& payload) {
  auto id = read_text_arg(payload, "id", 36);
  if (!id) return fail(id.error());
  auto source = read_shift_by_id(db, *id);
  if (!source) return fail(kLocalDbError);
  Json copy = shift_to_json(*source);
  copy.erase("id");
  for (const char* key : {"startLocal", "endLocal", "startFold", "endFold", "override"}) {
    const Json* value = find_key(payload, key);
    copy[key] = value != nullptr ? *value : Json(nullptr);
  }
  return shift_save(db, copy);
}

Result shift_delete(WorkspaceDb& db, const Json& payload) {
  auto id = read_text_arg(payload, "id", 36);
  if (!id) return fail(id.error());
  auto removal = db.cached("DELETE FROM shifts WHERE id=?");
  if (!removal || !removal->bind(1, *id) || !removal->run()) return fail(kLocalDbError);
  if (db.changes() == 0) return fail("Shift no longer exists");
  return ok_result();
}

}  // namespace qv
