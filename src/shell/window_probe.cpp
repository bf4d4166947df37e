#include "shell/window_probe.h"

#if QV_WINDOW_PROBE

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

#include "db/json_args.h"

namespace qv::shell {
namespace {

constexpr const char* kReportVariable = "QV_TEST_REPORT_FILE";

int64_t realtime_ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

void write_file_atomically(const std::string& file, const std::string& text) {
  std::string temporary = file + ".partial";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << text << '\n';
  }
  std::filesystem::rename(temporary, file);
}

// Listens from document start, in the bridge's isolated world (which shares the page's document but
// not its scripts), to the bridge's replies and to policy violations. When the first reply has been
// rendered and painted, it notes the time: the page then shows its first screen.
constexpr const char* kProbeScript = R"JS((() => {
  const probe = (globalThis.__quorvaleProbe = { replies: [], violations: [], answerPaintedMs: 0 });
  document.addEventListener("quorvale-bridge-reply", (event) => {
    probe.replies.push(event.detail);
    if (probe.replies.length !== 1) return;
    setTimeout(() => requestAnimationFrame(() => requestAnimationFrame(() => {
      probe.answerPaintedMs = performance.timeOrigin + performance.now();
    })), 0);
  }, true);
  document.addEventListener("securitypolicyviolation", (event) => {
    probe.violations.push(event.violatedDirective + " " + event.blockedURI);
  }, true);
})();)JS";

// And from the page's own world: the bridge is there, the native message handler is not, and the
// policy sent with the page holds (no evaluation of script text, no web requests).
constexpr const char* kPageWorldFunction = R"JS(
let evalRefused = false;
try { eval("1"); } catch { evalRefused = true; }
let fetchRefused = false;
try { await fetch("/index.html"); } catch { fetchRefused = true; }
return JSON.stringify({
  bridge: typeof window.__QUORVALE_SHELL__,
  invoke: typeof (window.__QUORVALE_SHELL__ || {}).invoke,
  messageHandler: typeof (((window.webkit || {}).messageHandlers || {}).dispatch),
  evalRefused,
  fetchRefused,
});
)JS";

constexpr const char* kReportFunction = R"JS(
const probe = globalThis.__quorvaleProbe;
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const deadline = Date.now() + 60000;
// Until the first reply has been painted: when it comes before the page's first frames, these
// take long enough for a fixed wait to end before it is painted.
while ((probe.replies.length === 0 || probe.answerPaintedMs === 0) && Date.now() < deadline) await sleep(10);
// Let the page render what it was answered.
await new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
await sleep(100);
await document.fonts.ready;
const root = document.getElementById("root");
const milliseconds = (entry) => performance.timeOrigin + entry.startTime;
const resources = performance.getEntriesByType("resource").map((entry) => ({
  name: new URL(entry.name).pathname,
  startMs: milliseconds(entry),
  endMs: performance.timeOrigin + entry.responseEnd,
}));
return JSON.stringify({
  href: location.href,
  title: document.title,
  replies: probe.replies.length,
  firstReply: probe.replies.length > 0 ? probe.replies[0] : null,
  violations: probe.violations,
  rootChildren: root ? root.childElementCount : -1,
  text: document.body.innerText,
  stylesheets: document.styleSheets.length,
  fonts: Array.from(document.fonts).map((face) => face.family.replaceAll('"', "") + ":" + face.status),
  images: Array.from(document.images).map((image) => image.naturalWidth + "x" + image.naturalHeight),
  timing: {
    originMs: performance.timeOrigin,
    contentLoadedMs: performance.timeOrigin + (performance.getEntriesByType("navigation")[0] || {}).domContentLoadedEventEnd,
    paints: performance.getEntriesByType("paint").map((entry) => ({ name: entry.name, ms: milliseconds(entry) })),
    resources,
    answerPaintedMs: probe.answerPaintedMs,
  },
});
)JS";

// The controls a person could click or type into now: those of the topmost open dialog when one is
// open (the rest of the page is inert behind it), else the whole page's; each with its accessible
// name as far as the page gives one, its value and its centre in the view. Also the banners' texts.
constexpr const char* kControlsFunction = R"JS(
const dialogs = Array.from(document.querySelectorAll("dialog[open]"));
const scope = dialogs.length > 0 ? dialogs[dialogs.length - 1] : document;
// Text hidden from assistive technology (a navigation button's icon) is no part of a name.
const spoken = (node) =>
  node.nodeType === Node.TEXT_NODE ? node.textContent
    : node.nodeType !== Node.ELEMENT_NODE || node.getAttribute("aria-hidden") === "true" ? ""
    : Array.from(node.childNodes).map(spoken).join("");
