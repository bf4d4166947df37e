#pragma once
// Named places inside the multi-step file changes of a backup, a restore and an export, where the
// crash tests stop the process dead to prove that a restart finds a whole workspace and the user's
// folder as it was or with the whole file.
//
// Nothing happens at a point unless a hook is installed. Only the dispatch driver installs one, and
// only when its environment names a point (QV_CRASH_AT), so the desktop program never stops here.

#include <string_view>

namespace qv::platform {

using CrashHook = void (*)(std::string_view point);

void set_crash_hook(CrashHook hook);

// Calls the installed hook with the point's name; does nothing without one.
void crash_point(std::string_view point);

}  // namespace qv::platform
