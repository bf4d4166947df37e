// An event let through once passes again uncounted: one put back to the toolkit when it comes round
// (once, keeping its reference until then), a key handed to the web view whenever the view gives it
// back (each held by a reference of its own, only the latest few dozen kept).

#include <gtest/gtest.h>

#include <array>

#include "shell/passed_events.h"

using namespace qv::shell;

namespace {

struct FakeEvent {
  int references = 1;
};

FakeEvent* ref(FakeEvent* event) {
  ++event->references;
  return event;
}
void unref(FakeEvent* event) { --event->references; }

using Passed = PassedEvents<FakeEvent, ref, unref>;

}  // namespace

TEST(PassedEvents, LetsAnEventPutBackThroughOnceWhenItComesRound) {
  FakeEvent put_back, fresh;
  ref(&put_back);  // the reference taken when it was held
  Passed events;
  events.put_back(&put_back);
  EXPECT_FALSE(events.passed_before(&fresh));
  EXPECT_TRUE(events.passed_before(&put_back));
  EXPECT_EQ(put_back.references, 1);
  // Given to the toolkit again later, it is held anew, not let through a second time.
  EXPECT_FALSE(events.passed_before(&put_back));
  EXPECT_EQ(fresh.references, 1);
}

TEST(PassedEvents, KnowsAKeyGivenBackAndNoOther) {
  FakeEvent handed, fresh;
  Passed events;
  events.handed_key(&handed);
  EXPECT_TRUE(events.passed_before(&handed));
  EXPECT_TRUE(events.passed_before(&handed));  // given back more than once, still the same key
  EXPECT_FALSE(events.passed_before(&fresh));
  EXPECT_EQ(handed.references, 2);
}

TEST(PassedEvents, AKeyPutBackIsStillKnownWhenTheViewGivesItBack) {
  FakeEvent key;
  ref(&key);
  Passed events;
  events.handed_key(&key);
  events.put_back(&key);
  EXPECT_TRUE(events.passed_before(&key));  // comes round
  EXPECT_TRUE(events.passed_before(&key));  // given back by the view
  EXPECT_EQ(key.references, 2);
}

TEST(PassedEvents, LetsTheOldestKeyGoAndDropsTheRestWhenTheWindowCloses) {
  std::array<FakeEvent, Passed::kKeptKeys + 1> typed;
  FakeEvent left;
  {
    Passed events;
    for (FakeEvent& key : typed) events.handed_key(&key);
    ref(&left);
    events.put_back(&left);
    EXPECT_FALSE(events.passed_before(&typed.front()));
    EXPECT_EQ(typed.front().references, 1);
    EXPECT_TRUE(events.passed_before(&typed[1]));
    EXPECT_TRUE(events.passed_before(&typed.back()));
  }
  for (const FakeEvent& key : typed) EXPECT_EQ(key.references, 1);
  EXPECT_EQ(left.references, 1);
}
