// A plain page with one text field, one text area and a button, in a window of the same size and in
// the same engine as the program's, with the engine's default settings: the yardstick that
// window-input.sh holds the program's keystroke latency against. With --as-program the window paints
// as the program's does (its renderer choice and web view settings), so that the page's own work is
// all that differs.
// usage: quorvale-plain-input [--as-program]
#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <cstring>

#include "shell/rendering.h"

namespace {

constexpr const char* kPage = R"HTML(<!doctype html>
<html><head><meta charset="utf-8"><title>Plain input</title>
<style>body { font: 14px sans-serif; margin: 40px; } input, textarea { display: block; width: 400px; margin: 20px 0; font: inherit; }</style>
</head><body>
<input type="text" aria-label="Text" style="position: absolute; left: 300px; top: 190px">
<textarea rows="3" aria-label="Notes" style="position: absolute; left: 300px; top: 300px"></textarea>
<button type="button" style="position: absolute; left: 300px; top: 420px">Save</button>
</body></html>)HTML";

}  // namespace

int main(int argc, char** argv) {
  const bool as_program = argc == 2 && std::strcmp(argv[1], "--as-program") == 0;
  if (as_program) qv::shell::choose_rendering();
  gtk_init();
  if (as_program) qv::shell::choose_scroll_bars();
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  GtkWidget* window = gtk_window_new();
  gtk_window_set_title(GTK_WINDOW(window), "Plain input");
  gtk_window_set_default_size(GTK_WINDOW(window), 1440, 900);
  GtkWidget* view = nullptr;
  if (as_program) {
    WebKitWebContext* context = webkit_web_context_new();
    webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    WebKitSettings* settings = qv::shell::create_web_settings();
    view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "settings", settings, nullptr));
    g_object_unref(settings);
    g_object_unref(context);
  } else {
    view = webkit_web_view_new();
  }
  webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), kPage, "about:blank");
  gtk_window_set_child(GTK_WINDOW(window), view);
  g_signal_connect_swapped(window, "destroy", G_CALLBACK(g_main_loop_quit), loop);
  gtk_window_present(GTK_WINDOW(window));
  g_main_loop_run(loop);
  return 0;
}
