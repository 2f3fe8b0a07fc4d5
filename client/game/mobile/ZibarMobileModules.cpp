/*
 * Binds the phone's touch, gamepad, platform and touch-setting functions to the script modules, as
 * method tables of small wrappers. A wrapper reads its arguments from the tuple, turns a bad one
 * into a script exception before it has changed anything, and passes the rest to the touch, input,
 * platform or renderer code. The setting wrappers work on the one live configuration that
 * ZibarTouch_Config returns: a setter limits the value, stores it there and has the settings file
 * rewritten, so the touch code sees the change at its next read. The registration function at the
 * end joins the tables to their modules.
 */
#include "ZibarMobileModules.h"

#include <Python.h>

#include <algorithm>

#include "PythonUtils.h"
#include "WndMgrMobile_mobile.h"
#include "ZibarInput.h"
#include "ZibarMobilePlayer.h"
#include "ZibarPlatformIOS.h"
#include "ZibarTouch_mobile.h"
#include "zd3d_device.h"

namespace {

// Both on-screen controls share these limits, and GetTouchSizeLimits reports the same two numbers
// to the scripts, so a change here reaches both.
constexpr float kTouchSizeMin = 80.0f;
constexpr float kTouchSizeMax = 560.0f;
constexpr float kDeadZoneMax = 0.9f;
constexpr float kReturnPitchMin = -10.0f;
constexpr float kReturnPitchMax = 80.0f;
// The lower limit stays above zero because the camera code multiplies finger movement by these
// factors: 0 would stop the gesture and a negative value would reverse it.
constexpr float kSensMin = 0.1f;
constexpr float kSensMax = 5.0f;

// An optional integer argument: true with *value untouched when it is not given; false when it is
// given but refused (not a number), which makes the call a bad one.
bool ReadOptionalInt(PyObject* args, int i, int* value) {
  // The size test comes first, so a missing argument never reaches the converter and the caller's
  // default stands.
  return i >= PyTuple_Size(args) || PyTuple_GetInteger(args, i, value);
}

// ---- app --------------------------------------------------------------------------------------

PyObject* appIsMobile(PyObject*, PyObject*) {
  return ZibarPy_BuildValue("i", 1);
}

// Counts the touches that are down now. Valid indexes for GetTouchPoint run from 0 to this count
// minus 1.
PyObject* appGetTouchCount(PyObject*, PyObject*) {
  return ZibarPy_BuildValue("i", ZibarTouch_GetActiveCount());
}

// The argument is required here. Begin and End are passed straight on without a nesting count, so
// the script has to pair its calls.
PyObject* appNerimScene3D(PyObject*, PyObject* args) {
  int on = 0;
  if (!PyTuple_GetInteger(args, 0, &on)) return Py_BuildException();
  if (on)
    zd3d::Scene3D_Begin();
  else
    zd3d::Scene3D_End();
  return Py_BuildNone();
}

// Shared body of GetTouchPoint and GetTouchPointEx, which differ in the fourth tuple value alone.
// The coordinates are interface coordinates, not render pixels.
PyObject* TouchPoint(PyObject* args, bool withTarget) {
  int n = 0;
  if (!PyTuple_GetInteger(args, 0, &n)) return Py_BuildException();
  int id = 0, x = 0, y = 0, target = 0;
  // An index past the last active touch is an ordinary answer, None, and not an exception. A
  // finger may lift between the script's count and this call.
  if (!ZibarTouch_GetActive(n, &id, &x, &y, &target)) return Py_BuildNone();
  // The format has to match the number and type of the values after it: four ints with the target,
  // three without.
  return withTarget ? ZibarPy_BuildValue("(iiii)", id, x, y, target) : ZibarPy_BuildValue("(iii)", id, x, y);
}

PyObject* appGetTouchPoint(PyObject*, PyObject* args) {
  return TouchPoint(args, false);
}

PyObject* appGetTouchPointEx(PyObject*, PyObject* args) {
  return TouchPoint(args, true);
}

// Turns the double-tap gate on or off. Without an argument the default 0 applies, so a bare call
// switches it off.
PyObject* appSetIkiDokunusKapisi(PyObject*, PyObject* args) {
  int on = 0;
  if (!ReadOptionalInt(args, 0, &on)) return Py_BuildException();
  ZibarTouch_SetDoubleTapGate(on != 0);
  return Py_BuildNone();
}

// A bare call vibrates for 30 milliseconds. Zero or a negative length is accepted and does
// nothing.
PyObject* appVibrate(PyObject*, PyObject* args) {
  int milliseconds = 30;
  if (!ReadOptionalInt(args, 0, &milliseconds)) return Py_BuildException();
  if (milliseconds > 0) ZibarPlatform_Vibrate(milliseconds);
  return Py_BuildNone();
}

PyObject* appOpenURL(PyObject*, PyObject* args) {
  char* url = nullptr;
  if (!PyTuple_GetString(args, 0, &url)) return Py_BuildException();
  ZibarPlatform_OpenURL(url);
  return Py_BuildNone();
}

// A bare call shows the keyboard, since the default is 1; hiding it takes an explicit 0.
PyObject* appShowKeyboard(PyObject*, PyObject* args) {
  int show = 1;
  if (!ReadOptionalInt(args, 0, &show)) return Py_BuildException();
  ZibarPlatform_ShowKeyboard(show);
  return Py_BuildNone();
}

// Notifications do not exist on this platform.
PyObject* appNotification(PyObject*, PyObject*) {
  return Py_BuildNone();
}

// Returns one flat tuple of eight values: the connected flag, the button bits, then six axes.
// Buttons and axes start at zero, so they read as idle if the input layer leaves them unwritten.
PyObject* appGetGamepad(PyObject*, PyObject*) {
  int buttons = 0;
  float axes[kZibarPadAxes] = {};
  const int connected = ZibarInput_GetPad(&buttons, axes);
  // The axes are indexed by hand, so kZibarPadAxes must be at least 6, and a further axis needs
  // both a new "f" and a new argument.
  return ZibarPy_BuildValue("(iiffffff)", connected, buttons, axes[0], axes[1], axes[2], axes[3], axes[4],
                            axes[5]);
}

// The names are what scripts call, so renaming a row breaks them. Python's function objects keep
// pointing at their rows, so the table must have static lifetime, and the null row marks its end.
PyMethodDef s_appMethods[] = {
    {"IsMobile", appIsMobile, METH_VARARGS, nullptr},
    {"GetTouchCount", appGetTouchCount, METH_VARARGS, nullptr},
    {"NerimScene3D", appNerimScene3D, METH_VARARGS, nullptr},
    {"GetTouchPoint", appGetTouchPoint, METH_VARARGS, nullptr},
    {"GetTouchPointEx", appGetTouchPointEx, METH_VARARGS, nullptr},
    {"SetIkiDokunusKapisi", appSetIkiDokunusKapisi, METH_VARARGS, nullptr},
    {"Vibrate", appVibrate, METH_VARARGS, nullptr},
    {"OpenURL", appOpenURL, METH_VARARGS, nullptr},
    {"ShowKeyboard", appShowKeyboard, METH_VARARGS, nullptr},
    {"ShowNotification", appNotification, METH_VARARGS, nullptr},
    {"CancelNotification", appNotification, METH_VARARGS, nullptr},
    {"GetGamepad", appGetGamepad, METH_VARARGS, nullptr},
    {nullptr, nullptr, 0, nullptr},
};

// ---- systemSetting ----------------------------------------------------------------------------

SZibarTouchConfig& Config() {
  // The first call loads the settings file, so a getter used before the first touch update still
  // answers with saved values.
  return ZibarTouch_Config();
}

// Every setter stores, then rewrites the file; a failed save keeps the value in memory.
template <typename TStore>
PyObject* SetNumber(PyObject* args, TStore store) {
  float value = 0.0f;
  // A refused argument leaves here before the store, so neither the memory nor the file changes.
  if (!PyTuple_GetFloat(args, 0, &value)) return Py_BuildException();
  store(Config(), value);
  ZibarTouch_SaveConfig();
  return Py_BuildNone();
}

// As SetNumber, for on/off settings: any non-zero integer is stored as 1, so 7 is saved as 1.
template <typename TStore>
PyObject* SetSwitch(PyObject* args, TStore store) {
  int on = 0;
  if (!PyTuple_GetInteger(args, 0, &on)) return Py_BuildException();
  store(Config(), on != 0 ? 1 : 0);
  ZibarTouch_SaveConfig();
  return Py_BuildNone();
}

// The sizes of the on-screen joystick and attack button: 0 (off) or within the limits.
float TouchSize(float value) {
  // Written as a negated comparison so that NaN also counts as off. For example -5 gives 0, 30
  // gives 80, 200 stays 200 and 900 gives 560.
  if (!(value > 0.0f)) return 0.0f;
  return std::clamp(value, kTouchSizeMin, kTouchSizeMax);
}

// NaN takes the lower limit rather than passing through the comparisons.
float Limit(float value, float low, float high) {
  // With the sensitivity limits 0.1 and 5, a value of 6 gives 5 and 0.05 gives 0.1. NaN fails the
  // first comparison.
  return value >= low ? std::min(value, high) : low;
}

// The stored number can come from the file and be something other than 0 or 1, so it is normalised
// on the way out.
PyObject* systemIsMobileHud(PyObject*, PyObject*) {
  return ZibarPy_BuildValue("i", Config().mobileHud != 0 ? 1 : 0);
}
PyObject* systemSetMobileHud(PyObject*, PyObject* args) {
  return SetSwitch(args, [](SZibarTouchConfig& c, int on) { c.mobileHud = on; });
}
PyObject* systemGetJoystickDeadZone(PyObject*, PyObject*) {
  return ZibarPy_BuildValue("f", Config().deadZone);
}
PyObject* systemSetJoystickDeadZone(PyObject*, PyObject* args) {
  return SetNumber(args, [](SZibarTouchConfig& c, float v) { c.deadZone = Limit(v, 0.0f, kDeadZoneMax); });
}
PyObject* systemGetJoystickSize(PyObject*, PyObject*) {
  return ZibarPy_BuildValue("f", Config().joystickSize);
}
PyObject* systemSetJoystickSize(PyObject*, PyObject* args) {
  return SetNumber(args, [](SZibarTouchConfig& c, float v) { c.joystickSize = TouchSize(v); });
}
PyObject* systemGetAttackButtonSize(PyObject*, PyObject*) {
  return ZibarPy_BuildValue("f", Config().attackSize);
}
PyObject* systemSetAttackButtonSize(PyObject*, PyObject* args) {
  return SetNumber(args, [](SZibarTouchConfig& c, float v) { c.attackSize = TouchSize(v); });
}
// The range for a size above zero. The setters also take 0, which lies outside this range and
// means off.
PyObject* systemGetTouchSizeLimits(PyObject*, PyObject*) {
  return ZibarPy_BuildValue("(ff)", kTouchSizeMin, kTouchSizeMax);
}
PyObject* systemGetCameraReturnPitch(PyObject*, PyObject*) {
  return ZibarPy_BuildValue("f", Config().returnPitch);
}
// Does the work of SetNumber by hand because a further step follows the save.
PyObject* systemSetCameraReturnPitch(PyObject*, PyObject* args) {
  float value = 0.0f;
  if (!PyTuple_GetFloat(args, 0, &value)) return Py_BuildException();
  Config().returnPitch = Limit(value, kReturnPitchMin, kReturnPitchMax);
  ZibarTouch_SaveConfig();
  // Starts the glide to the new pitch at once, so the player sees the effect of the setting. It
  // starts even when the automatic return after a drag is switched off.
  ZibarTouch_StartCameraReturn();
  return Py_BuildNone();
}
PyObject* systemIsCameraReturn(PyObject*, PyObject*) {
  return ZibarPy_BuildValue("i", Config().cameraReturn != 0 ? 1 : 0);
}
PyObject* systemSetCameraReturn(PyObject*, PyObject* args) {
  return SetSwitch(args, [](SZibarTouchConfig& c, int on) { c.cameraReturn = on; });
}
PyObject* systemGetCameraDragSens(PyObject*, PyObject*) {
  return ZibarPy_BuildValue("f", Config().dragSens);
}
PyObject* systemSetCameraDragSens(PyObject*, PyObject* args) {
  return SetNumber(args, [](SZibarTouchConfig& c, float v) { c.dragSens = Limit(v, kSensMin, kSensMax); });
}
PyObject* systemGetPinchZoomSens(PyObject*, PyObject*) {
  return ZibarPy_BuildValue("f", Config().pinchSens);
}
PyObject* systemSetPinchZoomSens(PyObject*, PyObject* args) {
  return SetNumber(args, [](SZibarTouchConfig& c, float v) { c.pinchSens = Limit(v, kSensMin, kSensMax); });
}

// The same rules as for the app table: static rows, script-visible names and a closing null row.
PyMethodDef s_systemMethods[] = {
    {"IsMobileHud", systemIsMobileHud, METH_VARARGS, nullptr},
    {"SetMobileHud", systemSetMobileHud, METH_VARARGS, nullptr},
    {"GetJoystickDeadZone", systemGetJoystickDeadZone, METH_VARARGS, nullptr},
    {"SetJoystickDeadZone", systemSetJoystickDeadZone, METH_VARARGS, nullptr},
    {"GetJoystickSize", systemGetJoystickSize, METH_VARARGS, nullptr},
    {"SetJoystickSize", systemSetJoystickSize, METH_VARARGS, nullptr},
    {"GetAttackButtonSize", systemGetAttackButtonSize, METH_VARARGS, nullptr},
    {"SetAttackButtonSize", systemSetAttackButtonSize, METH_VARARGS, nullptr},
    {"GetTouchSizeLimits", systemGetTouchSizeLimits, METH_VARARGS, nullptr},
    {"GetCameraReturnPitch", systemGetCameraReturnPitch, METH_VARARGS, nullptr},
    {"SetCameraReturnPitch", systemSetCameraReturnPitch, METH_VARARGS, nullptr},
    {"IsCameraReturn", systemIsCameraReturn, METH_VARARGS, nullptr},
    {"SetCameraReturn", systemSetCameraReturn, METH_VARARGS, nullptr},
    {"GetCameraDragSens", systemGetCameraDragSens, METH_VARARGS, nullptr},
    {"SetCameraDragSens", systemSetCameraDragSens, METH_VARARGS, nullptr},
    {"GetPinchZoomSens", systemGetPinchZoomSens, METH_VARARGS, nullptr},
    {"SetPinchZoomSens", systemSetPinchZoomSens, METH_VARARGS, nullptr},
    {nullptr, nullptr, 0, nullptr},
};

}  // namespace

// Must run once Python is up. The touch flags and sizes become visible to scripts through the
// tables joined here.
void ZibarMobile_InitPythonModules() {
  // A module registered before is found, and the methods are added to it.
  if (PyObject* app = ZibarPy_InitModule("app", s_appMethods)) {
    // Constants are added only when the module was obtained, since there is no module object to
    // hold them otherwise.
    PyModule_AddIntConstant(app, "IS_MOBILE", 1);
    PyModule_AddIntConstant(app, "TOUCH_API_VERSION", 2);
  }
  // The player module is made here; its desktop rows join it later.
  ZibarPy_InitModule("player", ZibarMobile_PlayerMethods());
  ZibarPy_InitModule("systemSetting", s_systemMethods);
  ZibarWndMgr_InitMobile();
}
