#include "shell/input_order.h"

#include <string>

namespace qv::shell {
namespace {

constexpr const char* kInputSeenHandler = "inputSeen";

// In the bridge's world: the page's own scripts cannot post it, and the listeners run before theirs.
constexpr const char* kInputSeenScript = R"JS((() => {
  const channel = window.webkit.messageHandlers.inputSeen;
  addEventListener("keydown", () => channel.postMessage("key"), true);
  addEventListener("pointerdown", () => channel.postMessage("pointer"), true);
})();)JS";

// A press the page never reports (one on the view's scroll bar, say) holds the other kind back no
// longer than this after the page's last report: a page that is slow but still reporting is waited for.
constexpr guint kLongestHoldMs = 1000;

InputOrder::Kind kind_of(GdkEventType type) {
  switch (type) {
    case GDK_KEY_PRESS:
    case GDK_KEY_RELEASE:
      return InputOrder::Kind::key;
    case GDK_BUTTON_PRESS:
    case GDK_BUTTON_RELEASE:
    case GDK_TOUCH_BEGIN:
    case GDK_TOUCH_END:
      return InputOrder::Kind::press;
    default:
      return InputOrder::Kind::other;
  }
}

}  // namespace

void InputOrder::add_scripts(WebKitUserContentManager* content, const char* world, const char* const* allowed) {
  g_signal_connect(content, (std::string("script-message-received::") + kInputSeenHandler).c_str(),
                   G_CALLBACK(+[](WebKitUserContentManager*, JSCValue* value, gpointer self) {
                     char* text = jsc_value_to_string(value);
                     static_cast<InputOrder*>(self)->seen(g_strcmp0(text, "key") == 0 ? Kind::key : Kind::press);
                     g_free(text);
                   }),
                   this);
  webkit_user_content_manager_register_script_message_handler(content, kInputSeenHandler, world);
  WebKitUserScript* script =
      webkit_user_script_new_for_world(kInputSeenScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                       WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, world, allowed, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
}

void InputOrder::watch(GtkWidget* window, GtkWidget* view) {
  view_ = view;
  GtkEventController* controller = gtk_event_controller_legacy_new();
  // Before the view's own controllers see anything.
  gtk_event_controller_set_propagation_phase(controller, GTK_PHASE_CAPTURE);
  g_signal_connect(controller, "event", G_CALLBACK(+[](GtkEventControllerLegacy*, GdkEvent* event, gpointer self) {
                     return static_cast<gboolean>(static_cast<InputOrder*>(self)->on_event(event));
                   }),
                   this);
  gtk_widget_add_controller(window, controller);
}

bool InputOrder::may_pass(Kind kind) const {
  if (kind == Kind::key) return presses_on_the_way_ == 0;
  if (kind == Kind::press) return keys_on_the_way_ == 0;
  return true;
}

void InputOrder::count(GdkEvent* event) {
  const GdkEventType type = gdk_event_get_event_type(event);
  if (kind_of(type) == Kind::key) passed_.handed_key(event);
  if (type == GDK_KEY_PRESS && gtk_widget_has_focus(view_)) ++keys_on_the_way_;
  if (type == GDK_BUTTON_PRESS || type == GDK_TOUCH_BEGIN) ++presses_on_the_way_;
}

bool InputOrder::on_event(GdkEvent* event) {
  if (passed_.passed_before(event)) return false;
  const Kind kind = kind_of(gdk_event_get_event_type(event));
  if (kind == Kind::other) return false;
  if (held_.empty() && may_pass(kind)) {
    count(event);
    return false;
  }
  held_.push_back(gdk_event_ref(event));
  if (give_up_source_ == 0) wait_for_the_page();
  return true;
}

void InputOrder::wait_for_the_page() {
  if (give_up_source_ != 0) g_source_remove(give_up_source_);
  give_up_source_ = g_timeout_add(kLongestHoldMs, +[](gpointer self) -> gboolean {
    auto* order = static_cast<InputOrder*>(self);
    order->give_up_source_ = 0;
    order->give_up();
    return G_SOURCE_REMOVE;
  }, this);
}

void InputOrder::seen(Kind kind) {
  int64_t& on_the_way = kind == Kind::key ? keys_on_the_way_ : presses_on_the_way_;
  if (on_the_way > 0) --on_the_way;
  release_held();
  if (!held_.empty()) wait_for_the_page();
}

void InputOrder::give_up() {
  keys_on_the_way_ = 0;
  presses_on_the_way_ = 0;
  release_held();
}

// Hands on the held events from the first, as long as each may go; each one handed on counts.
void InputOrder::release_held() {
  GdkDisplay* display = gtk_widget_get_display(view_);
  while (!held_.empty()) {
    GdkEvent* event = held_.front();
    const Kind kind = kind_of(gdk_event_get_event_type(event));
    if (!may_pass(kind)) return;
    held_.pop_front();
    count(event);
    // The reference taken when it was held passes to passed_ until it comes round again.
    passed_.put_back(event);
    gdk_display_put_event(display, event);
  }
  if (give_up_source_ != 0) {
    g_source_remove(give_up_source_);
    give_up_source_ = 0;
  }
}

}  // namespace qv::shell
