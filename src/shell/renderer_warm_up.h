#pragma once
// The window's first frame, sooner on a first start. On software GL the toolkit's renderer compiles
// its shaders when the window is first shown, on the main thread, which the page's start needs too
// (launching the web process, serving the page's files, answering its first call). Mesa keeps the
// compiled shaders on disk, so a short-lived copy of the program (started with
// kRendererWarmUpArgument) compiles them into that cache while the web process starts and the page
// loads; the window is shown once it has finished, and its own renderer then reads them back.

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

// The warm-up, seen from the program. Call choose_rendering() first: the copy takes its renderer
// from the environment.
class RendererWarmUp {
 public:
  // Starts the copy when the window will render with software GL; otherwise there is nothing to do.
  RendererWarmUp();
  // Runs `command` as the warm-up (one that cannot start counts as ended).
  explicit RendererWarmUp(const std::vector<std::string>& command);
  RendererWarmUp(const RendererWarmUp&) = delete;
  RendererWarmUp& operator=(const RendererWarmUp&) = delete;
  // Ends the copy if it is still running.
  ~RendererWarmUp();

  // Calls `done` on the main loop once the copy has ended, or after `bound_ms` at the latest; at
  // once when no copy runs.
  void when_done(unsigned bound_ms, std::function<void()> done);

  // Stops waiting: ends the copy if it still runs (the window's renderer then compiles what is not
  // in the cache yet) and calls `done` now, unless it was called already.
  void finish();

 private:

  GSubprocess* helper_ = nullptr;
  GCancellable* cancellable_ = nullptr;
  guint bound_source_ = 0;
  std::function<void()> done_;
};

}  // namespace qv::shell
