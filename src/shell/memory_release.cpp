#include "shell/memory_release.h"

#include <glib.h>
#include <malloc.h>

namespace qv::shell {
namespace {

// Long enough that a run of week switches releases once, at its end: the release holds the main
// thread for 10-40 ms (over 100 on a busy machine), which a click must not land in.
constexpr guint kQuietMs = 4000;

guint pending_release = 0;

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
        return G_SOURCE_REMOVE;
      },
      nullptr, nullptr);
}

}  // namespace qv::shell
