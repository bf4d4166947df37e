#include "shell/web_sandbox.h"

#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace qv::shell {
namespace {

// The child's answer: 0, or the failed step plus its errno.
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

// The child, on a stack of its own in the parent's memory: makes the user namespace (only when not
// root: root's bubblewrap uses its own privileges) and the mount namespace that bubblewrap makes for
// the web process, and does the first mount bubblewrap does in them, which is what a chroot, a
// container's system call filter, a limit of no user namespaces or a security module refuses. (The
// pid, network, UTS and IPC namespaces that bubblewrap makes with them took milliseconds more to
// make.) Only system calls: the parent's other threads run meanwhile.
int try_namespaces(void* answer) {
  int flags = CLONE_NEWNS;
  if (::geteuid() != 0) flags |= CLONE_NEWUSER;
  int result = 0;
  if (::unshare(flags) != 0) {
    result = kNamespacesFailed + std::clamp(errno, 1, 127);
  } else if (::mount(nullptr, "/", nullptr, MS_SLAVE | MS_REC, nullptr) != 0) {
    result = kMountFailed + std::clamp(errno, 1, 127);
  }
  *static_cast<int*>(answer) = result;
  ::_exit(0);
}

}  // namespace

// A child that shares this process's memory and holds it still until the child ends (as
// posix_spawn does): copying the memory as fork does took 6 to 30 ms here, this well under one. A
// process with threads may not enter a new user namespace; the child is a process of its own. Its
// failed calls set errno in this thread's slot, so errno is kept; signals wait until it has ended.
WebSandboxProbe::WebSandboxProbe() {
  if (!webkit_uses_bubblewrap()) return;
  constexpr size_t kStack = 64 * 1024;
  auto stack = std::make_unique<char[]>(kStack);
  sigset_t all, previous;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &previous);
  const int saved_errno = errno;
  child_ = ::clone(try_namespaces, stack.get() + kStack, CLONE_VM | CLONE_VFORK | SIGCHLD, &answer_);
  errno = saved_errno;
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

WebSandboxProbe::~WebSandboxProbe() { obstacle(); }

std::optional<std::string> WebSandboxProbe::obstacle() {
  // Without a child nothing can be told; the web view will find out for itself.
  if (child_ <= 0) return std::nullopt;
  // The answer is in; what is left is to collect the ended child, whose namespaces the system has
  // been taking down meanwhile.
  while (::waitpid(child_, nullptr, 0) < 0 && errno == EINTR) {
  }
  child_ = -1;
  const int code = answer_;
  if (code <= 0) return std::nullopt;
  const bool mount_failed = code >= kMountFailed;
  const int error = mount_failed ? code - kMountFailed : code - kNamespacesFailed;
  // ENOSPC is the kernel's word for a namespace limit reached (user.max_user_namespaces is 0, or a
  // container set it so); "No space left on device" would send a user to look at the disks.
  const std::string cause = !mount_failed && error == ENOSPC ? "the system's limit of user namespaces is reached"
                                                             : std::strerror(error);
  return std::string(mount_failed ? "mounting in its namespaces" : "creating its namespaces") + " failed (" + cause + ")";
}

}  // namespace qv::shell
