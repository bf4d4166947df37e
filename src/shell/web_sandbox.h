#pragma once
// Whether the web view's sandbox can start here. WebKitGTK starts its web process inside bubblewrap,
// which makes new namespaces for it (a user namespace among them, unless the program runs as root).
// Where the system refuses them (a chroot, a container that blocks user namespaces, user namespaces
// switched off) the web view ends the program with SIGTRAP, saying nothing a user could act on.

#include <sys/types.h>

#include <optional>
#include <string>

namespace qv::shell {

// Tries what bubblewrap does first, in a child process of its own that ends at once (the program
// waits well under a millisecond for it); obstacle() gives the answer and collects the child, which
// the system takes down while the program goes on starting.
class WebSandboxProbe {
 public:
  // Starts the child, unless WebKit will not use its sandbox here (inside Flatpak or Snap, in a
  // container WebKit checks for itself, or when told to go without it).
  WebSandboxProbe();
  WebSandboxProbe(const WebSandboxProbe&) = delete;
  WebSandboxProbe& operator=(const WebSandboxProbe&) = delete;
  ~WebSandboxProbe();

  // Why the sandbox cannot start ("creating its namespaces failed (Operation not permitted)"), or
  // nullopt when it can, when WebKit will not use it, or when the child could not be started.
  std::optional<std::string> obstacle();

 private:
  pid_t child_ = -1;
  // Written by the child: -1 until it has answered.
  int answer_ = -1;
};

}  // namespace qv::shell
