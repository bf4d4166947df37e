#pragma once
// The desktop program's one window "main": a WebKit view showing the embedded page from
// app://localhost/, the `dispatch` message handler, the navigation rules and native file dialogs.

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <memory>
#include <string>

#include "lib/shared_state.h"
#include "shell/app_config.h"
#include "shell/input_order.h"
#include "shell/main_thread_dialogs.h"
#include "shell/single_instance.h"
#include "shell/window_probe.h"
#include "shell/worker_pool.h"

namespace qv::shell {

// Opens a GtkFileChooserNative over the window "main" (the DialogOpener of the program).
void open_native_file_dialog(const DialogRequest& request, std::function<void(DialogAnswer)> done);

// The single-instance callback, on the main thread: brings the window "main" to the front (with the
// second launch's activation token, so the desktop lets it); the second launch's arguments and
// working folder are not used.
void focus_main_window(const HandOver& hand_over);

class DesktopShell {
 public:
  DesktopShell(const AppConfig& config, SharedState& shared, WorkerPool& workers);

  // Opens the window and runs the main loop until the window closes (or SIGTERM, SIGINT, SIGHUP).
  // 0 when it ran; otherwise the description of the failure in `error`: why the web view's sandbox
  // cannot start (also said in a window when one can be shown), or the toolkit's own.
  int run(std::string& error);

  ~DesktopShell();

  // For the toolkit's callbacks, all on the main thread.
  void handle_message(JSCValue* value, WebKitScriptMessageReply* reply);
  void serve(WebKitURISchemeRequest* request);

 private:
  // SIGTERM, SIGINT and SIGHUP end the main loop as closing the window does.
  void quit_on_signals();
  // The window "main" as configured, still empty and hidden.
  GtkWidget* create_window();
  // The view with its context (the app:// scheme), its scripts and `dispatch`, settings and rules.
  WebKitWebView* create_web_view();
  WebKitWebContext* create_web_context();
  WebKitUserContentManager* create_content_manager();
  // Creates the view and starts loading the start page into it, before any window exists.
  void start_loading_page();
  // Builds the window around the view, still hidden; the main loop ends when it is destroyed.
  void build_window();
  // Shows it (unless configured hidden).
  void present_window();
  // Tab past the page's last control (Shift+Tab past its first) goes round to the other end.
  void keep_focus_in_view();

  const AppConfig& config_;
  SharedState& shared_;
  WorkerPool& workers_;
  GMainLoop* loop_ = nullptr;
  GtkWidget* window_ = nullptr;
  WebKitWebView* web_view_ = nullptr;
  InputOrder input_order_;
  // Only for the window tests (QV_TEST_REPORT_FILE); null otherwise.
  std::unique_ptr<WindowProbe> probe_;
};

}  // namespace qv::shell
