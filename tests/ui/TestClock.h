// The millisecond clock of the Win32 emulation as this test binary sees it: timeGetTime is
// wrapped at link time, and while a FixedClock lives it answers the clock's value instead.
#pragma once

#include <windows.h>

namespace nerim::test {

class FixedClock {
 public:
  explicit FixedClock(DWORD now);
  ~FixedClock();
  FixedClock(const FixedClock&) = delete;
  FixedClock& operator=(const FixedClock&) = delete;
  void Set(DWORD now);
};

}  // namespace nerim::test
