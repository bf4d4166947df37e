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
  events.add(&released, 0);
  EXPECT_FALSE(events.came_round(&fresh));
  EXPECT_TRUE(events.came_round(&released));
  EXPECT_EQ(released.references, 0);
  // Given to the toolkit again later, it is held anew, not let through a second time.
  EXPECT_FALSE(events.came_round(&released));
  EXPECT_EQ(fresh.references, 1);
}

TEST(ReleasedEvents, DropsTheEventsTheToolkitMergedAway) {
  FakeEvent merged, recent;
  Released events;
  events.add(&merged, 0);
  events.add(&recent, kLater - 1);
  events.forget_merged(kLater - 1);
  EXPECT_EQ(events.size(), 2u);
  events.forget_merged(kLater);
  EXPECT_EQ(merged.references, 0);
  EXPECT_EQ(events.size(), 1u);
  EXPECT_TRUE(events.came_round(&recent));
  EXPECT_EQ(recent.references, 0);
}

TEST(ReleasedEvents, DropsWhatIsLeftWhenTheWindowCloses) {
  FakeEvent left;
  {
    Released events;
    events.add(&left, 0);
  }
  EXPECT_EQ(left.references, 0);
}
