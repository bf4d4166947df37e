#pragma once
// Hands the memory that a burst of work freed back to the system once the window is idle.

#include <gtk/gtk.h>

namespace qv::shell {

// Called on the main thread after work that allocates and frees much (a week's load and its
// reply); the release runs once no such work has come for a moment.
void release_freed_memory_soon();

// Makes every key and button press given to `window` start the wait again, so that the release
// never holds the main thread while someone types or clicks; `view`, the page, is drawn again after
// each release. Call once, on the main thread.
void postpone_memory_release_on_input(GtkWidget* window, GtkWidget* view);

}  // namespace qv::shell
