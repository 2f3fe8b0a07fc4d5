/*
 * Exposes drawing, render states, matrices, cameras, screenshots and text bars to scripts as the
 * module grp. A typical function reads its arguments through ReadAll or ReadRect2d, then asks
 * NoDevice, and only then calls CPythonGraphic, CScreen or CGraphicBase. That order matters,
 * because a bad call must answer the same with and without a device. The primitives take no colour
 * of their own apart from the gradation bar; colour is set through separate calls. Text bars are
 * the one kind of object made here: they live behind script handles from NewTextBar until
 * grpDestroyTextBar releases them.
 */
#include "PythonGraphicModule.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>
#include <type_traits>

#include "AbstractCullingManager.h"
#include "CameraManager.h"
#include "NeedsDevice.h"
#include "NerimTrace.h"
#include "PythonGraphic.h"
#include "PythonUtils.h"
#include "ScriptHandle.h"
#include "TextBar.h"
#include "windows.h"
#include "zibar_file.h"

namespace {

// Items 0 .. count-1 of the arguments into out; false at the first one missing or refused.
template <typename T>
bool ReadAll(PyObject* args, T* out, int count) {
  for (int i = 0; i < count; ++i) {
    // The branch is chosen at compile time because the two readers take pointers of different
    // types; with a plain if, both would have to compile for each T. Any T other than float goes
    // to the integer reader.
    if constexpr (std::is_same_v<T, float>) {
      if (!PyTuple_GetFloat(args, i, &out[i])) return false;
    } else {
      if (!PyTuple_GetInteger(args, i, &out[i])) return false;
    }
  }
  return true;
}

// A 2D primitive's rectangle: x, y, width and height as ints, the corners as floats.
struct SRect2d {
  float sx, sy, ex, ey;
};

// The far corner is summed in 64 bits, since x + width can pass the int range: 2147483647 + 10
// would overflow an int, but as int64_t it is 2147483657 and then becomes the nearest float. For
// ordinary input, x 10, y 20, width 30 and height 40 give the corners (10, 20) and (40, 60).
bool ReadRect2d(PyObject* args, SRect2d* rect) {
  int v[4];
  if (!ReadAll(args, v, 4)) return false;
  *rect = {float(v[0]), float(v[1]), float(int64_t(v[0]) + v[2]), float(int64_t(v[1]) + v[3])};
  return true;
}

// A colour channel from a script for the colour packing, which truncates channel x 255 to an int
// and leaves range to its callers: every value that packing can hold passes unchanged, NaN becomes
// 0 and anything beyond +-2^23 is held there.
float Channel(float v) {
  // 8388607 x 255 is 2139094785, still below the int maximum of 2147483647, so the packing's cast
  // stays defined.
  constexpr float kLimit = 8388607.0f;
  // NaN has to be caught before the clamp: comparisons with NaN are false, so std::clamp would
  // hand it back unchanged.
  return std::isnan(v) ? 0.0f : std::clamp(v, -kLimit, kLimit);
}

PyObject* Floats3(const D3DXVECTOR3& v) {
  return ZibarPy_BuildValue("(fff)", double(v.x), double(v.y), double(v.z));
}

// ---- without a device ---------------------------------------------------------------------------

// The functions that reach the device, its state manager or its resources (drawing, states,
// matrices, cameras, uploads into a text bar's textures) answer these, or None, when there is no
// device (NeedsDevice.h); those that only keep values, measure or free run as ever. PushState goes
// with the first: its pair PopState needs the device, and pushes that no pop takes off would pile up.
PyObject* NoMemory() {
  return ZibarPy_BuildValue("i", 0);
}

// Nothing is written and no folder is made.
PyObject* NoScreenShot() {
  // Has the same shape as ScreenShotAnswer's result, a flag and a path, so a script that unpacks
  // two values works without a device too.
  return ZibarPy_BuildValue("(is)", 0, "");
}

PyObject* NoTextBar() {
  // A later call with this 0 takes TextBarArg's zero case, so a script can go on using the result
  // without raising an error.
  return Py_BuildHandle(0);
}

// ---- render state and frame ---------------------------------------------------------------------

PyObject* grpInitScreenEffect(PyObject*, PyObject*) {
  CGraphicBase::InitScreenEffect();
  return Py_BuildNone();
}

// The scene's culling manager lives in the model layer; without one there is nothing to cull.
PyObject* grpCulling(PyObject*, PyObject*) {
  if (NoDevice()) return Py_BuildNone();
  // The pointer is tested before use because the manager may not exist even when a device does.
  if (IAbstractCullingManager* culling = IAbstractCullingManager::ms_singleton) culling->Process();
  return Py_BuildNone();
}

PyObject* grpClearDepthBuffer(PyObject*, PyObject*) {
  if (NoDevice()) return Py_BuildNone();
  CPythonGraphic::Instance().ClearDepthBuffer();
  return Py_BuildNone();
}

PyObject* grpSetInterfaceRenderState(PyObject*, PyObject*) {
  if (NoDevice()) return Py_BuildNone();
  CPythonGraphic::Instance().SetInterfaceRenderState();
  return Py_BuildNone();
}

PyObject* grpSetGameRenderState(PyObject*, PyObject*) {
  if (NoDevice()) return Py_BuildNone();
  CPythonGraphic::Instance().SetGameRenderState();
  return Py_BuildNone();
}

PyObject* grpSetColorRenderState(PyObject*, PyObject*) {
  return Py_BuildNone();
}

PyObject* grpSetOmniLight(PyObject*, PyObject*) {
  if (NoDevice()) return Py_BuildNone();
  CPythonGraphic::Instance().SetOmniLight();
  return Py_BuildNone();
}

PyObject* grpSetGamma(PyObject*, PyObject* args) {
  float gamma = 0.0f;
  // Called with no message, Py_BuildException gives the script None, as TextBarArg also relies on.
  // Py_BadArgument, used by the gradation bar, raises a TypeError instead.
  if (!PyTuple_GetFloat(args, 0, &gamma)) return Py_BuildException();
  if (NoDevice()) return Py_BuildNone();
  CPythonGraphic::Instance().SetGamma(gamma);
  return Py_BuildNone();
}

// Fractions of the back buffer.
PyObject* grpSetViewport(PyObject*, PyObject* args) {
  float v[4];
  if (!ReadAll(args, v, 4)) return Py_BuildException();
  if (NoDevice()) return Py_BuildNone();
  unsigned width = 0, height = 0;
  CGraphicBase::GetBackBufferSize(&width, &height);
  // The fractions are scaled by the current back buffer size. At 800 x 600 the arguments 0.5, 0,
  // 0.5, 1 give x 400, y 0, width 400 and height 600, the right half of the screen.
  CPythonGraphic::Instance().SetViewport(v[0] * float(width), v[1] * float(height), v[2] * float(width),
                                         v[3] * float(height));
  return Py_BuildNone();
}

PyObject* grpRestoreViewport(PyObject*, PyObject*) {
  if (NoDevice()) return Py_BuildNone();
  CPythonGraphic::Instance().RestoreViewport();
  return Py_BuildNone();
}

PyObject* grpGetAvailableMemory(PyObject*, PyObject*) {
  if (NoDevice()) return NoMemory();
  return ZibarPy_BuildValue("i", CPythonGraphic::Instance().GetAvailableMemory());
}

// ---- matrices ---------------------------------------------------------------------------------

PyObject* grpIdentity(PyObject*, PyObject*) {
  if (NoDevice()) return Py_BuildNone();
  CScreen::Identity();
  return Py_BuildNone();
}

PyObject* grpPushState(PyObject*, PyObject*) {
  if (NoDevice()) return Py_BuildNone();
  CPythonGraphic::Instance().PushState();
  return Py_BuildNone();
}

PyObject* grpPopState(PyObject*, PyObject*) {
  if (NoDevice()) return Py_BuildNone();
  CPythonGraphic::Instance().PopState();
  return Py_BuildNone();
}

// Push and pop both do nothing without a device, so the matrix stack stays balanced for a script
// that carries on. A device test added to or taken from one of them must be matched in the other.
PyObject* grpPushMatrix(PyObject*, PyObject*) {
  if (NoDevice()) return Py_BuildNone();
  CGraphicBase::PushMatrix();
  return Py_BuildNone();
}

PyObject* grpPopMatrix(PyObject*, PyObject*) {
  if (NoDevice()) return Py_BuildNone();
  CGraphicBase::PopMatrix();
  return Py_BuildNone();
}

PyObject* grpTranslate(PyObject*, PyObject* args) {
  float x = 0.0f, y = 0.0f, z = 0.0f;
  // Each axis is read on its own, and not through ReadAll, so that the message can name the one
  // that failed.
  if (!PyTuple_GetFloat(args, 0, &x)) return Py_BuildException("grp.Translate:Wrong X");
  if (!PyTuple_GetFloat(args, 1, &y)) return Py_BuildException("grp.Translate:Wrong Y");
  if (!PyTuple_GetFloat(args, 2, &z)) return Py_BuildException("grp.Translate:Wrong Z");
  if (NoDevice()) return Py_BuildNone();
  CGraphicBase::Translate(x, y, z);
  return Py_BuildNone();
}

PyObject* grpRotate(PyObject*, PyObject* args) {
  float v[4];
  if (!ReadAll(args, v, 4)) return Py_BuildException();
  if (NoDevice()) return Py_BuildNone();
  CGraphicBase::Rotate(v[0], v[1], v[2], v[3]);
  return Py_BuildNone();
}

// ---- cameras and projections ------------------------------------------------------------------

PyObject* grpSetAroundCamera(PyObject*, PyObject* args) {
  float v[4];
  if (!ReadAll(args, v, 4)) return Py_BuildException();
  if (NoDevice()) return Py_BuildNone();
  CGraphicBase::SetAroundCamera(v[0], v[1], v[2], v[3]);
  return Py_BuildNone();
}

PyObject* grpSetPositionCamera(PyObject*, PyObject* args) {
  float v[6];
  if (!ReadAll(args, v, 6)) return Py_BuildException();
  if (NoDevice()) return Py_BuildNone();
  CGraphicBase::SetPositionCamera(v[0], v[1], v[2], v[3], v[4], v[5]);
  return Py_BuildNone();
}

PyObject* grpSetEyeCamera(PyObject*, PyObject* args) {
  // All nine numbers are required and go on in script order. The array size, the count given to
  // ReadAll and the number of items passed must change together, since ReadAll trusts the count it
  // is given.
  float v[9];
  if (!ReadAll(args, v, 9)) return Py_BuildException();
  if (NoDevice()) return Py_BuildNone();
  CGraphicBase::SetEyeCamera(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8]);
  return Py_BuildNone();
}

