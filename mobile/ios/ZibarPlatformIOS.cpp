/*
 * Turns the events of the iOS view into Win32-style window messages and polled input state for the
 * engine. The UI thread's NerimIOS_Post calls only append numbered events to a queue;
 * ZibarPlatform_PumpEvents, on the game thread, takes them and runs a handler for each. The
 * handlers update the window, virtual-key and cursor state, feed ZibarInput and fill a second
 * queue, which ZibarPlatform_PeekMessage reads. Mouse button and wheel messages are held there
 * until ZibarPlatform_MarkCursorRead reports a cursor read, a time-out passes or a quit is queued.
 * NerimIOS_PostWindowLost waits until the pump has let go of the window.
 */
#include "ZibarPlatformIOS.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <deque>
#include <limits>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "IOSBridge.h"
#include "NerimMainIOS.h"
#include "NerimUpcalls.h"
#include "ZibarInput.h"

namespace {

using SteadyClock = std::chrono::steady_clock;

// Win32 values the engine expects.
constexpr uint32_t WM_SIZE = 5;
constexpr uint32_t WM_QUIT = 0x12;
constexpr uint32_t WM_ACTIVATEAPP = 0x1C;
constexpr uint32_t WM_KEYDOWN = 256;
constexpr uint32_t WM_KEYUP = 257;
constexpr uint32_t WM_CHAR = 258;
constexpr uint32_t WM_LBUTTONDOWN = 513;
constexpr uint32_t WM_LBUTTONUP = 514;
constexpr uint32_t WM_RBUTTONDOWN = 516;
constexpr uint32_t WM_RBUTTONUP = 517;
constexpr uint32_t WM_MOUSEWHEEL = 0x020A;
constexpr uint64_t MK_LBUTTON = 1;
constexpr uint64_t MK_RBUTTON = 2;
constexpr uint64_t MK_SHIFT = 4;
constexpr uint64_t MK_CONTROL = 8;
constexpr int VK_LBUTTON = 1;
constexpr int VK_RBUTTON = 2;
constexpr int VK_BACK = 8;
constexpr int VK_TAB = 9;
constexpr int VK_RETURN = 13;
constexpr int VK_SHIFT = 16;
constexpr int VK_CONTROL = 17;
constexpr int VK_ESCAPE = 27;
constexpr int VK_SPACE = 32;
constexpr int VK_LSHIFT = 0xA0;  // then VK_RSHIFT, VK_LCONTROL, VK_RCONTROL, VK_LMENU, VK_RMENU
constexpr int VK_RMENU = 0xA5;
constexpr unsigned kDikReturn = 28;
constexpr uint8_t kKeyDown = 0x80;

constexpr int kClipboardBufferSize = 65536;
constexpr const char* kLogTag = "ZibarMobil";
constexpr const char* kHiresConfig = "nerim-ui-hires.cfg";

// One posted event; owns its text.
struct SEvent {
  // What a and b hold depends on the kind: width and height for a window, phase and touch id for a
  // touch, key and packed scan code and flags for a hardware key.
  int32_t kind = 0;
  int32_t a = 0;
  int32_t b = 0;
  float x = 0;
  float y = 0;
  void* window = nullptr;
  std::u16string text;
  uint64_t ticket = 0;
};

// One window message. cursorTag 0: deliverable at once; otherwise held until g_cursorSeq reaches
// it, or until it has waited the held-message time-out, or a WM_QUIT is queued behind it.
struct SMessage {
  uint32_t message = 0;
  uint64_t wParam = 0;
  int64_t lParam = 0;
  int32_t cursorTag = 0;
  SteadyClock::time_point postedAt{};  // meaningful only when cursorTag is not 0
};

// Event queue, UI thread -> game thread. g_eventLock guards g_events and both tickets.
std::mutex g_eventLock;
// Serves both directions: the pump waits on it for events, NerimIOS_PostWindowLost for its ticket
// to be done.
std::condition_variable g_eventCv;
std::deque<SEvent> g_events;
// Number of the newest event posted, then of the newest one handled. The first event gets 1, so 0
// means none yet.
uint64_t g_ticketPosted = 0;
uint64_t g_ticketDone = 0;

// Window-message queue; g_queueLock guards g_queue and g_quitsQueued. Never held together with
// g_eventLock.
std::mutex g_queueLock;
std::deque<SMessage> g_queue;
size_t g_quitsQueued = 0;  // WM_QUIT messages currently in g_queue
// Counts the engine's cursor reads; a held message is tagged with the count that releases it.
std::atomic<int32_t> g_cursorSeq{0};
std::atomic<int> g_heldMessageTimeoutMs{kZibarDefaultHeldMessageTimeoutMs};

// Window state: game thread only (the posting side never touches it).
void* g_window = nullptr;
int32_t g_screenW = 0;
int32_t g_screenH = 0;
int32_t g_renderW = 0;
int32_t g_renderH = 0;
ZibarWindowCallback g_windowCallback = nullptr;
// Id of the touch that plays the left mouse button; negative when no touch does.
int32_t g_primaryPointer = -1;
// Neither 0 nor 1 at the start, so the first ZibarPlatform_ShowKeyboard call reaches the bridge
// even when it hides.
int g_keyboardShown = -1;
std::string g_dataPath;       // set before the game thread starts
std::string g_lastClipboard;  // game thread

// Read from any thread without a lock.
std::atomic<bool> g_destroyRequested{false};
std::atomic<int32_t> g_mouseX{0};
std::atomic<int32_t> g_mouseY{0};
std::atomic<uint8_t> g_vkeys[256];

// This file's log lines; the caller picks the level.
__attribute__((format(printf, 3, 4))) int __android_log_print(int level, const char* tag, const char* format,
                                                              ...) {
  va_list args;
  va_start(args, format);
  NerimIOS_LogVPrint(level, tag, format, args);
  va_end(args);
  return 1;
}

bool VKeyDown(int code) {
  return code >= 0 && code < 256 && g_vkeys[code].load(std::memory_order_relaxed) != 0;
}

void SetVKey(int code, uint8_t value) {
  if (code >= 0 && code < 256) g_vkeys[code].store(value, std::memory_order_relaxed);
}

// The number is given and the event pushed under one lock, so the queue stays in ticket order and
// the last ticket of a batch covers the whole batch. Waiters of two kinds share the condition
// variable, hence notify_all: waking a single one could pick the wrong kind.
uint64_t Enqueue(SEvent&& event) {
  uint64_t ticket;
  {
    std::lock_guard<std::mutex> lock(g_eventLock);
    ticket = ++g_ticketPosted;
    event.ticket = ticket;
    g_events.push_back(std::move(event));
  }
  g_eventCv.notify_all();
  return ticket;
}

void Post(uint32_t message, uint64_t wParam, int64_t lParam, bool hold) {
  SMessage m;
  m.message = message;
  m.wParam = wParam;
  m.lParam = lParam;
  if (hold) m.postedAt = SteadyClock::now();
  std::lock_guard<std::mutex> lock(g_queueLock);
  // Held until the next cursor read: with the counter at 7 the tag is 8, and one
  // ZibarPlatform_MarkCursorRead reaches it. The tag is taken under the lock, and the addition is
  // unsigned so that it may wrap.
  m.cursorTag = hold ? static_cast<int32_t>(static_cast<uint32_t>(g_cursorSeq.load()) + 1u) : 0;
  if (message == WM_QUIT) ++g_quitsQueued;
  g_queue.push_back(m);
}

// Caller holds g_queueLock; the queue is not empty.
bool FrontDeliverable() {
  // Only the front is looked at, so a held message also keeps back those behind it and the order
  // of posting is kept.
  const SMessage& front = g_queue.front();
  if (front.cursorTag == 0) return true;
  // Signed 32-bit difference, so the counter may wrap.
  int32_t ahead = static_cast<int32_t>(static_cast<uint32_t>(g_cursorSeq.load()) -
                                       static_cast<uint32_t>(front.cursorTag));
  // With the counter at 2147483647 the tag is -2147483648 and the difference is -1, so the message
  // still waits across the wrap.
  if (ahead >= 0) return true;
  // A game that never reads the cursor must still see the quit and everything else.
  if (g_quitsQueued > 0) return true;
  auto waited = SteadyClock::now() - front.postedAt;
  // A time-out of 0 lets every held message through at once.
  return waited >= std::chrono::milliseconds(g_heldMessageTimeoutMs.load(std::memory_order_relaxed));
}

// Height above bit 16, width in the low 16 bits: 1280x720 gives 0x02D00500. Each axis falls back
// to the screen's size while its render size is 0.
int64_t SizeLParam() {
  int32_t w = g_renderW != 0 ? g_renderW : g_screenW;
  int32_t h = g_renderH != 0 ? g_renderH : g_screenH;
  return static_cast<int64_t>(static_cast<uint64_t>(static_cast<uint32_t>(h)) << 16) |
         static_cast<int64_t>(static_cast<uint32_t>(w) & 0xFFFFu);
}

// Tells the bridge which render size to use, 0 by 0 when none is to be set. Needs a window, so the
// window event calls it again for a size that was chosen earlier.
void ApplyGeometry() {
  if (!g_window) return;
  if (g_renderW < 1 || g_renderH < 1 || (g_renderW == g_screenW && g_renderH == g_screenH)) {
    IOSBridge_SetRenderSize(0, 0);
    return;
  }
  // The file is read anew on each call that gets here; when it is missing or holds no number, the
  // value stays 1.
  int hires = 1;
  if (FILE* f = std::fopen(kHiresConfig, "r")) {
    if (std::fscanf(f, "%d", &hires) != 1) hires = 1;
    std::fclose(f);
  }
  // On a 2000x1000 screen a 1000x500 render size is passed on only when the file says 0; otherwise
  // the bridge gets 0 by 0. A size that reaches the screen's on either axis is passed on whatever
  // the file says.
  if (hires == 0 || g_renderW >= g_screenW || g_renderH >= g_screenH) {
    IOSBridge_SetRenderSize(g_renderW, g_renderH);
  } else {
    IOSBridge_SetRenderSize(0, 0);
  }
}

// Screen pixels to render pixels on one axis, truncated toward zero. A position the view cannot
// have (NaN, far outside any screen) is pinned instead of overflowing the integer.
int32_t ToRender(float value, int32_t screen, int32_t render) {
  // 300 on a 1200 wide screen with an 800 wide render size becomes 200. While either size is 0 the
  // value stays unscaled, which also keeps the division from a zero.
  if (screen > 0 && render > 0 && screen != render)
    value = value * static_cast<float>(render) / static_cast<float>(screen);
  if (std::isnan(value)) return 0;
  constexpr float kMax = 2147483520.0f;  // largest float below 2^31
  // Converting a float outside the integer's range is undefined, so both ends are caught before
  // the cast.
  if (value >= kMax) return std::numeric_limits<int32_t>::max();
  if (value <= -kMax) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(value);
}

// Reads the virtual-key table, so a handler has to record its own button's change before it calls
// this.
uint64_t MouseKeyFlags() {
  uint64_t flags = 0;
  if (VKeyDown(VK_LBUTTON)) flags |= MK_LBUTTON;
  if (VKeyDown(VK_RBUTTON)) flags |= MK_RBUTTON;
  if (VKeyDown(VK_SHIFT)) flags |= MK_SHIFT;
  if (VKeyDown(VK_CONTROL)) flags |= MK_CONTROL;
  return flags;
}

// The masks keep a negative coordinate out of the other half: (-1, 5) gives 0x0005FFFF.
int64_t CursorLParam(int32_t x, int32_t y) {
  uint32_t packed = ((static_cast<uint32_t>(y) & 0xFFFFu) << 16) | (static_cast<uint32_t>(x) & 0xFFFFu);
  return static_cast<int64_t>(packed);
}

void MoveCursor(float x, float y) {
  g_mouseX.store(ToRender(x, g_screenW, g_renderW));
  g_mouseY.store(ToRender(y, g_screenH, g_renderH));
}

// Every touch goes to ZibarInput in screen pixels; one of them also drives the mouse, in render
// pixels.
void HandleTouch(const SEvent& e) {
  const int phase = e.a;
  const int id = e.b;
  switch (phase) {
    case 0:
      ZibarInput_TouchBegin(id, e.x, e.y);
      // The first finger becomes the mouse. When it lifts, a finger already down does not take
      // over; only a touch that begins later can.
      if (g_primaryPointer < 0) {
        g_primaryPointer = id;
        MoveCursor(e.x, e.y);
        SetVKey(VK_LBUTTON, kKeyDown);
        Post(WM_LBUTTONDOWN, MK_LBUTTON | MouseKeyFlags(), CursorLParam(g_mouseX.load(), g_mouseY.load()),
             true);
      }
      break;
    case 1:
      ZibarInput_TouchMove(id, e.x, e.y);
      // No message is posted for a move; the engine sees it by polling the cursor position.
      if (id == g_primaryPointer) MoveCursor(e.x, e.y);
      break;
    case 2:
    case 3:
      ZibarInput_TouchEnd(id, phase == 3 ? 1 : 0, e.x, e.y);
      if (id == g_primaryPointer) {
        MoveCursor(e.x, e.y);
        // Cleared before the message is built, so that its flags no longer report the left button.
        SetVKey(VK_LBUTTON, 0);
        Post(WM_LBUTTONUP, MouseKeyFlags(), CursorLParam(g_mouseX.load(), g_mouseY.load()), true);
        g_primaryPointer = -1;
      }
      break;
    default:
      break;
  }
}

void HandleText(const std::u16string& text) {
  for (char16_t unit : text) {
    // Either line-break unit makes a whole press of Return. In lParam the low 1 is the repeat
    // count, 0x1C the scan code 28, 0x40000000 says the key was down before, and the release sets
    // the top bit too.
    if (unit == 13 || unit == 10) {
      const bool wasDown = VKeyDown(VK_RETURN);
      SetVKey(VK_RETURN, kKeyDown);
      ZibarInput_SetKey(kDikReturn, 1);
      const int64_t lParam = wasDown ? 0x401C0001 : 0x001C0001;
      Post(WM_KEYDOWN, VK_RETURN, lParam, false);
      Post(WM_CHAR, VK_RETURN, lParam, false);
      SetVKey(VK_RETURN, 0);
      ZibarInput_SetKey(kDikReturn, 0);
      Post(WM_KEYUP, VK_RETURN, 0xC01C0001, false);
    } else if (unit >= 32) {
      // Other units below 32 are dropped. The rest are converted one by one, and each resulting
      // byte becomes its own WM_CHAR; the unsigned cast keeps bytes above 127 from turning into
      // huge values by sign extension.
      const wchar_t wide = static_cast<wchar_t>(unit);
      char bytes[8] = {};
      int n = WideCharToMultiByte(0, 0, &wide, 1, bytes, sizeof bytes, nullptr, nullptr);
      if (n > static_cast<int>(sizeof bytes)) n = sizeof bytes;
      for (int i = 0; i < n; ++i) Post(WM_CHAR, static_cast<unsigned char>(bytes[i]), 1, false);
    }
  }
}

// Returns 0 for a key not listed; HandleKey then leaves the ZibarInput key table alone and sends
// only the messages.
unsigned ScanCode(int code) {
  switch (code) {
    case VK_BACK:
      return 14;
    case VK_TAB:
      return 15;
    case VK_RETURN:
      return 28;
    case VK_ESCAPE:
      return 1;
    case VK_SPACE:
      return 57;
    default:
      return 0;
  }
}

// Backspace, scan code 14, gives 0x000E0001 on its press, 0x400E0001 when it comes again while
// down, and 0xC00E0001 on its release. The old state must be read before SetVKey overwrites it.
void HandleKey(int code, bool down) {
  const unsigned scan = ScanCode(code);
  int64_t lParam;
  if (down) {
    lParam = static_cast<int64_t>(scan) << 16 | 1;
    if (VKeyDown(code)) lParam |= 0x40000000;
    SetVKey(code, kKeyDown);
  } else {
    lParam = static_cast<int64_t>(scan) << 16 | 0xC0000001;
    SetVKey(code, 0);
  }
  if (scan != 0) ZibarInput_SetKey(scan, down ? 1 : 0);
  const uint64_t wParam = static_cast<uint32_t>(code);
  Post(down ? WM_KEYDOWN : WM_KEYUP, wParam, lParam, false);
  if (down && (code == VK_BACK || code == VK_TAB || code == VK_RETURN || code == VK_ESCAPE))
    Post(WM_CHAR, wParam, lParam, false);
}

// The key a Win32 window's messages name for a sided Shift, Ctrl or Alt: VK_SHIFT for either Shift.
int MessageKey(int code) {
  if (code < VK_LSHIFT || code > VK_RMENU) return code;
  // Each pair of sided codes falls on one generic code: 0xA3 is 16 + 3 / 2 = 17, VK_CONTROL, and
  // 0xA4 gives 18.
  return VK_SHIFT + (code - VK_LSHIFT) / 2;
}

// A key of the hardware keyboard: every key reaches the key table by its scan code and the window
// procedure as key messages whose lParam carries the scan code (bit 24 for the extended keys).
void HandleHardwareKey(int code, int scan, bool down, bool repeat) {
  // Also drops the scan code 0 that NerimIOS_PostHardwareKey puts in for one out of range.
  if (code < 1 || code > 255 || scan < 1 || scan > 255) return;
  const int message = MessageKey(code);
  // Bit 7 of the scan code marks an extended key and moves to bit 24: 0x9D gives 0x011D0001.
  int64_t lParam = static_cast<int64_t>(scan & 0x7F) << 16 | 1;
  if (scan & 0x80) lParam |= 0x01000000;
  if (!down) {
    lParam |= 0xC0000000;
    SetVKey(code, 0);
    ZibarInput_PressKey(static_cast<unsigned>(scan), 0);
  } else if (repeat) {
    lParam |= 0x40000000;  // a key held down: the key table stays as it is
  } else {
    if (VKeyDown(code)) lParam |= 0x40000000;
    SetVKey(code, kKeyDown);
    ZibarInput_PressKey(static_cast<unsigned>(scan), 1);
  }
  // The generic modifier is down while either of its sides is.
  if (message != code) {
    // For VK_CONTROL this is 0xA2, with 0xA3 as the right side. Runs after the side's own state is
    // stored, so letting go of one Ctrl while the other is held keeps VK_CONTROL down.
    const int left = VK_LSHIFT + (message - VK_SHIFT) * 2;
    SetVKey(message, VKeyDown(left) || VKeyDown(left + 1) ? kKeyDown : 0);
  }
  const uint64_t wParam = static_cast<uint32_t>(message);
  Post(down ? WM_KEYDOWN : WM_KEYUP, wParam, lParam, false);
  // The characters a Win32 window gets for these keys; typed text comes as text.
  if (down && (message == VK_BACK || message == VK_TAB || message == VK_RETURN || message == VK_ESCAPE))
    Post(WM_CHAR, wParam, lParam, false);
}

// The mouse's buttons and wheel move the cursor to where they are and, like the left button's
// messages, wait until the engine has read it: its windows under the cursor are then the ones
// under the mouse.
void HandleRightButton(bool down, float x, float y) {
  if (!down && !VKeyDown(VK_RBUTTON)) return;  // its press went with the focus
  MoveCursor(x, y);
  SetVKey(VK_RBUTTON, down ? kKeyDown : 0);
  Post(down ? WM_RBUTTONDOWN : WM_RBUTTONUP, MouseKeyFlags(), CursorLParam(g_mouseX.load(), g_mouseY.load()),
       true);
}

void HandleWheel(int delta, float x, float y) {
  // The turn travels as a signed 16-bit value in the upper half of wParam, so it is pinned to that
  // range first; -120 becomes 0xFF880000 before the flags are added.
  if (delta > 32767) delta = 32767;
  if (delta < -32768) delta = -32768;
  MoveCursor(x, y);
  const uint64_t turn = static_cast<uint16_t>(static_cast<int16_t>(delta));
  Post(WM_MOUSEWHEEL, turn << 16 | MouseKeyFlags(), CursorLParam(g_mouseX.load(), g_mouseY.load()), true);
}

// Runs on the game thread without either queue lock held, so the handlers may post messages and
// the window callback may take its time.
void HandleEvent(const SEvent& e) {
  switch (e.kind) {
    case ZIBAR_EVENT_WINDOW:
      // Stored first because ApplyGeometry does nothing without a window. The callback then runs
      // before WM_SIZE is queued.
      g_window = e.window;
      g_screenW = e.a;
      g_screenH = e.b;
      ApplyGeometry();
      __android_log_print(4, kLogTag, "pencere %dx%d (cizim %dx%d)", g_screenW, g_screenH, g_renderW,
                          g_renderH);
      if (g_windowCallback) g_windowCallback(g_window, 1);
      Post(WM_SIZE, 0, SizeLParam(), false);
      break;
    case ZIBAR_EVENT_WINDOW_LOST:
      // The callback gets the old window while it is still set. NerimIOS_PostWindowLost may be
      // waiting for this step, so the surface has to be released by the time the callback returns.
      if (g_windowCallback && g_window) g_windowCallback(g_window, 0);
      g_window = nullptr;
      Post(WM_SIZE, 1, 0, false);
      break;
    case ZIBAR_EVENT_RESIZE:
      // A repeated size makes no second WM_SIZE. A new size that comes without a window is stored,
      // but no message is posted for it.
      if (e.a == g_screenW && e.b == g_screenH) break;
      g_screenW = e.a;
      g_screenH = e.b;
      ApplyGeometry();
      if (g_window) Post(WM_SIZE, 0, SizeLParam(), false);
      break;
    case ZIBAR_EVENT_TOUCH:
      HandleTouch(e);
      break;
    case ZIBAR_EVENT_TEXT:
      HandleText(e.text);
      break;
    case ZIBAR_EVENT_KEY:
      HandleKey(e.a, e.b != 0);
      break;
    case ZIBAR_EVENT_HARDWARE_KEY:
      HandleHardwareKey(e.a, e.b & 0xFFFF, (e.b & 0x10000) != 0, (e.b & 0x20000) != 0);
      break;
    case ZIBAR_EVENT_RIGHT_BUTTON:
      HandleRightButton(e.a != 0, e.x, e.y);
      break;
    case ZIBAR_EVENT_WHEEL:
      HandleWheel(e.a, e.x, e.y);
      break;
    case ZIBAR_EVENT_FOCUS:
      if (e.a != 0) {
        Post(WM_ACTIVATEAPP, 1, 0, false);
      } else {
        // Everything held goes up here without key-up messages. With the primary pointer forgotten
        // too, a late end of that touch posts no WM_LBUTTONUP.
        for (auto& key : g_vkeys) key.store(0, std::memory_order_relaxed);
        ZibarInput_ReleaseAllKeys();
        g_primaryPointer = -1;
        Post(WM_ACTIVATEAPP, 0, 0, false);
      }
      break;
    case ZIBAR_EVENT_PAUSE:
      if (e.a != 0) {
        ZibarMss_Suspend();
      } else {
        ZibarMss_Resume();
      }
      break;
    case ZIBAR_EVENT_QUIT:
      // Ends the waits in ZibarPlatform_Init and the pump from now on. The queued WM_QUIT also
      // frees the held messages ahead of it.
      g_destroyRequested.store(true);
      Post(WM_QUIT, 0, 0, false);
      break;
    default:
      break;
  }
}

SEvent MakeEvent(int32_t kind, int32_t a = 0, int32_t b = 0) {
  SEvent e;
  e.kind = kind;
  e.a = a;
  e.b = b;
  return e;
}

}  // namespace

