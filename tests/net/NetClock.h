// The Win32 emulation's millisecond clock as the net tests see it: timeGetTime is wrapped at link
// time and answers g_systemMs while a NetClock lives (the request filters read it).
#pragma once

#include <windows.h>

namespace nerim::test::net {

class NetClock {
 public:
  explicit NetClock(DWORD now);
  ~NetClock();
  NetClock(const NetClock&) = delete;
  NetClock& operator=(const NetClock&) = delete;
  void Set(DWORD now);
  void Advance(DWORD ms);
  DWORD Now() const;
};

}  // namespace nerim::test::net
