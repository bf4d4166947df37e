#include "location_schedule/publish.h"

#include "db/errors.h"
#include "db/transact.h"
#include "location_schedule/week_document.h"
#include "platform/clock.h"
#include "records/catalog_rows.h"
#include "rules/time_model.h"

namespace qv {

Outcome<BodyAnswer> publish(WorkspaceDb& db, const Json& payload) {
  auto week = read_text_arg(payload, "week", 10);
  if (!week) return fail(week.error());
  std::optional<std::string> location;
  if (auto text = text_key(payload, "location")) {
    // Only validates: the request's own spelling is what gets published and filtered on.
    auto known = check_catalog_reference(db, Catalog::locations, *text, ArchivedEntries::accepted);
    if (!known) return fail(known.error());
    location = std::string(*text);
  }
  // Publishing keeps a snapshot of the schedule and changes none of it: no change record.
  auto document = build_week_document(db, *week, location);
  if (!document) return fail(document.error());
  auto insert = db.cached("INSERT INTO published_schedule_snapshots VALUES(?,?,?,?)");
  if (!insert ||
      !insert->bind_all(new_record_id(), *week, rules::format_utc_datetime(platform::now()), dump_json(*document)) ||
      !insert->run()) {
    return fail(kLocalDbError);
  }
  if (!location) {
    auto status = db.cached(
        "INSERT INTO schedule_weeks VALUES(?,'Published') ON CONFLICT(week) DO UPDATE SET status='Published'");
    if (!status || !status->bind(1, *week) || !status->run()) return fail(kLocalDbError);
  }
  return BodyAnswer{ok_result(), false};
}

}  // namespace qv
