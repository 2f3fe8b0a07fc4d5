#pragma once

// A per-type object pool: slots come from raw blocks of the C heap, freed slots are reused last in,
// first out, and blocks go back to the heap only on Destroy or destruction. Slots carry no header.
// No locks: an owner that shares a pool between threads guards it.
//
// Under AddressSanitizer a free slot is poisoned, so a pointer kept past Free (or FreeAll) is reported
// where it is used, as it would be for heap memory.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <new>
#include <utility>
#include <vector>

#if defined(__has_include)
#if __has_include(<sanitizer/asan_interface.h>)
#include <sanitizer/asan_interface.h>
#endif
#endif
#ifndef ASAN_POISON_MEMORY_REGION
#define ASAN_POISON_MEMORY_REGION(addr, size) ((void)(addr), (void)(size))
#define ASAN_UNPOISON_MEMORY_REGION(addr, size) ((void)(addr), (void)(size))
#endif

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
    ASAN_UNPOISON_MEMORY_REGION(p, sizeof(T));
    try {
      ::new (static_cast<void*>(p)) T(std::forward<Args>(args)...);
    } catch (...) {
      ASAN_POISON_MEMORY_REGION(p, sizeof(T));
      throw;
    }
    m_free.pop_back();
    return p;
  }

  void Free(T* p) {
    if (!p) return;
    p->~T();
    ASAN_POISON_MEMORY_REGION(p, sizeof(T));
    m_free.push_back(p);
  }

  void FreeAll() {
    // Sorted copy of the free list: membership by binary search instead of a linear scan per slot.
    std::vector<T*> freeSorted(m_free);
    std::sort(freeSorted.begin(), freeSorted.end(), std::less<T*>());
    for (T* p : m_elements) {
      if (!std::binary_search(freeSorted.begin(), freeSorted.end(), p, std::less<T*>())) {
        p->~T();
        ASAN_POISON_MEMORY_REGION(p, sizeof(T));
      }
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
    m_blocks.push_back(Block{mem, n * sizeof(T)});
    ASAN_POISON_MEMORY_REGION(mem, n * sizeof(T));

    T* slots = static_cast<T*>(mem);
    for (size_t i = 0; i < n; ++i) {
      m_elements.push_back(slots + i);
      m_free.push_back(slots + i);
    }
  }

  void ReleaseBlocks() {
    for (const Block& block : m_blocks) {
      ASAN_UNPOISON_MEMORY_REGION(block.memory, block.size);
      std::free(block.memory);
    }
    m_blocks.clear();
  }

  struct Block {
    void* memory;
    size_t size;
  };

  uint64_t m_initCapacity = 64;
  std::vector<T*> m_elements;  // every slot ever made, in the order made
  std::vector<T*> m_free;      // slots holding no live object; used as a stack
  std::vector<Block> m_blocks;
};
