#include "shell/desktop_shell.h"

#include <glib-unix.h>
#ifdef GDK_WINDOWING_WAYLAND
#include <gdk/wayland/gdkwayland.h>
#endif
#include <libsoup/soup.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "shell/bridge.h"
#include "shell/context_menu.h"
#include "shell/memory_release.h"
#include "shell/rendering.h"
#include "shell/web_resources.h"
#include "shell/web_sandbox.h"
#include "shell/window_probe.h"

namespace qv::shell {
namespace {

constexpr const char* kLabelKey = "quorvale-window-label";

GtkWindow* find_window(const std::string& label) {
  GListModel* toplevels = gtk_window_get_toplevels();
  for (guint i = 0, count = g_list_model_get_n_items(toplevels); i < count; ++i) {
    auto* window = static_cast<GtkWindow*>(g_list_model_get_item(toplevels, i));
    // The list holds the window on the toolkit's behalf; the reference taken here is only ours.
    g_object_unref(window);
    const char* name = static_cast<const char*>(g_object_get_data(G_OBJECT(window), kLabelKey));
    if (name != nullptr && label == name) return window;
  }
  return nullptr;
}

void post_to_main(std::function<void()> action) { post_to_context(g_main_context_default(), std::move(action)); }

struct PendingReply {
  WebKitScriptMessageReply* reply;
  JSCContext* context;
};

}  // namespace

void open_native_file_dialog(const DialogRequest& request, std::function<void(DialogAnswer)> done) {
  const bool save = request.kind == DialogRequest::Kind::save;
  GtkFileChooserNative* native =
      gtk_file_chooser_native_new(nullptr, find_window("main"),
                                  save ? GTK_FILE_CHOOSER_ACTION_SAVE : GTK_FILE_CHOOSER_ACTION_OPEN, nullptr, nullptr);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(native), TRUE);
  GtkFileFilter* filter = gtk_file_filter_new();
  gtk_file_filter_set_name(filter, request.filter.name.c_str());
  for (const std::string& extension : request.filter.extensions) gtk_file_filter_add_suffix(filter, extension.c_str());
  gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(native), filter);
  g_object_unref(filter);
  if (save) gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(native), request.default_name.c_str());
  g_signal_connect(
      native, "response", G_CALLBACK(+[](GtkNativeDialog* dialog, int response, gpointer data) {
        std::unique_ptr<std::function<void(DialogAnswer)>> done(static_cast<std::function<void(DialogAnswer)>*>(data));
        DialogAnswer answer;
        if (response == GTK_RESPONSE_ACCEPT) {
          if (GFile* file = gtk_file_chooser_get_file(GTK_FILE_CHOOSER(dialog))) {
            if (char* path = g_file_get_path(file)) {
              answer = std::filesystem::path(path);
              g_free(path);
            }
            g_object_unref(file);
          }
        }
        (*done)(std::move(answer));
        g_object_unref(dialog);
      }),
      new std::function<void(DialogAnswer)>(std::move(done)));
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(native));
}

void focus_main_window(const HandOver& hand_over) {
  GtkWindow* window = find_window("main");
  if (window != nullptr) {
    if (!hand_over.activation_token.empty()) gtk_window_set_startup_id(window, hand_over.activation_token.c_str());
    gtk_window_present(window);
  }
  WindowProbe::report_hand_over(window != nullptr);
}

DesktopShell::DesktopShell(const AppConfig& config, SharedState& shared, WorkerPool& workers)
    : config_(config), shared_(shared), workers_(workers), probe_(WindowProbe::from_environment()) {}

DesktopShell::~DesktopShell() {
  // Until a window holds the view, the shell does.
  if (window_ == nullptr && web_view_ != nullptr) g_object_unref(web_view_);
  if (window_ != nullptr) gtk_window_destroy(GTK_WINDOW(window_));
  if (loop_ != nullptr) g_main_loop_unref(loop_);
}

