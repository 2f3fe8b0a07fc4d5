/*
 * Turns raw touches into interface clicks, script callbacks and camera moves. The per-frame update
 * matches the input layer's touches to tracks, which are classified once by what lay under their
 * starting point; that kind then decides between tap, long press, item drag, camera gesture or
 * nothing. Touches that have ended are taken out of the track list first and acted on last, after
 * the camera has moved. The mouse-button filter shares the same tracks: it lets a button event
 * through for plain interface windows and swallows it where the update will act itself, so a tap
 * is not delivered twice.
 */
#include "ZibarTouch_mobile.h"

#include <Python.h>
#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "Camera.h"
#include "CameraManager.h"
#include "NerimTrace.h"
#include "PythonApplication.h"
#include "PythonBackground.h"
#include "PythonUtils.h"
#include "ScriptObjectRef.h"
#include "SettingsFile.h"
#include "SlotWindow.h"
#include "Window.h"
#include "WindowManager.h"
#include "ZibarInput.h"
#include "ZibarPlatformIOS.h"

namespace {

constexpr char kConfigFile[] = "touch.cfg";
// The file holds eight short lines; anything this large is not one the game wrote.
constexpr size_t kConfigFileCap = 64 * 1024;
// Window flags read while a touch is classified: the first hands the touch to the window itself,
// the second exempts taps from the double-tap gate.
constexpr uint32_t kFlagTouchNative = 0x10000000;
constexpr uint32_t kFlagSingleTap = 0x20000000;
// Movement is tested on each axis by itself: 12 pixels is still a tap, 13 on either axis is a
// move.
constexpr int kMoveSlop = 12;  // render pixels before a touch counts as moved
constexpr uint32_t kLongPressMs = 450;
constexpr uint32_t kGameTapMs = 500;  // longest game-area touch that still clicks
// The second tap must follow within this time and land within kSecondTapSlop render pixels of the
// first on both axes.
constexpr uint32_t kSecondTapMs = 350;
constexpr int kSecondTapSlop = 40;
constexpr int kButtonSlop = 2;  // a button event belongs to a touch that began this close
constexpr int kDelayedClickUpdates = 2;
// Dragging keeps the pitch between the floor and this ceiling. The ceiling is also applied once
// per update to an unlocked camera, whatever raised the pitch.
constexpr float kPitchCeiling = 50.0f;
constexpr float kPitchFloor = 2.0f;
// Gesture scales, multiplied by the player's sensitivity settings: camera units per render pixel
// of movement.
constexpr float kYawPerPixel = 0.6f;
constexpr float kPitchPerPixel = 0.12f;
constexpr float kWheelPerPixel = 3.0f;
// The return ends with an exact step once it is this close. A purely proportional approach would
// keep shrinking its steps without arriving.
constexpr float kReturnDone = 0.2f;
constexpr float kReturnStep = 0.12f;
// Start point of the artificial camera drags. The movement is expressed as an offset from it, so
// finger positions do not enter.
constexpr int kDragAnchor = 1000;

// Scripts receive these numbers from GetTouchPointEx, so the values must not be reordered.
enum ETarget : int32_t { TARGET_GAME = 0, TARGET_UI = 1, TARGET_NATIVE = 2 };
// Finer than the target: it selects the action on release. Handler and slot tracks still report
// TARGET_UI.
enum EKind : int32_t { KIND_UI = 0, KIND_NATIVE = 1, KIND_HANDLER = 2, KIND_SLOT = 3, KIND_GAME = 4 };
// Compared directly with the phase of the input layer's touches, so the numbers must agree with
// it.
enum EPhase : int32_t { PHASE_BEGAN = 0, PHASE_MOVED = 1, PHASE_ENDED = 2, PHASE_CANCELLED = 3 };

// One touch from its start to its end. Touch id and start time together identify it, because an id
// alone may come back for a later finger. Copying a track copies the handler pointer without a new
// reference, so exactly one copy may be released.
struct STrack {
  int32_t touchId = 0;
  uint32_t startTime = 0;
  int32_t startX = 0, startY = 0;
  // The same start in interface coordinates. Windows are picked with these, while slop and clicks
  // use render pixels.
  int32_t startUiX = 0, startUiY = 0;
  int32_t x = 0, y = 0;
  int32_t uiX = 0, uiY = 0;
  // The position at the end of the previous update, from which the camera drag takes its step.
  float prevX = 0.0f, prevY = 0.0f;
  int32_t target = TARGET_GAME;
  int32_t kind = KIND_GAME;
  PyObject* handler = nullptr;  // one reference held while the track lives
  bool hasTap = false;
  bool hasLongPress = false;
  bool hasLongPressCancel = false;
  bool singleTap = false;
  uint32_t slot = 0;
  bool slotHasItem = false;
  // A mouse press was matched to this touch by the button filter.
  bool mouseOwned = false;
  // Latched: a finger that strays and returns to its start does not become a tap again.
  bool moved = false;
  // Set by a long press or a started item drag. It rules out the tap on release.
  bool handled = false;
  bool alive = false;
  bool cancelled = false;  // ended tracks only
};

// A touch already acted on that the input layer may still list. Its entry stops the touch from
// getting a second track.
struct SFinished {
  int32_t touchId;
  uint32_t startTime;
};

struct SPendingClick {
  bool pending = false;
  int32_t x = 0, y = 0;
  int updatesLeft = 0;
};

// Game thread only, like everything here.
SZibarTouchConfig g_config;
bool g_configLoaded = false;
std::vector<STrack> g_tracks;
std::vector<SFinished> g_finished;
bool g_gate = false;
uint32_t g_lastTapTime = 0;
// Farther off the screen than kSecondTapSlop, so the first tap of a session cannot pass as a
// second one.
int32_t g_lastTapX = -1000;
int32_t g_lastTapY = -1000;
// What was decided for the last press. The matching release must share its fate, or the window
// manager would see half a click.
bool g_mouseSwallow = false;
SPendingClick g_pendingClick;
// Finger distance in the previous update; 0 means there is none yet, so the first update of a
// pinch just records it.
float g_pinchPrev = 0.0f;
float g_pinchRem = 0.0f;
bool g_cameraDragging = false;
bool g_cameraReturning = false;
// The fraction of a yaw step not yet passed on. Without it slow drags would be lost to truncation.
float g_dragRemX = 0.0f;

// Milliseconds in 32 bits, wrapping after about 49.7 days. Elapsed times are taken by unsigned
// subtraction, which stays right across one wrap; the touch start times must come from the same
// clock.
uint32_t MonotonicMs() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<uint32_t>(static_cast<uint64_t>(now.tv_sec) * 1000u +
                               static_cast<uint64_t>(now.tv_nsec) / 1000000u);
}