PyObject* grpSetPerspective(PyObject*, PyObject* args) {
  float v[4];
  if (!ReadAll(args, v, 4)) return Py_BuildException();
  if (NoDevice()) return Py_BuildNone();
  CGraphicBase::SetPerspective(v[0], v[1], v[2], v[3]);
  return Py_BuildNone();
}

PyObject* grpSetOrtho2d(PyObject*, PyObject* args) {
  float v[3];
  if (!ReadAll(args, v, 3)) return Py_BuildException();
  if (NoDevice()) return Py_BuildNone();
  CGraphicBase::SetOrtho2D(v[0], v[1], v[2]);
  return Py_BuildNone();
}

PyObject* grpSetOrtho3d(PyObject*, PyObject* args) {
  float v[4];
  if (!ReadAll(args, v, 4)) return Py_BuildException();
  if (NoDevice()) return Py_BuildNone();
  CGraphicBase::SetOrtho3D(v[0], v[1], v[2], v[3]);
  return Py_BuildNone();
}

PyObject* grpGetCameraPosition(PyObject*, PyObject*) {
  const CCamera* camera = CCameraManager::Instance().GetCurrentCamera();
  // The position comes from the camera manager and not from the device, so no device test is
  // needed. With no current camera the answer is (0, 0, 0), which a script cannot tell from a
  // camera standing at the origin.
  return Floats3(camera ? camera->GetEye() : D3DXVECTOR3(0.0f, 0.0f, 0.0f));
}