namespace {

// True when a session bus is there to be reached; GIO would otherwise start one of its own, which
// outlives the program.
bool has_session_bus() {
  const char* address = g_getenv("DBUS_SESSION_BUS_ADDRESS");
  if (address != nullptr && *address != '\0') return true;
  const char* runtime = g_getenv("XDG_RUNTIME_DIR");
  std::error_code failure;
  return runtime != nullptr && *runtime != '\0' && std::filesystem::exists(std::filesystem::path(runtime) / "bus", failure);
}

// Two services of the session are started on the way to the first screen whatever this program
// does: the accessibility bus, which the toolkit asks for while it builds the window, and the
// desktop portal, which the web process asks for (GLib's power profile monitor inside the sandbox)
// before its page may load, waiting for the portal and its back ends to come up. When they are not
// running yet (the first program of a session) each takes from a few tens to several hundred
// milliseconds to start. Asked for here, without waiting for an answer, they start while the
// toolkit and the web process start, instead of each in turn holding up the first screen.
void start_session_services() {
  if (!has_session_bus()) return;
  static GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (bus == nullptr) return;
  std::vector<const char*> names{"org.freedesktop.portal.Desktop"};
  // The toolkit leaves the accessibility bus alone when told to.
  if (g_strcmp0(g_getenv("GTK_A11Y"), "none") != 0) names.push_back("org.a11y.Bus");
  for (const char* name : names) {
    g_dbus_connection_call(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                           "StartServiceByName", g_variant_new("(su)", name, 0u), G_VARIANT_TYPE("(u)"),
                           G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr, nullptr);
  }
  // The reference is kept: the connection is the process's shared one, which the toolkit uses
  // later, and dropping the last reference now would close it before the requests are written.
}


// Ctrl+Q and Ctrl+W close the window as its close button does (the window's own "window.close"
// action asks it to close, and closing ends the program). They are caught on the way down, before the
// web view sees them: the page has no use of its own for either, and a field with the focus must not
// swallow them.
void add_close_shortcuts(GtkWidget* window) {
  GtkEventController* shortcuts = gtk_shortcut_controller_new();
  gtk_event_controller_set_propagation_phase(shortcuts, GTK_PHASE_CAPTURE);
  gtk_shortcut_controller_set_scope(GTK_SHORTCUT_CONTROLLER(shortcuts), GTK_SHORTCUT_SCOPE_GLOBAL);
  for (guint key : {GDK_KEY_q, GDK_KEY_w}) {
    gtk_shortcut_controller_add_shortcut(
        GTK_SHORTCUT_CONTROLLER(shortcuts),
        gtk_shortcut_new(gtk_keyval_trigger_new(key, GDK_CONTROL_MASK), gtk_named_action_new("window.close")));
  }
  gtk_widget_add_controller(window, shortcuts);
}

// A window saying why the program cannot start: a heading, the reason and a Close button. A window of
// its own: a message dialog without a parent window makes the toolkit complain on standard error.
GtkWidget* create_start_failure_window(const AppConfig& config, const std::string& reason) {
  GtkWidget* window = gtk_window_new();
  gtk_window_set_title(GTK_WINDOW(window), config.product_name.c_str());
  gtk_window_set_icon_name(GTK_WINDOW(window), config.identifier.c_str());
  gtk_window_set_resizable(GTK_WINDOW(window), FALSE);
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 12);
  for (auto side : {&gtk_widget_set_margin_top, &gtk_widget_set_margin_bottom, &gtk_widget_set_margin_start,
                    &gtk_widget_set_margin_end}) {
    side(box, 18);
  }
  GtkWidget* heading = gtk_label_new((config.product_name + " cannot start").c_str());
  gtk_widget_add_css_class(heading, "title-2");
  gtk_label_set_xalign(GTK_LABEL(heading), 0);
  const std::string text = "It shows the schedule in a web view that runs in a sandbox, and the sandbox cannot start "
                           "here: " + reason + ".\n\nStart it on the desktop of a system that allows user "
                           "namespaces, not in a chroot or a container that blocks them.";
  GtkWidget* body = gtk_label_new(text.c_str());
  gtk_label_set_wrap(GTK_LABEL(body), TRUE);
  gtk_label_set_max_width_chars(GTK_LABEL(body), 60);
  gtk_label_set_xalign(GTK_LABEL(body), 0);
  GtkWidget* close = gtk_button_new_with_mnemonic("_Close");
  gtk_widget_set_halign(close, GTK_ALIGN_END);
  g_signal_connect_swapped(close, "clicked", G_CALLBACK(gtk_window_destroy), window);
  for (GtkWidget* child : {heading, body, close}) gtk_box_append(GTK_BOX(box), child);
  gtk_window_set_child(GTK_WINDOW(window), box);
  gtk_window_set_default_widget(GTK_WINDOW(window), close);
  gtk_widget_grab_focus(close);
  add_close_shortcuts(window);
  return window;
}

