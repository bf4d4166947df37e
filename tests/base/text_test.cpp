// The text module: repair of ill-formed UTF-8 exactly as the JSON writer repairs it, and trimming
// and lower-casing that leave ill-formed bytes alone.

#include "base/result.h"
#include "base/text.h"
#include "support/utf8_reference.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace qv {
namespace {

constexpr const char* kFffd = "\xEF\xBF\xBD";

std::string json_writer_repair(const std::string& text) {
  return Json::parse(Json(text).dump(-1, ' ', false, Json::error_handler_t::replace)).get<std::string>();
}

TEST(Utf8, ReplacesEachIllFormedUnitOnce) {
  const std::pair<std::string, std::string> cases[] = {
      {"plain \xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", "plain \xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"},
      {"a\x80" "b", std::string("a") + kFffd + "b"},                        // stray continuation byte
      {"\xC0\xAF", std::string(kFffd) + kFffd},                             // overlong: two units
      {"\xE0\x80\xAF", std::string(kFffd) + kFffd + kFffd},                  // overlong three-byte form
      {"\xED\xA0\x80", std::string(kFffd) + kFffd + kFffd},                  // surrogate
      {"\xF4\x90\x80\x80", std::string(kFffd) + kFffd + kFffd + kFffd},      // past U+10FFFF
      {"\xF0\x9F\x98" "A", std::string(kFffd) + "A"},                       // cut short, then a letter
      {"\xE2\x82", kFffd},                                                  // cut short at the end
      {"\xE2\x82\xC3\xA9", std::string(kFffd) + "\xC3\xA9"},                // cut short by a new lead byte
      {"\xFF\xFE", std::string(kFffd) + kFffd},
  };
  for (const auto& [text, repaired] : cases) {
    EXPECT_EQ(replace_invalid_utf8(text), repaired) << testing::PrintToString(text);
    EXPECT_EQ(json_writer_repair(text), repaired) << testing::PrintToString(text);
    EXPECT_EQ(is_valid_utf8(text), text == repaired) << testing::PrintToString(text);
  }
}

// Random byte strings biased towards UTF-8's lead and continuation bytes.
TEST(Utf8, RepairsLikeTheJsonWriterOnRandomBytes) {
  std::mt19937 random(20240611);
  const unsigned char pool[] = {'a', 0x00, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0, 0xC1, 0xC2, 0xDF,
                                0xE0, 0xE1, 0xED, 0xEE, 0xEF, 0xF0, 0xF1, 0xF4, 0xF5, 0xFF};
  for (int round = 0; round < 20000; ++round) {
    std::string text;
    const size_t length = random() % 8;
    for (size_t i = 0; i < length; ++i) text += static_cast<char>(pool[random() % std::size(pool)]);
    ASSERT_EQ(replace_invalid_utf8(text), json_writer_repair(text)) << testing::PrintToString(text);
  }
}

TEST(Utf8, TrimTakesOnlyWellFormedSpaces) {
  EXPECT_EQ(trim_unicode("\u3000\t Ann \u00a0\u2029"), "Ann");
  EXPECT_EQ(trim_unicode("\xC0\xA0" "Ann\xC2"), "\xC0\xA0" "Ann\xC2");  // an overlong space is no space
  EXPECT_EQ(trim_unicode(" \x80 Ann \xE3\x80 "), "\x80 Ann \xE3\x80");
}

TEST(LowerCase, KeepsIllFormedBytesBetweenLowerCasedRuns) {
  EXPECT_EQ(lower_case_text("\xCE\x9F\xCE\xA3\xFF\xCE\xA3\xCE\x91"), "\xCE\xBF\xCF\x82\xFF\xCF\x83\xCE\xB1");
  EXPECT_EQ(lower_case_text(std::string("A\0B", 3)), std::string("a\0b", 3));
  EXPECT_EQ(lower_case_text(""), "");
}

}  // namespace
}  // namespace qv
