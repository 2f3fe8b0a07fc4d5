// The millisecond clocks of the Win32 emulation as a test binary sees them: timeGetTime and
// GetTickCount are wrapped at link time (nerim::test_clock), and while a FixedClock lives both
// answer its value instead of the system's.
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
  // Moves the clock on by ms (modulo 2^32, as the system's clocks wrap).
  void Advance(DWORD ms);
};

}  // namespace nerim::test