// Shows that window and waits until it is closed.
void show_start_failure(const AppConfig& config, const std::string& reason) {
  GtkWidget* window = create_start_failure_window(config, reason);
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  g_signal_connect_swapped(window, "destroy", G_CALLBACK(g_main_loop_quit), loop);
  gtk_window_present(GTK_WINDOW(window));
  g_main_loop_run(loop);
  g_main_loop_unref(loop);
}

}  // namespace

int DesktopShell::run(std::string& error) {
  // Without its sandbox the web view would end the program with SIGTRAP and no word of ours. Tried
  // while the toolkit starts, and answered before the view is made.
  WebSandboxProbe sandbox;
  start_session_services();
  // The window's class and the desktop entry's StartupWMClass.
  g_set_prgname(config_.package_name.c_str());
  const bool toolkit_ready = gtk_init_check();
  if (std::optional<std::string> obstacle = sandbox.obstacle()) {
    error = "the web view's sandbox cannot start here: " + *obstacle +
            "; a chroot, or a container that blocks user namespaces, does not allow them";
    if (toolkit_ready) show_start_failure(config_, *obstacle);
    return 1;
  }
  if (!toolkit_ready) {
    const char* display = std::getenv("DISPLAY");
    error = "cannot open display";
    if (display != nullptr && *display != '\0') error += std::string(" ") + display;
    return 1;
  }
  if (probe_) probe_->mark("toolkit-ready");
  choose_scroll_bars();
  // The web process starts and the page loads while the window is built and shown.
  // No application object: it would register on the session bus and wait there for desktop
  // services (the session manager, the portal's inhibit interface) that this window never uses;
  // the single-instance guard is our own.
  start_loading_page();
  loop_ = g_main_loop_new(nullptr, FALSE);
  quit_on_signals();
  build_window();
  present_window();
  g_main_loop_run(loop_);
  return 0;
}

void DesktopShell::quit_on_signals() {
  for (int signal_number : {SIGTERM, SIGINT, SIGHUP}) {
    g_unix_signal_add(
        signal_number,
        +[](gpointer loop) -> gboolean {
          g_main_loop_quit(static_cast<GMainLoop*>(loop));
          return G_SOURCE_CONTINUE;
        },
        loop_);
  }
}

namespace {

// The navigation rules: the program's own page may load in this view and nowhere else; a mailto:
// link goes to the desktop's mail program; nothing opens a second window.
gboolean decide_navigation(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    return FALSE;
  }
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  switch (classify_navigation(uri != nullptr ? uri : "")) {
    case Navigation::allow:
      // Never a second window, not even of our own page.
      if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION)
        webkit_policy_decision_use(decision);
      else
        webkit_policy_decision_ignore(decision);
      break;
    case Navigation::open_externally: {
      webkit_policy_decision_ignore(decision);
      GdkAppLaunchContext* launch = gdk_display_get_app_launch_context(gdk_display_get_default());
      for (const char* name : rendering_variables()) g_app_launch_context_unsetenv(G_APP_LAUNCH_CONTEXT(launch), name);
      g_app_info_launch_default_for_uri_async(uri, G_APP_LAUNCH_CONTEXT(launch), nullptr, nullptr, nullptr);
      g_object_unref(launch);
      break;
    }
    case Navigation::refuse:
      webkit_policy_decision_ignore(decision);
      break;
  }
  return TRUE;
}

void add_user_script(WebKitUserContentManager* content, const char* source, const char* world,
                     const char* const* allowed) {
  WebKitUserScript* script =
      world == nullptr ? webkit_user_script_new(source, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allowed, nullptr)
                       : webkit_user_script_new_for_world(source, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                          WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, world,
                                                          allowed, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
}

}  // namespace

WebKitWebContext* DesktopShell::create_web_context() {
  WebKitWebContext* context = webkit_web_context_new();
  webkit_web_context_register_uri_scheme(
      context, std::string(kAppScheme).c_str(),
      +[](WebKitURISchemeRequest* request, gpointer self) { static_cast<DesktopShell*>(self)->serve(request); }, this,
      nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, std::string(kAppScheme).c_str());
  // One page served from memory, never browsed away from: no memory or page cache worth keeping.
  webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  return context;
}

