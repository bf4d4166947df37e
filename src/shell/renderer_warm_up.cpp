#include "shell/renderer_warm_up.h"

#include <gtk/gtk.h>

#include <string>
#include <utility>

#include "shell/rendering.h"

namespace qv::shell {

int warm_up_renderer() {
  if (!gtk_init_check()) return 1;
  GdkDisplay* display = gdk_display_get_default();
  // A surface that is never mapped: the renderer is chosen and realized for it as for the window's.
  GdkSurface* surface = gdk_surface_new_toplevel(display);
  GskRenderer* renderer = gsk_renderer_new_for_surface(surface);
  const bool realized = renderer != nullptr;
  if (renderer != nullptr) {
    gsk_renderer_unrealize(renderer);
    g_object_unref(renderer);
  }
  gdk_surface_destroy(surface);
  // Closing the display ends the GL driver, which finishes writing its shader cache first.
  gdk_display_close(display);
  return realized ? 0 : 1;
}

RendererWarmUp::RendererWarmUp()
    : RendererWarmUp(renders_with_software_gl()
                         ? std::vector<std::string>{"/proc/self/exe", std::string(kRendererWarmUpArgument)}
                         : std::vector<std::string>{}) {}

RendererWarmUp::RendererWarmUp(const std::vector<std::string>& command) {
  if (command.empty()) return;
  std::vector<const char*> arguments;
  for (const std::string& argument : command) arguments.push_back(argument.c_str());
  arguments.push_back(nullptr);
  GError* error = nullptr;
  helper_ = g_subprocess_newv(arguments.data(), G_SUBPROCESS_FLAGS_STDOUT_SILENCE, &error);
  // Without the copy the window's renderer compiles for itself, as it always did.
  if (helper_ == nullptr) {
    g_error_free(error);
    return;
  }
  cancellable_ = g_cancellable_new();
}

RendererWarmUp::~RendererWarmUp() {
  if (bound_source_ != 0) g_source_remove(bound_source_);
  if (cancellable_ != nullptr) {
    g_cancellable_cancel(cancellable_);
    g_object_unref(cancellable_);
  }
  if (helper_ != nullptr) {
    g_subprocess_force_exit(helper_);
    g_object_unref(helper_);
  }
}

void RendererWarmUp::when_done(unsigned bound_ms, std::function<void()> done) {
  done_ = std::move(done);
  if (helper_ == nullptr) {
    finish();
    return;
  }
  g_subprocess_wait_async(
      helper_, cancellable_,
      +[](GObject* helper, GAsyncResult* result, gpointer self) {
        GError* error = nullptr;
        g_subprocess_wait_finish(G_SUBPROCESS(helper), result, &error);
        // Cancelled only when the warm-up is gone.
        const bool cancelled = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
        g_clear_error(&error);
        if (!cancelled) static_cast<RendererWarmUp*>(self)->finish();
      },
      this);
  bound_source_ = g_timeout_add(
      bound_ms,
      +[](gpointer self) -> gboolean {
        auto* warm_up = static_cast<RendererWarmUp*>(self);
        warm_up->bound_source_ = 0;
        warm_up->finish();
        return G_SOURCE_REMOVE;
      },
      this);
}

void RendererWarmUp::finish() {
  if (bound_source_ != 0) {
    g_source_remove(bound_source_);
    bound_source_ = 0;
  }
  // Still running, the copy would only compete with the window's renderer for the processor.
  if (helper_ != nullptr) {
    g_subprocess_force_exit(helper_);
    g_clear_object(&helper_);
  }
  if (std::function<void()> done = std::exchange(done_, nullptr)) done();
}

}  // namespace qv::shell
