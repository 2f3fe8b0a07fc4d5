#include "FailingAllocation.h"

#include <cstddef>
#include <cstdlib>
#include <new>

namespace {

// Allocations left before the failure: -1 disarmed, -2 thrown since it was armed.
thread_local long t_allocationsLeft = -1;

void* Allocate(std::size_t size) noexcept {
  return std::malloc(size == 0 ? 1 : size);
}

}  // namespace

namespace nerim::test {

void FailAllocationAfter(long count) {
  t_allocationsLeft = count;
}

bool DisarmAllocationFailure() {
  const bool thrown = t_allocationsLeft == -2;
  t_allocationsLeft = -1;
  return thrown;
}

}  // namespace nerim::test

// Every form of the single-object operators is replaced, so that what one allocates another frees
// (the sanitizers' runtime keeps the array and aligned forms, which pair among themselves).
void* operator new(std::size_t size) {
  if (t_allocationsLeft == 0) {
    t_allocationsLeft = -2;
    throw std::bad_alloc();
  }
  if (t_allocationsLeft > 0) --t_allocationsLeft;
  if (void* memory = Allocate(size)) return memory;
  throw std::bad_alloc();
}

void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return ::operator new(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

void operator delete(void* memory) noexcept {
  std::free(memory);
}

void operator delete(void* memory, std::size_t) noexcept {
  std::free(memory);
}

void operator delete(void* memory, const std::nothrow_t&) noexcept {
  std::free(memory);
}
