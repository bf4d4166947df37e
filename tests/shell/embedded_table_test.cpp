// The table of embedded web files against the build folder it was made from, and the app://
// answers the web view gets from it.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "shell/app_config.h"
#include "shell/embedded_files.h"
#include "shell/web_resources.h"

namespace fs = std::filesystem;
using namespace qv::shell;

namespace {

constexpr const char* kPolicy =
    "default-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data:; font-src 'self'; "
    "connect-src 'none'; script-src 'self'";

// Reads in binary mode so the embedded bytes can be compared exactly, with no newline translation.
std::string read_file(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Returns "<absent>" instead of an empty string, so a missing header cannot pass for one with an
// empty value.
std::string header(const WebResponse& response, const std::string& name) {
  for (const auto& [key, value] : response.headers) {
    if (key == name) return value;
  }
  return "<absent>";
}

}  // namespace

// Walks the build folder and maps each regular file to its table path: a leading "/" plus the
// relative path with forward slashes. It then checks that the decoded entry matches the file on
// disk exactly.
TEST(EmbeddedTable, HoldsEveryFileOfTheWebBuildByteForByte) {
  const EmbeddedWebFiles& table = embedded_web_files();
  size_t files_on_disk = 0;
  for (const auto& item : fs::recursive_directory_iterator(QV_WEB_DIST)) {
    if (!item.is_regular_file()) continue;
    ++files_on_disk;
    const std::string path = "/" + fs::relative(item.path(), QV_WEB_DIST).generic_string();
    const EmbeddedFile* file = table.find(path);
    ASSERT_NE(file, nullptr) << path;
    auto decoded = decode_embedded_file(table, *file);
    ASSERT_TRUE(decoded.has_value()) << path;
    EXPECT_TRUE(*decoded == read_file(item.path())) << path << " differs from the build output";
    // Compression may leave a file slightly larger, but by less than 16 bytes.
    EXPECT_LT(file->compressed_size, file->size + 16) << path;
  }
  // Equal counts together with each disk file being found mean the table has no extra entries.
  EXPECT_EQ(table.files.size(), files_on_disk);
  // The page, its script, stylesheet, font and logo.
  EXPECT_EQ(files_on_disk, 5u);
}

TEST(EmbeddedTable, FindsOnlyExactPaths) {
  const EmbeddedWebFiles& table = embedded_web_files();
  ASSERT_NE(table.find("/index.html"), nullptr);
  // Lookups do not normalise anything. A missing or doubled slash, a trailing slash, a different
  // case, or a folder name all miss.
  for (const char* path :
       {"index.html", "/INDEX.HTML", "/index.html/", "//index.html", "/assets", "/", "", "/nope.js"}) {
    EXPECT_EQ(table.find(path), nullptr) << path;
  }
}

// A hand-built table with one entry whose stream the decoder must refuse. Decoding then reports
// failure instead of returning partial bytes.
TEST(EmbeddedTable, DamagedStreamIsNotDecoded) {
  static const unsigned char blob[] = {0x1b, 0xff, 0x00, 0x12, 0x34, 0x56};
  static const EmbeddedFile files[] = {{"/x", 0, sizeof blob, 10}};
  static const int32_t slots[] = {0, 0, 0, 0, 0, 0, 0, 0};
  EmbeddedWebFiles table{blob, files, slots, 1};
  EXPECT_FALSE(decode_embedded_file(table, files[0]).has_value());
}

TEST(AppScheme, ServesThePageWithItsTypeAndPolicy) {
  const EmbeddedWebFiles& table = embedded_web_files();
  // The bare origin, the origin with "/", and a path with a query and a fragment all serve the
  // start page.
  for (const char* uri : {"app://localhost/", "app://localhost", "app://localhost/index.html?week=1#top"}) {
    WebResponse response = serve_app_request(table, uri);
    EXPECT_EQ(response.status, 200) << uri;
    EXPECT_EQ(header(response, "Content-Type"), "text/html; charset=utf-8") << uri;
    EXPECT_EQ(header(response, "Content-Security-Policy"), kPolicy) << uri;
    EXPECT_NE(response.body.find("<div id=\"root\"></div>"), std::string::npos) << uri;
  }
}

// Every table entry is served whole under its own path. The `Content-Type` header matches the
// response's `content_type` field, and each of the four asset kinds appears exactly once.
TEST(AppScheme, ServesEveryAssetWithTheTypeThePageNeeds) {
  const EmbeddedWebFiles& table = embedded_web_files();
  std::map<std::string, int> kinds;
  for (const EmbeddedFile& file : table.files) {
    WebResponse response = serve_app_request(table, "app://localhost" + std::string(file.path));
    EXPECT_EQ(response.status, 200) << file.path;
    EXPECT_EQ(response.body.size(), file.size) << file.path;
    EXPECT_EQ(header(response, "Content-Security-Policy"), kPolicy);
    std::string type = header(response, "Content-Type");
    EXPECT_EQ(type, response.content_type);
    ++kinds[type];
  }
  EXPECT_EQ(kinds["text/javascript; charset=utf-8"], 1);
  EXPECT_EQ(kinds["text/css; charset=utf-8"], 1);
  EXPECT_EQ(kinds["font/ttf"], 1);
  EXPECT_EQ(kinds["image/jpeg"], 1);
}

TEST(AppScheme, AnswersUnknownPathsAndOtherOriginsWith404) {
  const EmbeddedWebFiles& table = embedded_web_files();
  // A traversal attempt, a folder, a look-alike host, an explicit port and another scheme all get
  // 404. None of them is redirected to the page.
  for (const char* uri : {"app://localhost/missing.js", "app://localhost/assets/", "app://localhost/../etc/passwd",
                          "app://other/index.html", "app://localhost.evil/index.html", "app://localhost:81/",
                          "https://localhost/index.html"}) {
    WebResponse response = serve_app_request(table, uri);
    EXPECT_EQ(response.status, 404) << uri;
    EXPECT_EQ(header(response, "Content-Security-Policy"), kPolicy) << uri;
  }
}

// Only the app origin is allowed inside the view. A mailto link is handed out whatever the case of
// its scheme, and everything else is refused, including an empty address.
TEST(Navigation, StaysOnTheAppOriginAndHandsMailToTheDesktop) {
  EXPECT_EQ(classify_navigation("app://localhost/"), Navigation::allow);
  EXPECT_EQ(classify_navigation("app://localhost/index.html#x"), Navigation::allow);
  EXPECT_EQ(classify_navigation("mailto:staff@example.com"), Navigation::open_externally);
  EXPECT_EQ(classify_navigation("MAILTO:staff@example.com"), Navigation::open_externally);
  for (const char* uri :
       {"https://example.com/", "http://localhost/", "file:///etc/passwd", "about:blank", "javascript:alert(1)",
        "data:text/html,hi", "app://localhost.evil.com/", "app://evil/", "ftp://localhost/", ""}) {
    EXPECT_EQ(classify_navigation(uri), Navigation::refuse) << uri;
  }
}

TEST(Configuration, DescribesTheOneWindowAndThePolicy) {
  AppConfig config = create_generated_context(embedded_web_files());
  EXPECT_EQ(config.product_name, "Quorvale Schedule");
  EXPECT_EQ(config.version, "2.0.0");
  EXPECT_EQ(config.content_security_policy, kPolicy);
  // Fixing the length makes any edit to the policy text show up here as well as in the comparison
  // above.
  EXPECT_EQ(config.content_security_policy.size(), 130u);
  EXPECT_EQ(config.window.label, "main");
  EXPECT_EQ(config.window.title, "Quorvale Schedule");
  EXPECT_EQ(config.window.width, 1440);
  EXPECT_EQ(config.window.height, 900);
  EXPECT_EQ(config.window.min_width, 1024);
  EXPECT_EQ(config.window.min_height, 680);
  // The configuration refers to the shared embedded table itself; compared by address.
  EXPECT_EQ(config.web_files, &embedded_web_files());
}

// A table without the start page is refused with an exception when the configuration is created.
TEST(Configuration, RefusesATableWithoutTheStartPage) {
  EmbeddedWebFiles empty{nullptr, {}, {}, 0};
  EXPECT_THROW(create_generated_context(empty), std::runtime_error);
}