WebKitUserContentManager* DesktopShell::create_content_manager() {
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  g_signal_connect(content, "script-message-with-reply-received::dispatch",
                   G_CALLBACK(+[](WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                                  gpointer self) -> gboolean {
                     static_cast<DesktopShell*>(self)->handle_message(value, reply);
                     return TRUE;
                   }),
                   this);
  webkit_user_content_manager_register_script_message_handler_with_reply(content, kBridgeHandler, kBridgeWorld);
  const std::string own_pages = std::string(kAppOrigin) + "/*";
  const char* allowed[] = {own_pages.c_str(), nullptr};
  if (probe_) probe_->add_scripts(content, kBridgeWorld, allowed);
  add_user_script(content, kBridgePageScript, nullptr, allowed);
  add_user_script(content, kBridgeChannelScript, kBridgeWorld, allowed);
  input_order_.add_scripts(content, kBridgeWorld, allowed);
  return content;
}

WebKitWebView* DesktopShell::create_web_view() {
  WebKitWebContext* context = create_web_context();
  WebKitUserContentManager* content = create_content_manager();
  WebKitSettings* settings = create_web_settings();
  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager",
                                            content, "settings", settings, nullptr));
  g_object_unref(settings);
  g_object_unref(content);
  g_object_unref(context);
  g_signal_connect(view, "decide-policy", G_CALLBACK(decide_navigation), nullptr);
  g_signal_connect(view, "context-menu",
                   G_CALLBACK(+[](WebKitWebView*, WebKitContextMenu* menu, WebKitHitTestResult*, gpointer) -> gboolean {
                     return !keep_editing_items(menu);
                   }),
                   nullptr);
  if (probe_) {
    g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView* view, WebKitLoadEvent event, gpointer probe) {
                       static_cast<WindowProbe*>(probe)->load_changed(view, event);
                     }),
                     probe_.get());
  }
  return view;
}

GtkWidget* DesktopShell::create_window() {
  const WindowConfig& config = config_.window;
  GtkWidget* window = gtk_window_new();
  g_object_set_data_full(G_OBJECT(window), kLabelKey, g_strdup(config.label.c_str()), g_free);
#ifdef GDK_WINDOWING_WAYLAND
  // Wayland desktops match a window to its desktop entry by this id (X11 ones by the window's
  // class, the program name); without an application object the toolkit would send the program name.
  g_signal_connect_after(window, "realize", G_CALLBACK(+[](GtkWidget* widget, gpointer identifier) {
                           GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(widget));
                           if (GDK_IS_WAYLAND_TOPLEVEL(surface)) {
                             gdk_wayland_toplevel_set_application_id(GDK_TOPLEVEL(surface),
                                                                     static_cast<const char*>(identifier));
                           }
                         }),
                         const_cast<char*>(config_.identifier.c_str()));
#endif
  gtk_window_set_title(GTK_WINDOW(window), config.title.c_str());
  gtk_window_set_icon_name(GTK_WINDOW(window), config_.identifier.c_str());
  gtk_window_set_default_size(GTK_WINDOW(window), config.width, config.height);
  gtk_widget_set_size_request(window, config.min_width, config.min_height);
  gtk_window_set_resizable(GTK_WINDOW(window), config.resizable);
  gtk_window_set_decorated(GTK_WINDOW(window), config.decorated);
  add_close_shortcuts(window);
  return window;
}

void DesktopShell::start_loading_page() {
  web_view_ = WEBKIT_WEB_VIEW(g_object_ref_sink(create_web_view()));
  if (probe_) probe_->mark("web-view-created");
  webkit_web_view_load_uri(web_view_, (std::string(kAppOrigin) + "/" + config_.window.start_page).c_str());
}

void DesktopShell::build_window() {
  window_ = create_window();
  if (probe_) probe_->watch_window(window_);
  // Closing the window ends the program.
  g_signal_connect(window_, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer self) {
                     auto* shell = static_cast<DesktopShell*>(self);
                     // The view goes with the window.
                     shell->window_ = nullptr;
                     shell->web_view_ = nullptr;
                     g_main_loop_quit(shell->loop_);
                   }),
                   this);
  gtk_window_set_child(GTK_WINDOW(window_), GTK_WIDGET(web_view_));
  input_order_.watch(window_, GTK_WIDGET(web_view_));
  postpone_memory_release_on_input(window_, GTK_WIDGET(web_view_));
  keep_focus_in_view();
  // The window holds the view from here on.
  g_object_unref(web_view_);
}

