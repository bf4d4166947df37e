#include "staffing/requirement_groups.h"

#include "db/catalog_rows.h"
#include "db/company_settings.h"
#include "db/data_helpers.h"
#include "db/errors.h"
#include "platform/uuid.h"
#include "rules/time_model.h"
#include "staffing/requirement_rows.h"

#include <algorithm>
#include <array>
#include <locale.h>
#include <wctype.h>
#include <utility>

namespace qv {

namespace {
constexpr const char* kFormChanged = "Shift requirements changed. Close and reopen this form.";

sqlite::DbResult<void> bind_text_or_null(sqlite::Statement& stmt, int index, std::optional<std::string_view> text) {
  return text ? stmt.bind(index, *text) : stmt.bind(index, std::nullopt);
}

std::optional<std::string> optional_string(std::optional<std::string_view> text) {
  return text ? std::optional<std::string>(std::string(*text)) : std::nullopt;
}

const Json& value_or_null(const Json& object, std::string_view key) {
  static const Json null_value;
  const Json* value = find_key(object, key);
  return value == nullptr ? null_value : *value;
}

struct StoredRequirement {
  Json fields;  // the keys the form compares, as a StaffingRequirement writes them
  std::string shift_name;
  RequirementShiftKey key;
};

Outcome<StoredRequirement> read_stored_requirement(sqlite::Connection& db, std::string_view id) {
  auto stmt = db.cached(
      "SELECT date,start,end,break_minutes,role,location,headcount,start_fold,end_fold,shift_name "
      "FROM staffing_requirements WHERE id=?");
  if (!stmt || !stmt->bind(1, id)) return fail(kLocalDbError);
  auto row = stmt->step();
  // A row deleted since the form loaded it has no message of its own.
  if (!row || !*row) return fail(kLocalDbError);
  auto date = stmt->text(0);
  auto start = stmt->text(1);
  auto end = stmt->text(2);
  auto break_minutes = stmt->integer(3);
  auto role = stmt->text(4);
  auto location = stmt->text(5);
  auto headcount = stmt->integer(6);
  auto start_fold = stmt->optional_text(7);
  auto end_fold = stmt->optional_text(8);
  auto shift_name = stmt->text(9);
  if (!date || !start || !end || !break_minutes || !role || !location || !headcount || !start_fold || !end_fold ||
      !shift_name) {
    return fail(kLocalDbError);
  }
  auto fold = [](const std::optional<std::string>& text) { return text ? Json(*text) : Json(); };
  StoredRequirement stored;
  stored.fields = Json{{"breakMinutes", *break_minutes}, {"date", *date},         {"end", *end},
                       {"endFold", fold(*end_fold)},     {"headcount", *headcount}, {"location", *location},
                       {"role", *role},                  {"start", *start},       {"startFold", fold(*start_fold)}};
  stored.key = RequirementShiftKey{*date,
                                   *start,
                                   *end,
                                   *break_minutes,
                                   *location,
                                   start_fold->value_or("earliest"),
                                   end_fold->value_or("earliest"),
                                   *shift_name};
  stored.shift_name = std::move(*shift_name);
  return stored;
}

// The shift key a group payload names, each value as sent.
RequirementShiftKey payload_shift_key(const Json& payload) {
  return RequirementShiftKey{optional_string(text_key(payload, "date")),
                             optional_string(text_key(payload, "start")),
                             optional_string(text_key(payload, "end")),
                             integer_key(payload, "breakMinutes"),
                             optional_string(text_key(payload, "location")),
                             std::string(text_key(payload, "startFold").value_or("earliest")),
                             std::string(text_key(payload, "endFold").value_or("earliest")),
                             std::string(text_key(payload, "shiftName").value_or(""))};
}

Outcome<void> delete_requirements(sqlite::Connection& db, const std::vector<std::string>& ids) {
  for (const std::string& id : ids) {
    auto remove = db.cached("DELETE FROM staffing_requirements WHERE id=?");
    if (!remove || !remove->bind(1, id) || !remove->run()) return fail(kLocalDbError);
  }
  return {};
}

// The days of the week or month of `day`, or the message that refuses the range.
Outcome<std::vector<absl::CivilDay>> range_days(sqlite::Connection& db, const Json& payload, absl::CivilDay day) {
  auto scope = text_key(payload, "scope");
  std::vector<absl::CivilDay> days;
  if (scope == "month") {
    absl::CivilMonth month(day);
    for (absl::CivilDay each(month); absl::CivilMonth(each) == month; ++each) days.push_back(each);
  } else if (scope == "week") {
    auto settings = load_company_settings(db);
    if (!settings) return fail(settings.error());
    auto week_start = integer_key(*settings, "weekStart");
    if (!week_start) return fail("Set up company first");
    auto first = rules::first_day_of_week(day, *week_start);
    for (int64_t offset = 0; offset < 7; ++offset) {
      auto each = first ? rules::add_days(*first, offset) : std::nullopt;
      // A week reaching past year 9999 (or before year 0) has days that cannot be written.
      if (!each) return fail("Invalid requirement date");
      days.push_back(*each);
    }
  } else {
    return fail("Choose this week or this month");
  }
  for (absl::CivilDay each : days) {
    if (!rules::format_date(each)) return fail("Invalid requirement date");
  }
  return days;
}

// --- lower case -------------------------------------------------------------------------------

struct CodeUnit {
  char32_t value = 0;
  size_t length = 1;
  bool valid = false;  // false: a byte that starts no well-formed UTF-8 sequence, kept as it is
};

CodeUnit decode_utf8(std::string_view text, size_t pos) {
  auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  unsigned char lead = byte(pos);
  if (lead < 0x80) return {lead, 1, true};
  size_t length = lead >= 0xF0 && lead <= 0xF4 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 && lead < 0xE0 ? 2 : 0;
  if (length == 0 || lead > 0xF4 || pos + length > text.size()) return {};
  char32_t value = lead & (0x7F >> length);
  for (size_t i = 1; i < length; ++i) {
    if ((byte(pos + i) & 0xC0) != 0x80) return {};
    value = (value << 6) | (byte(pos + i) & 0x3F);
  }
  static constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (value < kSmallest[length] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return {};
  return {value, length, true};
}

void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

bool in(char32_t c, char32_t first, char32_t last) { return c >= first && c <= last; }

// Capital letters whose small letter lies elsewhere (Latin Extended-B, Greek).
constexpr std::array<std::pair<char32_t, char32_t>, 52> kIrregularLower = {{
    {0x181, 0x253}, {0x186, 0x254}, {0x189, 0x256}, {0x18A, 0x257}, {0x18E, 0x1DD}, {0x18F, 0x259},
    {0x190, 0x25B}, {0x193, 0x260}, {0x194, 0x263}, {0x196, 0x269}, {0x197, 0x268}, {0x19C, 0x26F},
    {0x19D, 0x272}, {0x19F, 0x275}, {0x1A9, 0x283}, {0x1AE, 0x288}, {0x1B1, 0x28A}, {0x1B2, 0x28B},
    {0x1B7, 0x292}, {0x1C4, 0x1C6}, {0x1C5, 0x1C6}, {0x1C7, 0x1C9}, {0x1C8, 0x1C9}, {0x1CA, 0x1CC},
    {0x1CB, 0x1CC}, {0x1F1, 0x1F3}, {0x1F2, 0x1F3}, {0x1F6, 0x195}, {0x1F7, 0x1BF}, {0x220, 0x19E},
    {0x23A, 0x2C65}, {0x23D, 0x19A}, {0x23E, 0x2C66}, {0x243, 0x180}, {0x244, 0x289}, {0x245, 0x28C},
    {0x178, 0xFF},  {0x376, 0x377}, {0x37F, 0x3F3}, {0x386, 0x3AC}, {0x38C, 0x3CC}, {0x38E, 0x3CD},
    {0x38F, 0x3CE}, {0x3CF, 0x3D7}, {0x3F4, 0x3B8}, {0x3F7, 0x3F8}, {0x3F9, 0x3F2}, {0x3FA, 0x3FB},
    {0x4C0, 0x4CF}, {0x1E9E, 0xDF}, {0x2126, 0x3C9}, {0x212A, 0x6B},
}};

// Ranges where capital and small letters alternate: the capital has the parity `capital_parity`.
struct Alternating {
  char32_t first;
  char32_t last;
  char32_t capital_parity;
};
constexpr Alternating kAlternating[] = {
    {0x100, 0x12F, 0}, {0x132, 0x137, 0}, {0x139, 0x148, 1}, {0x14A, 0x177, 0}, {0x179, 0x17E, 1},
    {0x182, 0x185, 0}, {0x187, 0x188, 1}, {0x18B, 0x18C, 1}, {0x191, 0x192, 1}, {0x198, 0x199, 0},
    {0x1A0, 0x1A5, 0}, {0x1A7, 0x1A8, 1}, {0x1AC, 0x1AD, 0}, {0x1AF, 0x1B0, 1}, {0x1B3, 0x1B6, 1},
    {0x1B8, 0x1B9, 0}, {0x1BC, 0x1BD, 0}, {0x1CD, 0x1DC, 1}, {0x1DE, 0x1EF, 0}, {0x1F4, 0x1F5, 0},
    {0x1F8, 0x21F, 0}, {0x222, 0x233, 0}, {0x23B, 0x23C, 1}, {0x241, 0x242, 1}, {0x246, 0x24F, 0},
    {0x370, 0x373, 0}, {0x3D8, 0x3EF, 0}, {0x460, 0x481, 0}, {0x48A, 0x4BF, 0}, {0x4C1, 0x4CE, 1},
    {0x4D0, 0x52F, 0}, {0x1E00, 0x1E95, 0}, {0x1EA0, 0x1EFF, 0},
};

// The C library's Unicode character classes, independent of the process's own locale. Null when
// the system lacks the locale; the tables below then cover the common scripts.
locale_t unicode_ctype() {
  static const locale_t locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
  return locale;
}

char32_t lower_letter(char32_t c) {
  // Every script with case (Cherokee, Georgian, Glagolitic, Greek Extended, Deseret ...), not just the
  // blocks the tables know.
  if (locale_t locale = unicode_ctype(); locale != nullptr) {
    return static_cast<char32_t>(towlower_l(static_cast<wint_t>(c), locale));
  }
  if (in(c, 'A', 'Z') || (in(c, 0xC0, 0xDE) && c != 0xD7) || in(c, 0x391, 0x3AB) || in(c, 0x410, 0x42F) ||
      in(c, 0xFF21, 0xFF3A)) {
    return c + 0x20;
  }
  if (in(c, 0x388, 0x38A)) return c + 0x25;
  if (in(c, 0x3FD, 0x3FF)) return c - 0x82;
  if (in(c, 0x400, 0x40F)) return c + 0x50;
  if (in(c, 0x531, 0x556)) return c + 0x30;
  if (c == 0x212B) return 0xE5;
  for (const auto& [capital, small] : kIrregularLower) {
    if (c == capital) return small;
  }
  for (const Alternating& range : kAlternating) {
    if (in(c, range.first, range.last)) return (c & 1) == range.capital_parity ? c + 1 : c;
  }
  return c;
}

// Letters with case in the ranges above, and their small forms.
bool is_cased(char32_t c) {
  if (locale_t locale = unicode_ctype(); locale != nullptr &&
      (iswupper_l(static_cast<wint_t>(c), locale) != 0 || iswlower_l(static_cast<wint_t>(c), locale) != 0)) {
    return true;
  }
  return in(c, 'A', 'Z') || in(c, 'a', 'z') || c == 0xAA || c == 0xB5 || c == 0xBA ||
         (in(c, 0xC0, 0x2AF) && c != 0xD7 && c != 0xF7) || (in(c, 0x370, 0x3FF) && lower_letter(c) != c) ||
         in(c, 0x3AC, 0x3CE) || in(c, 0x3D0, 0x3FF) || in(c, 0x400, 0x481) || in(c, 0x48A, 0x52F) ||
         in(c, 0x531, 0x556) || in(c, 0x561, 0x587) || in(c, 0x1E00, 0x1FFF) || in(c, 0xFF21, 0xFF3A) ||
         in(c, 0xFF41, 0xFF5A);
}

// Marks and word-inner punctuation that the final-sigma rule looks through.
bool is_case_ignorable(char32_t c) {
  return c == '\'' || c == '.' || c == ':' || c == 0xAD || c == 0xB7 || c == 0x2019 || in(c, 0x300, 0x36F);
}
}  // namespace

std::string lower_case_text(std::string_view text) {
  std::vector<CodeUnit> units;
  for (size_t pos = 0; pos < text.size();) {
    CodeUnit unit = decode_utf8(text, pos);
    units.push_back(unit);
    pos += unit.length;
  }
  auto cased_beside = [&](size_t index, int step) {
    for (size_t i = index + step; i < units.size(); i += step) {
      if (!units[i].valid || !is_case_ignorable(units[i].value)) return units[i].valid && is_cased(units[i].value);
    }
    return false;
  };
  std::string out;
  out.reserve(text.size());
  size_t pos = 0;
  for (size_t index = 0; index < units.size(); ++index) {
    const CodeUnit& unit = units[index];
    if (!unit.valid) {
      out += text[pos];
    } else if (unit.value == 0x130) {
      // Capital I with dot above becomes i followed by the combining dot.
      out += 'i';
      append_utf8(out, 0x307);
    } else if (unit.value == 0x3A3) {
      // Capital sigma ending a word takes the final form.
      append_utf8(out, cased_beside(index, -1) && !cased_beside(index, 1) ? 0x3C2 : 0x3C3);
    } else {
      append_utf8(out, lower_letter(unit.value));
    }
    pos += unit.length;
  }
  return out;
}

Outcome<int64_t> count_shift_requirement_rows(sqlite::Connection& db, const RequirementShiftKey& key) {
  auto stmt = db.cached(
      "SELECT count(*) FROM staffing_requirements WHERE date=? AND start=? AND end=? AND break_minutes=? AND "
      "location=? AND COALESCE(start_fold,'earliest')=? AND COALESCE(end_fold,'earliest')=? AND shift_name=?");
  if (!stmt || !stmt->bind_all(key.date, key.start, key.end, key.break_minutes, key.location, key.start_fold,
                               key.end_fold, key.shift_name)) {
    return fail(kLocalDbError);
  }
  auto row = stmt->step();
  if (!row || !*row) return fail(kLocalDbError);
  auto count = stmt->integer(0);
  if (!count) return fail(kLocalDbError);
  return *count;
}

Outcome<bool> shift_requirement_exists(sqlite::Connection& db, std::string_view date,
                                       std::optional<std::string_view> location, std::string_view shift_name,
                                       std::optional<std::string_view> start, std::optional<std::string_view> end) {
  auto stmt = db.cached(
      "SELECT EXISTS(SELECT 1 FROM staffing_requirements WHERE date=? AND location=? COLLATE NOCASE AND "
      "(shift_name=? OR (start=? AND end=?)))");
  if (!stmt || !stmt->bind(1, date) || !bind_text_or_null(*stmt, 2, location) || !stmt->bind(3, shift_name) ||
      !bind_text_or_null(*stmt, 4, start) || !bind_text_or_null(*stmt, 5, end)) {
    return fail(kLocalDbError);
  }
  auto row = stmt->step();
  if (!row || !*row) return fail(kLocalDbError);
  auto exists = stmt->integer(0);
  if (!exists) return fail(kLocalDbError);
  return *exists != 0;
}

Outcome<std::vector<std::string>> check_requirement_originals(sqlite::Connection& db, const Json& payload) {
  const Json* originals = find_key(payload, "originals");
  if (originals == nullptr || !originals->is_array()) return fail("Original requirements required");
  if (originals->size() > 100) return fail("Too many original requirements");
  std::vector<std::string> ids;
  std::optional<RequirementShiftKey> shift;
  for (const Json& element : *originals) {
    auto id = read_text_arg(element, "id", 36);
    if (!id) return fail(id.error());
    if (!platform::is_uuid_text(*id)) return fail("Invalid staffing ID");
    if (std::ranges::find(ids, *id) != ids.end()) return fail("Duplicate original requirement");
    ids.emplace_back(*id);
    auto stored = read_stored_requirement(db, *id);
    if (!stored) return fail(stored.error());
    for (const char* key : {"date", "start", "end", "breakMinutes", "role", "location", "headcount", "startFold",
                            "endFold"}) {
      if (!json_equal(value_or_null(stored->fields, key), value_or_null(element, key))) return fail(kFormChanged);
    }
    if (stored->shift_name != text_key(element, "shiftName").value_or("")) {
      return fail("Shift name changed. Close and reopen this form.");
    }
    if (!shift) {
      shift = std::move(stored->key);
    } else if (*shift != stored->key) {
      return fail("Requirements must belong to one shift");
    }
  }
  // Rows added to the shift since, or elements naming only part of it.
  if (shift) {
    auto count = count_shift_requirement_rows(db, *shift);
    if (!count) return fail(count.error());
    if (*count != static_cast<int64_t>(ids.size())) return fail(kFormChanged);
  }
  std::ranges::sort(ids);
  return ids;
}

Result save_requirement_group(sqlite::Connection& db, const Json& payload) {
  auto originals = check_requirement_originals(db, payload);
  if (!originals) return fail(originals.error());
  const Json* roles = find_key(payload, "roles");
  if (roles == nullptr || !roles->is_array() || roles->empty() || roles->size() > 20) {
    return fail("Choose between 1 and 20 roles");
  }
  std::vector<std::string> seen;
  int64_t total = 0;
  for (const Json& element : *roles) {
    auto role = read_text_arg(element, "role", 100);
    if (!role) return fail(role.error());
    auto spelling = check_catalog_reference(db, Catalog::roles, *role, true);
    if (!spelling) return fail(spelling.error());
    std::string lower = lower_case_text(*spelling);
    if (std::ranges::find(seen, lower) != seen.end()) return fail("Choose a different role for each row");
    seen.push_back(std::move(lower));
    if (spelling->empty() && roles->size() >= 2) return fail("Any role can only be used on its own");
    auto headcount = integer_key(element, "headcount");
    if (!headcount || *headcount < 1 || *headcount > 100) return fail("Employees needed must be between 1 and 100");
    total += *headcount;
  }
  if (total > 100) return fail("A shift can require at most 100 employees");

  // The old rows go first, so a group replaced on a full date still fits.
  if (auto deleted = delete_requirements(db, *originals); !deleted) return fail(deleted.error());
  Json ids = Json::array();
  std::string stored_location;
  for (const Json& element : *roles) {
    Json request = payload;
    request.erase("id");
    request["role"] = value_or_null(element, "role");
    request["headcount"] = value_or_null(element, "headcount");
    for (const char* fold : {"startFold", "endFold"}) {
      if (value_or_null(request, fold).is_null()) request[fold] = "earliest";
    }
    auto saved = write_requirement_row(db, request);
    if (!saved) return fail(saved.error());
    ids.push_back(std::move(saved->id));
    stored_location = std::move(saved->location);
  }
  // Rows store the catalogue's spelling of the location (empty when the payload has none), so the
  // shift is counted under that spelling; the payload's own text could differ in letter case.
  RequirementShiftKey key = payload_shift_key(payload);
  key.location = std::move(stored_location);
  auto count = count_shift_requirement_rows(db, key);
  if (!count) return fail(count.error());
  if (*count != static_cast<int64_t>(roles->size())) {
    return fail("A requirement already exists for this shift. Edit its roles instead.");
  }
  return Json{{"ids", std::move(ids)}, {"total", total}};
}

Result requirement_group_save(WorkspaceDb& db, const Json& payload) {
  auto transaction = sqlite::Transaction::begin(db);
  if (!transaction) return fail(kLocalDbError);
  auto saved = save_requirement_group(db, payload);
  if (!saved) return saved;
  if (auto recorded = record_change(db, "staffing_requirement_group"); !recorded) return fail(recorded.error());
  if (!transaction->commit()) return fail(kLocalDbError);
  return saved;
}

Result requirement_group_delete(WorkspaceDb& db, const Json& payload) {
  auto transaction = sqlite::Transaction::begin(db);
  if (!transaction) return fail(kLocalDbError);
  auto ids = check_requirement_originals(db, payload);
  if (!ids) return fail(ids.error());
  if (ids->empty()) return fail("Choose a shift requirement");
  if (auto deleted = delete_requirements(db, *ids); !deleted) return fail(deleted.error());
  if (auto recorded = record_change(db, "staffing_requirement_group_delete"); !recorded) return fail(recorded.error());
  if (!transaction->commit()) return fail(kLocalDbError);
  return ok_result();
}

Result requirement_range_save(WorkspaceDb& db, const Json& payload) {
  auto date = read_text_arg(payload, "date", 10);
  if (!date) return fail(date.error());
  auto day = rules::parse_date(*date);
  if (!day) return fail("Invalid requirement date");
  auto days = range_days(db, payload, *day);
  if (!days) return fail(days.error());
  const Json* originals = find_key(payload, "originals");
  if (originals == nullptr || !originals->is_array() || !originals->empty()) {
    return fail("Range creation requires a new shift requirement");
  }

  auto transaction = sqlite::Transaction::begin(db);
  if (!transaction) return fail(kLocalDbError);
  auto location = text_key(payload, "location");
  auto shift_name = text_key(payload, "shiftName").value_or("");
  auto start = text_key(payload, "start");
  auto end = text_key(payload, "end");
  int64_t created = 0;
  int64_t skipped = 0;
  for (absl::CivilDay each : *days) {
    std::string day_text = *rules::format_date(each);
    auto taken = shift_requirement_exists(db, day_text, location, shift_name, start, end);
    if (!taken) return fail(taken.error());
    if (*taken) {
      ++skipped;
      continue;
    }
    Json request = payload;
    request["date"] = day_text;
    if (auto saved = save_requirement_group(db, request); !saved) return fail(saved.error());
    ++created;
  }
  // Nothing written: published weeks stay as they are.
  if (created > 0) {
    if (auto recorded = record_change(db, "staffing_requirement_range"); !recorded) return fail(recorded.error());
  }
  if (!transaction->commit()) return fail(kLocalDbError);
  return Json{{"created", created}, {"skipped", skipped}};
}

}  // namespace qv
