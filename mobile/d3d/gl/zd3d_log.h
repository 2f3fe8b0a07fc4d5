// Log lines of the Direct3D emulation: the platform log with the tag "ZibarD3D8", whatever tag
// the call names.
#pragma once

#include <cstdarg>

#include "NerimMainIOS.h"

__attribute__((format(printf, 3, 4))) static inline int __android_log_print(int priority, const char*,
                                                                             const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int result = NerimIOS_LogVPrint(priority, "ZibarD3D8", format, args);
  va_end(args);
  return result;
}
