// The heap made ready ahead of a large read: the allocations that follow find their pages there.

#include "platform/process_memory.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <memory>
#include <vector>

namespace qv::platform {
namespace {

long faults_of_this_thread() {
  rusage usage{};
  getrusage(RUSAGE_THREAD, &usage);
  return usage.ru_minflt;
}

TEST(HeapAhead, AllocationsThatFollowFindTheirPagesFaultedIn) {
  keep_freed_heap();  // as every program that runs operations does first
  constexpr size_t kAhead = 40 << 20;  // more than one block, as on the largest workspaces
  constexpr size_t kLine = 4096 + 200;  // a page of the file and its header, as SQLite's cache takes them
  auto ready = fault_in_heap_ahead(kAhead);
  ASSERT_TRUE(ready.valid());
  ready.wait();
  const long before = faults_of_this_thread();
  std::vector<std::unique_ptr<char[]>> lines;
  lines.reserve(kAhead / 2 / kLine);
  for (size_t made = 0; made < kAhead / 2; made += kLine) {
    lines.emplace_back(new char[kLine]);
    lines.back()[0] = lines.back()[kLine - 1] = 1;
  }
  // Some 5,000 pages written; faulted in one by one, each would count.
  EXPECT_LT(faults_of_this_thread() - before, 100);
}

}  // namespace
}  // namespace qv::platform
