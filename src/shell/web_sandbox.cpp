#include "shell/web_sandbox.h"

#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace qv::shell {
namespace {

// The child's exit status: 0, or the failed step and its errno.
constexpr int kNamespacesFailed = 0;
constexpr int kMountFailed = 128;

bool is_set(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0';
}

// WebKitGTK 2.50 starts the web process with bubblewrap unless it runs inside Flatpak (whose own
// sandbox it uses) or Snap, inside a container that marks itself with /run/.containerenv (there
// WebKit tries bubblewrap itself and goes without it when it fails), or the variable below is set.
bool webkit_uses_bubblewrap() {
  const char* disabled = std::getenv("WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS");
  if (disabled != nullptr && std::strcmp(disabled, "0") != 0) return false;
  if (::access("/.flatpak-info", F_OK) == 0 || ::access("/run/.containerenv", F_OK) == 0) return false;
  return !(is_set("SNAP") && is_set("SNAP_NAME") && is_set("SNAP_REVISION"));
}

}  // namespace

// A fresh child, since a process with threads may not enter a new user namespace: the namespaces
// bubblewrap makes for the web process (a user namespace only when not root: root's bubblewrap uses
// its own privileges), then its first mount in them.
WebSandboxProbe::WebSandboxProbe() {
  if (!webkit_uses_bubblewrap()) return;
  child_ = ::fork();
  if (child_ != 0) return;
  int flags = CLONE_NEWNS | CLONE_NEWPID | CLONE_NEWUTS | CLONE_NEWIPC | CLONE_NEWNET;
  if (::geteuid() != 0) flags |= CLONE_NEWUSER;
  if (::unshare(flags) != 0) ::_exit(kNamespacesFailed + std::clamp(errno, 1, 127));
  if (::mount(nullptr, "/", nullptr, MS_SLAVE | MS_REC, nullptr) != 0) ::_exit(kMountFailed + std::clamp(errno, 1, 127));
  ::_exit(0);
}

WebSandboxProbe::~WebSandboxProbe() { obstacle(); }

std::optional<std::string> WebSandboxProbe::obstacle() {
  // Without a child nothing can be told; the web view will find out for itself.
  if (child_ <= 0) return std::nullopt;
  int status = 0;
  pid_t waited;
  while ((waited = ::waitpid(child_, &status, 0)) < 0 && errno == EINTR) {
  }
  child_ = -1;
  if (waited < 0 || !WIFEXITED(status) || WEXITSTATUS(status) == 0) return std::nullopt;
  const int code = WEXITSTATUS(status);
  const bool mount_failed = code >= kMountFailed;
  const int error = mount_failed ? code - kMountFailed : code - kNamespacesFailed;
  // ENOSPC is the kernel's word for a namespace limit reached (user.max_user_namespaces is 0, or a
  // container set it so); "No space left on device" would send a user to look at the disks.
  const std::string cause = !mount_failed && error == ENOSPC ? "the system's limit of user namespaces is reached"
                                                             : std::strerror(error);
  return std::string(mount_failed ? "mounting in its namespaces" : "creating its namespaces") + " failed (" + cause + ")";
}

}  // namespace qv::shell
