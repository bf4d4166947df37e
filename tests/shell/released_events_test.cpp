// Events handed back to the toolkit keep their reference until they come round, and no longer than a
// while when the toolkit merged them away.

#include <gtest/gtest.h>

#include "shell/released_events.h"

using namespace qv::shell;

namespace {

struct FakeEvent {
  int references = 1;
};

void unref(FakeEvent* event) { --event->references; }

using Released = ReleasedEvents<FakeEvent, unref>;
constexpr int64_t kLater = Released::kMergedAfterUs;

}  // namespace

TEST(ReleasedEvents, LetsAnEventThroughOnceWhenItComesRound) {
  FakeEvent released, fresh;
  Released events;
  events.add(&released, 0, true);
  EXPECT_FALSE(events.came_round(&fresh));
  EXPECT_TRUE(events.came_round(&released));
  EXPECT_EQ(released.references, 0);
  // Given to the toolkit again later, it is held anew, not let through a second time.
  EXPECT_FALSE(events.came_round(&released));
  EXPECT_EQ(fresh.references, 1);
}

TEST(ReleasedEvents, DropsTheEventsTheToolkitMergedAwayButWaitsForKeysAndPresses) {
  FakeEvent merged, recent, key;
  Released events;
  events.add(&merged, 0, true);
  events.add(&key, 0, false);
  events.add(&recent, kLater - 1, true);
  events.forget_merged(kLater - 1);
  EXPECT_EQ(events.size(), 3u);
  events.forget_merged(kLater);
  EXPECT_EQ(merged.references, 0);
  EXPECT_EQ(events.size(), 2u);
  EXPECT_TRUE(events.came_round(&recent));
  EXPECT_EQ(recent.references, 0);
  // A key comes round late when the main loop was busy; it is still known as released.
  events.forget_merged(10 * kLater);
  EXPECT_TRUE(events.came_round(&key));
  EXPECT_EQ(key.references, 0);
}

TEST(ReleasedEvents, DropsWhatIsLeftWhenTheWindowCloses) {
  FakeEvent left;
  {
    Released events;
    events.add(&left, 0, false);
  }
  EXPECT_EQ(left.references, 0);
}
