#pragma once
// Small helpers every data operation shares: record identifiers, the change record and the
// transaction that ends with it.

#include "db/errors.h"
#include "db/json_args.h"
#include "db/sqlite.h"

#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace qv {

// A new random version-4 UUID, lower-case hyphenated. Never fails (without an entropy source the
// process ends).
std::string new_record_id();

// Inside the caller's transaction: every Published week becomes Changed and one audit event is added.
// Fails with "Local database operation failed".
Outcome<void> record_change(sqlite::Connection& db, std::string_view event);

// The answer of a transaction body that decides for itself whether it changed anything.
struct BodyAnswer {
  Json answer;
  bool changed = true;  // false: nothing was written; commit without recording a change
};

// The one place where a writing operation begins, records its change and commits: begins a
// write transaction, runs `body` (returning a Result, or an Outcome<BodyAnswer>), records the
// change `event` and commits, then answers the body's value. The body's failure is answered
// unchanged; a failed begin, record or commit answers "Local database operation failed". Every
// failure leaves the database as it was.
template <class Body>
Result transact(sqlite::Connection& db, std::string_view event, Body&& body) {
  auto transaction = sqlite::Transaction::begin(db);
  if (!transaction) return fail(kLocalDbError);
  auto answer = std::forward<Body>(body)();
  if (!answer) return fail(std::move(answer.error()));
  Json value;
  bool changed = true;
  if constexpr (std::is_same_v<std::remove_cvref_t<decltype(*answer)>, BodyAnswer>) {
    value = std::move(answer->answer);
    changed = answer->changed;
  } else {
    value = std::move(*answer);
  }
  if (changed) {
    if (auto recorded = record_change(db, event); !recorded) return fail(recorded.error());
  }
  if (!transaction->commit()) return fail(kLocalDbError);
  return value;
}

}  // namespace qv
