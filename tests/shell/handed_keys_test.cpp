// The keys handed to the web view are known again when the view gives them back, each held by a
// reference of its own, and only the latest few dozen are kept.

#include <gtest/gtest.h>

#include <array>

#include "shell/handed_keys.h"

using namespace qv::shell;

namespace {

struct FakeKey {
  int references = 1;
};

FakeKey* ref(FakeKey* key) {
  ++key->references;
  return key;
}
void unref(FakeKey* key) { --key->references; }

using Handed = HandedKeys<FakeKey, ref, unref>;

}  // namespace

TEST(HandedKeys, KnowsAKeyGivenBackAndNoOther) {
  FakeKey handed, fresh;
  Handed keys;
  keys.add(&handed);
  EXPECT_TRUE(keys.contains(&handed));
  EXPECT_TRUE(keys.contains(&handed));  // given back more than once, still the same key
  EXPECT_FALSE(keys.contains(&fresh));
  EXPECT_EQ(handed.references, 2);
}

TEST(HandedKeys, LetsTheOldestGoAndDropsTheRestWhenTheWindowCloses) {
  std::array<FakeKey, Handed::kKept + 1> typed;
  {
    Handed keys;
    for (FakeKey& key : typed) keys.add(&key);
    EXPECT_FALSE(keys.contains(&typed.front()));
    EXPECT_EQ(typed.front().references, 1);
    EXPECT_TRUE(keys.contains(&typed[1]));
    EXPECT_TRUE(keys.contains(&typed.back()));
  }
  for (const FakeKey& key : typed) EXPECT_EQ(key.references, 1);
}