PyObject* grpGetTargetPosition(PyObject*, PyObject*) {
  const CCamera* camera = CCameraManager::Instance().GetCurrentCamera();
  return Floats3(camera ? camera->GetTarget() : D3DXVECTOR3(0.0f, 0.0f, 0.0f));
}

// ---- colours ----------------------------------------------------------------------------------

PyObject* grpGenerateColor(PyObject*, PyObject* args) {
  float v[4];
  if (!ReadAll(args, v, 4)) return Py_BuildException();
  // Channel only keeps the packing's int conversion defined; it does not limit a channel to 0 ..
  // 1. A script's 2.0 reaches GenerateColor as 2.0.
  const DWORD color =
      CPythonGraphic::Instance().GenerateColor(Channel(v[0]), Channel(v[1]), Channel(v[2]), Channel(v[3]));
  // Built as unsigned, so a colour with its top bit set, such as 0xFF000000, reaches the script as
  // a positive number that SetColor can read back as unsigned.
  return ZibarPy_BuildValue("I", color);
}

PyObject* grpSetColor(PyObject*, PyObject* args) {
  unsigned int color = 0;
  if (!PyTuple_GetUnsignedLong(args, 0, &color)) return Py_BuildException();
  // The colour is already packed, as GenerateColor returns it, so it does not pass through
  // Channel. SetDiffuseColor below takes four separate channels instead.
  CScreen::SetDiffuseColor(DWORD(color));
  return Py_BuildNone();
}

PyObject* grpSetDiffuseColor(PyObject*, PyObject* args) {
  float v[4];
  if (!ReadAll(args, v, 4)) return Py_BuildException();
  CScreen::SetDiffuseColor(Channel(v[0]), Channel(v[1]), Channel(v[2]), Channel(v[3]));
  return Py_BuildNone();
}

