#pragma once
// How the process's heap gives freed memory back to the system.

namespace qv::platform {

// Called once at the start of every program that runs operations (the desktop program, the
// dispatch driver, the benchmarks), before any thread is started.
void keep_freed_heap();

}  // namespace qv::platform
