#include "shell/memory_release.h"

#include <malloc.h>

namespace qv::shell {
namespace {

// Long enough that a run of week switches releases once, at its end: the release holds the main
// thread for 10-40 ms (over 100 on a busy machine), which a click must not land in. A key or a
// press starts the wait again, so the release waits for a pause in typing as well.
constexpr guint kQuietMs = 4000;

guint pending_release = 0;

// The page's view, drawn again after each release (see release_freed_memory_soon); null once gone.
GtkWidget* redrawn_view = nullptr;

}  // namespace

// The allocator keeps freed memory for reuse, and what the renderer's software GL and a week's
// answer (a megabyte of JSON, built on a worker and copied into the page) leave behind is spread
// over many pages that it never returns by itself: ~30 MiB of the main process after a few weeks.
void release_freed_memory_soon() {
  if (pending_release != 0) g_source_remove(pending_release);
  pending_release = g_timeout_add_full(
      G_PRIORITY_LOW, kQuietMs,
      +[](gpointer) -> gboolean {
        pending_release = 0;
        malloc_trim(0);
        // The release also hands back what every frame takes and frees again: the page's picture
        // and software GL's textures, ~30 MB. The frame after it touches those pages anew, and on a
        // busy machine that cost the first keys typed after the pause 100-300 ms: a frame drawn now,
        // while nobody types, takes them back here instead.
        if (redrawn_view != nullptr) gtk_widget_queue_draw(redrawn_view);
        return G_SOURCE_REMOVE;
      },
      nullptr, nullptr);
}

void postpone_memory_release_on_input(GtkWidget* window, GtkWidget* view) {
  redrawn_view = view;
  g_object_add_weak_pointer(G_OBJECT(view), reinterpret_cast<gpointer*>(&redrawn_view));
  GtkEventController* controller = gtk_event_controller_legacy_new();
  gtk_event_controller_set_propagation_phase(controller, GTK_PHASE_CAPTURE);
  g_signal_connect(controller, "event", G_CALLBACK(+[](GtkEventControllerLegacy*, GdkEvent* event, gpointer) {
                     const GdkEventType type = gdk_event_get_event_type(event);
                     const bool input = type == GDK_KEY_PRESS || type == GDK_BUTTON_PRESS || type == GDK_TOUCH_BEGIN;
                     if (input && pending_release != 0) release_freed_memory_soon();
                     return static_cast<gboolean>(FALSE);
                   }),
                   nullptr);
  gtk_widget_add_controller(window, controller);
}

}  // namespace qv::shell
