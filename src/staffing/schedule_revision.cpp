#include "staffing/schedule_revision.h"

#include "db/errors.h"

#include <openssl/evp.h>

#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

namespace qv {

namespace {
// The fixed order of the fingerprint; each statement is fixed text, never formatted from input.
constexpr std::array<std::pair<std::string_view, std::string_view>, 11> kTables{{
    {"company_settings", "SELECT * FROM company_settings ORDER BY rowid"},
    {"employees", "SELECT * FROM employees ORDER BY rowid"},
    {"employee_roles", "SELECT * FROM employee_roles ORDER BY rowid"},
    {"employee_locations", "SELECT * FROM employee_locations ORDER BY rowid"},
    {"roles", "SELECT * FROM roles ORDER BY rowid"},
    {"locations", "SELECT * FROM locations ORDER BY rowid"},
    {"employee_availability", "SELECT * FROM employee_availability ORDER BY rowid"},
    {"availability_exceptions", "SELECT * FROM availability_exceptions ORDER BY rowid"},
    {"shifts", "SELECT * FROM shifts ORDER BY rowid"},
    {"staffing_requirements", "SELECT * FROM staffing_requirements ORDER BY rowid"},
    {"schedule_weeks", "SELECT * FROM schedule_weeks ORDER BY rowid"},
}};

// "0, " .. "255, " padded to eight bytes: byte lists are most of what is hashed (every text is
// written this way), so each byte is one fixed-size copy.
struct ByteTexts {
  std::array<std::array<char, 8>, 256> text{};
  std::array<uint8_t, 256> size{};
  ByteTexts() {
    for (int b = 0; b < 256; ++b) {
      auto [end, ec] = std::to_chars(text[b].data(), text[b].data() + 3, b);
      *end++ = ',';
      *end++ = ' ';
      size[b] = static_cast<uint8_t>(end - text[b].data());
    }
  }
};
const ByteTexts kByteTexts;

struct DigestFree {
  void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

// Collects the stream in a buffer and hashes it in large pieces. A value is written whole once
// there is room for its longest form, so its length prefix is still in the buffer when it is set.
class RevisionStream {
 public:
  bool start() {
    context_.reset(EVP_MD_CTX_new());
    buffer_.resize(kCapacity);
    return context_ && EVP_DigestInit_ex(context_.get(), EVP_sha256(), nullptr) == 1;
  }

  // Room for `bytes` more; false when hashing what is buffered failed.
  bool reserve(size_t bytes) {
    if (used_ + bytes <= buffer_.size()) return true;
    if (!flush()) return false;
    if (bytes > buffer_.size()) buffer_.resize(bytes);
    return true;
  }

  void append(std::string_view bytes) {
    std::memcpy(buffer_.data() + used_, bytes.data(), bytes.size());
    used_ += bytes.size();
  }

  // Writes the length prefix of the value written since `begin_value`.
  size_t begin_value() {
    size_t at = used_;
    used_ += 8;
    return at;
  }
  void end_value(size_t at) {
    uint64_t length = used_ - at - 8;
    for (int i = 0; i < 8; ++i) buffer_[at + i] = static_cast<char>((length >> (8 * i)) & 0xFF);
  }

  // "[97, 98]"; needs room for 5 bytes per byte and 8 more.
  void append_bytes(const unsigned char* bytes, size_t count) {
    char* out = buffer_.data() + used_;
    *out++ = '[';
    for (size_t i = 0; i < count; ++i) {
      std::memcpy(out, kByteTexts.text[bytes[i]].data(), 8);
      out += kByteTexts.size[bytes[i]];
    }
    if (count > 0) out -= 2;  // no separator after the last byte
    *out++ = ']';
    used_ = static_cast<size_t>(out - buffer_.data());
  }

  bool flush() {
    bool ok = used_ == 0 || EVP_DigestUpdate(context_.get(), buffer_.data(), used_) == 1;
    used_ = 0;
    return ok;
  }

  std::optional<std::string> finish() {
    if (!flush()) return std::nullopt;
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(context_.get(), digest, &length) != 1) return std::nullopt;
    static constexpr char kHex[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(length * 2);
    for (unsigned int i = 0; i < length; ++i) {
      hex.push_back(kHex[digest[i] >> 4]);
      hex.push_back(kHex[digest[i] & 0xF]);
    }
    return hex;
  }

