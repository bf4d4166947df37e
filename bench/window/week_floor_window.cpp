// The week switch's floor: a saved page of the program's own markup for two weeks, in a window of
// the program's size that paints as the program does (its renderer choice and web view settings).
// Its "Next week" button puts the "Loading workspace…" note in place of the week's screen, lets it
// be painted, and then puts the other week's screen there: what the engine needs for a switch,
// without the program's own work. window-input.sh times it beside the program.
// usage: quorvale-week-floor <page.html>
#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <cstdio>

#include "shell/rendering.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: quorvale-week-floor <page.html>\n");
    return 2;
  }
  qv::shell::choose_rendering();
  gtk_init();
  qv::shell::choose_scroll_bars();
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  GtkWidget* window = gtk_window_new();
  gtk_window_set_title(GTK_WINDOW(window), "Week floor");
  gtk_window_set_default_size(GTK_WINDOW(window), 1440, 900);
  WebKitWebContext* context = webkit_web_context_new();
  webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  WebKitSettings* settings = qv::shell::create_web_settings();
  webkit_settings_set_allow_file_access_from_file_urls(settings, TRUE);
  GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "settings", settings, nullptr));
  g_object_unref(settings);
  g_object_unref(context);
  GFile* page = g_file_new_for_commandline_arg(argv[1]);
  char* uri = g_file_get_uri(page);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), uri);
  g_free(uri);
  g_object_unref(page);
  gtk_window_set_child(GTK_WINDOW(window), view);
  g_signal_connect_swapped(window, "destroy", G_CALLBACK(g_main_loop_quit), loop);
  gtk_window_present(GTK_WINDOW(window));
  g_main_loop_run(loop);
  return 0;
}