PyObject* grpSetAlpha(PyObject*, PyObject* args) {
  float alpha = 0.0f;
  if (!PyTuple_GetFloat(args, 0, &alpha)) return Py_BuildException();
  return Py_BuildNone();
}

PyObject* grpSetClearColor(PyObject*, PyObject* args) {
  float v[3];
  if (!ReadAll(args, v, 3)) return Py_BuildException();
  // Scripts give three channels only; alpha is fixed at 1.
  CScreen::SetClearColor(Channel(v[0]), Channel(v[1]), Channel(v[2]), 1.0f);
  return Py_BuildNone();
}

// ---- cursor -----------------------------------------------------------------------------------

// Zeros when nothing is under the cursor.
PyObject* grpGetCursorPosition3d(PyObject*, PyObject*) {
  float x = 0.0f, y = 0.0f, z = 0.0f;
  // The three values are set to zero again after a failure, so the answer does not depend on what
  // the failed call left in them.
  if (!CScreen::GetCursorPosition(&x, &y, &z)) x = y = z = 0.0f;
  return Floats3(D3DXVECTOR3(x, y, z));
}

PyObject* grpSetCursorPosition(PyObject*, PyObject* args) {
  int v[2];
  if (!ReadAll(args, v, 2)) return Py_BuildException();
  // The position is handed over as whole numbers and runs without a device test.
  CPythonGraphic::Instance().SetCursorPosition(v[0], v[1]);
  return Py_BuildNone();
}

// ---- primitives -------------------------------------------------------------------------------

PyObject* grpRenderLine(PyObject*, PyObject* args) {
  // The script gives an extent and not an end point: arguments 10, 20, 30, 0 draw from (10, 20) to
  // (40, 20).
  SRect2d r;
  if (!ReadRect2d(args, &r)) return Py_BuildException();
  if (NoDevice()) return Py_BuildNone();
  CScreen::RenderLine2d(r.sx, r.sy, r.ex, r.ey, 0.0f);
  return Py_BuildNone();
}

PyObject* grpRenderBox(PyObject*, PyObject* args) {
  SRect2d r;
  if (!ReadRect2d(args, &r)) return Py_BuildException();
  if (NoDevice()) return Py_BuildNone();
  CScreen::RenderBox2d(r.sx, r.sy, r.ex, r.ey, 0.0f);
  return Py_BuildNone();
}

PyObject* grpRenderBar(PyObject*, PyObject* args) {
  SRect2d r;
  if (!ReadRect2d(args, &r)) return Py_BuildException();
  if (NoDevice()) return Py_BuildNone();
  CScreen::RenderBar2d(r.sx, r.sy, r.ex, r.ey, 0.0f);
  return Py_BuildNone();
}

// An outline whose corners are cut by short diagonals.
PyObject* grpRenderRoundBox(PyObject*, PyObject* args) {
  SRect2d r;
  if (!ReadRect2d(args, &r)) return Py_BuildException();
  if (NoDevice()) return Py_BuildNone();
  // Width and height are taken back from the float corners, so the lines below build on the same
  // rounded values that the other primitives draw with.
  const float x = r.sx, y = r.sy, w = r.ex - r.sx, h = r.ey - r.sy;
  // The straight edges come first and leave room for the corners. For a 10 x 10 box at (0, 0) the
  // top runs from (2, 0) to (9, 0) and the left side from (0, 2) to (0, 8).
  CScreen::RenderLine2d(x + 2.0f, y, x + w - 1.0f, y, 0.0f);
  CScreen::RenderLine2d(x + 2.0f, y + h, x + w - 1.0f, y + h, 0.0f);
  CScreen::RenderLine2d(x, y + 2.0f, x, y + h - 2.0f, 0.0f);
  CScreen::RenderLine2d(x + w, y + 1.0f, x + w, y + h - 2.0f, 0.0f);
  // The four diagonals each span 2 units both ways. In the same 10 x 10 box they join (0, 2) to
  // (2, 0), (0, 8) to (2, 10), (8, 0) to (10, 2), and (8, 10) to (10, 8).
  CScreen::RenderLine2d(x, y + 2.0f, x + 2.0f, y, 0.0f);
  CScreen::RenderLine2d(x, y + h - 2.0f, x + 2.0f, y + h, 0.0f);
  CScreen::RenderLine2d(x + w - 2.0f, y, x + w, y + 2.0f, 0.0f);
  CScreen::RenderLine2d(x + w - 2.0f, y + h, x + w, y + h - 2.0f, 0.0f);
  return Py_BuildNone();
}

