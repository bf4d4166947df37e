/*
 * Handles the shift editor's operations: a save validates and stores one shift inside a
 * transaction, a duplicate rebuilds a stored shift's JSON with new local times and sends it
 * through that same save, and a delete removes one row by id and records the change.
 */
#include "db/shift_operations.h"

#include "db/data_helpers.h"
#include "db/errors.h"
#include "db/shift_validation.h"
#include "db/shifts.h"

namespace qv {

Result shift_save(WorkspaceDb& db, const Json& payload) {
  auto transaction = sqlite::Transaction::begin(db);
  if (!transaction) return fail(kLocalDbError);
  auto validation = validate_shift(db, payload);
  if (!validation) return fail(validation.error());
  // Warnings stop the save unless `override` is the boolean true, and they are answered before any
  // write or commit.
  if (!validation->warnings.empty() && bool_key(payload, "override") != true) {
    return warnings_result(validation->warnings);
  }
  if (auto stored = upsert_shift(db, validation->shift); !stored) return fail(stored.error());
  if (!transaction->commit()) return fail(kLocalDbError);
  return std::move(validation->shift);
}

Result shift_duplicate(WorkspaceDb& db, const Json& payload) {
  auto id = read_text_arg(payload, "id", 36);
  if (!id) return fail(id.error());
  auto source = read_shift_by_id(db, *id);
  if (!source) return fail(kLocalDbError);
  Json copy = shift_to_json(*source);
  // The source's id is removed, and each listed key absent from the payload becomes null rather
  // than keeping the source's value, so the copy's times come only from the request.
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
  auto transaction = sqlite::Transaction::begin(db);
  if (!transaction) return fail(kLocalDbError);
  auto removal = db.cached("DELETE FROM shifts WHERE id=?");
  if (!removal || !removal->bind(1, *id) || !removal->run()) return fail(kLocalDbError);
  if (db.changes() == 0) return fail("Shift no longer exists");
  if (auto recorded = record_change(db, "shift_delete"); !recorded) return fail(recorded.error());
  if (!transaction->commit()) return fail(kLocalDbError);
  return ok_result();
}

}  // namespace qv