// Truncation toward zero that stays defined for every float (positions come from the view,
// settings from a file).
int32_t TruncToInt(float value) {
  if (std::isnan(value)) return 0;
  constexpr float kMax = 2147483520.0f;  // largest float below 2^31
  if (value >= kMax) return std::numeric_limits<int32_t>::max();
  if (value <= -kMax) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(value);
}

// Scales a position from screen to render size: 100 on a screen 400 wide drawn at 800 becomes 200.
// Sizes below 1 are not known yet and leave the value unscaled, which also avoids a division by
// zero.
int32_t ToRender(float value, int screen, int render) {
  if (screen >= 1 && render >= 1 && screen != render)
    value = value * static_cast<float>(render) / static_cast<float>(screen);
  return TruncToInt(value);
}

int32_t RenderX(float x) {
  return ToRender(x, ZibarPlatform_GetScreenWidth(), ZibarPlatform_GetWidth());
}
int32_t RenderY(float y) {
  return ToRender(y, ZibarPlatform_GetScreenHeight(), ZibarPlatform_GetHeight());
}

UI::CWindowManager* Manager() {
  return UI::CWindowManager::ms_singleton;
}

// Pins to the 32-bit range instead of wrapping round.
int32_t Clamp32(int64_t value) {
  return static_cast<int32_t>(
      std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// Render pixels to interface coordinates, the way the window manager scales the mouse.
void ToUi(int32_t x, int32_t y, int32_t* uiX, int32_t* uiY) {
  *uiX = x;
  *uiY = y;
  // Without a window manager the interface coordinates equal the render pixels. Otherwise the
  // product is formed in 64 bits before the division: 300 at resolution 1200 and screen width 800
  // gives 200.
  UI::CWindowManager* manager = Manager();
  if (!manager) return;
  if (manager->GetResolutionWidth() >= 1)
    *uiX = Clamp32(manager->GetScreenWidth() * static_cast<int64_t>(x) / manager->GetResolutionWidth());
  if (manager->GetResolutionHeight() >= 1)
    *uiY = Clamp32(manager->GetScreenHeight() * static_cast<int64_t>(y) / manager->GetResolutionHeight());
}

// The distance between two coordinates, taken in 64 bits because the difference of two extreme
// values does not fit in 32.
int32_t Abs32(int32_t a, int32_t b) {
  const int64_t d = static_cast<int64_t>(a) - b;
  return static_cast<int32_t>(std::min<int64_t>(d < 0 ? -d : d, std::numeric_limits<int32_t>::max()));
}

bool IsDown(const SZibarTouch& touch) {
  return touch.phase == PHASE_BEGAN || touch.phase == PHASE_MOVED;
}

// Leaves no Python error pending, so a failed look-up cannot surface later in an unrelated call.
bool HasAttr(PyObject* object, const char* name) {
  const bool has = PyObject_HasAttrString(object, name) != 0;
  PyErr_Clear();
  return has;
}

// The layer of a window that has a parent: the ancestor whose parent is the root.
UI::CWindow* LayerOf(UI::CWindow* window) {
  while (window->GetParent() && window->GetParent()->GetParent()) window = window->GetParent();
  return window;
}

// Windows under the layer with this name belong to the game world, so touches on them are treated
// as game touches.
bool IsGameLayer(UI::CWindow* layer) {
  return layer->GetName() == "GAME";
}

// ---- settings -------------------------------------------------------------------------------

void LoadConfig() {
  // The flag is set before the read, so a missing or unreadable file is tried once and not again
  // on each update.
  if (g_configLoaded) return;
  g_configLoaded = true;
  std::string text;
  switch (SettingsFile_Read(kConfigFile, kConfigFileCap, &text)) {
    case ESettingsRead::kRead:
      ZibarTouch_ParseConfig(text.data(), text.size(), &g_config);
      return;
    case ESettingsRead::kMissing:
      return;
    case ESettingsRead::kNotAFile:
      TraceError("%s is not a file; the touch settings keep their defaults", kConfigFile);
      return;
    case ESettingsRead::kTooLarge:
      TraceError("%s is larger than %zu bytes; the touch settings keep their defaults", kConfigFile,
                 kConfigFileCap);
      return;
    case ESettingsRead::kFailed:
      TraceError("%s could not be read; the touch settings keep their defaults", kConfigFile);
      return;
  }
}

// ---- tracks -----------------------------------------------------------------------------------

STrack* FindTrack(int32_t id, uint32_t startTime) {
  // The pointer goes into the vector, so adding or erasing a track invalidates it.
  for (STrack& track : g_tracks)
    if (track.touchId == id && track.startTime == startTime) return &track;
  return nullptr;
}

bool IsFinished(int32_t id, uint32_t startTime) {
  return std::any_of(g_finished.begin(), g_finished.end(),
                     [&](const SFinished& f) { return f.touchId == id && f.startTime == startTime; });
}

// A slot of the touched slot window whose script takes slot taps or long presses.
bool ClassifySlot(STrack& track, UI::CWindow* window, PyObject* handler) {
  if (!window->IsType(UI::CSlotWindow::Type())) return false;
  // The four callbacks are looked up before the slot search. A script with none of them leaves the
  // window to the ordinary handler checks.
  const bool tapItem = HasAttr(handler, "OnTapItem");
  const bool tapEmpty = HasAttr(handler, "OnTapEmptySlot");
  const bool longItem = HasAttr(handler, "OnLongPressItem");
  const bool longEmpty = HasAttr(handler, "OnLongPressEmptySlot");
  if (!tapItem && !tapEmpty && !longItem && !longEmpty) return false;
  // The point is brought into the window's own space, the one in which the slot positions are
  // given.
  int64_t x = track.startUiX, y = track.startUiY;
  window->NerimToLocal(&x, &y);
  x -= window->GetRect().left;
  y -= window->GetRect().top;
  constexpr int64_t kCell = UI::CSlotWindow::kCellSize;
  for (const UI::CSlotWindow::SSlot& slot : static_cast<UI::CSlotWindow*>(window)->GetSlots()) {
    int64_t width = slot.ixCellSize, height = slot.iyCellSize;
    // A placed item may cover several cells, so the touch area grows to the item: one that is 1 by
    // 2 cells is hit over a height of 2 * kCellSize.
    if (slot.isItem) {
      width = std::max<int64_t>(width, slot.byxPlacedItemSize * kCell);
      height = std::max<int64_t>(height, slot.byyPlacedItemSize * kCell);
    }
    // Both edges count as inside, so neighbouring slots share a border. There, as with a large
    // item overlapping other slots, the first in the list wins.
    if (x < slot.ixPosition || x > slot.ixPosition + width || y < slot.iyPosition ||
        y > slot.iyPosition + height)
      continue;
    track.kind = KIND_SLOT;
    track.slot = slot.dwSlotNumber;
    track.slotHasItem = slot.isItem != FALSE;
    // The callbacks that matter depend on whether the slot is filled. Both may end up false; the
    // slot still owns the touch, and a tap then falls back to a mouse click.
    track.hasTap = track.slotHasItem ? tapItem : tapEmpty;
    track.hasLongPress = track.slotHasItem ? longItem : longEmpty;
    Py_INCREF(handler);
    track.handler = handler;
    return true;
  }
  return false;
}

// Decides who gets the touch from its starting point, and the decision stays for the life of the
// track. No window, or one below the GAME layer, leaves it a game touch; the root or a layer
// itself is plain interface.
void Classify(STrack& track) {
  track.target = TARGET_GAME;
  track.kind = KIND_GAME;
  UI::CWindowManager* manager = Manager();
  UI::CWindow* picked = manager ? manager->__PickWindow(track.startUiX, track.startUiY) : nullptr;
  if (!picked) return;
  if (!picked->GetParent()) {
    track.target = TARGET_UI;
    track.kind = KIND_UI;
    return;
  }
  UI::CWindow* layer = LayerOf(picked);
  if (layer == picked) {
    track.target = TARGET_UI;
    track.kind = KIND_UI;
    return;
  }
  if (IsGameLayer(layer)) return;

  track.target = TARGET_UI;
  track.kind = KIND_UI;
  bool matched = false;
  // Walks from the touched window out to its layer. The innermost window that claims the touch
  // wins, but the walk goes on after a match because a single-tap flag on any window along the way
  // counts.
  for (UI::CWindow* window = picked; window && window != layer; window = window->GetParent()) {
    if (window->IsFlag(kFlagSingleTap)) track.singleTap = true;
    if (matched) continue;
    if (window->IsFlag(kFlagTouchNative)) {
      track.target = TARGET_NATIVE;
      track.kind = KIND_NATIVE;
      matched = true;
      continue;
    }
    // Held while it is asked: the attribute look-ups may run script code that lets it go.
    const CScriptObjectRef held(window->GetHandler());
    PyObject* handler = held.Get();
    if (!handler) continue;
    // Slots are considered for the touched window alone. A slot window further out can still match
    // through the handler callbacks below.
    if (window == picked && ClassifySlot(track, window, handler)) {
      matched = true;
      continue;
    }
    const bool tap = HasAttr(handler, "OnTouchTap");
    const bool longPress = HasAttr(handler, "OnTouchLongPress");
    if (!tap && !longPress) continue;
    track.kind = KIND_HANDLER;
    track.hasTap = tap;
    track.hasLongPress = longPress;
    track.hasLongPressCancel = HasAttr(handler, "OnTouchLongPressCancel");
    // The track outlives this look-up, so it takes its own reference, which Release gives back.
    Py_INCREF(handler);
    track.handler = handler;
    matched = true;
  }
}

// A track for a touch, classified, that nobody owns yet.
STrack MakeTrack(const SZibarTouch& touch) {
  STrack track;
  track.touchId = touch.id;
  track.startTime = static_cast<uint32_t>(touch.startTime);
  track.startX = RenderX(touch.startX);
  track.startY = RenderY(touch.startY);
  ToUi(track.startX, track.startY, &track.startUiX, &track.startUiY);
  track.x = track.startX;
  track.y = track.startY;
  track.uiX = track.startUiX;
  track.uiY = track.startUiY;
  track.prevX = static_cast<float>(track.startX);
  track.prevY = static_cast<float>(track.startY);
  Classify(track);
  return track;
}

// The returned reference holds until the next track is added or erased.
STrack& AddTrack(const SZibarTouch& touch) {
  g_tracks.push_back(MakeTrack(touch));
  return g_tracks.back();
}

// Drops the track's handler reference. The pointer is cleared, so a second call on the same track
// does nothing.
void Release(STrack& track) {
  Py_XDECREF(track.handler);
  track.handler = nullptr;
}

void CallHandler(PyObject* handler, const char* name, PyObject* args) {
  Py_INCREF(handler);  // the call may end the window that owns the object
  PyCallClassMemberFunc(handler, name, args);
  Py_DECREF(handler);
}

// ---- clicks -----------------------------------------------------------------------------------

void ImmediateClick(int32_t x, int32_t y) {
  ZibarPlatform_SetMousePos(x, y);
  UI::CWindowManager* manager = Manager();
  if (!manager) return;
  manager->RunMouseMove(x, y);
  manager->RunMouseLeftButtonDown(x, y);
  manager->RunMouseLeftButtonUp(x, y);
}

// The cursor goes there now; the click follows two updates later, when the world has seen the
// cursor over the point.
void DelayedClick(int32_t x, int32_t y) {
  // Set during update N, the countdown goes from 2 to 1 in N+1 and fires in N+2. A newer delayed
  // click replaces one still waiting.
  ZibarPlatform_SetMousePos(x, y);
  if (UI::CWindowManager* manager = Manager()) manager->RunMouseMove(x, y);
  g_pendingClick = {true, x, y, kDelayedClickUpdates};
}

// Ends a drag with a click where the finger was lifted, not where it started. Over the game world
// it takes the delayed form, elsewhere the immediate one. The double-tap gate is not consulted.
void Drop(const STrack& track) {
  UI::CWindowManager* manager = Manager();
  UI::CWindow* picked = manager ? manager->__PickWindow(track.uiX, track.uiY) : nullptr;
  bool overGame = !picked;
  if (picked) {
    UI::CWindow* layer = LayerOf(picked);
    overGame = layer != picked && IsGameLayer(layer);
  }
  if (overGame)
    DelayedClick(track.x, track.y);
  else
    ImmediateClick(track.x, track.y);
}

// True while a held finger has a real mouse press in the interface. An artificial click now would
// release that button under it. Ended tracks have left the list and do not count.
bool MouseOwnedUiTouch() {
  return std::any_of(g_tracks.begin(), g_tracks.end(),
                     [](const STrack& t) { return t.mouseOwned && t.kind == KIND_UI; });
}

// False when the tap is only the first of a double tap.
bool PassGate(const STrack& track, int32_t x, int32_t y) {
  // Also records the tap, so callers test their other conditions first; otherwise a rejected touch
  // would become the first half of a pair.
  if (!g_gate || track.singleTap) return true;
  const uint32_t now = MonotonicMs();
  // A first tap at 1000 ms is completed by one at 1300. One at 1400 is too late and becomes a new
  // first tap instead.
  if (now - g_lastTapTime <= kSecondTapMs && Abs32(x, g_lastTapX) <= kSecondTapSlop &&
      Abs32(y, g_lastTapY) <= kSecondTapSlop) {
    // Cleared so that a third quick tap starts a new pair instead of completing another.
    g_lastTapTime = 0;
    return true;
  }
  g_lastTapTime = now;
  g_lastTapX = x;
  g_lastTapY = y;
  return false;
}

// ---- camera -----------------------------------------------------------------------------------

// The game camera: the current one while a map is shown, none otherwise.
CCamera* GameCamera() {
  CPythonBackground* background = CSingleton<CPythonBackground>::ms_singleton;
  if (!background || !background->IsMapReady()) return nullptr;
  CCameraManager* cameras = CCameraManager::ms_singleton;
  return cameras ? cameras->GetCurrentCamera() : nullptr;
}

// The application's answer takes precedence; the camera's own lock is asked when there is no
// application.
bool IsCameraLocked(CCamera* camera) {
  if (CPythonApplication::ms_pInstance) return CPythonApplication::ms_pInstance->IsLockCurrentCamera();
  return camera->IsLock();
}

// Ends a drag once and, if the setting asks for it, starts the glide back. Calls without a drag in
// progress do nothing, so the return is not restarted on each update.
void EndCameraDrag() {
  if (!g_cameraDragging) return;
  g_cameraDragging = false;
  g_dragRemX = 0.0f;
  if (g_config.cameraReturn != 0) g_cameraReturning = true;
}

// One moved game finger turns the camera and two pinch to zoom. The first two live game tracks are
// used and further ones ignored. Must run before the update overwrites the previous positions.
void CameraGestures() {
  STrack* fingers[2] = {nullptr, nullptr};
  int count = 0;
  for (STrack& track : g_tracks) {
    if (!track.alive || track.kind != KIND_GAME) continue;
    fingers[count++] = &track;
    if (count == 2) break;
  }
  CCamera* camera = GameCamera();

  if (count < 2) {
    g_pinchPrev = 0.0f;
    g_pinchRem = 0.0f;
    if (count == 1 && fingers[0]->moved && camera) {
      const STrack& t = *fingers[0];
      if (!g_cameraDragging) {
        g_cameraDragging = true;
        g_cameraReturning = false;
      }
      // Whole steps go to the camera and the rest is carried. At sensitivity 1 a 4 pixel move
      // gives 2.4: 2 is applied and 0.4 kept, so 3 more pixels give 1.8 + 0.4 = 2.2 and again 2.
      const float a = (static_cast<float>(t.x) - t.prevX) * g_config.dragSens * kYawPerPixel + g_dragRemX;
      const int32_t n = TruncToInt(a);
      if (n != 0) {
        g_dragRemX = a - static_cast<float>(n);
        POINT cursor;
        camera->BeginDrag(kDragAnchor, kDragAnchor);
        // The vertical coordinate stays at the anchor, so this drag carries no vertical movement;
        // the pitch is set separately below with its limits.
        camera->Drag(Clamp32(static_cast<int64_t>(kDragAnchor) + n), kDragAnchor, &cursor);
        camera->EndDrag();
      } else {
        g_dragRemX = std::isfinite(a) ? a : 0.0f;
      }
      const float p = g_config.dragSens * (static_cast<float>(t.y) - t.prevY) * kPitchPerPixel;
      if (p != 0.0f && std::isfinite(p)) {
        const float pitch = camera->GetPitch();
        // The target is limited first and the difference applied: at pitch 49.5 a step of 1.2
        // becomes 0.5.
        const float wanted = std::max(std::min(pitch + p, kPitchCeiling), kPitchFloor);
        camera->RotateEyeAroundTarget(wanted - pitch, 0.0f);
      }
    } else {
      EndCameraDrag();
    }
    return;
  }

  // A second finger ends the drag, so turning and zooming do not mix.
  EndCameraDrag();
  const float dx = static_cast<float>(fingers[0]->x) - static_cast<float>(fingers[1]->x);
  const float dy = static_cast<float>(fingers[0]->y) - static_cast<float>(fingers[1]->y);
  const float d = std::sqrt(dx * dx + dy * dy);
  if (camera && g_pinchPrev > 0.0f) {
    // From a distance of 100 to 101 at sensitivity 0.5 the wheel value is 1.5: 1 is sent and 0.5
    // carried over.
    g_pinchRem = (d - g_pinchPrev) * kWheelPerPixel * g_config.pinchSens + g_pinchRem;
    if (!std::isfinite(g_pinchRem)) g_pinchRem = 0.0f;
    const int32_t n = TruncToInt(g_pinchRem);
    if (n != 0) {
      camera->Wheel(n);
      g_pinchRem -= static_cast<float>(n);
    }
  }
  g_pinchPrev = d;
  // Neither finger may click when it lifts after a pinch. The one that stays down also goes on as
  // a camera drag at once.
  fingers[0]->moved = true;
  fingers[1]->moved = true;
}

void PitchCeiling() {
  CCamera* camera = GameCamera();
  if (!camera || IsCameraLocked(camera)) return;
  const float pitch = camera->GetPitch();
  if (pitch > kPitchCeiling) camera->RotateEyeAroundTarget(kPitchCeiling - pitch, 0.0f);
}

// Covers 12 percent of the remaining difference per update: from 10 away it moves 1.2 and leaves
// 8.8. A drag holds it back, and a lock or a missing camera cancels it rather than pausing it.
void CameraReturn() {
  if (!g_cameraReturning || g_cameraDragging) return;
  CCamera* camera = GameCamera();
  if (!camera || IsCameraLocked(camera)) {
    g_cameraReturning = false;
    return;
  }
  const float diff = g_config.returnPitch - camera->GetPitch();
  if (std::fabs(diff) < kReturnDone) {
    camera->RotateEyeAroundTarget(diff, 0.0f);
    g_cameraReturning = false;
  } else {
    camera->RotateEyeAroundTarget(diff * kReturnStep, 0.0f);
  }
}

// ---- release ----------------------------------------------------------------------------------

void ReleaseActions(const STrack& t, uint32_t now) {
  const bool cleanTap = !t.moved && !t.cancelled && !t.handled;
  switch (t.kind) {
    case KIND_HANDLER:
    case KIND_SLOT:
      if (!t.handled) {
        if (!cleanTap || !PassGate(t, t.startX, t.startY)) return;
        if (t.handler && t.hasTap) {
          if (t.kind == KIND_SLOT)
            CallHandler(t.handler, t.slotHasItem ? "OnTapItem" : "OnTapEmptySlot",
                        ZibarPy_BuildValue("(i)", static_cast<int>(t.slot)));
          else
            CallHandler(t.handler, "OnTouchTap", ZibarPy_BuildValue("(ii)", t.startUiX, t.startUiY));
        } else if (!MouseOwnedUiTouch()) {
          ImmediateClick(t.startX, t.startY);
        }
        return;
      }
      // From here the touch was handled by a long press or an item drag. A cancel callback takes
      // precedence over the drop, and the drop needs movement and a script that asks for it. A
      // slot drops after movement without being asked.
      if (t.kind == KIND_HANDLER) {
        if (t.handler && t.hasLongPressCancel)
          CallHandler(t.handler, "OnTouchLongPressCancel", nullptr);
        else if (t.moved && !t.cancelled && t.handler && HasAttr(t.handler, "NerimDropOnRelease"))
          Drop(t);
      } else if (t.moved && !t.cancelled) {
        Drop(t);
      }
      return;
    case KIND_GAME:
      // Holding longer than kGameTapMs is not a click in the world, so resting a finger there has
      // no effect.
      if (!cleanTap || now - t.startTime > kGameTapMs || MouseOwnedUiTouch()) return;
      if (PassGate(t, t.startX, t.startY)) DelayedClick(t.startX, t.startY);
      return;
    case KIND_UI:
      // A mouse-owned touch is skipped because its real button events already reached the window
      // manager.
      if (!cleanTap || t.mouseOwned || MouseOwnedUiTouch()) return;
      if (PassGate(t, t.startX, t.startY)) ImmediateClick(t.startX, t.startY);
      return;
    default:
      return;  // touch-native windows read the touches themselves
  }
}

}  // namespace

// ---- settings file ---------------------------------------------------------------------------

void ZibarTouch_ParseConfig(const char* text, size_t size, SZibarTouchConfig* config) {
  if (!text || !config) return;
  // NUL-terminated, so the number reader cannot run past the end; a NUL byte ends the text.
  const std::string copy(text, size);
  // Reads pairs of key and number separated by white space, in any order. Line breaks have no
  // special meaning, and settings not named keep the values they had.
  const char* p = copy.c_str();
  for (;;) {
    while (*p && std::isspace(static_cast<unsigned char>(*p))) ++p;
    if (!*p) return;
    // Keys are cut at 63 characters. The rest of a longer one is read as its value and, unless it
    // looks like a number, ends the reading.
    char key[64];
    size_t length = 0;
    while (*p && !std::isspace(static_cast<unsigned char>(*p)) && length < sizeof key - 1)
      key[length++] = *p++;
    key[length] = '\0';
    char* end = nullptr;
    const float value = std::strtof(p, &end);
    if (end == p) return;  // not a number: the reading ends here
    p = end;
    // "nan" or "inf" parses as a number but is passed over, so that setting keeps its old value
    // and the reading goes on.
    if (!std::isfinite(value)) continue;
    const auto truncated = [value] { return TruncToInt(value); };
    // The names must match those ZibarTouch_FormatConfig writes. A pair with an unknown key is
    // consumed and ignored.
    if (std::strcmp(key, "MOBILE_HUD") == 0)
      config->mobileHud = truncated();
    else if (std::strcmp(key, "DEAD_ZONE") == 0)
      config->deadZone = value;
    else if (std::strcmp(key, "JOYSTICK_SIZE") == 0)
      config->joystickSize = value;
    else if (std::strcmp(key, "ATTACK_SIZE") == 0)
      config->attackSize = value;
    else if (std::strcmp(key, "RETURN_PITCH") == 0)
      config->returnPitch = value;
    else if (std::strcmp(key, "CAMERA_RETURN") == 0)
      config->cameraReturn = truncated();
    else if (std::strcmp(key, "DRAG_SENS") == 0)
      config->dragSens = value;
    else if (std::strcmp(key, "PINCH_SENS") == 0)
      config->pinchSens = value;
  }
}

std::string ZibarTouch_FormatConfig(const SZibarTouchConfig& c) {
  char text[512];
  // The result counts what would have been written, so it is limited to the buffer before it is
  // used as a length.
  const int n = std::snprintf(text, sizeof text,
                              "MOBILE_HUD %d\nDEAD_ZONE %.3f\nJOYSTICK_SIZE %.1f\nATTACK_SIZE %.1f\n"
                              "RETURN_PITCH %.2f\nCAMERA_RETURN %d\nDRAG_SENS %.3f\nPINCH_SENS %.3f\n",
                              c.mobileHud, c.deadZone, c.joystickSize, c.attackSize, c.returnPitch,
                              c.cameraReturn, c.dragSens, c.pinchSens);
  return std::string(text, n > 0 ? std::min<size_t>(static_cast<size_t>(n), sizeof text - 1) : 0);
}

// Returns the live settings, not a copy: changes act at once but reach the file through
// ZibarTouch_SaveConfig.
SZibarTouchConfig& ZibarTouch_Config() {
  LoadConfig();
  return g_config;
}

void ZibarTouch_SaveConfig() {
  // Loaded first, or a save before any read would replace the player's file with defaults.
  LoadConfig();
  // Through a temporary file and a rename: the old file stays whole if the write fails, and a link
  // at the file's name is replaced, not written through.
  SettingsFile_Replace(kConfigFile, ZibarTouch_FormatConfig(g_config));
}

// Acts in the next update, whether or not the cameraReturn setting is on.
void ZibarTouch_StartCameraReturn() {
  g_cameraReturning = true;
}

void ZibarTouch_SetDoubleTapGate(bool on) {
  // Forgets a half-finished double tap, so a tap from before the switch cannot complete a pair
  // after it.
  g_gate = on;
  g_lastTapTime = 0;
}

// ---- button filter ---------------------------------------------------------------------------

bool ZibarTouch_FilterMouseButton(int action, int x, int y) {
  // Action 1 is the release: it repeats the decision of its press and clears it. Other actions are
  // treated as a press.
  if (action == 1) {
    const bool swallow = g_mouseSwallow;
    g_mouseSwallow = false;
    return swallow;
  }
  SZibarTouch best{};
  bool found = false;
  const int count = ZibarInput_GetTouchCount();
  for (int i = 0; i < count; ++i) {
    SZibarTouch touch;
    if (!ZibarInput_GetTouch(i, &touch)) break;
    // The press is matched to a touch by where the touch began, within 2 render pixels, so x and y
    // must be render pixels.
    if (Abs32(RenderX(touch.startX), x) > kButtonSlop || Abs32(RenderY(touch.startY), y) > kButtonSlop)
      continue;
    const STrack* track = FindTrack(touch.id, static_cast<uint32_t>(touch.startTime));
    // A touch already paired with a press cannot claim another one.
    if (track && track->mouseOwned) continue;
    // The latest start wins; on equal times the later in input order.
    if (!found || static_cast<int32_t>(static_cast<uint32_t>(touch.startTime) -
                                       static_cast<uint32_t>(best.startTime)) >= 0) {
      best = touch;
      found = true;
    }
  }
  // No touch fits, as with a real mouse, so the event passes through untouched.
  if (!found) {
    g_mouseSwallow = false;
    return false;
  }
  LoadConfig();
  const uint32_t startTime = static_cast<uint32_t>(best.startTime);
  // A touch that began and ended between two updates was tracked and acted on already (its button
  // events come after that update): never tracked again, and its button events are dropped, or
  // the tap would act twice.
  if (IsFinished(best.id, startTime)) {
    g_mouseSwallow = true;
    return true;
  }
  STrack* track = FindTrack(best.id, startTime);
  // The button event can arrive before the update has seen the touch, so the track may be made
  // here and found by the update later.
  if (!track) track = &AddTrack(best);
  track->mouseOwned = true;
  track->alive = true;
  // Plain interface windows take the real press. For the other kinds the update produces the
  // action, so the press is held back.
  g_mouseSwallow = track->kind != KIND_UI;
  return g_mouseSwallow;
}

// ---- update -----------------------------------------------------------------------------------

void ZibarTouch_Update() {
  LoadConfig();

  if (g_pendingClick.pending && --g_pendingClick.updatesLeft <= 0) {
    g_pendingClick.pending = false;
    ImmediateClick(g_pendingClick.x, g_pendingClick.y);
  }

  // Tracks that the loop below does not find among the touches keep this false and are ended, even
  // if no end phase was seen.
  for (STrack& track : g_tracks) track.alive = false;

  SZibarTouch touches[kZibarMaxTouches];
  int count = 0;
  // A touch that cannot be read leaves count alone, so its entry is overwritten by the next one
  // and the array stays dense.
  for (int i = 0, n = std::min(ZibarInput_GetTouchCount(), kZibarMaxTouches); i < n; ++i)
    if (ZibarInput_GetTouch(i, &touches[count])) ++count;
  const auto listed = [&](int32_t id, uint32_t startTime) {
    for (int i = 0; i < count; ++i)
      if (touches[i].id == id && static_cast<uint32_t>(touches[i].startTime) == startTime) return &touches[i];
    return static_cast<SZibarTouch*>(nullptr);
  };

  // An entry is needed just as long as the input layer lists the touch. Dropping it afterwards
  // keeps the list short.
  std::erase_if(g_finished, [&](const SFinished& f) { return !listed(f.touchId, f.startTime); });

  for (int i = 0; i < count; ++i) {
    const SZibarTouch& touch = touches[i];
    const uint32_t startTime = static_cast<uint32_t>(touch.startTime);
    if (IsFinished(touch.id, startTime)) continue;
    STrack* track = FindTrack(touch.id, startTime);
    // Made even for a touch that is already over, so a tap that began and ended between two
    // updates still takes effect.
    if (!track) track = &AddTrack(touch);
    track->x = RenderX(touch.x);
    track->y = RenderY(touch.y);
    ToUi(track->x, track->y, &track->uiX, &track->uiY);
    if (!track->moved)
      track->moved = Abs32(track->x, track->startX) > kMoveSlop || Abs32(track->y, track->startY) > kMoveSlop;
    track->alive = IsDown(touch);
  }

  const uint32_t now = MonotonicMs();

  std::vector<STrack> ended;
  for (size_t i = 0; i < g_tracks.size();) {
    STrack& t = g_tracks[i];
    if (!t.alive) {
      // A touch that has vanished from the input counts as lifted, not cancelled, so it can still
      // be a tap.
      const SZibarTouch* touch = listed(t.touchId, t.startTime);
      t.cancelled = touch && touch->phase == PHASE_CANCELLED;
      g_finished.push_back({t.touchId, t.startTime});
      // The copy takes over the handler reference; erasing the original does not release it. The
      // index stays put because the next track has moved into this place.
      ended.push_back(t);
      g_tracks.erase(g_tracks.begin() + static_cast<std::ptrdiff_t>(i));
      continue;
    }
    // Movement before the long-press time can start an item drag; staying still until then gives a
    // long press. A touch that began at 1000 ms fires at 1450. After either, this block is
    // skipped.
    if (!t.handled) {
      if (t.moved) {
        if (t.kind == KIND_SLOT && t.slotHasItem && t.handler && HasAttr(t.handler, "OnDragItem")) {
          t.handled = true;
          CallHandler(t.handler, "OnDragItem", ZibarPy_BuildValue("(i)", static_cast<int>(t.slot)));
        }
      } else if ((t.kind == KIND_HANDLER || t.kind == KIND_SLOT) && now - t.startTime >= kLongPressMs) {
        // Set even if the script has no long-press callback, so a long hold does not end as a tap.
        t.handled = true;
        if (t.handler && t.hasLongPress) {
          if (t.kind == KIND_SLOT)
            CallHandler(t.handler, t.slotHasItem ? "OnLongPressItem" : "OnLongPressEmptySlot",
                        ZibarPy_BuildValue("(i)", static_cast<int>(t.slot)));
          else
            CallHandler(t.handler, "OnTouchLongPress", ZibarPy_BuildValue("(ii)", t.uiX, t.uiY));
        }
      }
    }
    ++i;
  }

  CameraGestures();

  // Done after the gestures, which need the old positions, so movement is applied once.
  for (STrack& track : g_tracks) {
    track.prevX = static_cast<float>(track.x);
    track.prevY = static_cast<float>(track.y);
  }

  PitchCeiling();
  CameraReturn();

  // Left until last because these actions run script code and clicks. By now the list holds just
  // the fingers still down.
  for (STrack& track : ended) {
    ReleaseActions(track, now);
    Release(track);
  }
}

// ---- active touches --------------------------------------------------------------------------

int ZibarTouch_GetActiveCount() {
  int active = 0;
  const int count = ZibarInput_GetTouchCount();
  for (int i = 0; i < count; ++i) {
    SZibarTouch touch;
    if (ZibarInput_GetTouch(i, &touch) && IsDown(touch)) ++active;
  }
  return active;
}

// Gives the n-th touch that is down, counted from 0 in input order, as ZibarTouch_GetActiveCount
// counts them. Null outputs are skipped, and on false none is written.
bool ZibarTouch_GetActive(int n, int* id, int* x, int* y, int* target) {
  LoadConfig();
  if (n < 0) return false;
  const int count = ZibarInput_GetTouchCount();
  for (int i = 0, seen = 0; i < count; ++i) {
    SZibarTouch touch;
    if (!ZibarInput_GetTouch(i, &touch) || !IsDown(touch)) continue;
    if (seen++ != n) continue;
    int32_t uiX = 0, uiY = 0;
    ToUi(RenderX(touch.x), RenderY(touch.y), &uiX, &uiY);
    int32_t kind = TARGET_GAME;
    if (const STrack* track = FindTrack(touch.id, static_cast<uint32_t>(touch.startTime))) {
      kind = track->target;
    } else {
      // Not tracked yet: classified for this answer alone. The temporary track is not stored, so
      // the handler reference it took must be released here.
      STrack temporary = MakeTrack(touch);
      kind = temporary.target;
      Release(temporary);
    }
    if (id) *id = touch.id;
    if (x) *x = uiX;
    if (y) *y = uiY;
    if (target) *target = kind;
    return true;
  }
  return false;
}

void ZibarTouch_Reset() {
  // The references have to go back before the tracks are cleared, since a track does not release
  // its handler on destruction.
  for (STrack& track : g_tracks) Release(track);
  g_tracks.clear();
  g_finished.clear();
  g_config = SZibarTouchConfig{};
  // The settings file is read again at the next use. References from ZibarTouch_Config stay valid,
  // as the object is assigned and not replaced.
  g_configLoaded = false;
  g_gate = false;
  g_lastTapTime = 0;
  g_lastTapX = g_lastTapY = -1000;
  g_mouseSwallow = false;
  g_pendingClick = {};
  g_pinchPrev = g_pinchRem = 0.0f;
  g_cameraDragging = g_cameraReturning = false;
  g_dragRemX = 0.0f;
}
