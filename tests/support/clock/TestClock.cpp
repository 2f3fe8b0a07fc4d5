/*
 * Answers timeGetTime and GetTickCount from one shared atomic value while g_fixed is set and from
 * the real functions otherwise; the constructor stores the value before raising the flag, so a
 * caller that sees the flag sees the new time.
 */
#include "TestClock.h"

#include <atomic>

extern "C" DWORD __real_timeGetTime(void);
extern "C" DWORD __real_GetTickCount(void);

namespace {
std::atomic<bool> g_fixed{false};
std::atomic<DWORD> g_now{0};
}  // namespace

extern "C" DWORD __wrap_timeGetTime(void) {
  return g_fixed.load() ? g_now.load() : __real_timeGetTime();
}

extern "C" DWORD __wrap_GetTickCount(void) {
  return g_fixed.load() ? g_now.load() : __real_GetTickCount();
}

namespace nerim::test {

FixedClock::FixedClock(DWORD now) {
  Set(now);
  g_fixed = true;
}

FixedClock::~FixedClock() {
  g_fixed = false;
}

void FixedClock::Set(DWORD now) {
  g_now = now;
}

void FixedClock::Advance(DWORD ms) {
  g_now = g_now.load() + ms;
}

}  // namespace nerim::test