PyObject* grpRenderGradationBar(PyObject*, PyObject* args) {
  SRect2d r;
  unsigned int start = 0, end = 0;
  // The two packed colours follow the rectangle as items 4 and 5. All six arguments must be
  // readable before anything is drawn, and a bad one raises a TypeError here, where the other
  // primitives answer None.
  if (!ReadRect2d(args, &r) || !PyTuple_GetUnsignedLong(args, 4, &start) ||
      !PyTuple_GetUnsignedLong(args, 5, &end))
    return Py_BadArgument();
  if (NoDevice()) return Py_BuildNone();
  CScreen::RenderGradationBar2d(r.sx, r.sy, r.ex, r.ey, DWORD(start), DWORD(end), 0.0f);
  return Py_BuildNone();
}

PyObject* grpRenderUpButton(PyObject*, PyObject* args) {
  SRect2d r;
  if (!ReadRect2d(args, &r)) return Py_BuildException();
  if (NoDevice()) return Py_BuildNone();
  CPythonGraphic::Instance().RenderUpButton(r.sx, r.sy, r.ex, r.ey);
  return Py_BuildNone();
}

PyObject* grpRenderDownButton(PyObject*, PyObject* args) {
  SRect2d r;
  if (!ReadRect2d(args, &r)) return Py_BuildException();
  if (NoDevice()) return Py_BuildNone();
  CPythonGraphic::Instance().RenderDownButton(r.sx, r.sy, r.ex, r.ey);
  return Py_BuildNone();
}

PyObject* grpRenderBar3d(PyObject*, PyObject* args) {
  // The six coordinates are read as ints and then widened, unlike those of RenderBox3d and
  // RenderCube, which are read as floats.
  int v[6];
  if (!ReadAll(args, v, 6)) return Py_BuildException();
  if (NoDevice()) return Py_BuildNone();
  CScreen::RenderBar3d(float(v[0]), float(v[1]), float(v[2]), float(v[3]), float(v[4]), float(v[5]));
  return Py_BuildNone();
}

PyObject* grpRenderBox3d(PyObject*, PyObject* args) {
  float v[6];
  if (!ReadAll(args, v, 6)) return Py_BuildException();
  if (NoDevice()) return Py_BuildNone();
  CScreen::RenderBox3d(v[0], v[1], v[2], v[3], v[4], v[5]);
  return Py_BuildNone();
}

PyObject* grpRenderCube(PyObject*, PyObject* args) {
  float v[6];
  if (!ReadAll(args, v, 6)) return Py_BuildException();
  if (NoDevice()) return Py_BuildNone();
  CScreen::RenderCube(v[0], v[1], v[2], v[3], v[4], v[5]);
  return Py_BuildNone();
}

// ---- screenshots ------------------------------------------------------------------------------

// "<prefix>MMDD_hhmmss.jpg" (the data is PNG whatever the ending), cut to 515 characters.
std::string ScreenShotPath(const char* prefix) {
  // The clock is read once, so date and time in the name belong to the same moment. The name holds
  // no year and goes down to whole seconds, so two shots with one prefix in the same second get
  // the same path.
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char path[516];
  // tm_mon counts from 0, hence the + 1: on 7 March at 14:05:09 the prefix "shot_" gives
  // "shot_0307_140509.jpg". snprintf cuts at the buffer's end and still ends the string, so a very
  // long prefix loses part of the stamp.
  std::snprintf(path, sizeof path, "%s%02d%02d_%02d%02d%02d.jpg", prefix, local.tm_mon + 1, local.tm_mday,
                local.tm_hour, local.tm_min, local.tm_sec);
  return path;
}

PyObject* ScreenShotAnswer(const std::string& path) {
  const bool saved = CPythonGraphic::Instance().SaveScreenShot(path.c_str());
  // The path is returned even when saving failed, so a script must look at the first item to know
  // whether the file was written.
  return ZibarPy_BuildValue("(is)", saved ? 1 : 0, path.c_str());
}

// Into the data directory's "RAVOK2" folder, made when missing.
PyObject* grpSaveScreenShot(PyObject*, PyObject*) {
  if (NoDevice()) return NoScreenShot();
  char data[MAX_PATH] = "";
  // TRUE asks Windows to create the personal folder itself if it is missing, which
  // CreateDirectoryA below could not make up for, as it creates only the last folder of a path.
  SHGetSpecialFolderPathA(nullptr, data, CSIDL_PERSONAL, TRUE);
  const std::string folder = std::string(data) + "\\RAVOK2\\";
  // Mode 0 asks only whether the path exists. Creation is tried only when it does not, because
  // CreateDirectoryA also fails for a folder that is already there.
  if (_access(folder.c_str(), 0) != 0 && !CreateDirectoryA(folder.c_str(), nullptr)) {
    TraceError("Failed to create directory [%s]\n", folder.c_str());
    return ZibarPy_BuildValue("(is)", 0, "");
  }
  // The folder string ends in a backslash, so as a prefix it makes the file name start directly
  // with the date.
  return ScreenShotAnswer(ScreenShotPath(folder.c_str()));
}

