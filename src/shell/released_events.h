#pragma once
// The events InputOrder held back and handed to the toolkit again, each with the reference taken
// when it was held, to be let through when it comes round. Only keys, presses and releases are
// held, and the toolkit merges none of them (it merges runs of motion and scroll events, which are
// never held), so every one comes round, however long the main loop was busy meanwhile.

#include <unordered_set>

namespace qv::shell {

template <class Event, void (*Unref)(Event*)>
class ReleasedEvents {
 public:
  ReleasedEvents() = default;
  ReleasedEvents(const ReleasedEvents&) = delete;
  ReleasedEvents& operator=(const ReleasedEvents&) = delete;
  ~ReleasedEvents() {
    for (Event* event : released_) Unref(event);
  }

  // Takes over the reference to `event`.
  void add(Event* event) { released_.insert(event); }

  // Whether `event` is one handed on here; if so, it is let through and its reference dropped.
  bool came_round(Event* event) {
    if (released_.erase(event) == 0) return false;
    Unref(event);
    return true;
  }

 private:
  std::unordered_set<Event*> released_;
};

}  // namespace qv::shell
