#pragma once
// Hands the memory that a burst of work freed back to the system once the window is idle.

namespace qv::shell {

// Called on the main thread after work that allocates and frees much (a week's load and its
// reply); the release runs once no such work has come for a moment.
void release_freed_memory_soon();

}  // namespace qv::shell
