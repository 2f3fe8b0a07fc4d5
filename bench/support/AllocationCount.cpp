/*
 * Defines the C allocation functions so that each call bumps a shared atomic counter while a flag
 * is set, then forwards to glibc's __libc_ entry point; the counter is never reset, so work is
 * measured as the difference of two readings.
 */
#include "AllocationCount.h"

#include <atomic>
#include <cerrno>
#include <cstddef>

namespace {
std::atomic<bool> g_countAllocations{false};
std::atomic<uint64_t> g_allocations{0};
inline void CountAllocation() {
  if (g_countAllocations.load(std::memory_order_relaxed))
    g_allocations.fetch_add(1, std::memory_order_relaxed);
}
}  // namespace

namespace nerim::bench {

void CountAllocations(bool on) {
  g_countAllocations = on;
}

uint64_t AllocationsSoFar() {
  return g_allocations.load();
}

}  // namespace nerim::bench

// Every heap allocation of the process passes here.
extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* block, size_t size);
void* __libc_memalign(size_t alignment, size_t size);

void* malloc(size_t size) {
  CountAllocation();
  return __libc_malloc(size);
}
void* calloc(size_t count, size_t size) {
  CountAllocation();
  return __libc_calloc(count, size);
}
// Counts one per call, even when the block is resized in place or the call fails.
void* realloc(void* block, size_t size) {
  CountAllocation();
  return __libc_realloc(block, size);
}
void* memalign(size_t alignment, size_t size) {
  CountAllocation();
  return __libc_memalign(alignment, size);
}
void* aligned_alloc(size_t alignment, size_t size) {
  CountAllocation();
  return __libc_memalign(alignment, size);
}
// Failure is told by the return value, and *out is then left unwritten.
int posix_memalign(void** out, size_t alignment, size_t size) {
  CountAllocation();
  void* block = __libc_memalign(alignment, size);
  if (!block) return ENOMEM;
  *out = block;
  return 0;
}
}
