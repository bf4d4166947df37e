#pragma once
// `transact`, in which every change of the schedule begins and ends (the router runs each write and
// each trial in it; a bulk operation calls `transact_bulk` after its own checks), with what it
// records: the change record that marks published weeks changed, and the identifiers of new
// records. Writes that change no schedule (shift types, backups, restores, migrations) begin no
// transaction here.

#include "db/bulk_requests.h"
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
  // A body's plain answer is a change.
  BodyAnswer(Json answer, bool changed = true) : answer(std::move(answer)), changed(changed) {}

  Json answer;
  // false: the schedule is as it was (nothing written, or only a publication): `transact` commits
  // without recording a change, `transact_bulk` answers without keeping anything.
  bool changed = true;
};

// Whether a transaction's writes are kept (committed, the change recorded) or only tried: written
// for real, so that each later check sees them, then rolled back, with no change recorded. Code
// that writes inside a trial is told so by its caller and records nothing.
enum class Writes { kept, tried };

namespace detail {
// The body's answer as a BodyAnswer, whichever of the two forms it returned.
template <class Answer>
BodyAnswer body_answer(Answer&& answer) {
  if constexpr (std::is_same_v<std::remove_cvref_t<decltype(*answer)>, BodyAnswer>) {
    return std::move(*answer);
  } else {
    return BodyAnswer{std::move(*answer)};
  }
}
}  // namespace detail

// The one place where a writing operation begins and ends: begins a write transaction and runs
// `body` (returning a Result, or an Outcome<BodyAnswer>). Writes kept: records the change `event`
// and commits, then answers the body's value. Writes tried: rolls back whatever the body answers,
// records nothing and answers the body's answer. The body's failure is answered unchanged; a failed
// begin, record or commit answers "Local database operation failed". Every failure leaves the
// database as it was.
template <class Body>
Result transact(sqlite::Connection& db, Writes writes, std::string_view event, Body&& body) {
  auto transaction = sqlite::Transaction::begin(db);
  if (!transaction) return fail(kLocalDbError);
  auto answer = std::forward<Body>(body)();
  if (!answer) return fail(std::move(answer.error()));
  BodyAnswer value = detail::body_answer(std::move(answer));
  if (writes == Writes::tried) {
    transaction->rollback();
    return std::move(value.answer);
  }
  if (value.changed) {
    if (auto recorded = record_change(db, event); !recorded) return fail(recorded.error());
  }
  if (!transaction->commit()) return fail(kLocalDbError);
  return std::move(value.answer);
}

// Writes kept.
template <class Body>
Result transact(sqlite::Connection& db, std::string_view event, Body&& body) {
  return transact(db, Writes::kept, event, std::forward<Body>(body));
}

// An idempotent bulk operation under the request id the page chose (`requestId`, read first, so
// a bad one fails before anything begins): inside one write transaction, the result stored under
// that id by an earlier run is answered again; otherwise `body` runs (recording its own changes,
// one per row it writes), and its answer is stored under the id and committed with its writes. A
// body answer with `changed` false is answered with nothing kept. A failed begin, store or commit
// answers "Local database operation failed"; every failure leaves the database as it was.
template <class Body>
Result transact_bulk(sqlite::Connection& db, const Json& payload, Body&& body) {
  auto request_id = read_request_id(payload);
  if (!request_id) return fail(request_id.error());
  auto transaction = sqlite::Transaction::begin(db);
  if (!transaction) return fail(kLocalDbError);
  // A repeated request answers what it answered the first time, although its own writes may have
  // changed what the body checks since.
  auto stored = stored_bulk_result(db, *request_id);
  if (!stored) return fail(stored.error());
  if (*stored) return std::move(**stored);
  auto answer = std::forward<Body>(body)();
  if (!answer) return fail(std::move(answer.error()));
  BodyAnswer value = detail::body_answer(std::move(answer));
  if (!value.changed) return std::move(value.answer);
  if (auto saved = store_bulk_result(db, *request_id, value.answer); !saved) return fail(saved.error());
  if (!transaction->commit()) return fail(kLocalDbError);
  return std::move(value.answer);
}

}  // namespace qv
