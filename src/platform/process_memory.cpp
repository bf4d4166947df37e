#include "platform/process_memory.h"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <system_error>
#include <utility>
#include <vector>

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
// fault_in_heap_ahead takes the heap in blocks well below the mapping limit.
constexpr size_t kAheadBlockBytes = 16 << 20;
constexpr uintptr_t kHugePageBytes = 2 << 20;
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

namespace {
// The page-aligned stretch of the heap that the next `bytes` of this thread's allocations will take:
// blocks below the mapping limit are taken from the heap and, freed at once, go back to it, kept,
// where the allocations that follow are made. Empty when the blocks did not lie together.
std::pair<uintptr_t, uintptr_t> heap_ahead(size_t bytes) {
  std::vector<void*> blocks;
  for (size_t taken = 0; taken < bytes; taken += kAheadBlockBytes) {
    void* block = std::malloc(std::min(kAheadBlockBytes, bytes - taken));
    if (block == nullptr) break;
    blocks.push_back(block);
  }
  if (blocks.empty()) return {0, 0};
  uintptr_t first = UINTPTR_MAX, end = 0;
  for (void* block : blocks) {
    first = std::min(first, reinterpret_cast<uintptr_t>(block));
    end = std::max(end, reinterpret_cast<uintptr_t>(block) + malloc_usable_size(block));
  }
  std::for_each(blocks.rbegin(), blocks.rend(), [](void* block) { std::free(block); });
  const auto page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  first = (first + page - 1) / page * page;
  end = end / page * page;
  if (end <= first || end - first > 2 * bytes) return {0, 0};
  return {first, end};
}

// Faults in [first, end) as writes would, without writing (the allocations may be using it
// already), in huge pages where the system has them; a huge page at a time, so that the threads
// that map memory meanwhile are not kept waiting for the whole stretch.
void fault_in(uintptr_t first, uintptr_t end) {
  const uintptr_t huge_first = (first + kHugePageBytes - 1) / kHugePageBytes * kHugePageBytes;
  const uintptr_t huge_end = end / kHugePageBytes * kHugePageBytes;
  if (huge_end > huge_first) (void)madvise(reinterpret_cast<void*>(huge_first), huge_end - huge_first, MADV_HUGEPAGE);
  for (uintptr_t at = first; at < end;) {
    const uintptr_t next = std::min(end, (at / kHugePageBytes + 1) * kHugePageBytes);
    (void)madvise(reinterpret_cast<void*>(at), next - at, MADV_POPULATE_WRITE);
    at = next;
  }
}
}  // namespace

std::future<void> fault_in_heap_ahead(size_t bytes) {
  // Each page the heap grows by is otherwise faulted in by the first write to it, which on a
  // virtual machine costs about ten times what the same page costs when the kernel fills a range
  // at once; and the kernel copies a page of the file (each page SQLite reads) into a page of 2 MiB
  // in about a third of the time it takes into a page of 4 KiB.
  const auto [first, end] = heap_ahead(bytes);
  if (first == end) return {};
  try {
    return std::async(std::launch::async, fault_in, first, end);
  } catch (const std::system_error&) {
    return {};
  }
}

}  // namespace qv::platform