const nameOf = (element) => {
  const label = element.getAttribute("aria-label");
  if (label) return label;
  const own = element.labels && element.labels[0];
  if (own) return spoken(own.querySelector("span") || own).trim();
  if (element.tagName === "INPUT" || element.tagName === "SELECT") return "";
  return spoken(element).trim() || element.title;
};
const controls = [];
for (const element of scope.querySelectorAll("button, input, select, textarea, [role=tab]")) {
  const box = element.getBoundingClientRect();
  if (box.width === 0 || box.height === 0) continue;
  controls.push({
    name: nameOf(element),
    tag: element.tagName.toLowerCase(),
    value: "value" in element ? String(element.value) : "",
    disabled: element.disabled === true,
    x: Math.round(box.left + box.width / 2),
    y: Math.round(box.top + box.height / 2),
  });
}
const texts = (selector) => Array.from(document.querySelectorAll(selector)).map((element) => element.innerText.trim());
return JSON.stringify({
  controls,
  focused: document.activeElement ? nameOf(document.activeElement) : "",
  notices: texts(".banner.success"),
  errors: texts(".banner.error"),
  alerts: texts("[role=alert]"),
});
)JS";

// Calls an async function body in the web view and hands its JSON text answer to `done`.
void call_page_function(WebKitWebView* view, const char* body, const char* world, std::function<void(std::string)> done) {
  webkit_web_view_call_async_javascript_function(
      view, body, -1, nullptr, world, nullptr, nullptr,
      +[](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<std::function<void(std::string)>> done(static_cast<std::function<void(std::string)>*>(data));
        GError* error = nullptr;
        JSCValue* value =
            webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
        std::string answer;
        if (value != nullptr) {
          char* text = jsc_value_to_string(value);
          answer = text;
          g_free(text);
          g_object_unref(value);
        } else {
          answer = dump_json(Json{{"error", error != nullptr ? error->message : "no answer"}});
          g_clear_error(&error);
        }
        (*done)(std::move(answer));
      },
      new std::function<void(std::string)>(std::move(done)));
}

Json parsed_or_null(const std::string& text) {
  auto parsed = parse_json(text);
  return parsed ? std::move(*parsed) : Json(nullptr);
}

}  // namespace

std::unique_ptr<WindowProbe> WindowProbe::from_environment() {
  const char* report = std::getenv(kReportVariable);
  if (report == nullptr || *report == '\0') return nullptr;
  return std::make_unique<WindowProbe>(report);
}

void WindowProbe::report_hand_over(bool presented) {
  const char* report = std::getenv(kReportVariable);
  if (report == nullptr || *report == '\0') return;
  write_file_atomically(std::string(report) + ".handover",
                        presented ? R"({"presented":true})" : R"({"presented":false})");
}

WindowProbe::WindowProbe(std::string report_file) : report_file_(std::move(report_file)) { mark("shell-created"); }

