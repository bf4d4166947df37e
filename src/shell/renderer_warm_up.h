#pragma once
// The window's first frame, sooner on a first start. On software GL the toolkit's renderer compiles
// its shaders when the window is first shown, on the main thread, which the page's start needs too
// (launching the web process, serving the page's files, answering its first call). Mesa keeps the
// compiled shaders on disk; when that cache is still empty, a short-lived copy of the program
// (started with kRendererWarmUpArgument) compiles them into it while the web process starts and the
// page loads, and the window's own renderer reads them back when it is shown.

#include <gio/gio.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace qv::shell {

// The argument that makes the program warm the renderer up and end (0 when it did).
inline constexpr std::string_view kRendererWarmUpArgument = "--warm-up-renderer";

// What the program does when started with kRendererWarmUpArgument: sets the renderer up for a
// window that is never shown, as the program's window would, and ends. 0 when it did.
int warm_up_renderer();

// The copy, seen from the program. Call choose_rendering() first: the copy takes its renderer from
// the environment.
class RendererWarmUp {
 public:
  // Starts the copy when the window will render with software GL and Mesa's shader cache is empty;
  // otherwise there is nothing to do.
  RendererWarmUp();
  // Runs `command` as the copy.
  explicit RendererWarmUp(const std::vector<std::string>& command);
  RendererWarmUp(const RendererWarmUp&) = delete;
  RendererWarmUp& operator=(const RendererWarmUp&) = delete;
  // Ends the copy if it still runs.
  ~RendererWarmUp();

  // True when a copy was started.
  bool started() const { return started_; }

  // Calls `ended` on the main loop once the copy has ended, or at once when none runs.
  void when_ended(std::function<void()> ended);

  // Ends the copy if it still runs: once the window is shown it would only compete with the
  // window's renderer for the processor.
  void stop();

 private:
  GSubprocess* helper_ = nullptr;
  GCancellable* cancellable_ = nullptr;
  bool started_ = false;
};

}  // namespace qv::shell
