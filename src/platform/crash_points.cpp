/*
 * Holds at most one hook in a plain global, and crash_point passes each point's name to it when
 * one is set.
 */
#include "platform/crash_points.h"

namespace qv::platform {

namespace {
CrashHook installed_hook = nullptr;
}  // namespace

void set_crash_hook(CrashHook hook) { installed_hook = hook; }

void crash_point(std::string_view point) {
  if (installed_hook != nullptr) installed_hook(point);
}

}  // namespace qv::platform
