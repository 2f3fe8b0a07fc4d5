/*
 * Passes log messages to a replaceable callback, hands out aligned blocks and compares ASCII text.
 * The callback is shared state under one mutex: GrannySetLogCallback replaces it, and LogV, which
 * Log forwards to, copies it before each use.
 */
#include "GrannyRuntime.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <new>

namespace ZibarGranny {

std::mutex gs_kLogLock;
granny_log_callback gs_kLogCallback = {nullptr, nullptr};

void Log(granny_log_message_type type, granny_log_message_origin origin, const char* source, int line,
         const char* format, ...) {
  va_list args;
  va_start(args, format);
  LogV(type, origin, source, line, format, args);
  va_end(args);
}

void LogV(granny_log_message_type type, granny_log_message_origin origin, const char* source, int line,
          const char* format, va_list args) {
  granny_log_callback callback;
  {
    // Copying under the lock keeps Function and UserData a matching pair, and releasing it before
    // the call lets a callback log or install another without deadlocking. A call already under
    // way can outlast a replacement, so the old UserData must still be valid then.
    std::lock_guard<std::mutex> lock(gs_kLogLock);
    callback = gs_kLogCallback;
  }
  if (!callback.Function) return;
  char text[1024];
  std::vsnprintf(text, sizeof text, format, args);
  callback.Function(type, origin, source, line, text, callback.UserData);
}

void* AlignedAlloc(size_t size, size_t alignment) {
  if (alignment < 9) alignment = 8;
  // posix_memalign takes powers of two only.
  size_t power = 8;
  while (power < alignment) {
    // Doubling past this point would wrap to 0 and loop forever; normally 24 rounds up to 32.
    if (power > SIZE_MAX / 2) return nullptr;
    power *= 2;
  }
  void* block = nullptr;
  if (posix_memalign(&block, power, size ? size : 1) != 0) return nullptr;
  return block;
}

void AlignedFree(void* block) {
  std::free(block);
}

bool EqualsNoCase(const char* a, const char* b) {
  if (!a || !b) return false;
  for (;; ++a, ++b) {
    unsigned char x = static_cast<unsigned char>(*a), y = static_cast<unsigned char>(*b);
    if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y - 'A' + 'a');
    if (x != y) return false;
    // Both texts end here, since x equals y; "Ab" against "abc" already failed at 0 against 'c'.
    if (x == 0) return true;
  }
}

}  // namespace ZibarGranny

void GrannySetLogCallback(const granny_log_callback* callback) {
  std::lock_guard<std::mutex> lock(ZibarGranny::gs_kLogLock);
  ZibarGranny::gs_kLogCallback = callback ? *callback : granny_log_callback{nullptr, nullptr};
}
