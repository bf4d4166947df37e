/*
 * Records a schedule change inside the caller's open transaction: published weeks become Changed,
 * then an audit row with a new id, the event and the current UTC time is added; any failure
 * becomes the generic local database error.
 */
#include "db/transact.h"

#include "db/errors.h"
#include "platform/clock.h"
#include "platform/uuid.h"
#include "rules/time_model.h"

namespace qv {

std::string new_record_id() { return platform::new_uuid_v4(); }

Outcome<void> record_change(sqlite::Connection& db, std::string_view event) {
  auto mark = db.cached("UPDATE schedule_weeks SET status='Changed' WHERE status='Published'");
  if (!mark || !mark->run()) return std::unexpected(std::string(kLocalDbError));
  auto insert = db.cached("INSERT INTO local_audit_events VALUES(?,?,?)");
  if (!insert || !insert->bind_all(new_record_id(), event, rules::format_utc_datetime(platform::now())) ||
      !insert->run()) {
    return std::unexpected(std::string(kLocalDbError));
  }
  return {};
}

}  // namespace qv