extern "C" {

// Only the pointer is stored, so the layer has to stay alive until the window-lost event has been
// handled.
void NerimIOS_PostWindow(void* layer, int width, int height) {
  SEvent e = MakeEvent(ZIBAR_EVENT_WINDOW, width, height);
  e.window = layer;
  Enqueue(std::move(e));
}

// Blocks the caller until the pump has finished the batch with this event, or the time-out passes;
// 0 or less does not wait. On a time-out the event stays queued and is handled later. Called on
// the game thread it could only time out, as nothing would pump.
void NerimIOS_PostWindowLost(int timeoutMs) {
  const uint64_t ticket = Enqueue(MakeEvent(ZIBAR_EVENT_WINDOW_LOST));
  const auto deadline = SteadyClock::now() + std::chrono::milliseconds(timeoutMs > 0 ? timeoutMs : 0);
  std::unique_lock<std::mutex> lock(g_eventLock);
  g_eventCv.wait_until(lock, deadline, [ticket] { return g_ticketDone >= ticket; });
  if (g_ticketDone < ticket)
    __android_log_print(4, kLogTag, "pencere: thread do jogo nao largou a superficie em %d ms", timeoutMs);
}

void NerimIOS_PostResize(int width, int height) {
  Enqueue(MakeEvent(ZIBAR_EVENT_RESIZE, width, height));
}

void NerimIOS_PostTouch(int phase, int touchId, float x, float y) {
  SEvent e = MakeEvent(ZIBAR_EVENT_TOUCH, phase, touchId);
  e.x = x;
  e.y = y;
  Enqueue(std::move(e));
}

void NerimIOS_PostText(const uint16_t* text, int count) {
  SEvent e = MakeEvent(ZIBAR_EVENT_TEXT);
  // The text is copied, so the caller's buffer may go once this returns. Null or an empty count
  // posts an event without text, which does nothing.
  if (text && count > 0) e.text.assign(reinterpret_cast<const char16_t*>(text), static_cast<size_t>(count));
  Enqueue(std::move(e));
}

void NerimIOS_PostKey(int virtualKey, int down) {
  Enqueue(MakeEvent(ZIBAR_EVENT_KEY, virtualKey, down));
}
void NerimIOS_PostHardwareKey(int virtualKey, int scanCode, int down, int repeat) {
  const int32_t scan = scanCode >= 0 && scanCode <= 0xFFFF ? scanCode : 0;  // 0: dropped by the pump
  // The scan code takes the low 16 bits, the flags the two above: scan code 30 repeating while
  // held gives 0x3001E. A release never carries the repeat flag.
  const int32_t flags = (down ? 0x10000 : 0) | (down && repeat ? 0x20000 : 0);
  Enqueue(MakeEvent(ZIBAR_EVENT_HARDWARE_KEY, virtualKey, scan | flags));
}

void NerimIOS_PostRightButton(int down, float x, float y) {
  SEvent e = MakeEvent(ZIBAR_EVENT_RIGHT_BUTTON, down ? 1 : 0);
  e.x = x;
  e.y = y;
  Enqueue(std::move(e));
}

void NerimIOS_PostWheel(int delta, float x, float y) {
  SEvent e = MakeEvent(ZIBAR_EVENT_WHEEL, delta);
  e.x = x;
  e.y = y;
  Enqueue(std::move(e));
}

void NerimIOS_PostFocus(int focused) {
  Enqueue(MakeEvent(ZIBAR_EVENT_FOCUS, focused));
}
void NerimIOS_PostPause(int paused) {
  Enqueue(MakeEvent(ZIBAR_EVENT_PAUSE, paused));
}
void NerimIOS_PostQuit(void) {
  Enqueue(MakeEvent(ZIBAR_EVENT_QUIT));
}

void NerimIOS_SetDataPath(const char* path) {
  g_dataPath = path ? path : "";
}

// Pumps without a time limit until a window arrives. It also returns when a quit comes first, and
// then there is no window, so the caller has to check.
void ZibarPlatform_Init(void) {
  while (!g_window) {
    if (g_destroyRequested.load()) return;
    ZibarPlatform_PumpEvents(-1);
  }
}

// A negative time-out waits for an event without limit, 0 only takes what is there. Once a quit
// has been handled no call waits any more, even on an empty queue.
void ZibarPlatform_PumpEvents(int timeoutMs) {
  std::deque<SEvent> taken;
  {
    std::unique_lock<std::mutex> lock(g_eventLock);
    auto ready = [] { return !g_events.empty() || g_destroyRequested.load(); };
    if (timeoutMs > 0) {
      g_eventCv.wait_until(lock, SteadyClock::now() + std::chrono::milliseconds(timeoutMs), ready);
    } else if (timeoutMs < 0) {
      g_eventCv.wait(lock, ready);
    }
    // The whole queue is taken at once, so the UI thread can go on posting while the handlers run;
    // what it adds waits for the next pump.
    taken.swap(g_events);
  }
  if (taken.empty()) return;

  for (const SEvent& e : taken) HandleEvent(e);

  {
    std::lock_guard<std::mutex> lock(g_eventLock);
    // Published only after every handler has run: a waiter that sees its ticket done may rely on
    // the event's effects.
    g_ticketDone = taken.back().ticket;
  }
  g_eventCv.notify_all();
}

bool ZibarPlatform_IsDestroyRequested(void) {
  return g_destroyRequested.load();
}
void* ZibarPlatform_GetWindow(void) {
  return g_window;
}
int ZibarPlatform_GetWidth(void) {
  return g_renderW != 0 ? g_renderW : g_screenW;
}
int ZibarPlatform_GetHeight(void) {
  return g_renderH != 0 ? g_renderH : g_screenH;
}
int ZibarPlatform_GetScreenWidth(void) {
  return g_screenW;
}
int ZibarPlatform_GetScreenHeight(void) {
  return g_screenH;
}

// Posts no WM_SIZE and leaves the stored cursor position unscaled. A size of 0 by 0 goes back to
// the screen's size.
void ZibarPlatform_SetRenderSize(int width, int height) {
  if (width == g_renderW && height == g_renderH) return;
  g_renderW = width;
  g_renderH = height;
  ApplyGeometry();
}

void ZibarPlatform_PostMessage(uint32_t message, uint64_t wParam, int64_t lParam) {
  // Not held itself, yet it still waits its turn behind a held message at the front.
  Post(message, wParam, lParam, false);
}

// False means that the queue is empty or its front is still held. Without remove the message stays
// and the next call gives it again.
bool ZibarPlatform_PeekMessage(uint32_t* message, uint64_t* wParam, int64_t* lParam, bool remove) {
  std::lock_guard<std::mutex> lock(g_queueLock);
  if (g_queue.empty() || !FrontDeliverable()) return false;
  const SMessage& front = g_queue.front();
  if (message) *message = front.message;
  if (wParam) *wParam = front.wParam;
  if (lParam) *lParam = front.lParam;
  if (remove) {
    // Pairs with the count in Post; left too high, it would let every later held message through
    // at once.
    if (front.message == WM_QUIT) --g_quitsQueued;
    g_queue.pop_front();
  }
  return true;
}

bool ZibarPlatform_GetMousePos(int* x, int* y) {
  if (x) *x = g_mouseX.load();
  if (y) *y = g_mouseY.load();
  return true;
}

// ZibarPlatform_GetMousePos does not count as a read by itself, so the reader has to call this
// afterwards. Messages held since the last read share one tag: a press and release posted at count
// 5 both wait for 6 and are freed together.
void ZibarPlatform_MarkCursorRead(void) {
  g_cursorSeq.fetch_add(1);
}

// Takes render pixels as they are, without the scaling that touches get, and posts no message.
void ZibarPlatform_SetMousePos(int x, int y) {
  g_mouseX.store(x);
  g_mouseY.store(y);
}

bool ZibarPlatform_IsVKeyDown(unsigned int virtualKey) {
  return virtualKey < 256 && g_vkeys[virtualKey].load(std::memory_order_relaxed) != 0;
}

// A callback set after the window event was handled is not called for that window.
void ZibarPlatform_SetWindowCallback(ZibarWindowCallback callback) {
  g_windowCallback = callback;
}

void ZibarPlatform_OpenURL(const char* url) {
  if (url) IOSBridge_OpenURL(url);
}

void ZibarPlatform_Vibrate(int) {
  IOSBridge_Vibrate();
}

void ZibarPlatform_ShowKeyboard(int show) {
  const int state = show != 0 ? 1 : 0;
  // The keys typed for the text stay out of the keyboard poll.
  ZibarInput_SetTextAsked(state);
  // Only a change reaches the bridge, while ZibarInput above is told on each call.
  if (state == g_keyboardShown) return;
  g_keyboardShown = state;
  IOSBridge_ShowKeyboard(state);
}

const char* ZibarPlatform_GetClipboardText(void) {
  std::vector<char> buffer(kClipboardBufferSize, 0);
  int n = IOSBridge_GetClipboard(buffer.data(), kClipboardBufferSize);
  if (n < 0) n = 0;
  // A bridge that reports the full length of a longer text must not make us read past the buffer.
  if (n > kClipboardBufferSize) n = kClipboardBufferSize;
  // The returned pointer is good until the next call or ZibarPlatform_Reset, as both change this
  // string. A negative length from the bridge gives an empty text.
  g_lastClipboard.assign(buffer.data(), static_cast<size_t>(n));
  return g_lastClipboard.c_str();
}

const char* ZibarPlatform_GetDataPath(void) {
  return g_dataPath.c_str();
}

void ZibarPlatform_ShowMessage(const char* caption, const char* text) {
  if (!caption) caption = "";
  if (!text) text = "";
  __android_log_print(5, kLogTag, "[%s] %s", caption, text);
  IOSBridge_ShowMessage(caption, text);
}

}  // extern "C"

