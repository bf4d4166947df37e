#pragma once
// The events InputOrder held back and handed to the toolkit again, each with the reference taken
// when it was held, to be let through when it comes round. The toolkit merges a run of motion (or
// scroll) events at the end of its queue into the last one and frees the others, so such an event may
// never come round: one that has not after a while was merged away, and its reference is dropped
// then. Keys and presses always come round, however long the main loop was busy meanwhile.

#include <cstdint>
#include <optional>
#include <unordered_map>

namespace qv::shell {

template <class Event, void (*Unref)(Event*)>
class ReleasedEvents {
 public:
  // Released events come round within a turn or two of the main loop.
  static constexpr int64_t kMergedAfterUs = 2'000'000;

  ReleasedEvents() = default;
  ReleasedEvents(const ReleasedEvents&) = delete;
  ReleasedEvents& operator=(const ReleasedEvents&) = delete;
  ~ReleasedEvents() {
    for (auto& [event, since] : released_) Unref(event);
  }

  // Takes over the reference to `event`; `mergeable` when the toolkit may merge it into a later one.
  void add(Event* event, int64_t now_us, bool mergeable) {
    released_.emplace(event, mergeable ? std::optional<int64_t>(now_us) : std::nullopt);
  }

  // Whether `event` is one handed on here; if so, it is let through and its reference dropped.
  bool came_round(Event* event) {
    if (released_.erase(event) == 0) return false;
    Unref(event);
    return true;
  }

  void forget_merged(int64_t now_us) {
    for (auto at = released_.begin(); at != released_.end();) {
      if (!at->second || now_us - *at->second < kMergedAfterUs) {
        ++at;
        continue;
      }
      Unref(at->first);
      at = released_.erase(at);
    }
  }

  size_t size() const { return released_.size(); }

 private:
  // When each mergeable event was released.
  std::unordered_map<Event*, std::optional<int64_t>> released_;
};

}  // namespace qv::shell
