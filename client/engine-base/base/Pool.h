#pragma once

// A per-type object pool: slots come from raw blocks of the C heap, freed slots are reused last in,
// first out, and blocks go back to the heap only on Destroy or destruction. Slots carry no header.
// No locks: an owner that shares a pool between threads guards it.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <new>
#include <utility>
#include <vector>

template <typename T>
class CDynamicPool {
 public:
  CDynamicPool() = default;

  virtual ~CDynamicPool() {
    FreeAll();
    ReleaseBlocks();
  }

  CDynamicPool(const CDynamicPool&) = delete;
  CDynamicPool& operator=(const CDynamicPool&) = delete;

  // Sets the growth step: block k (counting from 1) holds step x k slots. Pools start at 64.
  void Create(uint64_t initCapacity) { m_initCapacity = initCapacity ? initCapacity : 1; }

  template <typename... Args>
  T* Alloc(Args&&... args) {
    if (m_free.empty()) Grow();
    T* p = m_free.back();
    // The slot leaves the free list only once construction succeeded.
    ::new (static_cast<void*>(p)) T(std::forward<Args>(args)...);
    m_free.pop_back();
    return p;
  }

  void Free(T* p) {
    if (!p) return;
    p->~T();
    m_free.push_back(p);
  }

  void FreeAll() {
    // Sorted copy of the free list: membership by binary search instead of a linear scan per slot.
    std::vector<T*> freeSorted(m_free);
    std::sort(freeSorted.begin(), freeSorted.end(), std::less<T*>());
    for (T* p : m_elements) {
      if (!std::binary_search(freeSorted.begin(), freeSorted.end(), p, std::less<T*>())) p->~T();
    }
    m_free = m_elements;
  }

  void Destroy() {
    FreeAll();
    ReleaseBlocks();
    m_free.clear();
    m_elements.clear();
  }

  uint64_t GetInitCapacity() const { return m_initCapacity; }
  size_t GetBlockCount() const { return m_blocks.size(); }
  size_t GetSlotCount() const { return m_elements.size(); }
  size_t GetFreeCount() const { return m_free.size(); }

 private:
  static constexpr bool kOverAligned = alignof(T) > alignof(std::max_align_t);

  // Adds one block of free slots; throws std::bad_alloc (and leaves the pool as it was) when the heap
  // refuses it.
  void Grow() {
    const uint64_t blocks = m_blocks.size() + 1;
    const uint64_t maxSlots = SIZE_MAX / sizeof(T);
    if (m_initCapacity > maxSlots / blocks) throw std::bad_alloc();
    const size_t n = static_cast<size_t>(m_initCapacity * blocks);

    m_blocks.reserve(m_blocks.size() + 1);
    m_elements.reserve(m_elements.size() + n);
    m_free.reserve(m_free.size() + n);

    void* mem = kOverAligned ? std::aligned_alloc(alignof(T), n * sizeof(T)) : std::malloc(n * sizeof(T));
    if (!mem) throw std::bad_alloc();
    m_blocks.push_back(mem);

    T* slots = static_cast<T*>(mem);
    for (size_t i = 0; i < n; ++i) {
      m_elements.push_back(slots + i);
      m_free.push_back(slots + i);
    }
  }

  void ReleaseBlocks() {
    for (void* block : m_blocks) std::free(block);
    m_blocks.clear();
  }

  uint64_t m_initCapacity = 64;
  std::vector<T*> m_elements;  // every slot ever made, in the order made
  std::vector<T*> m_free;      // slots holding no live object; used as a stack
  std::vector<void*> m_blocks;
};
