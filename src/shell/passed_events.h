#pragma once
// The events InputOrder has let through to the web view, each with a reference of its own, so that
// one coming to the window a second time passes uncounted and unheld: counted again, it would wait
// for a report the page never sends; held and handed on again, it would reach the page twice. An
// event comes again in two ways, and is noted here for each:
//   - held back and put to the toolkit again (`put_back`): it comes round once, however long the
//     main loop was busy meanwhile (only keys, presses and releases are held, and the toolkit merges
//     none of them; it merges runs of motion and scroll events, which are never held), and is
//     forgotten then;
//   - a key handed to the view (`handed_key`): one the page did not use, the view gives back to the
//     window for the window's own shortcuts, the same event again, once or more. A key comes back
//     once the page has answered it, so the last few dozen suffice; older ones are let go.

#include <cstddef>
#include <deque>
#include <unordered_set>

namespace qv::shell {

template <class Event, Event* (*Ref)(Event*), void (*Unref)(Event*)>
class PassedEvents {
 public:
  static constexpr std::size_t kKeptKeys = 64;

  PassedEvents() = default;
  PassedEvents(const PassedEvents&) = delete;
  PassedEvents& operator=(const PassedEvents&) = delete;
  ~PassedEvents() {
    for (Event* event : put_back_) Unref(event);
    for (Event* event : handed_keys_) Unref(event);
  }

  // Takes over the reference to `event`, taken when it was held.
  void put_back(Event* event) { put_back_.insert(event); }

  void handed_key(Event* event) {
    handed_keys_.push_back(Ref(event));
    if (handed_keys_.size() > kKeptKeys) {
      Unref(handed_keys_.front());
      handed_keys_.pop_front();
    }
  }

  // Whether `event` has passed already; an event put back passes so once, and its reference goes.
  bool passed_before(Event* event) {
    if (put_back_.erase(event) != 0) {
      Unref(event);
      return true;
    }
    for (const Event* handed : handed_keys_) {
      if (handed == event) return true;
    }
    return false;
  }

 private:
  std::unordered_set<Event*> put_back_;
  std::deque<Event*> handed_keys_;
};

}  // namespace qv::shell
