// The one-pass reader of snapshot texts against the general path it stands in for: SQLite's JSON
// functions for where a snapshot was published, the general parser for what it holds.

#include "db/sqlite.h"
#include "location_schedule/snapshot_text.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

using namespace std::string_literals;

namespace qv {
namespace {

struct Reference {
  bool json = false;  // the general parser reads it as an object
  SnapshotPlace place = SnapshotPlace::unreadable;
  std::string location;
  StoredSnapshot content;
};

// What the general path makes of `text`.
Reference reference(sqlite::Connection& db, const std::string& text) {
  Reference answer;
  auto stmt = db.prepare("SELECT json_valid(?1),CASE WHEN json_valid(?1) THEN json_extract(?1,'$.location') END");
  EXPECT_TRUE(stmt && stmt->bind(1, text) && stmt->step().value_or(false));
  if (stmt->integer(0).value_or(0) == 1) {
    if (stmt->column_type(1) == SQLITE_TEXT) {
      answer.place = SnapshotPlace::at_location;
      answer.location = stmt->text(1).value();
    } else {
      answer.place = stmt->is_null(1) ? SnapshotPlace::whole_week : SnapshotPlace::other_location_value;
    }
  }
  auto document = parse_json(text);
  if (document && document->is_object()) {
    answer.json = true;
    answer.content = stored_snapshot(*document);
  }
  return answer;
}

void expect_same(sqlite::Connection& db, const std::string& text, bool plain) {
  SCOPED_TRACE(text.size() < 300 ? text : text.substr(0, 300) + "...");
  auto read = read_plain_snapshot(text);
  EXPECT_EQ(read.has_value(), plain);
  if (!read) return;
  Reference expected = reference(db, text);
  ASSERT_TRUE(expected.json);
  EXPECT_EQ(read->place, expected.place);
  EXPECT_EQ(read->location, expected.location);
  EXPECT_TRUE(read->content == expected.content);
}

class SnapshotTextTest : public ::testing::Test {
 protected:
  void SetUp() override { db_ = sqlite::Connection::open(":memory:", SQLITE_OPEN_READWRITE).value(); }

  // A week document as `publish` writes it, with the texts and numbers that are hard to read.
  static Json document() {
    Json shift{{"breakMinutes", 30},          {"employeeId", "e1"},    {"endLocal", "2025-06-02T17:00"},
               {"endUtc", 1748876400},        {"id", "s1"},            {"location", "North"},
               {"notes", "line\none \"quoted\" \\ tab\t \x01 / Z\xC3\xBCrich \xF0\x9F\x98\x80"},
               {"role", "Cook"},              {"shiftName", ""},       {"startLocal", "2025-06-02T09:00"},
               {"startUtc", 1748847600},      {"timezone", "Europe/Berlin"}};
    Json other = shift;
    other["id"] = "s2";
    other["location"] = "S\xC3\xBC" "d";
    other["startUtc"] = -5;
    Json unplaced = shift;
    unplaced["id"] = "s3";
    unplaced.erase("location");
    Json requirement{{"date", "2025-06-02"}, {"filled", 0}, {"headcount", 2}, {"location", "North"},
                     {"startFold", nullptr}};
    return Json{{"location", nullptr},
                {"week", "2025-06-02"},
                {"settings", {{"name", "Co"}, {"timezone", "Europe/Berlin"}, {"weekStart", 0}}},
                {"employees",
                 {{{"id", "e1"}, {"maxMinutes", nullptr}, {"roles", {"Cook", "Bar"}}, {"targetMinutes", 0}},
                  {{"id", "e2"}, {"maxMinutes", 999999999999999999}, {"roles", Json::array()}}}},
                {"shifts", {shift, other, unplaced, shift}},
                {"requirements", {requirement}}};
  }