 private:
  static constexpr size_t kCapacity = 1 << 20;
  std::unique_ptr<EVP_MD_CTX, DigestFree> context_;
  std::vector<char> buffer_;
  size_t used_ = 0;
};

// The longest value text besides byte lists: "Integer(-9223372036854775808)", "Real(...)".
constexpr size_t kShortValueRoom = 8 + 64;

bool append_value(RevisionStream& stream, sqlite3_stmt* row, int column) {
  int type = sqlite3_column_type(row, column);
  const unsigned char* bytes = nullptr;
  size_t count = 0;
  if (type == SQLITE_TEXT || type == SQLITE_BLOB) {
    // Text is read as it is stored (UTF-8); the pointer is read before the size, as SQLite asks.
    bytes = type == SQLITE_TEXT ? sqlite3_column_text(row, column)
                                : static_cast<const unsigned char*>(sqlite3_column_blob(row, column));
    count = static_cast<size_t>(sqlite3_column_bytes(row, column));
    if (bytes == nullptr && count != 0) return false;  // out of memory
  }
  if (!stream.reserve(kShortValueRoom + 5 * count + 8)) return false;
  size_t at = stream.begin_value();
  switch (type) {
    case SQLITE_NULL:
      stream.append("Null");
      break;
    case SQLITE_INTEGER: {
      char digits[24];
      auto [end, ec] = std::to_chars(digits, digits + sizeof digits, sqlite3_column_int64(row, column));
      stream.append("Integer(");
      stream.append(std::string_view(digits, end - digits));
      stream.append(")");
      break;
    }
    case SQLITE_FLOAT:
      stream.append("Real(");
      stream.append(revision_float_text(sqlite3_column_double(row, column)));
      stream.append(")");
      break;
    case SQLITE_TEXT:
      stream.append("Text(");
      stream.append_bytes(bytes, count);
      stream.append(")");
      break;
    default:
      stream.append("Blob(");
      stream.append_bytes(bytes, count);
      stream.append(")");
      break;
  }
  stream.end_value(at);
  return true;
}

struct StatementFree {
  void operator()(sqlite3_stmt* stmt) const { sqlite3_finalize(stmt); }
};

bool append_table(sqlite::Connection& db, RevisionStream& stream, std::string_view name, std::string_view sql) {
  if (!stream.reserve(name.size())) return false;
  stream.append(name);
  // A statement of its own, finished before the next table's; values of every storage class are
  // read as they are, which the typed readers of the connection layer refuse to do.
  sqlite3_stmt* prepared = nullptr;
  if (sqlite3_prepare_v2(db.raw(), sql.data(), static_cast<int>(sql.size()), &prepared, nullptr) != SQLITE_OK) {
    sqlite3_finalize(prepared);
    return false;
  }
  std::unique_ptr<sqlite3_stmt, StatementFree> stmt(prepared);
  int columns = sqlite3_column_count(prepared);
  for (;;) {
    int rc = sqlite3_step(prepared);
    if (rc == SQLITE_DONE) return true;
    if (rc != SQLITE_ROW) return false;
    for (int column = 0; column < columns; ++column) {
      if (!append_value(stream, prepared, column)) return false;
    }
  }
}
}  // namespace

std::string revision_float_text(double value) {
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  if (std::isnan(value)) return "NaN";
  std::string sign = std::signbit(value) ? "-" : "";
  double magnitude = std::fabs(value);
  if (magnitude == 0) return sign + "0.0";
  // Shortest round-trip digits in scientific form: d[.ddd]e[-]x.
  char text[64];
  auto [end, ec] = std::to_chars(text, text + sizeof text, magnitude, std::chars_format::scientific);
  std::string_view scientific(text, end - text);
  size_t e = scientific.find('e');
  std::string digits(scientific.substr(0, 1));
  if (e > 1) digits += scientific.substr(2, e - 2);
  int exponent = 0;
  std::from_chars(scientific.data() + e + 1 + (scientific[e + 1] == '+' ? 1 : 0), end, exponent);
  if (magnitude < 1e-4 || magnitude >= 1e16) {
    std::string out = sign + digits.substr(0, 1);
    if (digits.size() > 1) out += "." + digits.substr(1);
    return out + "e" + std::to_string(exponent);
  }
  std::string out = sign;
  if (exponent < 0) {
    out += "0." + std::string(static_cast<size_t>(-exponent - 1), '0') + digits;
  } else if (static_cast<size_t>(exponent) + 1 >= digits.size()) {
    out += digits + std::string(static_cast<size_t>(exponent) + 1 - digits.size(), '0') + ".0";
  } else {
    out += digits.substr(0, static_cast<size_t>(exponent) + 1) + "." + digits.substr(static_cast<size_t>(exponent) + 1);
  }
  return out;
}

Outcome<std::string> schedule_revision(sqlite::Connection& db) {
  RevisionStream stream;
  if (!stream.start()) return fail(kLocalDbError);
  for (const auto& [name, sql] : kTables) {
    if (!append_table(db, stream, name, sql)) return fail(kLocalDbError);
  }
  auto hex = stream.finish();
  if (!hex) return fail(kLocalDbError);
  return std::move(*hex);
}

}  // namespace qv
