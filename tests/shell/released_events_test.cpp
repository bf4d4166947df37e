// Events handed back to the toolkit keep their reference until they come round.

#include <gtest/gtest.h>

#include "shell/released_events.h"

using namespace qv::shell;

namespace {

struct FakeEvent {
  int references = 1;
};

void unref(FakeEvent* event) { --event->references; }

using Released = ReleasedEvents<FakeEvent, unref>;

}  // namespace

TEST(ReleasedEvents, LetsAnEventThroughOnceWhenItComesRound) {
  FakeEvent released, fresh;
  Released events;
  events.add(&released);
  EXPECT_FALSE(events.came_round(&fresh));
  EXPECT_TRUE(events.came_round(&released));
  EXPECT_EQ(released.references, 0);
  // Given to the toolkit again later, it is held anew, not let through a second time.
  EXPECT_FALSE(events.came_round(&released));
  EXPECT_EQ(fresh.references, 1);
}

TEST(ReleasedEvents, DropsWhatIsLeftWhenTheWindowCloses) {
  FakeEvent left;
  {
    Released events;
    events.add(&left);
  }
  EXPECT_EQ(left.references, 0);
}
