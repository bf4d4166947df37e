#include "platform/process_memory.h"

#include <malloc.h>

namespace qv::platform {

namespace {
// Blocks from this size up are mapped on their own and unmapped when freed; the free memory at the
// top of the heap up to this size is kept for later allocations. It is as far as glibc would raise
// its own limits after seeing such blocks, and holds the largest window frame.
constexpr int kKeptBytes = 32 << 20;
}  // namespace

void keep_freed_heap() {
  // With glibc's defaults, blocks from 128 KiB up are mapped afresh and faulted in page by page,
  // and the heap is shrunk whenever more than 128 KiB at its top is free. The window's frames are
  // full-window images allocated and freed for every frame: mapped afresh, each cost more than
  // drawing it and made typing lag. A PDF document compresses each of its streams with a
  // compressor that takes and frees a few hundred KiB, so every stream paid for a shrink, whose
  // unmapping makes every processor the process has run on drop its cached translations: about
  // half of a small document's time. Setting the limits fixes them (the allocator no longer adapts
  // them), so they are set where its adapting would end. Costs the memory the heap holds on to.
  mallopt(M_MMAP_THRESHOLD, kKeptBytes);
  mallopt(M_TRIM_THRESHOLD, kKeptBytes);
}

}  // namespace qv::platform