// The script gives any separator; the graphics object refuses paths outside the data directory.
PyObject* grpSaveScreenShotToPath(PyObject*, PyObject* args) {
  char* prefix = nullptr;
  if (!PyTuple_GetString(args, 0, &prefix)) return Py_BuildException();
  if (NoDevice()) return NoScreenShot();
  return ScreenShotAnswer(ScreenShotPath(prefix));
}

// ---- text bars --------------------------------------------------------------------------------

// The text bar of argument 0, or null with the call's answer in *answer: None for a missing or bad
// argument and for 0 (unless zeroAnswer gives another), null with the refusal raised otherwise.
CTextBar* TextBarArg(PyObject* args, PyObject** answer, PyObject* (*zeroAnswer)() = Py_BuildNone) {
  // A null return alone does not say what happened, so callers must return *answer at once, even
  // when it is null too. The pointer is written only when the bar is null; on success *answer
  // keeps the caller's value.
  CTextBar* bar = nullptr;
  switch (PyTuple_GetHandle(args, 0, SCRIPT_HANDLE_TEXT_BAR, &bar)) {
    case SCRIPT_HANDLE_FOUND:
      return bar;
    case SCRIPT_HANDLE_ZERO:
      *answer = zeroAnswer();
      return nullptr;
    case SCRIPT_HANDLE_BAD:
      *answer = Py_BuildException();
      return nullptr;
    // The error is already raised, so the answer stays null, which tells the interpreter that an
    // exception is pending.
    case SCRIPT_HANDLE_REFUSED:
      break;
  }
  *answer = nullptr;
  return nullptr;
}

// A bar is a DIB of 4 bytes a pixel and a texture for every 256 x 256 pixels of it, both sized by
// the script: each side may reach the device's largest texture side and no further (a text strip
// wider than any texture is no text strip), and before a device has been made nothing fits.
bool TextBarSizeFits(int width, int height) {
  // The lower bounds come first, so the casts to unsigned only ever see positive sizes. With a
  // largest side of 4096, a bar of 4096 x 1 fits and one of 4097 x 1 does not.
  return width >= 1 && height >= 1 && unsigned(width) <= GetMaxTextureWidth() &&
         unsigned(height) <= GetMaxTextureHeight();
}

// Both ways of failing, a size that does not fit and a failed Create, answer handle 0 and raise
// nothing, so a script can carry on with a bar that does not exist.
PyObject* NewTextBar(int width, int height, int fontSize, bool bold) {
  if (!TextBarSizeFits(width, height)) {
    TraceError("grp text bar %d x %d refused: each side 1 to %u x %u", width, height, GetMaxTextureWidth(),
               GetMaxTextureHeight());
    return Py_BuildHandle(0);
  }
  auto* bar = new CTextBar(fontSize, bold);
  // The bar is registered only after Create succeeded. Until then this function owns it and must
  // delete it itself; afterwards it is freed through the registry's Release.
  if (!bar->Create(nullptr, DWORD(width), DWORD(height))) {
    delete bar;
    return Py_BuildHandle(0);
  }
  return Py_BuildHandle(CScriptHandleRegistry::Instance().Register(bar, SCRIPT_HANDLE_TEXT_BAR));
}

PyObject* grpCreateTextBar(PyObject*, PyObject* args) {
  int v[2];
  if (!ReadAll(args, v, 2)) return Py_BuildException();
  if (NoDevice()) return NoTextBar();
  // A plain bar has a fixed font size of 12 and is not bold; the big one below takes its size from
  // the script as a third argument and is always bold.
  return NewTextBar(v[0], v[1], 12, false);
}

PyObject* grpCreateBigTextBar(PyObject*, PyObject* args) {
  int v[3];
  if (!ReadAll(args, v, 3)) return Py_BuildException();
  if (NoDevice()) return NoTextBar();
  return NewTextBar(v[0], v[1], v[2], true);
}

// Has the void* signature that Release calls. The cast must name the same type that NewTextBar
// registered, or the wrong destructor would run.
void DeleteTextBar(void* bar) {
  delete static_cast<CTextBar*>(bar);
}

PyObject* grpDestroyTextBar(PyObject*, PyObject* args) {
  PyObject* answer = nullptr;
  // No device test follows, since a bar must still be freed when there is no device. Destroying
  // the 0 of a failed creation just answers None.
  CTextBar* bar = TextBarArg(args, &answer);
  if (!bar) return answer;
  CScriptHandleRegistry::Instance().Release(bar, DeleteTextBar);
  return Py_BuildNone();
}

