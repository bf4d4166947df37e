/*
 * Keeps one process-wide pointer to the active clock, which starts at the system clock. now()
 * reads the time through that pointer, and ScopedClock swaps a test clock in and later restores
 * the previous one.
 */
#include "platform/clock.h"

#include <time.h>

#include <atomic>

namespace qv::platform {

namespace {
class SystemClock final : public Clock {
 public:
  TimePoint now() const override { return std::chrono::system_clock::now(); }
};

const SystemClock kSystemClock;
std::atomic<const Clock*> current_clock{&kSystemClock};
}  // namespace

TimePoint now() { return current_clock.load(std::memory_order_acquire)->now(); }

ScopedClock::ScopedClock(const Clock& clock)
    : previous_(current_clock.exchange(&clock, std::memory_order_acq_rel)) {}

ScopedClock::~ScopedClock() { current_clock.store(previous_, std::memory_order_release); }

std::chrono::nanoseconds thread_processor_time() {
  timespec spent{};
  // This thread's own clock always exists; it cannot fail.
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &spent);
  return std::chrono::seconds(spent.tv_sec) + std::chrono::nanoseconds(spent.tv_nsec);
}

}  // namespace qv::platform
