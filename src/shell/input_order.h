#pragma once
// Keeps keys and clicks in the order they were made. WebKitGTK (seen with 2.50.6, Debian 12's)
// hands keys and pointer events to the web process through separate queues, each waiting for the
// page to take its last event; on a busy machine a click on "Save" right after a typed name reached
// the page before the name's last keys (which then went to a disabled form, or to the field the
// click had moved to), and a key typed right after clicking a field could reach the page before the
// click. Each key press and button press given to the view is counted here, and the page says when
// it has seen one (listeners in the bridge's world); while one kind is on its way, keys or presses
// and releases of the other kind wait, in order, and are handed on once the page has caught up.
// Motion and scroll events always pass: they carry no order a form depends on. A key the view gives
// back to the window after the page has had it (one the page did not use) passes too, uncounted.
// When the engine keeps its queues in one order, this class can go.

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <cstdint>
#include <deque>

#include "shell/passed_events.h"

namespace qv::shell {

class InputOrder {
 public:
  enum class Kind { key, press, other };

  // Adds the page's side (its listeners and their message handler) for the pages of `allowed`
  // (null-terminated address patterns), in `world`.
  void add_scripts(WebKitUserContentManager* content, const char* world, const char* const* allowed);

  // Watches the events the window hands to `view`; call once, before the window is shown.
  void watch(GtkWidget* window, GtkWidget* view);

 private:
  bool on_event(GdkEvent* event);
  bool may_pass(Kind kind) const;
  void count(GdkEvent* event);
  void seen(Kind kind);
  void release_held();
  // (Re)starts the wait after which held events go on without the page's report.
  void wait_for_the_page();
  void give_up();

  GtkWidget* view_ = nullptr;
  // Presses handed to the view that the page has not reported yet.
  int64_t keys_on_the_way_ = 0;
  int64_t presses_on_the_way_ = 0;
  std::deque<GdkEvent*> held_;
  PassedEvents<GdkEvent, gdk_event_ref, gdk_event_unref> passed_;
  guint give_up_source_ = 0;
};

}  // namespace qv::shell
