// Allocation failure on demand for a test room: the global operator new of this object library
// throws std::bad_alloc at the n-th allocation of the calling thread once armed, as the system would
// when memory runs out. Every other allocation is an ordinary malloc.
#pragma once

namespace nerim::test {

// Arms the failure: the calling thread's allocations before it succeed, allocation number `count`
// (0 the very next) throws, and the ones after succeed again.
void FailAllocationAfter(long count);
// Disarms it; true when the armed failure was thrown.
bool DisarmAllocationFailure();

}  // namespace nerim::test
