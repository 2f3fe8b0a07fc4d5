#include "ZibarInput.h"

#include <time.h>

#include <cmath>
#include <cstring>
#include <mutex>

namespace {

// All shared input state, guarded by g_lock (game thread and UI thread).
std::mutex g_lock;
uint8_t g_keys[256];
// Keys of the hardware keyboard pressed since the last keyboard read (1), whether still down or not.
uint8_t g_keysPressed[256];
SZibarTouch g_touches[kZibarMaxTouches];
int32_t g_touchCount = 0;
uint32_t g_padButtons = 0;
float g_padAxes[kZibarPadAxes];
int32_t g_padConnected = 0;

int32_t MonotonicMilliseconds() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  // Kept in 32 bits on purpose: touch ages are differences of recent values.
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(now.tv_sec) * 1000u +
                                                    static_cast<uint64_t>(now.tv_nsec) / 1000000u));
}

SZibarTouch* FindTouch(int id) {
  for (int i = 0; i < g_touchCount; ++i)
    if (g_touches[i].id == id) return &g_touches[i];
  return nullptr;
}

void ClearPadValues() {
  g_padButtons = 0;
  std::memset(g_padAxes, 0, sizeof g_padAxes);
}

}  // namespace

extern "C" {

void ZibarInput_SetKey(unsigned int scanCode, int down) {
  if (scanCode < 1 || scanCode > 255) return;
  std::lock_guard<std::mutex> lock(g_lock);
  g_keys[scanCode] = down ? 0x80 : 0;
}

void ZibarInput_PressKey(unsigned int scanCode, int down) {
  if (scanCode < 1 || scanCode > 255) return;
  std::lock_guard<std::mutex> lock(g_lock);
  if (down && !g_keys[scanCode]) g_keysPressed[scanCode] = 1;
  g_keys[scanCode] = down ? 0x80 : 0;
}

void ZibarInput_GetKeyboardState(uint8_t* keys256) {
  if (!keys256) return;
  std::lock_guard<std::mutex> lock(g_lock);
  std::memcpy(keys256, g_keys, sizeof g_keys);
  // The reader sees a tap once as a press; its release shows at the next read.
  for (int i = 0; i < 256; ++i) {
    if (g_keysPressed[i]) keys256[i] = 0x80;
  }
  std::memset(g_keysPressed, 0, sizeof g_keysPressed);
}

void ZibarInput_ReleaseAllKeys(void) {
  std::lock_guard<std::mutex> lock(g_lock);
  std::memset(g_keys, 0, sizeof g_keys);
  std::memset(g_keysPressed, 0, sizeof g_keysPressed);
  g_touchCount = 0;
  ClearPadValues();
}

void ZibarInput_TouchBegin(int id, float x, float y) {
  std::lock_guard<std::mutex> lock(g_lock);
  // Ended and cancelled touches stay readable until the next touch begins.
  int kept = 0;
  for (int i = 0; i < g_touchCount; ++i) {
    if (g_touches[i].phase == 2 || g_touches[i].phase == 3) continue;
    g_touches[kept++] = g_touches[i];
  }
  g_touchCount = kept;

  SZibarTouch* touch = FindTouch(id);
  if (!touch) {
    if (g_touchCount >= kZibarMaxTouches) return;
    touch = &g_touches[g_touchCount++];
  }
  touch->id = id;
  touch->x = touch->startX = x;
  touch->y = touch->startY = y;
  touch->startTime = MonotonicMilliseconds();
  touch->phase = 0;
}

void ZibarInput_TouchMove(int id, float x, float y) {
  std::lock_guard<std::mutex> lock(g_lock);
  SZibarTouch* touch = FindTouch(id);
  if (!touch || (touch->phase != 0 && touch->phase != 1)) return;
  touch->x = x;
  touch->y = y;
  touch->phase = 1;
}

void ZibarInput_TouchEnd(int id, int cancelled, float x, float y) {
  std::lock_guard<std::mutex> lock(g_lock);
  SZibarTouch* touch = FindTouch(id);
  if (!touch) return;
  touch->x = x;
  touch->y = y;
  touch->phase = cancelled ? 3 : 2;
}

int ZibarInput_GetTouchCount(void) {
  std::lock_guard<std::mutex> lock(g_lock);
  return g_touchCount;
}

bool ZibarInput_GetTouch(int index, SZibarTouch* out) {
  if (!out || index < 0) return false;
  std::lock_guard<std::mutex> lock(g_lock);
  if (index >= g_touchCount) return false;
  *out = g_touches[index];
  return true;
}

void ZibarInput_SetPadButtons(int mask) {
  std::lock_guard<std::mutex> lock(g_lock);
  g_padButtons = static_cast<uint32_t>(mask);
}

void ZibarInput_SetPadAxis(unsigned int index, float value) {
  if (index >= kZibarPadAxes) return;
  if (std::isnan(value)) value = 0.0f;
  if (value < -1.0f) value = -1.0f;
  if (value > 1.0f) value = 1.0f;
  std::lock_guard<std::mutex> lock(g_lock);
  g_padConnected = 1;
  g_padAxes[index] = value;
}

void ZibarInput_SetPadConnected(int connected) {
  std::lock_guard<std::mutex> lock(g_lock);
  g_padConnected = connected ? 1 : 0;
  if (!connected) ClearPadValues();
}

int ZibarInput_GetPad(int* mask, float* axes6) {
  std::lock_guard<std::mutex> lock(g_lock);
  if (mask) *mask = static_cast<int>(g_padButtons);
  if (axes6) std::memcpy(axes6, g_padAxes, sizeof g_padAxes);
  return g_padConnected;
}

}  // extern "C"

void ZibarInput_Reset() {
  std::lock_guard<std::mutex> lock(g_lock);
  std::memset(g_keys, 0, sizeof g_keys);
  std::memset(g_keysPressed, 0, sizeof g_keysPressed);
  std::memset(g_touches, 0, sizeof g_touches);
  g_touchCount = 0;
  ClearPadValues();
  g_padConnected = 0;
}
