// The text forms of a UUID the program recognises, and the identifiers it makes.

#include "platform/uuid.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace qv::platform {
namespace {

TEST(UuidText, RecognisesTheFourFormsOnly) {
  const std::pair<std::string, bool> cases[] = {
      {"0b8a6c1e2f434d5a9e617c2d3b4a5f60", true},                           // plain
      {"0B8A6C1E2F434D5A9E617C2D3B4A5F60", true},                           // either case
      {"0b8a6c1e-2f43-4d5a-9e61-7c2d3b4a5f60", true},                       // hyphenated
      {"0B8A6C1E-2F43-4d5a-9E61-7c2d3b4a5f60", true},                       // mixed case
      {"{0b8a6c1e-2f43-4d5a-9e61-7c2d3b4a5f60}", true},                     // braced
      {"urn:uuid:0b8a6c1e-2f43-4d5a-9e61-7c2d3b4a5f60", true},              // URN
      {"URN:UUID:0b8a6c1e-2f43-4d5a-9e61-7c2d3b4a5f60", true},              // URN prefix in any case
      {"00000000-0000-0000-0000-000000000000", true},                       // any version and variant
      {"", false},
      {"0b8a6c1e2f434d5a9e617c2d3b4a5f6", false},                           // 31 digits
      {"0b8a6c1e2f434d5a9e617c2d3b4a5f600", false},                         // 33 digits
      {"0b8a6c1e2f434d5a9e617c2d3b4a5f6g", false},                          // not hexadecimal
      {"0b8a6c1e-2f434-d5a-9e61-7c2d3b4a5f60", false},                      // hyphen out of place
      {"0b8a6c1e_2f43_4d5a_9e61_7c2d3b4a5f60", false},                      // other separators
      {"{0b8a6c1e2f434d5a9e617c2d3b4a5f60}", false},                        // braces need hyphens
      {"{0b8a6c1e-2f43-4d5a-9e61-7c2d3b4a5f60", false},                     // unbalanced
      {"(0b8a6c1e-2f43-4d5a-9e61-7c2d3b4a5f60)", false},
      {"urn:uuid:0b8a6c1e2f434d5a9e617c2d3b4a5f60", false},                 // URN needs hyphens
      {"urn:uuid:{0b8a6c1e-2f43-4d5a-9e61-7c2d3b4a5f60}", false},
      {"uuid:0b8a6c1e-2f43-4d5a-9e61-7c2d3b4a5f60", false},
      {" 0b8a6c1e-2f43-4d5a-9e61-7c2d3b4a5f60", false},                     // never trimmed
      {"0b8a6c1e-2f43-4d5a-9e61-7c2d3b4a5f6\xC3\xA9", false},               // non-ASCII in place of a digit
      {"\xEF\xBC\x90" "b8a6c1e2f434d5a9e617c2d3b4a5f", false},              // 32 bytes, but a fullwidth digit
  };
  for (const auto& [text, recognised] : cases) EXPECT_EQ(is_uuid_text(text), recognised) << text;
}

TEST(UuidText, NewIdentifiersAreLowerCaseVersionFour) {
  std::set<std::string> seen;
  for (int i = 0; i < 200; ++i) {
    const std::string id = new_uuid_v4();
    ASSERT_EQ(id.size(), 36u);
    ASSERT_TRUE(is_uuid_text(id)) << id;
    EXPECT_EQ(id[14], '4') << id;
    EXPECT_NE(std::string("89ab").find(id[19]), std::string::npos) << id;
    EXPECT_EQ(id.find_first_not_of("0123456789abcdef-"), std::string::npos) << id;
    seen.insert(id);
  }
  EXPECT_EQ(seen.size(), 200u);
}

}  // namespace
}  // namespace qv::platform
