/*
 * Tests the command channel from its pieces to the running program: the argument readers and JSON
 * helpers in isolation, then dispatch_command through a SharedState over a temporary data folder,
 * then the dispatch driver binary fed lines through a shell pipe. The router fixture builds a
 * fresh SharedState per test. The driver tests choose the data folder only through environment
 * variables and check both the answers and where files appear.
 */
#include "db/json_args.h"
#include "db/workspace.h"
#include "lib/router.h"
#include "platform/data_folder.h"
#include "support/workspace_fixture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <stdexcept>

namespace qv {
namespace {

// The limit counts characters, not bytes: nine "café" make 36 characters in 45 bytes and pass a
// limit of 36, while one more character of any width (an "x" or a four-byte emoji) makes 37 and is
// refused.
TEST(ReadTextArg, LimitsCountCharactersAndRefuseNul) {
  std::string cafe36;
  for (int i = 0; i < 9; ++i) cafe36 += "caf\u00e9";  // 36 characters, 45 bytes
  // The middle element is always nullptr and unused; a null third element means the text must come
  // back unchanged.
  const std::tuple<Json, const char*, const char*> cases[] = {
      {Json{{"id", cafe36}}, nullptr, nullptr},
      {Json{{"id", cafe36 + "x"}}, nullptr, "Invalid id"},
      {Json{{"id", std::string(36, 'a') + "\xF0\x9F\x98\x80"}}, nullptr, "Invalid id"},
      {Json{{"id", std::string("a\0b", 3)}}, nullptr, "Invalid id"},
      {Json{{"id", ""}}, nullptr, nullptr},
      {Json{{"id", 7}}, nullptr, "Missing id"},
      {Json{{"id", nullptr}}, nullptr, "Missing id"},
      {Json{{"other", "x"}}, nullptr, "Missing id"},
      {Json::array({"id"}), nullptr, "Missing id"},
      {Json("id"), nullptr, "Missing id"},
  };
  for (const auto& [payload, unused, error] : cases) {
    auto text = read_text_arg(payload, "id", 36);
    if (error == nullptr) {
      ASSERT_TRUE(text.has_value()) << payload.dump();
      EXPECT_EQ(*text, payload["id"].get<std::string>());
    } else {
      // A wrong type, a null, an absent key or a payload that is no object all say "Missing id";
      // only a string that breaks the rules says "Invalid id".
      ASSERT_FALSE(text.has_value()) << payload.dump();
      EXPECT_EQ(text.error(), error);
    }
  }
}

// An absent key equals null but not 0; 1 differs from 1.0 and 1e0, which parse as floating
// numbers; array order counts.
TEST(JsonEqual, StrictTypesAndAbsentKeysAsNull) {
  EXPECT_TRUE(json_equal(Json::parse(R"({"a":1,"b":null})"), Json::parse(R"({"a":1})")));
  EXPECT_TRUE(json_equal(Json::parse(R"([1,-2,"x",{"k":[true]}])"), Json::parse(R"([1,-2,"x",{"k":[true]}])")));
  EXPECT_FALSE(json_equal(Json::parse("1"), Json::parse("1.0")));
  EXPECT_FALSE(json_equal(Json::parse("1"), Json::parse("1e0")));
  EXPECT_FALSE(json_equal(Json::parse(R"({"a":1})"), Json::parse(R"({"a":"1"})")));
  EXPECT_FALSE(json_equal(Json::parse("[1,2]"), Json::parse("[2,1]")));
  EXPECT_FALSE(json_equal(Json::parse(R"({"a":0})"), Json::parse("{}")));
  EXPECT_TRUE(json_equal(Json::parse("0.5"), Json::parse("0.5")));
}

// The statuses compare stored snapshots by these keys: they must agree with json_equal both ways.
TEST(EqualityKey, AgreesWithJsonEqual) {
  // Includes the integer extremes, both zero signs, an embedded NUL, and pairs such as [1,[2]] and
  // [[1],2] or ["a",""] and ["","a"] whose parts differ only in where they split; all 34×34
  // ordered pairs are compared.
  const char* values[] = {
      "null", "true", "false", "0", "-0", "0.0", "-0.0", "1", "1.0", "1e0", "18446744073709551615",
      "-9223372036854775808", "9223372036854775807", "\"\"", "\"1\"", "\"a\\u0000b\"", "[]", "[null]", "[1,2]",
      "[2,1]", "[[1],2]", "[1,[2]]", "{}", "{\"a\":null}", "{\"a\":1}", "{\"a\":1,\"b\":null}", "{\"a\":\"1\"}",
      "{\"a\":{\"b\":null}}", "{\"a\":{}}", "{\"ab\":1}", "{\"a\":1,\"b\":1}", "[\"s1:a\"]", "[\"a\",\"\"]",
      "[\"\",\"a\"]"};
  for (const char* left : values) {
    for (const char* right : values) {
      const Json a = Json::parse(left);
      const Json b = Json::parse(right);
      EXPECT_EQ(json_equal(a, b), equality_key(a) == equality_key(b)) << left << " vs " << right;
    }
  }
}

// Every byte value at every place of texts shorter and longer than a word: only printable ASCII
// but the quote and the backslash is taken as it stands (dump_json then writes it so), and
// append_json_text writes dump_json's text either way.
TEST(JsonTextAsIs, AgreesWithDumpForEveryByteAtEveryPlace) {
  for (size_t length : {size_t{7}, size_t{8}, size_t{19}}) {
    for (size_t place = 0; place < length; ++place) {
      for (int byte = 0; byte < 256; ++byte) {
        std::string text(length, 'a');
        text[place] = static_cast<char>(byte);
        const std::string dumped = dump_json(Json(text));
        // DEL (0x7F) and every byte from 0x80 up count as not printable, as do control bytes; the
        // lengths 7, 8 and 19 give 34 places × 256 bytes = 8704 cases.
        const bool printable = byte >= 0x20 && byte < 0x7F && byte != '"' && byte != '\\';
        EXPECT_EQ(json_text_as_is(text), printable) << length << " " << place << " " << byte;
        if (printable) {
          EXPECT_EQ(dumped, "\"" + text + "\"") << length << " " << place << " " << byte;
        }
        // append_json_text must produce dump_json's text, quotes included, on both paths.
        std::string appended;
        append_json_text(text, appended);
        EXPECT_EQ(appended, dumped) << length << " " << place << " " << byte;
      }
    }
  }
}

TEST(TrimUnicode, WhiteSpaceOfEveryKind) {
  // Ideographic space, tab, no-break space and the paragraph separator are all stripped from the
  // ends, while a no-break space between letters stays.
  EXPECT_EQ(trim_unicode("\u3000\t Ann \u00a0\u2029"), "Ann");
  EXPECT_EQ(trim_unicode("  "), "");
  EXPECT_EQ(trim_unicode("A\u00a0B"), "A\u00a0B");
}

TEST(ReadRequest, ObjectAndArrayFormsOnly) {
  // The object form ignores extra keys such as "extra"; the array form takes the op alone, leaving
  // payload null, or the op and a payload.
  auto object = read_request(Json::parse(R"({"request":{"op":"load","payload":{"week":"x"},"extra":1}})"));
  ASSERT_TRUE(object.has_value());
  EXPECT_EQ(object->op, "load");
  EXPECT_EQ(object->payload, Json::parse(R"({"week":"x"})"));
  auto bare = read_request(Json::parse(R"({"request":["load"]})"));
  ASSERT_TRUE(bare.has_value());
  EXPECT_TRUE(bare->payload.is_null());
  auto pair = read_request(Json::parse(R"({"request":["shift_delete",{"id":"a"}]})"));
  ASSERT_TRUE(pair.has_value());
  EXPECT_EQ(pair->payload["id"], "a");
  // Nesting far beyond anything the page sends is refused before anything copies it.
  Json deep = Json::array();
  // 300 nested arrays inside the payload are refused, while a few levels still pass.
  for (int level = 0; level < 300; ++level) deep = Json::array({std::move(deep)});
  EXPECT_FALSE(read_request(Json{{"request", {{"op", "load"}, {"payload", {{"x", deep}}}}}}).has_value());
  EXPECT_TRUE(read_request(Json{{"request", {{"op", "load"}, {"payload", {{"x", {{{1}}}}}}}}}).has_value());
  // Refused: no request, an object without op, a non-string op, an empty array, three elements, a
  // non-string first element, a bare string, null, and a top-level array.
  for (const char* malformed : {R"({})", R"({"request":{}})", R"({"request":{"op":5}})", R"({"request":[]})",
                                R"({"request":["a",{},3]})", R"({"request":[1]})", R"({"request":"load"})",
                                R"({"request":null})", R"([])"}) {
    EXPECT_FALSE(read_request(Json::parse(malformed)).has_value()) << malformed;
  }
}

class RouterTest : public ::testing::Test {
 protected:
  Result send(const char* request) { return dispatch_command(shared_, Json::parse(request)); }
  test::TempFolder folder_;
  ScriptedFileDialogs dialogs_;
  // Members are built in declaration order, so folder_ and dialogs_ exist before shared_ takes
  // them.
  SharedState shared_{folder_.path() / "Quorvale/Schedule", dialogs_};
};

TEST_F(RouterTest, RoutesByExactNameAfterOpeningTheWorkspace) {
  // A different case, a trailing space, an empty name and a 14-byte name with a NUL after a real
  // op are all unknown: names must match exactly.
  for (const std::string& op : {std::string("Load"), std::string("load "), std::string(),
                               std::string("settings_save\0", 14)}) {
    Json args{{"request", {{"op", op}}}};
    EXPECT_EQ(dispatch_command(shared_, args).error(), "Unknown native operation") << op;
  }
  auto saved = send(R"({"request":{"op":"settings_save","payload":{"name":"Acme","timezone":"UTC",
                      "weekStart":0,"timeFormat":"24h"}}})");
  ASSERT_TRUE(saved.has_value()) << saved.error();
  EXPECT_EQ(*saved, ok_result());
  // The array form without a payload still reaches the handler, which reports its first missing
  // field, as it does for an array payload; a numeric op fails earlier as kInvalidRequest.
  EXPECT_EQ(send(R"({"request":["settings_save"]})").error(), "Missing name");
  EXPECT_EQ(send(R"({"request":{"op":"settings_save","payload":[1]}})").error(), "Missing name");
  EXPECT_EQ(send(R"({"request":{"op":5}})").error(), kInvalidRequest);
  // The workspace lives in the one profile folder under "profiles".
  int databases = 0;
  // Counts every workspace.sqlite anywhere under the temporary folder; exactly one must exist.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder_.path())) {
    databases += entry.path().filename() == "workspace.sqlite";
  }
  EXPECT_EQ(databases, 1);
}

