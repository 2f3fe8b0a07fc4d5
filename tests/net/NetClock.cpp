/*
 * Answers timeGetTime from a stored number while a NetClock lives and from the real clock
 * otherwise. The constructor stores the number before raising the flag, so no reader meets an
 * earlier clock's time.
 */
#include "NetClock.h"

#include <atomic>

extern "C" DWORD __real_timeGetTime(void);

namespace {
std::atomic<bool> g_fixed{false};
std::atomic<DWORD> g_now{0};
}  // namespace

extern "C" DWORD __wrap_timeGetTime(void) {
  return g_fixed.load() ? g_now.load() : __real_timeGetTime();
}

namespace nerim::test::net {

NetClock::NetClock(DWORD now) {
  Set(now);
  g_fixed = true;
}

NetClock::~NetClock() {
  g_fixed = false;
}

void NetClock::Set(DWORD now) {
  g_now = now;
}

void NetClock::Advance(DWORD ms) {
  g_now += ms;
}

DWORD NetClock::Now() const {
  return g_now.load();
}

}  // namespace nerim::test::net
