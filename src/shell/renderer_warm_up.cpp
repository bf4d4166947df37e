#include "shell/renderer_warm_up.h"

#include <gtk/gtk.h>

#include <filesystem>
#include <memory>
#include <optional>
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

namespace {

// Mesa's on-disk shader cache, where it keeps it by default (or where it is told to), unless it is
// switched off.
std::optional<std::filesystem::path> mesa_shader_cache() {
  const char* disabled = g_getenv("MESA_SHADER_CACHE_DISABLE");
  if (disabled != nullptr && (g_ascii_strcasecmp(disabled, "true") == 0 || g_strcmp0(disabled, "1") == 0)) {
    return std::nullopt;
  }
  const char* folder = g_getenv("MESA_SHADER_CACHE_DIR");
  if (folder != nullptr && *folder != '\0') return std::filesystem::path(folder);
  return std::filesystem::path(g_get_user_cache_dir()) / "mesa_shader_cache";
}

// True when the shader cache holds nothing yet: the first start for this user. Later starts find
// the renderer's shaders there, and their window's set-up is short enough to run at once (waiting
// for a copy would only make it later).
bool shader_cache_is_empty() {
  const std::optional<std::filesystem::path> folder = mesa_shader_cache();
  if (!folder) return false;
  std::error_code failure;
  return std::filesystem::directory_iterator(*folder, failure) == std::filesystem::directory_iterator();
}

}  // namespace

RendererWarmUp::RendererWarmUp()
    : RendererWarmUp(renders_with_software_gl() && shader_cache_is_empty()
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
  started_ = true;
  cancellable_ = g_cancellable_new();
}

RendererWarmUp::~RendererWarmUp() {
  if (cancellable_ != nullptr) {
    g_cancellable_cancel(cancellable_);
    g_object_unref(cancellable_);
  }
  stop();
}

void RendererWarmUp::when_ended(std::function<void()> ended) {
  if (helper_ == nullptr) {
    ended();
    return;
  }
  g_subprocess_wait_async(
      helper_, cancellable_,
      +[](GObject* helper, GAsyncResult* result, gpointer data) {
        std::unique_ptr<std::function<void()>> ended(static_cast<std::function<void()>*>(data));
        GError* error = nullptr;
        g_subprocess_wait_finish(G_SUBPROCESS(helper), result, &error);
        // Cancelled only when the warm-up, and with it whoever waits, is gone.
        const bool cancelled = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
        g_clear_error(&error);
        if (!cancelled) (*ended)();
      },
      new std::function<void()>(std::move(ended)));
}

void RendererWarmUp::stop() {
  if (helper_ == nullptr) return;
  // Nothing happens when it has ended already.
  g_subprocess_force_exit(helper_);
  g_clear_object(&helper_);
}

}  // namespace qv::shell