void WindowProbe::add_scripts(WebKitUserContentManager* content, const char* world, const char* const* allowed) {
  world_ = world;
  WebKitUserScript* script =
      webkit_user_script_new_for_world(kProbeScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                       WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, world, allowed, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
}

void WindowProbe::mark(const char* step) {
  for (const auto& [name, when] : steps_)
    if (name == step) return;
  steps_.emplace_back(step, realtime_ns());
}

void WindowProbe::watch_window(GtkWidget* window) {
  window_ = window;
  // The frame clock exists once the window is realized; its first "after-paint" is the first frame.
  g_signal_connect(window, "realize", G_CALLBACK(+[](GtkWidget* widget, gpointer self) {
                     GdkFrameClock* clock = gtk_widget_get_frame_clock(widget);
                     if (clock == nullptr) return;
                     g_signal_connect(clock, "after-paint", G_CALLBACK(+[](GdkFrameClock*, gpointer self) {
                                        static_cast<WindowProbe*>(self)->mark("window-painted");
                                      }),
                                      self);
                   }),
                   this);
}

void WindowProbe::load_changed(WebKitWebView* view, WebKitLoadEvent event) {
  switch (event) {
    case WEBKIT_LOAD_STARTED:
      mark("load-started");
      return;
    case WEBKIT_LOAD_REDIRECTED:
      return;
    case WEBKIT_LOAD_COMMITTED:
      mark("load-committed");
      return;
    case WEBKIT_LOAD_FINISHED:
      mark("load-finished");
      break;
  }
  if (report_started_) return;
  report_started_ = true;
  answer_control_requests(view);
  call_page_function(view, kReportFunction, world_.c_str(), [this, view](std::string page) {
    call_page_function(view, kPageWorldFunction, nullptr, [this, page = std::move(page)](std::string page_world) {
      write_report(std::move(page), std::move(page_world));
    });
  });
}

void WindowProbe::answer_control_requests(WebKitWebView* view) {
  struct Request {
    WindowProbe* probe;
    WebKitWebView* view;
    std::string ask_file;
  };
  // A test asks by creating "<report>.ask". Not a signal: JavaScriptCore suspends its threads with
  // SIGUSR1, and a handler of ours on it froze the window at the collector's next pass.
  // The probe and the view live until the program ends, as long as this check runs.
  g_timeout_add(
      50,
      +[](gpointer data) -> gboolean {
        auto* request = static_cast<Request*>(data);
        if (std::remove(request->ask_file.c_str()) == 0) request->probe->write_controls(request->view);
        return G_SOURCE_CONTINUE;
      },
      new Request{this, view, report_file_ + ".ask"});
}

void WindowProbe::write_controls(WebKitWebView* view) {
  // Where the view's top left corner lies in the window's own surface, which is what a click
  // relative to the window (xdotool --window) counts from.
  graphene_point_t origin = GRAPHENE_POINT_INIT(0, 0);
  if (window_ != nullptr) {
    graphene_point_t in_window;
    const graphene_point_t zero = GRAPHENE_POINT_INIT(0, 0);
    if (gtk_widget_compute_point(GTK_WIDGET(view), window_, &zero, &in_window)) origin = in_window;
    double surface_x = 0;
    double surface_y = 0;
    gtk_native_get_surface_transform(GTK_NATIVE(window_), &surface_x, &surface_y);
    origin.x += static_cast<float>(surface_x);
    origin.y += static_cast<float>(surface_y);
  }
  call_page_function(view, kControlsFunction, world_.c_str(), [this, origin](std::string page) {
    Json answer{{"viewOrigin", Json{{"x", origin.x}, {"y", origin.y}}}, {"page", parsed_or_null(page)}};
    write_file_atomically(report_file_ + ".controls", dump_json(answer));
  });
}

void WindowProbe::write_report(std::string page, std::string page_world) {
  Json window = nullptr;
  if (window_ != nullptr) {
    int min_width = 0;
    int min_height = 0;
    gtk_widget_get_size_request(window_, &min_width, &min_height);
    window = Json{{"title", gtk_window_get_title(GTK_WINDOW(window_))},
                  {"width", gtk_widget_get_width(window_)},
                  {"height", gtk_widget_get_height(window_)},
                  {"minWidth", min_width},
                  {"minHeight", min_height}};
  }
  Json steps = Json::array();
  int64_t first_reply_ns = 0;
  for (const auto& [name, when] : steps_) {
    steps.push_back(Json{{"step", name}, {"realtimeNs", when}});
    if (name == "first-reply") first_reply_ns = when;
  }
  Json report{
      {"page", parsed_or_null(page)},
      {"pageWorld", parsed_or_null(page_world)},
      {"window", std::move(window)},
      {"steps", std::move(steps)},
      {"firstReplyRealtimeNs", first_reply_ns},
      {"reportRealtimeNs", realtime_ns()},
      {"pid", static_cast<int64_t>(getpid())},
  };
  write_file_atomically(report_file_, dump_json(report));
}

}  // namespace qv::shell

#else

namespace qv::shell {

// Built without the probe (-DQV_WINDOW_PROBE=OFF, as the package is): the variable is never read and
// no probe is ever made, so the window reaches none of the members below but these.
std::unique_ptr<WindowProbe> WindowProbe::from_environment() { return nullptr; }
void WindowProbe::report_hand_over(bool) {}
void WindowProbe::add_scripts(WebKitUserContentManager*, const char*, const char* const*) {}
void WindowProbe::mark(const char*) {}
void WindowProbe::watch_window(GtkWidget*) {}
void WindowProbe::load_changed(WebKitWebView*, WebKitLoadEvent) {}

}  // namespace qv::shell

#endif