  sqlite::Connection db_;
};

TEST_F(SnapshotTextTest, ReadsThisProgramsDocumentsAsTheGeneralPathDoes) {
  Json whole = document();
  expect_same(db_, dump_json(whole), true);
  for (const Json& location : {Json("North"), Json(""), Json(5), Json(true), Json(-0)}) {
    Json at = whole;
    at["location"] = location;
    expect_same(db_, dump_json(at), true);
  }
  Json without = whole;
  without.erase("location");
  without.erase("requirements");
  without["shifts"] = Json::object();
  expect_same(db_, dump_json(without), true);
  expect_same(db_, " {\n\t\"shifts\" : [ 1 , \"a\" , null , [ ] , { } , {\"location\":7} ] , \"employees\" : null }\r\n",
              true);
  expect_same(db_, R"({"shifts":[{"location":"N\u00f6rth\/\u20ac\u0000","notes":"\b\f\r"}],"x":-0})", true);
  expect_same(db_, R"({})", true);
}

// Texts whose meaning the two readers of the general path see otherwise, or that are no JSON:
// all left to the general path.
TEST_F(SnapshotTextTest, LeavesEveryOtherTextToTheGeneralPath) {
  const std::string refused[] = {
      "\xEF\xBB\xBF{}",                                     // a byte order mark
      R"({"location":"N\u00f6rth"})",                       // an escaped location
      R"({"location":{"a":1}})",                            // a location SQLite gives as JSON text
      R"({"location":["North"]})",
      R"({"loc\u0061tion":"North"})",                       // a name SQLite's path does not match
      R"({"location":"A","location":null})",                // which one counts differs
      R"({"shifts":[{"a":1,"a":2}]})",
      R"({"shifts":[{"notes":"\ud83d\ude00"}]})",           // surrogate pairs
      R"({"shifts":[{"notes":"\udc00"}]})",
      R"({"shifts":[{"breakMinutes":30.0}]})",
      R"({"shifts":[1e3]})",
      R"({"shifts":[1234567890123456789]})",
      R"({"shifts":[01]})",
      R"({"shifts":[-]})",
      R"({"shifts":[1,]})",
      R"({"shifts":[nul]})",
      R"({"shifts":[truex]})",
      "{\"notes\":\"\xFF\"}",
      "{\"notes\":\"\xC0\x80\"}",
      "{\"notes\":\"\xED\xA0\x80\"}",
      "{\"notes\":\"a\x01\"}",
      "{\"notes\":\"\xE2\x82\"}",
      "\v{}",
      "{} x",
      "{}\0"s,
      "[1,2]",
      "",
      "{\"notes\":\"open",
      std::string(40, '[') + std::string(40, ']'),
      "{\"a\":" + std::string(40, '[') + std::string(40, ']') + "}",
  };
  for (const std::string& text : refused) expect_same(db_, text, false);
}

// Every text one byte away from a real document: whenever the one-pass reader answers, it answers
// what the general path does.
TEST_F(SnapshotTextTest, OneByteChangesNeverReadOtherwise) {
  const std::string text = dump_json(document());
  const char bytes[] = {'"', '\\', '{', '}', '[', ']', ',', ':', '0', '9', '-', '.', 'e', 'n', 'u', ' ', '\t', '\x01',
                        '\x7F', '\xC3', '\xBC', '\xFF', '/', 'b', 'A'};
  std::mt19937 random(11);
  int answered = 0;
  for (int i = 0; i < 3000; ++i) {
    std::string changed = text;
    const size_t at = random() % changed.size();
    const char byte = bytes[random() % sizeof bytes];
    if (i % 3 == 0) {
      changed.insert(changed.begin() + static_cast<std::ptrdiff_t>(at), byte);
    } else if (i % 3 == 1) {
      changed[at] = byte;
    } else {
      changed.erase(at, 1);
    }
    auto read = read_plain_snapshot(changed);
    if (!read) continue;
    ++answered;
    Reference expected = reference(db_, changed);
    ASSERT_TRUE(expected.json) << changed;
    ASSERT_EQ(read->place, expected.place) << changed;
    ASSERT_EQ(read->location, expected.location) << changed;
    ASSERT_TRUE(read->content == expected.content) << changed;
  }
  EXPECT_GT(answered, 300);
}

}  // namespace
}  // namespace qv
