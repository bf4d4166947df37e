#pragma once
// What the window tests learn about a running window. Only when QV_TEST_REPORT_FILE names a file:
// once the page has had its first answer, the probe writes there (as JSON) what the page shows, what
// its own script world can reach, the window's size and when each step of start-up happened; a
// second launch that was handed over leaves "<file>.handover"; and each "<file>.ask" a test creates
// is answered with "<file>.controls", the page's visible controls with their names, values and places in the window,
// so that a test can click and type into the real window as a person would. Without the variable
// nothing of it runs and the page gets no probe script. A build configured with
// -DQV_WINDOW_PROBE=OFF (the package's) leaves all of it out of the program.

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace qv::shell {

class WindowProbe {
 public:
  // The probe the environment asks for, or null.
  static std::unique_ptr<WindowProbe> from_environment();

  // Writes "<file>.handover" saying whether the window came forward, when the environment asks.
  static void report_hand_over(bool presented);

  explicit WindowProbe(std::string report_file);

  // Adds the script that listens to the bridge's replies and to policy violations, for the pages
  // of `allowed` (null-terminated address patterns), in the bridge's world.
  void add_scripts(WebKitUserContentManager* content, const char* world, const char* const* allowed);

  // Records that a step of start-up was reached now (the first time only).
  void mark(const char* step);

  // The window the report describes; its first painted frame is noted. Call before it is realized.
  void watch_window(GtkWidget* window);

  // Called on every load event of the page; once it has finished, reads the page and writes the report.
  void load_changed(WebKitWebView* view, WebKitLoadEvent event);

 private:
  void write_report(std::string page, std::string page_world);
  // Answers each "<file>.ask" with "<file>.controls" from then on.
  void answer_control_requests(WebKitWebView* view);
  void write_controls(WebKitWebView* view);

  std::string report_file_;
  std::string world_;
  GtkWidget* window_ = nullptr;
  bool report_started_ = false;
  // Wall-clock nanoseconds, so a measuring script can line them up with its own clock.
  std::vector<std::pair<std::string, int64_t>> steps_;
};

}  // namespace qv::shell
