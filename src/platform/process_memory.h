#pragma once
// How the process's heap gives freed memory back to the system, and takes it in.

#include <cstddef>
#include <future>

namespace qv::platform {

// Called once at the start of every program that runs operations (the desktop program, the
// dispatch driver, the benchmarks), before any thread is started.
void keep_freed_heap();

// Has a thread of its own fault in the heap that the next `bytes` of this thread's allocations will
// take, while they are made; the future is ready once it is done, and invalid when it could not be
// started. Relies on keep_freed_heap.
std::future<void> fault_in_heap_ahead(size_t bytes);

}  // namespace qv::platform
