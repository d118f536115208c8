#include "app/cli/LargePages.h"

#include <malloc.h>
#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>

namespace {

constexpr uintptr_t HugePageSize = 2 * 1024 * 1024;

}  // namespace

void ReserveLargePageArena(size_t AArenaBytes) {
  // Blocks below this size come from the heap rather than from mappings
  // of their own, and the heap is not given back while this much is free.
  mallopt(M_MMAP_THRESHOLD, 256 * 1024 * 1024);
  mallopt(M_TRIM_THRESHOLD, 1024 * 1024 * 1024);
  // Grow the heap by the arena once; freeing the block leaves the range in
  // the heap's free top, where later large blocks are carved from.
  void* block = std::malloc(AArenaBytes);
  if (block == nullptr) return;
  const uintptr_t start = reinterpret_cast<uintptr_t>(block);
  const uintptr_t begin = (start + HugePageSize - 1) & ~(HugePageSize - 1);
  const uintptr_t end = (start + AArenaBytes) & ~(HugePageSize - 1);
  if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
  std::free(block);
}
