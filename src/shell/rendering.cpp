#include "shell/rendering.h"

#include <filesystem>

namespace qv::shell {
namespace {

std::vector<const char*>& added_variables() {
  static std::vector<const char*> names;
  return names;
}

// True when the machine has a GPU the toolkit can render with (a DRM render node).
bool has_render_node() {
  std::error_code failure;
  for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", failure)) {
    if (entry.path().filename().string().starts_with("renderD")) return true;
  }
  return false;
}

}  // namespace

const std::vector<const char*>& rendering_variables() { return added_variables(); }

void choose_rendering() {
  // With a GPU the toolkit's own choice stands. Without one, the toolkit still draws with OpenGL
  // (software GL): handed over to a GL renderer, a key typed into the page is on the screen within
  // a frame, as in a plain page, where the cairo renderer took 50-75 ms a frame and let keys queue
  // up for a second behind a typist. Software GL costs memory (LLVM and the renderer's heap) and
  // start-up time, which the window can afford; lag behind the keyboard it cannot.
  if (has_render_node()) return;
  // The toolkit reads these when it starts and WebKit when it starts its processes, so they are
  // set before either (and before any other thread runs). A choice made in the environment wins.
  auto set_unless_given = [](const char* name, const char* value) {
    const char* given = g_getenv(name);
    if (given != nullptr && *given != '\0') return;
    g_setenv(name, value, TRUE);
    added_variables().push_back(name);
  };
  set_unless_given("GSK_RENDERER", "gl");
  if (g_strcmp0(g_getenv("GSK_RENDERER"), "cairo") != 0) {
    // On X11, software GL through GLX had the first screen up 150-250 ms sooner than through EGL
    // (the toolkit's first choice); a Wayland session ignores the flag.
    set_unless_given("GDK_DEBUG", "gl-glx");
    return;
  }
  // Asked for in the environment, cairo keeps OpenGL out of both processes: the frames come over in
  // shared memory, and the web process opens no EGL display just to find out it has no device.
  set_unless_given("GDK_DEBUG", "gl-disable");
  set_unless_given("WEBKIT_DISABLE_DMABUF_RENDERER", "1");
  set_unless_given("WEBKIT_WEB_RENDER_DEVICE_FILE", "/dev/null");
}

void choose_scroll_bars() {
  // An overlay scroll bar shows whenever the pointer moves over the page and then fades out over
  // a second or two, and each step of the fade is a whole new frame of the window. Drawn by the
  // processor that is about 3 s of processor time after every click, spent while the person types
  // into the field just clicked: under a busy loop on every core the last letter came 0.5 s late
  // instead of 0.1-0.3 s. A scroll bar that stays put costs no frame until the page scrolls. A
  // choice of the person's own (their toolkit settings) stands on a GPU, where frames are cheap.
  if (has_render_node()) return;
  g_object_set(gtk_settings_get_default(), "gtk-overlay-scrolling", FALSE, nullptr);
}

// The page is one local application page: no GPU compositing in the web process (the page is forms
// and tables, and software GL there doubles the processor time to the first screen and adds
// ~150 MB), no back-forward cache, and none of the browser features it never uses (WebGL, Web Audio,
// media, web storage: it keeps nothing between runs).
WebKitSettings* create_web_settings() {
  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_enable_javascript(settings, TRUE);
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  webkit_settings_set_enable_page_cache(settings, FALSE);
  webkit_settings_set_enable_webgl(settings, FALSE);
  webkit_settings_set_enable_webaudio(settings, FALSE);
  webkit_settings_set_enable_media(settings, FALSE);
  webkit_settings_set_enable_html5_local_storage(settings, FALSE);
  webkit_settings_set_enable_html5_database(settings, FALSE);
  return settings;
}

}  // namespace qv::shell