void ZibarPlatform_SetHeldMessageTimeout(int milliseconds) {
  g_heldMessageTimeoutMs.store(milliseconds > 0 ? milliseconds : 0);
}

// Number of the last event whose batch has been handled in full.
uint64_t ZibarPlatform_GetTicketDone() {
  std::lock_guard<std::mutex> lock(g_eventLock);
  return g_ticketDone;
}

// The locks are taken one after the other, never together. The window fields are cleared without a
// lock and the tickets start over, so no pump may run and no NerimIOS_PostWindowLost may be
// waiting meanwhile. ZibarInput keeps its state; ZibarInput_Reset clears that.
void ZibarPlatform_Reset() {
  {
    std::lock_guard<std::mutex> lock(g_eventLock);
    g_events.clear();
    g_ticketPosted = 0;
    g_ticketDone = 0;
  }
  {
    std::lock_guard<std::mutex> lock(g_queueLock);
    g_queue.clear();
    g_quitsQueued = 0;
  }
  g_cursorSeq.store(0);
  g_heldMessageTimeoutMs.store(kZibarDefaultHeldMessageTimeoutMs);
  g_window = nullptr;
  g_screenW = g_screenH = 0;
  g_renderW = g_renderH = 0;
  g_windowCallback = nullptr;
  g_primaryPointer = -1;
  g_keyboardShown = -1;
  g_dataPath.clear();
  g_lastClipboard.clear();
  g_destroyRequested.store(false);
  g_mouseX.store(0);
  g_mouseY.store(0);
  for (auto& key : g_vkeys) key.store(0);
}
