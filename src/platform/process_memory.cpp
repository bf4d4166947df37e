#include "platform/process_memory.h"

#include <malloc.h>

namespace qv::platform {

namespace {
// Blocks from this size up are mapped on their own and unmapped when freed. It is as far as glibc
// would raise its own limit after seeing such blocks, and holds the largest window frame.
constexpr int kMappedFromBytes = 32 << 20;
// The free memory at the top of the heap up to this size is kept for later allocations. A week's
// load on a large workspace takes tens of MiB at once (the week's shifts, then the reply text) and
// frees it all at its end; given back, the next week's load faulted every page of it in again,
// which cost about as much as reading the week's rows.
constexpr int kKeptTopBytes = 256 << 20;
}  // namespace

void keep_freed_heap() {
  // With glibc's defaults, blocks from 128 KiB up are mapped afresh and faulted in page by page,
  // and the heap is shrunk whenever more than 128 KiB at its top is free. The window's frames are
  // full-window images allocated and freed for every frame: mapped afresh, each cost more than
  // drawing it and made typing lag. A PDF document compresses each of its streams with a
  // compressor that takes and frees a few hundred KiB, so every stream paid for a shrink, whose
  // unmapping makes every processor the process has run on drop its cached translations: about
  // half of a small document's time. Setting the limits fixes them (the allocator no longer adapts
  // them): the mapping limit where its adapting would end, the kept top beyond it, for the loads of
  // large weeks. Costs the memory the heap holds on to, up to the largest operation's peak.
  mallopt(M_MMAP_THRESHOLD, kMappedFromBytes);
  mallopt(M_TRIM_THRESHOLD, kKeptTopBytes);
}

}  // namespace qv::platform
