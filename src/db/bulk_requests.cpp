/*
 * Checks the page's request id and reads and writes the bulk_requests table, which maps that id to
 * the JSON text of the operation's answer.
 */
#include "db/bulk_requests.h"

#include "db/errors.h"
#include "platform/uuid.h"

namespace qv {

Outcome<std::string_view> read_request_id(const Json& payload) {
  auto id = read_text_arg(payload, "requestId", 36);
  if (!id) return fail(id.error());
  // Within 36 characters only the plain and hyphenated forms can parse.
  if (!platform::is_uuid_text(*id)) return fail("Invalid request ID");
  return *id;
}

Outcome<std::optional<Json>> stored_bulk_result(sqlite::Connection& db, std::string_view request_id) {
  auto lookup = db.cached("SELECT result FROM bulk_requests WHERE id=?");
  // A failure to prepare or bind counts as no stored result, so the operation runs rather than
  // failing.
  if (!lookup || !lookup->bind(1, request_id)) return std::optional<Json>();
  auto row = lookup->step();
  // A step error and an empty result both mean none.
  if (!row || !*row) return std::optional<Json>();
  auto text = lookup->text(0);
  // A row was found, so an unreadable result is an error rather than a miss, and the operation is
  // not repeated.
  if (!text) return fail(kStoredResultError);
  auto result = parse_json(*text);
  if (!result) return fail(kStoredResultError);
  return std::optional<Json>(std::move(*result));
}

Outcome<void> store_bulk_result(sqlite::Connection& db, std::string_view request_id, const Json& result) {
  auto insert = db.cached("INSERT INTO bulk_requests VALUES(?,?)");
  // The answer is stored as compact JSON text, the form stored_bulk_result parses back.
  if (!insert || !insert->bind_all(request_id, dump_json(result)) || !insert->run()) return fail(kLocalDbError);
  return {};
}

}  // namespace qv
