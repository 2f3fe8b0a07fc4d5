// Counts the heap allocations of the process while counting is on: a benchmark shows that a frame
// makes none. Linking AllocationCount.cpp replaces malloc and its kin for the whole binary.
#pragma once

#include <cstdint>

namespace nerim::bench {

void CountAllocations(bool on);
// The allocations counted so far.
uint64_t AllocationsSoFar();

// Runs work with counting on and adds what it allocated to *total.
template <typename Work>
void CountAllocationsOf(uint64_t* total, Work&& work) {
  const uint64_t before = AllocationsSoFar();
  CountAllocations(true);
  work();
  CountAllocations(false);
  *total += AllocationsSoFar() - before;
}

}  // namespace nerim::bench