PyObject* grpRenderTextBar(PyObject*, PyObject* args) {
  PyObject* answer = nullptr;
  CTextBar* bar = TextBarArg(args, &answer);
  if (!bar) return answer;
  int x = 0, y = 0;
  // The handle is resolved before the coordinates, so a refused handle raises its error even if
  // the coordinates are bad as well; bad coordinates alone answer None.
  if (!PyTuple_GetInteger(args, 1, &x) || !PyTuple_GetInteger(args, 2, &y)) return Py_BuildException();
  if (NoDevice()) return Py_BuildNone();
  bar->Render(x, y);
  return Py_BuildNone();
}

PyObject* grpTextBarTextOut(PyObject*, PyObject* args) {
  PyObject* answer = nullptr;
  CTextBar* bar = TextBarArg(args, &answer);
  if (!bar) return answer;
  int x = 0, y = 0;
  char* text = nullptr;
  if (!PyTuple_GetInteger(args, 1, &x) || !PyTuple_GetInteger(args, 2, &y) ||
      !PyTuple_GetString(args, 3, &text))
    return Py_BuildException();
  if (NoDevice()) return Py_BuildNone();
  // Text is drawn into the bar at a position given by the script; grpRenderTextBar is the separate
  // call that puts the bar on the screen.
  bar->TextOutA(x, y, text);
  return Py_BuildNone();
}

PyObject* grpTextBarSetTextColor(PyObject*, PyObject* args) {
  PyObject* answer = nullptr;
  CTextBar* bar = TextBarArg(args, &answer);
  if (!bar) return answer;
  int r = 0, g = 0, b = 0;
  if (!PyTuple_GetInteger(args, 1, &r) || !PyTuple_GetInteger(args, 2, &g) ||
      !PyTuple_GetInteger(args, 3, &b))
    return Py_BuildException();
  // The colour arrives as three ints and not as a packed value or float channels, so a result of
  // GenerateColor does not fit here.
  bar->SetTextColor(r, g, b);
  return Py_BuildNone();
}

// Passed to TextBarArg as its zeroAnswer, so that measuring with handle 0 gives a pair a script
// can unpack. A missing or bad handle argument still answers None.
PyObject* NoExtent() {
  return ZibarPy_BuildValue("(ii)", 0, 0);
}

PyObject* grpTextBarGetTextExtent(PyObject*, PyObject* args) {
  char* text = nullptr;
  // The text is read before the handle, the reverse of the other text bar functions, so a missing
  // text answers None even when the handle would have been refused.
  if (!PyTuple_GetString(args, 1, &text)) return Py_BuildException();
  PyObject* answer = nullptr;
  CTextBar* bar = TextBarArg(args, &answer, NoExtent);
  if (!bar) return answer;
  SIZE size{0, 0};
  bar->GetTextExtent(text, &size);
  return ZibarPy_BuildValue("(ii)", int(size.cx), int(size.cy));
}

PyObject* grpClearTextBar(PyObject*, PyObject* args) {
  PyObject* answer = nullptr;
  CTextBar* bar = TextBarArg(args, &answer);
  if (!bar) return answer;
  if (NoDevice()) return Py_BuildNone();
  bar->ClearBar();
  return Py_BuildNone();
}

PyObject* grpSetTextBarClipRect(PyObject*, PyObject* args) {
  PyObject* answer = nullptr;
  CTextBar* bar = TextBarArg(args, &answer);
  if (!bar) return answer;
  int v[4];
  // Item 0 is the handle, so the numbers start at item 1. ReadAll always starts at 0 and cannot be
  // used here.
  for (int i = 0; i < 4; ++i)
    if (!PyTuple_GetInteger(args, i + 1, &v[i])) return Py_BuildException();
  // The numbers are left, top, right and bottom edges, unlike the x, y, width and height of the 2D
  // primitives: 10, 10, 50, 30 is an area 40 wide and 20 high.
  bar->SetClipRect(RECT{v[0], v[1], v[2], v[3]});
  return Py_BuildNone();
}