void DesktopShell::present_window() {
  if (window_ == nullptr || !config_.window.visible) return;
  gtk_window_present(GTK_WINDOW(window_));
  if (probe_) probe_->mark("window-presented");
}

// A page tabbed out of hands the focus to the window's next widget, which is a text view the web
// view keeps inside itself: it takes Tab as text, so no key reached the page again until a click.
// Handed back to the view, the page has no focused control, and the next Tab starts at its first
// control (Shift+Tab at its last), as a browser goes round through its own bar. Popovers the view
// opens (a select's list, the context menu) are surfaces of their own and keep their focus.
void DesktopShell::keep_focus_in_view() {
  g_signal_connect(window_, "notify::focus-widget", G_CALLBACK(+[](GObject* window, GParamSpec*, gpointer self) {
                     GtkWidget* view = GTK_WIDGET(static_cast<DesktopShell*>(self)->web_view_);
                     GtkWidget* focus = gtk_root_get_focus(GTK_ROOT(window));
                     if (view == nullptr || focus == nullptr || focus == view || !gtk_widget_is_ancestor(focus, view)) {
                       return;
                     }
                     if (GTK_WIDGET(gtk_widget_get_native(focus)) == GTK_WIDGET(window)) gtk_widget_grab_focus(view);
                   }),
                   this);
}

void DesktopShell::serve(WebKitURISchemeRequest* request) {
  WebResponse answer = serve_app_request(*config_.web_files, webkit_uri_scheme_request_get_uri(request));
  auto* body = new std::string(std::move(answer.body));
  GBytes* bytes = g_bytes_new_with_free_func(
      body->data(), body->size(), [](gpointer data) { delete static_cast<std::string*>(data); }, body);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
  webkit_uri_scheme_response_set_status(response, static_cast<guint>(answer.status), nullptr);
  webkit_uri_scheme_response_set_content_type(response, answer.content_type.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (const auto& [name, value] : answer.headers) soup_message_headers_append(headers, name.c_str(), value.c_str());
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

void DesktopShell::handle_message(JSCValue* value, WebKitScriptMessageReply* reply) {
  if (probe_) probe_->mark("first-message");
  // Only the program's own page: the channel script is injected into no other, and the view never
  // leaves the app origin; this guards against a page that got there all the same.
  const char* page = web_view_ != nullptr ? webkit_web_view_get_uri(web_view_) : nullptr;
  if (page == nullptr || !is_app_uri(page) || !jsc_value_is_string(value)) {
    webkit_script_message_reply_return_error_message(reply, "Only the program's own page may call dispatch");
    return;
  }
  char* text = jsc_value_to_string(value);
  std::optional<BridgeCall> call = read_bridge_call(text);
  g_free(text);
  if (!call) {
    webkit_script_message_reply_return_error_message(reply, "Invalid bridge message");
    return;
  }
  auto* pending =
      new PendingReply{webkit_script_message_reply_ref(reply), JSC_CONTEXT(g_object_ref(jsc_value_get_context(value)))};
  bool queued = workers_.post([this, pending, call = std::move(*call)] {
    std::string reply;
    try {
      reply = run_bridge_call(shared_, call);
    } catch (...) {
      reply = bridge_reply(call.id, std::unexpected(std::string(kOperationIncomplete)));
    }
    post_to_main([this, pending, reply_text = std::move(reply)] {
      JSCValue* answer = jsc_value_new_string(pending->context, reply_text.c_str());
      webkit_script_message_reply_return_value(pending->reply, answer);
      g_object_unref(answer);
      webkit_script_message_reply_unref(pending->reply);
      g_object_unref(pending->context);
      delete pending;
      if (probe_) probe_->mark("first-reply");
      release_freed_memory_soon();
    });
  });
  if (!queued) {
    webkit_script_message_reply_return_error_message(pending->reply, kOperationIncomplete);
    webkit_script_message_reply_unref(pending->reply);
    g_object_unref(pending->context);
    delete pending;
  }
}

}  // namespace qv::shell