TEST_F(RouterTest, WorkspaceThatCannotOpenAnswersItsErrorForEveryOperation) {
  const auto data = folder_.path() / "Quorvale/Schedule";
  std::filesystem::create_directories(data / "profiles" / "p1");
  std::ofstream(data / "profile-id") << "p1\n";
  {
    // The block closes the connection before the router opens the same file; user_version 4 is a
    // version the app refuses as newer.
    auto db = sqlite::Connection::open((data / "profiles/p1/workspace.sqlite").string(), kWorkspaceOpenFlags);
    ASSERT_TRUE(db->exec("PRAGMA user_version=4").has_value());
  }
  // Even an unknown op answers the open error, so opening comes before routing, and a second call
  // fails the same way.
  for (int attempt = 0; attempt < 2; ++attempt) {
    EXPECT_EQ(send(R"({"request":{"op":"no_such_op"}})").error(), "Database is from a newer app version");
  }
}

TEST_F(RouterTest, AnAbnormalEndPoisonsTheLockForGood) {
  // A throwing handler answers kOperationIncomplete; afterwards every dispatch answers
  // kStateUnavailable, twice in a row.
  auto thrown = shared_.run_locked([](AppState&, FileDialogs&) -> Result { throw std::runtime_error("bug"); });
  EXPECT_EQ(thrown.error(), kOperationIncomplete);
  for (int attempt = 0; attempt < 2; ++attempt) {
    EXPECT_EQ(send(R"({"request":["settings_save"]})").error(), kStateUnavailable);
  }
}