// The strings are what scripts call, so they are the module's public interface and need not match
// the C++ names. A new function must be entered before the closing entry of nulls, which ends the
// table.
PyMethodDef s_grpMethods[] = {
    {"InitScreenEffect", grpInitScreenEffect, METH_VARARGS, nullptr},
    {"Culling", grpCulling, METH_VARARGS, nullptr},
    {"ClearDepthBuffer", grpClearDepthBuffer, METH_VARARGS, nullptr},
    {"Identity", grpIdentity, METH_VARARGS, nullptr},
    {"GenerateColor", grpGenerateColor, METH_VARARGS, nullptr},
    {"PopState", grpPopState, METH_VARARGS, nullptr},
    {"PushState", grpPushState, METH_VARARGS, nullptr},
    {"PushMatrix", grpPushMatrix, METH_VARARGS, nullptr},
    {"PopMatrix", grpPopMatrix, METH_VARARGS, nullptr},
    {"Translate", grpTranslate, METH_VARARGS, nullptr},
    {"Rotate", grpRotate, METH_VARARGS, nullptr},
    {"SetColorRenderState", grpSetColorRenderState, METH_VARARGS, nullptr},
    {"SetAroundCamera", grpSetAroundCamera, METH_VARARGS, nullptr},
    {"SetPositionCamera", grpSetPositionCamera, METH_VARARGS, nullptr},
    {"SetEyeCamera", grpSetEyeCamera, METH_VARARGS, nullptr},
    {"SetPerspective", grpSetPerspective, METH_VARARGS, nullptr},
    {"SetOrtho2d", grpSetOrtho2d, METH_VARARGS, nullptr},
    {"SetOrtho3d", grpSetOrtho3d, METH_VARARGS, nullptr},
    {"SetColor", grpSetColor, METH_VARARGS, nullptr},
    {"SetAlpha", grpSetAlpha, METH_VARARGS, nullptr},
    {"SetDiffuseColor", grpSetDiffuseColor, METH_VARARGS, nullptr},
    {"SetClearColor", grpSetClearColor, METH_VARARGS, nullptr},
    {"GetCursorPosition3d", grpGetCursorPosition3d, METH_VARARGS, nullptr},
    {"SetCursorPosition", grpSetCursorPosition, METH_VARARGS, nullptr},
    {"RenderLine", grpRenderLine, METH_VARARGS, nullptr},
    {"RenderBox", grpRenderBox, METH_VARARGS, nullptr},
    {"RenderRoundBox", grpRenderRoundBox, METH_VARARGS, nullptr},
    {"RenderBox3d", grpRenderBox3d, METH_VARARGS, nullptr},
    {"RenderBar", grpRenderBar, METH_VARARGS, nullptr},
    {"RenderBar3d", grpRenderBar3d, METH_VARARGS, nullptr},
    {"RenderGradationBar", grpRenderGradationBar, METH_VARARGS, nullptr},
    {"RenderCube", grpRenderCube, METH_VARARGS, nullptr},
    {"RenderDownButton", grpRenderDownButton, METH_VARARGS, nullptr},
    {"RenderUpButton", grpRenderUpButton, METH_VARARGS, nullptr},
    {"GetAvailableMemory", grpGetAvailableMemory, METH_VARARGS, nullptr},
    {"SaveScreenShot", grpSaveScreenShot, METH_VARARGS, nullptr},
    {"SaveScreenShotToPath", grpSaveScreenShotToPath, METH_VARARGS, nullptr},
    {"SetGamma", grpSetGamma, METH_VARARGS, nullptr},
    {"SetInterfaceRenderState", grpSetInterfaceRenderState, METH_VARARGS, nullptr},
    {"SetGameRenderState", grpSetGameRenderState, METH_VARARGS, nullptr},
    {"SetViewport", grpSetViewport, METH_VARARGS, nullptr},
    {"RestoreViewport", grpRestoreViewport, METH_VARARGS, nullptr},
    {"SetOmniLight", grpSetOmniLight, METH_VARARGS, nullptr},
    {"GetCameraPosition", grpGetCameraPosition, METH_VARARGS, nullptr},
    {"GetTargetPosition", grpGetTargetPosition, METH_VARARGS, nullptr},
    {"CreateTextBar", grpCreateTextBar, METH_VARARGS, nullptr},
    {"CreateBigTextBar", grpCreateBigTextBar, METH_VARARGS, nullptr},
    {"DestroyTextBar", grpDestroyTextBar, METH_VARARGS, nullptr},
    {"RenderTextBar", grpRenderTextBar, METH_VARARGS, nullptr},
    {"TextBarTextOut", grpTextBarTextOut, METH_VARARGS, nullptr},
    {"TextBarSetTextColor", grpTextBarSetTextColor, METH_VARARGS, nullptr},
    {"TextBarGetTextExtent", grpTextBarGetTextExtent, METH_VARARGS, nullptr},
    {"ClearTextBar", grpClearTextBar, METH_VARARGS, nullptr},
    {"SetTextBarClipRect", grpSetTextBarClipRect, METH_VARARGS, nullptr},
    {nullptr, nullptr, 0, nullptr},
};

}  // namespace

void initgrp() {
  // The table has static storage, so it stays valid for as long as the interpreter may look into
  // it.
  ZibarPy_InitModule("grp", s_grpMethods);
}
