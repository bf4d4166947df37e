#pragma once
// The key events InputOrder last handed to the web view, each with a reference of its own. The view
// gives a key the page did not use back to the window, the same event again, for the window's own
// shortcuts: such a key has been seen by the page already, so it is neither counted as on its way
// nor held (held and handed on again, it would reach the page a second time, come back again, and
// keep the page reporting keys while a click waits behind it for ever). A key comes back once the
// page has answered it, so the last few dozen suffice; older ones are let go.

#include <cstddef>
#include <deque>

namespace qv::shell {

template <class Event, Event* (*Ref)(Event*), void (*Unref)(Event*)>
class HandedKeys {
 public:
  static constexpr std::size_t kKept = 64;

  HandedKeys() = default;
  HandedKeys(const HandedKeys&) = delete;
  HandedKeys& operator=(const HandedKeys&) = delete;
  ~HandedKeys() {
    for (Event* event : handed_) Unref(event);
  }

  void add(Event* event) {
    handed_.push_back(Ref(event));
    if (handed_.size() > kKept) {
      Unref(handed_.front());
      handed_.pop_front();
    }
  }

  bool contains(const Event* event) const {
    for (const Event* handed : handed_) {
      if (handed == event) return true;
    }
    return false;
  }

 private:
  std::deque<Event*> handed_;
};

}  // namespace qv::shell