// The driver speaks one JSON line per request; these runs go through the real binary.
std::string run_driver(const std::string& environment, const std::string& input, int& status) {
  // The quoted 'EOF' here-document stops the shell from expanding the input; input must end with a
  // newline and contain no line "EOF", and 2>&1 merges stderr into the captured output.
  std::string command = environment + " " + QV_DISPATCH_BINARY + " 2>&1 <<'EOF'\n" + input + "EOF\n";
  FILE* pipe = popen(command.c_str(), "r");
  std::string output;
  char buffer[4096];
  while (size_t n = fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
  status = pclose(pipe);
  return output;
}

TEST(DispatchDriver, AnswersOneLinePerRequest) {
  test::TempFolder folder;
  int status = 0;
  // Five lines give five answers: the unknown op, three kInvalidRequest for "not json", the empty
  // line and the whitespace line, and "Missing timezone" for the array request with a null dialog.
  std::string output = run_driver("env LOCALAPPDATA=" + folder.path().string(),
                                  "{\"request\":{\"op\":\"nope\"}}\nnot json\n\n \t\n"
                                  "{\"request\":[\"settings_save\",{\"name\":\"A\"}],\"dialog\":null}\n",
                                  status);
  EXPECT_EQ(status, 0);
  // A blank line is no request either: a client waiting for one answer per line gets one.
  const std::string invalid = std::string("{\"error\":\"") + kInvalidRequest + "\"}\n";
  EXPECT_EQ(output, "{\"error\":\"Unknown native operation\"}\n" + invalid + invalid + invalid +
                        "{\"error\":\"Missing timezone\"}\n");
  EXPECT_TRUE(std::filesystem::exists(folder.path() / "Quorvale/Schedule/profile-id"));
}

// An empty or relative folder variable counts as not set: it would put the data under whatever
// folder the program was started from.
TEST(DispatchDriver, NoDataFolderStopsWithStatus101) {
  // With no usable folder variable (all unset, LOCALAPPDATA empty, or HOME and XDG_DATA_HOME
  // relative), empty input still ends with status 101 and the kNoDataFolder line.
  for (const char* environment :
       {"env -u LOCALAPPDATA -u XDG_DATA_HOME -u HOME", "env -u XDG_DATA_HOME -u HOME LOCALAPPDATA=",
        "env -u LOCALAPPDATA HOME=home XDG_DATA_HOME=reldata"}) {
    SCOPED_TRACE(environment);
    int status = 0;
    std::string output = run_driver(environment, "", status);
    EXPECT_EQ(WEXITSTATUS(status), 101);
    EXPECT_EQ(output, std::string(platform::kNoDataFolder) + "\n");
  }
}

TEST(DispatchDriver, ARelativeDataHomeIsPassedOverForHome) {
  test::TempFolder folder;
  int status = 0;
  // The relative XDG_DATA_HOME is skipped for the absolute HOME, so the data lands under
  // home/.local/share and nothing named reldata appears in the working folder.
  run_driver("cd " + folder.path().string() + " && env -u LOCALAPPDATA XDG_DATA_HOME=reldata HOME=" +
                 (folder.path() / "home").string(),
             "{\"request\":{\"op\":\"load\",\"payload\":{}}}\n", status);
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(std::filesystem::exists(folder.path() / "home/.local/share/Quorvale/Schedule/profile-id"));
  EXPECT_FALSE(std::filesystem::exists(folder.path() / "reldata"));
}

}  // namespace
}  // namespace qv
