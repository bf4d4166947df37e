#include "db/errors.h"
#include "db/schema.h"
#include "records/shift_json.h"
#include "records/shift_reads.h"
#include "records/shift_writes.h"
#include "support/reference_records.h"
#include "support/workspace_fixture.h"

#include <gtest/gtest.h>


namespace qv {
namespace {

constexpr const char* kAnnId = "0b8a6c1e-2f43-4d5a-9e61-7c2d3b4a5f60";
constexpr const char* kBobId = "1b8a6c1e-2f43-4d5a-9e61-7c2d3b4a5f60";

Shift shift(const std::string& id, int64_t start, int64_t end, const char* employee = kAnnId) {
  return Shift{id, employee, start, end, "UTC", "1970-01-01T00:00", "1970-01-01T01:00", 0, "", "", "", ""};
}

class ShiftsTest : public test::WorkspaceTest {
 protected:
  void SetUp() override {
    WorkspaceTest::SetUp();
    ASSERT_TRUE(db_.exec("INSERT INTO employees VALUES('0b8a6c1e-2f43-4d5a-9e61-7c2d3b4a5f60','Ann','','','',"
                         "NULL,NULL,1),('1b8a6c1e-2f43-4d5a-9e61-7c2d3b4a5f60','Bob','','','',NULL,NULL,1)")
                    .has_value());
  }
  void upsert(const Shift& record) {
    auto transaction = sqlite::Transaction::begin(db_);
    ASSERT_TRUE(transaction.has_value());
    auto written = upsert_shift(db_, record);
    ASSERT_TRUE(written.has_value()) << written.error() << " for " << record.id();
    ASSERT_TRUE(transaction->commit().has_value());
  }
  std::vector<std::string> ids_in(int64_t from, int64_t to) {
    auto shifts = shifts_in_range(db_, from, to);
    EXPECT_TRUE(shifts.has_value()) << shifts.error();
    std::vector<std::string> ids;
    for (const Shift& s : shifts.value_or(std::vector<Shift>())) ids.emplace_back(s.id());
    return ids;
  }
};

TEST_F(ShiftsTest, RangeIsHalfOpenAndOrderedByStart) {
  upsert(shift("ends-at-from", 400, 1000));
  upsert(shift("starts-at-to", 2000, 2600));
  upsert(shift("covers", 500, 2500, kBobId));
  upsert(shift("last-minute", 1999, 2100));
  upsert(shift("first-second", 900, 1001));
  EXPECT_EQ(ids_in(1000, 2000), (std::vector<std::string>{"covers", "first-second", "last-minute"}));
  EXPECT_EQ(ids_in(0, 400), std::vector<std::string>{});
  EXPECT_EQ(ids_in(2599, 2600), std::vector<std::string>{"starts-at-to"});
}

TEST_F(ShiftsTest, UpsertReplacesEveryColumnAndRecordsEachTime) {
  Shift first = shift("{A1B2C3D4-0000-4000-8000-000000000001}", 3600, 7200);
  upsert(first);
  const Shift second{first.id(), kBobId, 7200, 14400, "Europe/Berlin", "1970-01-01T03:00", "1970-01-01T05:00",
                     119,        "Cook", "n\u00f6tes", "North", "Late"};
  upsert(second);
  upsert(second);
  auto read = read_shift_by_id(db_, first.id());
  ASSERT_TRUE(read.has_value()) << read.error();
  EXPECT_EQ(shift_to_json(*read), shift_to_json(second));
  EXPECT_EQ(query_count("SELECT count(*) FROM local_audit_events WHERE event='shift_save'"), 3);
  EXPECT_EQ(read_shift_by_id(db_, "a1b2c3d4-0000-4000-8000-000000000001").error(), kLocalDbError);
}

TEST_F(ShiftsTest, UpsertFailsOnRowsTheTableRefusesAndRecordsNothing) {
  upsert(shift("kept", 0, 3600));
  auto changed = [](auto change) {
    Shift record = shift("refused", 0, 3600);
    change(record);
    return record;
  };
  const Shift refused[] = {
      changed([](Shift& s) { s.break_minutes = 60; }),
      changed([](Shift& s) { s.end_utc = 0; }),
      changed([](Shift& s) {
        Shift::Texts texts = s.texts();
        texts.employee_id = "nobody";
        s.set_texts(texts);
      }),
  };
  for (const Shift& record : refused) {
    auto transaction = sqlite::Transaction::begin(db_);
    ASSERT_TRUE(transaction.has_value());
    auto written = upsert_shift(db_, record);
    ASSERT_FALSE(written.has_value()) << shift_to_json(record).dump();
    EXPECT_EQ(written.error(), kLocalDbError);
  }
  EXPECT_EQ(query_count("SELECT count(*) FROM shifts"), 1);
  EXPECT_EQ(query_count("SELECT count(*) FROM local_audit_events"), 1);
}

TEST_F(ShiftsTest, RowMappingRefusesMissingNullOrMistypedColumns) {
  const char* valid = "SELECT 'i','e',1,2,'UTC','a','b',0,'r','n','l','s'";
  auto row = db_.prepare(valid);
  ASSERT_TRUE(row && row->step().value_or(false));
  EXPECT_EQ(shift_row_to_json(*row).value(), Json::parse(R"({"breakMinutes":0,"employeeId":"e","endLocal":"b",
      "endUtc":2,"id":"i","location":"l","notes":"n","role":"r","shiftName":"s","startLocal":"a","startUtc":1,
      "timezone":"UTC"})"));
  for (const char* sql :
       {"SELECT 'i','e',1,2,'UTC','a','b',0,'r','n','l'", "SELECT 'i','e',1,2,'UTC','a','b',0,'r','n','l',NULL",
        "SELECT 'i','e','1',2,'UTC','a','b',0,'r','n','l','s'", "SELECT 'i','e',1,2,'UTC','a','b',0.0,'r','n','l','s'",
        "SELECT 'i',7,1,2,'UTC','a','b',0,'r','n','l','s'"}) {
    auto bad = db_.prepare(sql);
    ASSERT_TRUE(bad && bad->step().value_or(false)) << sql;
    EXPECT_EQ(shift_row_to_json(*bad).error(), kLocalDbError) << sql;
  }
}

// The text and the equality key written straight from a row are those of its tree, with and
// without the week's minutes: for plain texts, for texts that need escapes or are not UTF-8, and
// for extreme numbers.
TEST(ShiftTextTest, RowTextAndKeyAreTheTreeOnes) {
  Shift plain{"4f1c0c1e-2f43-4d5a-9e61-7c2d3b4a5f60", kAnnId, 1'740'000'000, 1'740'028'800, "Europe/Berlin",
              "2025-02-19T22:20", "2025-02-20T06:20", 15, "Role 1", "", "Location 1", "Morning"};
  auto changed = [&plain](auto change) {
    Shift shift = plain;
    Shift::Texts texts = shift.texts();
    change(texts);
    shift.set_texts(texts);
    return shift;
  };
  Shift escaped = changed([](Shift::Texts& texts) { texts.notes = "say \"hi\"\\ back\n\t\x01"; });
  Shift beyond_ascii = changed([](Shift::Texts& texts) { texts.location = "K\xC3\xB6ln \xE5\x8C\x97\xE4\xBA\xAC"; });
  Shift not_utf8 = changed([](Shift::Texts& texts) { texts.role = "bad \xFF\xC3 bytes"; });
  const std::string long_id(300, 'x');
  Shift extreme = changed([&long_id](Shift::Texts& texts) { texts.id = long_id; });
  extreme.start_utc = std::numeric_limits<int64_t>::min();
  extreme.end_utc = std::numeric_limits<int64_t>::max();
  extreme.break_minutes = 0;
  // Changing one text keeps the others, which were read from the buffer being replaced.
  Json expected = shift_to_json(plain);
  expected["role"] = "bad \xFF\xC3 bytes";
  EXPECT_EQ(shift_to_json(not_utf8), expected);
  for (const Shift& shift : {plain, escaped, beyond_ascii, not_utf8, extreme}) {
    for (std::optional<int64_t> minutes : {std::optional<int64_t>(), std::optional<int64_t>(465),
                                           std::optional<int64_t>(std::numeric_limits<int64_t>::min())}) {
      Json tree = shift_to_json(shift);
      if (minutes) tree["weekMinutes"] = *minutes;
      std::string text = "[";
      append_shift_json(shift, minutes, text);
      EXPECT_EQ(text, "[" + dump_json(tree)) << shift.id() << " " << shift.notes() << shift.location() << shift.role();
    }
    EXPECT_EQ(shift_from_equality_key(equality_key(shift_to_json(shift))), shift)
        << shift.notes() << shift.location() << shift.role();
  }
}

// A published week's shifts are compared field by field with the rows their stored keys are read
// back as: a key read back is the shift it is the key of, and a key that differs in any one member,
// or has anything more or less, is no row's or another row's; a member stored as null counts as
// absent, as in the keys themselves.
TEST(ShiftTextTest, KeyReadsBackAsItsOwnShiftOnly) {
  const Shift shift{"4f1c0c1e-2f43-4d5a-9e61-7c2d3b4a5f60", kAnnId, 1'740'000'000, 1'740'028'800, "Europe/Berlin",
                    "2025-02-19T22:20", "2025-02-20T06:20", 15, "Role 1", "Bring keys", "Location 1", "Morning"};
  const Json tree = shift_to_json(shift);
  EXPECT_EQ(shift_from_equality_key(equality_key(tree)), shift);
  Json with_null = tree;
  with_null["zone"] = nullptr;
  EXPECT_EQ(shift_from_equality_key(equality_key(with_null)), shift);

  struct Case {
    const char* key;
    Json value;  // null removes the member
  };
  // Each text also changed at its own length, so that only its bytes tell it apart.
  const Case cases[] = {
      {"breakMinutes", 16},
      {"breakMinutes", 15.0},
      {"employeeId", std::string(kAnnId).replace(0, 1, "_")},
      {"employeeId", "e"},
      {"endLocal", "2025-02-20T06:21"},
      {"endUtc", 1'740'028'801},
      {"id", "4f1c0c1e-2f43-4d5a-9e61-7c2d3b4a5f61"},
      {"location", "Location 2"},
      {"location", "Location 10"},
      {"notes", "Bring keyz"},
      {"notes", ""},
      {"role", "Role 2"},
      {"role", Json::array()},
      {"shiftName", "morning"},
      {"startLocal", "2025-02-19T22:21"},
      {"startLocal", ""},
      {"startUtc", -1'740'000'000},
      {"timezone", "Europe/Bern__"},
      {"timezone", nullptr},
      {"extra", 0},
  };
  for (const Case& c : cases) {
    Json stored = tree;
    if (c.value.is_null()) {
      stored.erase(c.key);
    } else {
      stored[c.key] = c.value;
    }
    auto read_back = shift_from_equality_key(equality_key(stored));
    EXPECT_NE(read_back, shift) << c.key << " " << c.value.dump();
    // A key that some row has reads back as that row.
    if (read_back) {
      EXPECT_EQ(equality_key(shift_to_json(*read_back)), equality_key(stored)) << c.key;
    }
  }
  // Numbers written otherwise than a row's key writes them are no row's key.
  const std::string key = equality_key(tree);
  auto with = [&key](std::string_view from, std::string_view to) {
    std::string changed = key;
    return changed.replace(changed.find(from), from.size(), to);
  };
  for (const std::string& other : {key.substr(0, key.size() - 1), key + "}", key.substr(1), std::string(),
                                   with("i15;", "i015;"), with("i15;", "i+15;"), with("s10:Bring", "s010:Bring"),
                                   with("i15;", "i99999999999999999999;"), with("i15;", "i;")}) {
    EXPECT_EQ(shift_from_equality_key(other), std::nullopt) << other;
  }
  EXPECT_EQ(shift_from_equality_key(with("i15;", "i0;")).value().break_minutes, 0);
  EXPECT_EQ(shift_from_equality_key(with("i15;", "i-0;")), std::nullopt);
}

// The index ranges and a whole-table read answer the same rows in the same order, byte for byte,
// for every window over a fixture of long, overnight and boundary shifts, ties and ids beyond ASCII;
// also after writes of this connection and of another one. Shifts of one employee never overlap,
// as every write refuses it, so several employees hold the fixture.
class ShiftRangeReadTest : public ShiftsTest {
 protected:
  static constexpr int64_t kDay = 86400;
  static constexpr int64_t kStart = 1'740'000'000;
  static constexpr const char* kCyId = "2b8a6c1e-2f43-4d5a-9e61-7c2d3b4a5f60";
  static constexpr const char* kDeeId = "3b8a6c1e-2f43-4d5a-9e61-7c2d3b4a5f60";
  static constexpr const char* kEveId = "4b8a6c1e-2f43-4d5a-9e61-7c2d3b4a5f60";
  static constexpr const char* kFayId = "5b8a6c1e-2f43-4d5a-9e61-7c2d3b4a5f60";

  void SetUp() override {
    ShiftsTest::SetUp();
    for (const char* id : {kCyId, kDeeId, kEveId, kFayId}) {
      exec("INSERT INTO employees VALUES('" + std::string(id) + "','E','','','',NULL,NULL,1)");
    }
  }
  // Every shift overlapping [from, to), read from the whole table.
  std::string scanned(int64_t from, int64_t to) {
    auto stmt = db_.prepare(
        "SELECT id,employee_id,start_utc,end_utc,timezone,start_local,end_local,break_minutes,role,notes,location,"
        "shift_name FROM shifts WHERE start_utc<? AND end_utc>? ORDER BY start_utc,id");
    EXPECT_TRUE(stmt && stmt->bind_all(to, from));
    std::vector<Shift> shifts;
    while (stmt->step().value_or(false)) shifts.push_back(shift_from_row(*stmt).value());
    return dump_json(shifts_to_json(shifts));
  }
  void expect_same_answers(const char* stage) {
    SCOPED_TRACE(stage);
    ASSERT_FALSE(has_overlapping_shifts(db_).value());
    for (int64_t from = kStart - 3 * kDay; from < kStart + 12 * kDay; from += kDay / 4 + 17) {
      for (int64_t length : {int64_t{1}, kDay, 7 * kDay}) {
        auto ranged = shifts_in_range(db_, from, from + length);
        ASSERT_TRUE(ranged.has_value()) << ranged.error();
        ASSERT_EQ(dump_json(shifts_to_json(*ranged)), scanned(from, from + length)) << from << "+" << length;
      }
    }
  }
  void exec_elsewhere(const std::string& sql) {
    auto other = sqlite::Connection::open((folder_.path() / "workspace.sqlite").string(), kWorkspaceOpenFlags);
    ASSERT_TRUE(other.has_value());
    ASSERT_TRUE(other->exec(sql.c_str()).has_value()) << sql;
  }
};

TEST_F(ShiftRangeReadTest, IndexRangesAnswerLikeTheWholeTable) {
  upsert(shift("overnight", kStart + kDay - 7200, kStart + kDay + 6 * 3600));
  upsert(shift("whole-day", kStart + 6 * kDay + 1, kStart + 7 * kDay + 1, kBobId));
  expect_same_answers("shifts of a day at most");

  upsert(shift("week-long", kStart - 5 * kDay, kStart + 2 * kDay, kCyId));  // longer than a day
  upsert(shift("ends-at-a-window", kStart, kStart + kDay / 4 + 17, kBobId));
  upsert(shift("same-start-b", kStart + 3 * kDay, kStart + 3 * kDay + 3600, kBobId));
  upsert(shift("same-start-a", kStart + 3 * kDay, kStart + 3 * kDay + 7200));
  upsert(shift("\xC3\xA9-after-ascii", kStart + 3 * kDay, kStart + 3 * kDay + 60, kDeeId));
  upsert(shift("Z-before-lower-case", kStart + 3 * kDay, kStart + 3 * kDay + 60, kCyId));
  // Many shifts of one employee before most windows: only the last of them can reach into one.
  for (int i = 0; i < 40; ++i) {
    upsert(shift("short-" + std::to_string(i), kStart + i * 7000, kStart + i * 7000 + 3600, i % 2 ? kEveId : kFayId));
  }
  // As a hand edit left it: a shift of no length, the last before some windows.
  exec("PRAGMA ignore_check_constraints=ON");
  exec("INSERT INTO shifts VALUES('no-length','" + std::string(kAnnId) + "'," + std::to_string(kStart + 2 * kDay) + "," +
       std::to_string(kStart + 2 * kDay) + ",'UTC','x','y',0,'','','','')");
  exec("PRAGMA ignore_check_constraints=OFF");
  expect_same_answers("fixture");

  // Written through this connection after a read: a longer shift than any before.
  upsert(shift("ten-days", kStart + 4 * kDay, kStart + 14 * kDay, kEveId));
  expect_same_answers("after a longer shift of this connection");

  // Written by another connection: as long as a shift may be, ending in a window.
  exec_elsewhere("INSERT INTO shifts VALUES('other-connection','" + std::string(kDeeId) + "'," +
                 std::to_string(kStart + kDay - 31 * kDay) + "," + std::to_string(kStart + kDay) +
                 ",'UTC','x','y',0,'','','','')");
  expect_same_answers("after a write of another connection");
  EXPECT_EQ(ids_in(kStart + kDay - 1, kStart + kDay).front(), "other-connection");
}

// A week-long shift of the first, a middle or the last of many employees is found, in place of
// that employee's daily shifts.
TEST_F(ShiftRangeReadTest, ALongShiftOfAnyEmployeeIsFound) {
  auto employee = [](int index) { return "employee-" + std::to_string(index); };
  std::string employees;
  std::string rows;
  for (int e = 0; e < 9; ++e) {
    employees += std::string(employees.empty() ? "" : ",") + "('" + employee(e) + "','E','','','',NULL,NULL,1)";
    for (int day = -7; day < 12; ++day) {
      const int64_t start = kStart + day * kDay + e * 600;
      rows += std::string(rows.empty() ? "" : ",") + "('s" + std::to_string(e) + "-" + std::to_string(day) + "','" +
              employee(e) + "'," + std::to_string(start) + "," + std::to_string(start + 8 * 3600) +
              ",'UTC','x','y',0,'','','','')";
    }
  }
  exec_elsewhere("INSERT INTO employees VALUES" + employees + "; INSERT INTO shifts VALUES" + rows);
  expect_same_answers("shifts of a day at most");
  auto planted = [&](const std::string& owner, int64_t start, int64_t end) {
    exec_elsewhere("DELETE FROM shifts WHERE id='planted' OR (employee_id='" + owner + "' AND start_utc<" +
                   std::to_string(end) + " AND end_utc>" + std::to_string(start) + ")");
    exec_elsewhere("INSERT INTO shifts VALUES('planted','" + owner + "'," + std::to_string(start) + "," +
                   std::to_string(end) + ",'UTC','x','y',0,'','','','')");
  };
  for (int owner : {0, 4, 8}) {
    SCOPED_TRACE(employee(owner));
    planted(employee(owner), kStart - 6 * kDay, kStart + kDay);
    expect_same_answers("a week-long shift");
  }
}

}  // namespace
}  // namespace qv
