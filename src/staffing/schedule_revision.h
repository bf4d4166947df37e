#pragma once
// The fingerprint of the scheduling data that the automatic filler's two requests compare: a change
// to anything a proposal depends on between the preview and its application changes it.

#include "db/json_args.h"
#include "db/sqlite.h"

#include <string>

namespace qv {

// SHA-256 as 64 lower-case hex digits over the eleven scheduling tables, row by row in rowid
// order; each value as its length (8 bytes, little-endian) and its text by storage class:
// Null, Integer(-5), Real(2.0), Text([97, 98]), Blob([0, 255]). Reads only; inside a transaction it
// sees that transaction's rows. Any failure: "Local database operation failed".
Outcome<std::string> schedule_revision(sqlite::Connection& db);

// The text of a REAL value inside Real(...): the shortest digits that read back as the same
// double, positional with at least one decimal (2.0, 0.0001) unless the magnitude is below 1e-4 or
// at least 1e16 (1e16, 1.5e-5); inf and -inf; negative zero is -0.0.
std::string revision_float_text(double value);

}  // namespace qv
