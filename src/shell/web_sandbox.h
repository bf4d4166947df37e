#pragma once
// Whether the web view's sandbox can start here. WebKitGTK starts its web process inside bubblewrap,
// which makes new namespaces for it (a user namespace among them, unless the program runs as root).
// Where the system refuses them (a chroot, a container that blocks user namespaces, user namespaces
// switched off) the web view ends the program with SIGTRAP, saying nothing a user could act on.

#include <optional>
#include <string>

namespace qv::shell {

// Why the web view's sandbox cannot start, as one line; nullopt when it can, or when WebKit will not
// use it here (inside Flatpak or Snap, a container WebKit checks for itself, or when told to go
// without it). Tries what bubblewrap does first in a child process of its own, which ends at once.
std::optional<std::string> web_sandbox_obstacle();

}  // namespace qv::shell
