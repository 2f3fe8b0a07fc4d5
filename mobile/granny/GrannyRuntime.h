// Services every part of the model runtime shares: the log channel and aligned memory.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <new>

#include "granny.h"

namespace ZibarGranny {

// The installed callback; read and written only under gs_kLogLock.
extern std::mutex gs_kLogLock;
extern granny_log_callback gs_kLogCallback;

// Formats the message (truncated to 1023 characters) and hands it to the installed callback, which
// runs without the lock held. Nothing is formatted when no callback is installed.
void Log(granny_log_message_type type, granny_log_message_origin origin, const char* source, int line,
         const char* format, ...) __attribute__((format(printf, 5, 6)));
void LogV(granny_log_message_type type, granny_log_message_origin origin, const char* source, int line,
          const char* format, va_list args) __attribute__((format(printf, 5, 0)));

// A name for the log: the text, or "" for none.
inline const char* TextOrEmpty(const char* text) {
  return text ? text : "";
}

// Every block of the runtime comes from here. Alignments below 8 become 8; null on failure.
void* AlignedAlloc(size_t size, size_t alignment);
void AlignedFree(void* block);

// A standard allocator over AlignedAlloc, for the runtime's containers.
template <typename T>
struct SAllocator {
  using value_type = T;
  SAllocator() = default;
  template <typename U>
  SAllocator(const SAllocator<U>&) {}
  T* allocate(size_t count) {
    if (count > SIZE_MAX / sizeof(T)) throw std::bad_alloc();
    void* block = AlignedAlloc(count * sizeof(T), alignof(T));
    if (!block) throw std::bad_alloc();
    return static_cast<T*>(block);
  }
  void deallocate(T* block, size_t) { AlignedFree(block); }
  template <typename U>
  bool operator==(const SAllocator<U>&) const {
    return true;
  }
};

// ASCII comparison without regard to case; a null text never equals anything.
bool EqualsNoCase(const char* a, const char* b);

}  // namespace ZibarGranny
