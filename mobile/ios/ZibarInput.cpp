#include "ZibarInput.h"

#include <time.h>

#include <cmath>
#include <cstring>
#include <mutex>

namespace {

// All shared input state, guarded by g_lock (game thread and UI thread).
std::mutex g_lock;
// Each key as the device last told it (0x80 down).
uint8_t g_keys[256];
// The keyboard reader's side: each key as the last read gave it, the changes it has not read yet
// (they alternate from g_keysRead, so a count is the whole record) and how many of the last of them
// came while text was asked for.
uint8_t g_keysRead[256];
uint8_t g_keysPending[256];
uint8_t g_keysPendingText[256];
bool g_textAsked = false;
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

// A slow frame keeps this many changes of one key; past it a press and release in the middle go, so
// the key still ends as the device has it.
constexpr uint8_t kMaxPendingKeyChanges = 8;

// Caller holds g_lock. The state the reader reaches once it has read every pending change.
uint8_t ReaderTarget(int key) {
  return (g_keysPending[key] & 1) ? g_keysRead[key] ^ 0x80 : g_keysRead[key];
}

void ClearKeys() {
  std::memset(g_keys, 0, sizeof g_keys);
  std::memset(g_keysRead, 0, sizeof g_keysRead);
  std::memset(g_keysPending, 0, sizeof g_keysPending);
  std::memset(g_keysPendingText, 0, sizeof g_keysPendingText);
}

// Caller holds g_lock. Text is no longer asked for: the changes of the keys typed for it that no read
// has taken are the text's, not the game's. A key the reader holds down is let go; one still held on
// the device stays up for the reader, and its release then is no change.
void GiveUnreadKeysToText() {
  for (int key = 0; key < 256; ++key) {
    if (g_keysPendingText[key] == 0) continue;
    g_keysPending[key] = static_cast<uint8_t>(g_keysPending[key] - g_keysPendingText[key]);
    g_keysPendingText[key] = 0;
    if (ReaderTarget(key) && !g_keys[key]) ++g_keysPending[key];
  }
}

}  // namespace

extern "C" {

void ZibarInput_SetKey(unsigned int scanCode, int down) {
  if (scanCode < 1 || scanCode > 255) return;
  std::lock_guard<std::mutex> lock(g_lock);
  g_keys[scanCode] = down ? 0x80 : 0;
  // The level as it stands now is what the next read gives.
  g_keysPending[scanCode] = g_keys[scanCode] != g_keysRead[scanCode] ? 1 : 0;
  g_keysPendingText[scanCode] = 0;
}

void ZibarInput_PressKey(unsigned int scanCode, int down) {
  if (scanCode < 1 || scanCode > 255) return;
  std::lock_guard<std::mutex> lock(g_lock);
  const uint8_t state = down ? 0x80 : 0;
  if (state == g_keys[scanCode]) return;
  g_keys[scanCode] = state;
  // A key given to the text while held: its release is no change for the reader.
  if (state == ReaderTarget(static_cast<int>(scanCode))) return;
  uint8_t& pending = g_keysPending[scanCode];
  uint8_t& text = g_keysPendingText[scanCode];
  ++pending;
  if (g_textAsked) ++text;
  if (pending > kMaxPendingKeyChanges) {
    pending = static_cast<uint8_t>(pending - 2);
    text = text > 2 ? static_cast<uint8_t>(text - 2) : 0;
  }
}

void ZibarInput_GetKeyboardState(uint8_t* keys256) {
  if (!keys256) return;
  std::lock_guard<std::mutex> lock(g_lock);
  // One change a key and read, in the order they came.
  for (int i = 0; i < 256; ++i) {
    if (g_keysPending[i] > 0) {
      g_keysRead[i] ^= 0x80;
      --g_keysPending[i];
      if (g_keysPendingText[i] > g_keysPending[i]) g_keysPendingText[i] = g_keysPending[i];
    }
  }
  std::memcpy(keys256, g_keysRead, sizeof g_keysRead);
}

void ZibarInput_SetTextAsked(int asked) {
  std::lock_guard<std::mutex> lock(g_lock);
  if (g_textAsked && !asked) GiveUnreadKeysToText();
  g_textAsked = asked != 0;
}

void ZibarInput_ReleaseAllKeys(void) {
  std::lock_guard<std::mutex> lock(g_lock);
  ClearKeys();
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
  ClearKeys();
  g_textAsked = false;
  std::memset(g_touches, 0, sizeof g_touches);
  g_touchCount = 0;
  ClearPadValues();
  g_padConnected = 0;
}
