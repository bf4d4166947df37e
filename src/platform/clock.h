#pragma once
// The current time as the program sees it. Everything that stamps a time (archive names and
// metadata, audit events, snapshots) reads this clock, so tests can set it instead of bracketing
// the wall clock. Beside it, the processor time of the calling thread, which bounds work.

#include <chrono>

namespace qv::platform {

using TimePoint = std::chrono::system_clock::time_point;

class Clock {
 public:
  virtual ~Clock() = default;
  virtual TimePoint now() const = 0;
};

// The current time: the system clock's, unless a test has set a clock of its own.
TimePoint now();

// Makes `clock` the program's clock for the guard's lifetime, then restores the one before. For
// tests; the clock must outlive the guard, and guards must end in the reverse order of their start.
class ScopedClock {
 public:
  explicit ScopedClock(const Clock& clock);
  ~ScopedClock();
  ScopedClock(const ScopedClock&) = delete;
  ScopedClock& operator=(const ScopedClock&) = delete;

 private:
  const Clock* previous_;
};

// A clock that shows a set time until it is moved.
class FixedClock final : public Clock {
 public:
  explicit FixedClock(TimePoint at) : at_(at) {}
  TimePoint now() const override { return at_; }
  void set(TimePoint at) { at_ = at; }
  void advance(std::chrono::system_clock::duration by) { at_ += by; }

 private:
  TimePoint at_;
};

// The processor time the calling thread has spent so far (user and system). Other work on the
// machine slows a thread down without adding to it, so it bounds the cost of work, not its wait.
std::chrono::nanoseconds thread_processor_time();

}  // namespace qv::platform
