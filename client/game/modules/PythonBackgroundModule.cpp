/*
 * Publishes the world background to the scripts as the module "background". A wrapper parses its
 * argument tuple, looks up the one CPythonBackground through Background(), passes the call on and
 * builds a Python result. Bad arguments are refused before the background is touched. The
 * background may be absent, so the wrappers test the pointer: commands then do nothing and return
 * None, while queries return a fixed fallback of the same shape. The wrappers keep no state of
 * their own; it lives in the background and, for software tiling, also in CPythonSystem.
 * initBackground ties the method table and the constants to the module.
 */
#include "PythonBackgroundModule.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "NerimTrace.h"
#include "PythonBackground.h"
#include "PythonSystem.h"
#include "PythonUtils.h"

namespace {

// The longest splat list GetRenderedSplatNum gives; further counts are dropped.
constexpr size_t kBackgroundSplatListLimit = 259;

// Reads the singleton pointer afresh on each call and may return null. Callers must test the
// result and must not keep it across calls, since the object can come and go between two script
// calls.
CPythonBackground* Background() {
  return CSingleton<CPythonBackground>::ms_singleton;
}

// The counts of a frame's patches as "%d " pieces, whole pieces only, at most 259 characters.
std::string BackgroundSplatList(const std::vector<int>& counts) {
  std::string text;
  // The longest piece is "-2147483648 ", 12 characters plus the terminator, so 16 bytes hold any
  // 32-bit int without truncation.
  char piece[16];
  for (int count : counts) {
    const int length = std::snprintf(piece, sizeof(piece), "%d ", count);
    // The test runs before the append, so a number is never cut in half. With one-digit counts
    // each piece takes 2 characters: 129 of them make 258, and the next would make 260, over 259,
    // so the loop stops there. It stops at the first piece that does not fit, even if a later one
    // is shorter, which keeps the list a true prefix of the counts.
    if (length <= 0 || text.size() + static_cast<size_t>(length) > kBackgroundSplatListLimit) break;
    text.append(piece, static_cast<size_t>(length));
  }
  return text;
}

PyObject* backgroundIsSoftwareTiling(PyObject*, PyObject*) {
  CPythonBackground* background = Background();
  // && binds tighter than ?:, so a missing background and a disabled tiling both give 0. The
  // answer comes from the background, not from the setting held by CPythonSystem.
  return Py_BuildValue("i", background && background->IsSoftwareTilingEnable() ? 1 : 0);
}

// Hands the flag to two owners, the background and the system settings. Each is tested by itself,
// so the setting is still stored when no background exists. Any nonzero integer counts as on.
PyObject* backgroundEnableSoftwareTiling(PyObject*, PyObject* args) {
  int enable = 0;
  if (!PyTuple_GetInteger(args, 0, &enable)) return Py_BadArgument();
  if (CPythonBackground* background = Background()) background->ReserveSoftwareTilingEnable(enable != 0);
  if (CPythonSystem* system = CSingleton<CPythonSystem>::ms_singleton) system->SetSoftwareTiling(enable != 0);
  return Py_BuildNone();
}

PyObject* backgroundEnableSnow(PyObject*, PyObject* args) {
  int enable = 0;
  if (!PyTuple_GetInteger(args, 0, &enable)) return Py_BadArgument();
  if (CPythonBackground* background = Background()) {
    if (enable)
      background->EnableSnowEnvironment();
    else
      background->DisableSnowEnvironment();
  }
  return Py_BuildNone();
}

// Converts in place: the background overwrites the two variables passed by reference. If there is
// no background the input comes back unchanged, so (1000, 2000) yields (1000, 2000).
PyObject* backgroundGlobalPositionToLocalPosition(PyObject*, PyObject* args) {
  int x = 0, y = 0;
  if (!PyTuple_GetInteger(args, 0, &x) || !PyTuple_GetInteger(args, 1, &y)) return Py_BadArgument();
  // The variables are LONG because the background takes them by reference, and an int cannot bind
  // to a LONG reference even where both have 32 bits.
  LONG localX = x, localY = y;
  if (CPythonBackground* background = Background()) background->GlobalPositionToLocalPosition(localX, localY);
  return Py_BuildValue("(ii)", static_cast<int>(localX), static_cast<int>(localY));
}

// Finds the map that covers a global position and returns its name and base coordinates. The
// coordinates are reinterpreted as unsigned, so -1 is looked up as 4294967295.
PyObject* backgroundGlobalPositionToMapInfo(PyObject*, PyObject* args) {
  int x = 0, y = 0;
  if (!PyTuple_GetInteger(args, 0, &x) || !PyTuple_GetInteger(args, 1, &y)) return Py_BadArgument();
  CPythonBackground* background = Background();
  const CMapManager::SMapInfo* info =
      background ? background->GlobalPositionToMapInfo(static_cast<uint32_t>(x), static_cast<uint32_t>(y))
                 : nullptr;
  // No background and no matching map end here alike. The tuple keeps its three items, so a script
  // can unpack the result without checking first.
  if (!info) return Py_BuildValue("(sii)", "", 0, 0);
  return ZibarPy_BuildValue("(sii)", info->m_strName.c_str(), static_cast<int>(info->m_dwBaseX),
                            static_cast<int>(info->m_dwBaseY));
}

PyObject* backgroundGetRenderShadowTime(PyObject*, PyObject*) {
  CPythonBackground* background = Background();
  return Py_BuildValue("i", background ? static_cast<int>(background->GetRenderShadowTime()) : 0);
}

PyObject* backgroundLoadMap(PyObject*, PyObject* args) {
  char* name = nullptr;
  float x = 0.0f, y = 0.0f, z = 0.0f;
  // The name is item 0 and x, y, z are items 1 to 3. || stops at the first item that fails, and
  // the map is not loaded unless all four were read.
  if (!PyTuple_GetString(args, 0, &name) || !PyTuple_GetFloat(args, 1, &x) ||
      !PyTuple_GetFloat(args, 2, &y) || !PyTuple_GetFloat(args, 3, &z))
    return Py_BadArgument();
  if (CPythonBackground* background = Background()) background->LoadMap(name, x, y, z);
  return Py_BuildNone();
}

// Both shadow levels are set to 0 before the background is torn down, so levels chosen earlier are
// overwritten. A script that wants others afterwards has to set them again after this call.
PyObject* backgroundDestroy(PyObject*, PyObject*) {
  if (CPythonBackground* background = Background()) {
    background->SetShadowTargetLevel(0);
    background->SetShadowQualityLevel(0);
    background->Destroy();
  }
  return Py_BuildNone();
}

// Ties an environment file to an index that SetEnvironmentData can later select. A failure,
// including a missing background, is only traced: the script still gets None and no exception, so
// the trace is the place to look when an environment does not appear.
PyObject* backgroundRegisterEnvironmentData(PyObject*, PyObject* args) {
  int index = 0;
  char* fileName = nullptr;
  if (!PyTuple_GetInteger(args, 0, &index) || !PyTuple_GetString(args, 1, &fileName)) return Py_BadArgument();
  CPythonBackground* background = Background();
  if (!background || !background->RegisterEnvironmentData(static_cast<uint32_t>(index), fileName))
    TraceError("background.RegisterEnvironmentData(iIndex=%d, szEnvironmentFileName=%s)", index, fileName);
  return Py_BuildNone();
}

PyObject* backgroundSetEnvironmentData(PyObject*, PyObject* args) {
  int index = 0;
  if (!PyTuple_GetInteger(args, 0, &index)) return Py_BadArgument();
  CPythonBackground* background = Background();
  const SEnvironmentData* data = nullptr;
  // The switch happens only if the lookup succeeds. For an index the background does not know, the
  // current environment stays as it is and the script is not told.
  if (background && background->GetEnvironmentData(static_cast<uint32_t>(index), &data))
    background->ResetEnvironmentDataPtr(data);
  return Py_BuildNone();
}

PyObject* backgroundGetCurrentMapName(PyObject*, PyObject*) {
  CPythonBackground* background = Background();
  // c_str() is used within the same full expression, so the pointer stays valid during the call
  // even if GetWarpMapName returns a temporary string.
  return ZibarPy_BuildValue("s", background ? background->GetWarpMapName().c_str() : "");
}

PyObject* backgroundGetPickingPoint(PyObject*, PyObject*) {
  D3DXVECTOR3 point(0.0f, 0.0f, 0.0f);
  CPythonBackground* background = Background();
  if (!background || !background->GetPickingPoint(&point)) return Py_BuildValue("(fff)", 0.0f, 0.0f, 0.0f);
  // The sign of y is flipped on the way out: a picked point (300, -1200, 50) reaches the script as
  // (300, 1200, 50). GetHeight, GetShadowMapColor and Update pass y through without such a flip,
  // so keep the sign in mind when combining them.
  return Py_BuildValue("(fff)", point.x, -point.y, point.z);
}

// The methods that take nothing and call one operation of the background.
template <void (CPythonBackground::*Operation)()>
PyObject* backgroundCall(PyObject*, PyObject*) {
  // The operation is a template argument, so each instantiation is a plain function with the
  // signature the method table needs. Only members that take no parameters and return void fit;
  // one with parameters, even defaulted ones, or with a result needs its own wrapper. Arguments
  // from the script are ignored.
  if (CPythonBackground* background = Background()) (background->*Operation)();
  return Py_BuildNone();
}

PyObject* backgroundBeginEnvironment(PyObject*, PyObject*) {
  if (CPythonBackground* background = Background()) background->BeginEnvironment();
  return Py_BuildNone();
}

PyObject* backgroundEndEnvironment(PyObject*, PyObject*) {
  if (CPythonBackground* background = Background()) background->EndEnvironment();
  return Py_BuildNone();
}

PyObject* backgroundInitialize(PyObject*, PyObject*) {
  if (CPythonBackground* background = Background()) background->Create();
  return Py_BuildNone();
}

PyObject* backgroundUpdate(PyObject*, PyObject* args) {
  float x = 0.0f, y = 0.0f, z = 0.0f;
  if (!PyTuple_GetFloat(args, 0, &x) || !PyTuple_GetFloat(args, 1, &y) || !PyTuple_GetFloat(args, 2, &z))
    return Py_BadArgument();
  if (CPythonBackground* background = Background()) background->Update(x, y, z);
  return Py_BuildNone();
}

PyObject* backgroundRenderDungeon(PyObject*, PyObject*) {
  return Py_BuildNone();
}

PyObject* backgroundGetHeight(PyObject*, PyObject* args) {
  float x = 0.0f, y = 0.0f;
  if (!PyTuple_GetFloat(args, 0, &x) || !PyTuple_GetFloat(args, 1, &y)) return Py_BadArgument();
  CPythonBackground* background = Background();
  return Py_BuildValue("f", background ? background->GetHeight(x, y) : 0.0f);
}

PyObject* backgroundSetShadowTargetLevel(PyObject*, PyObject* args) {
  int level = 0;
  if (!PyTuple_GetInteger(args, 0, &level)) return Py_BadArgument();
  if (CPythonBackground* background = Background()) background->SetShadowTargetLevel(level);
  return Py_BuildNone();
}

PyObject* backgroundSetShadowQualityLevel(PyObject*, PyObject* args) {
  int level = 0;
  if (!PyTuple_GetInteger(args, 0, &level)) return Py_BadArgument();
  if (CPythonBackground* background = Background()) background->SetShadowQualityLevel(level);
  return Py_BuildNone();
}

// Shows or hides one part of the scene. The part must lie from 0 to PART_NUM - 1; otherwise an
// exception is built and no visibility changes.
PyObject* backgroundSetVisiblePart(PyObject*, PyObject* args) {
  int part = 0, visible = 0;
  if (!PyTuple_GetInteger(args, 0, &part) || !PyTuple_GetInteger(args, 1, &visible)) return Py_BadArgument();
  // A negative part would shift a bit mask by a negative count: refused like a part too high.
  if (part < 0 || part >= CPythonBackground::PART_NUM)
    return Py_BuildException("ePart(%d)<background.PART_NUM(%d)", part, int{CPythonBackground::PART_NUM});
  if (CPythonBackground* background = Background()) background->SetVisiblePart(part, visible != 0);
  return Py_BuildNone();
}

PyObject* backgroundGetShadowMapColor(PyObject*, PyObject* args) {
  float x = 0.0f, y = 0.0f;
  if (!PyTuple_GetFloat(args, 0, &x) || !PyTuple_GetFloat(args, 1, &y)) return Py_BadArgument();
  CPythonBackground* background = Background();
  // The fallback has all bits set. Through the cast to int the script sees colours as signed
  // numbers: 0xFFFFFFFF arrives as -1 and 0xFF000000 as -16777216, so a script should mask out
  // channels rather than compare sizes.
  const DWORD colour = background ? background->GetShadowMapColor(x, y) : 0xFFFFFFFFu;
  return Py_BuildValue("i", static_cast<int>(colour));
}

PyObject* backgroundSetSplatLimit(PyObject*, PyObject* args) {
  int limit = 0;
  if (!PyTuple_GetInteger(args, 0, &limit)) return Py_BadArgument();
  // Zero is a valid limit; only negative values are refused, and the limit in force is then kept.
  if (limit < 0) return Py_BuildException("background.SetSplatLimit(iSplatNum(%d)>=0)", limit);
  if (CPythonBackground* background = Background()) background->SetSplatLimit(limit);
  return Py_BuildNone();
}

// Returns the patch count, the splat count, the ratio and the per-patch counts as text, for
// example "12 7 ". The background fills the first three through pointers and returns the vector
// that is turned into the list. Without a background the zeros and an empty list remain. Python
// copies the text, so the local string may die on return.
PyObject* backgroundGetRenderedSplatNum(PyObject*, PyObject*) {
  int patches = 0, splats = 0;
  float ratio = 0.0f;
  std::string list;
  if (CPythonBackground* background = Background())
    list = BackgroundSplatList(background->GetRenderedSplatNum(&patches, &splats, &ratio));
  return Py_BuildValue("(iifs)", patches, splats, ratio, list.c_str());
}

PyObject* backgroundGetRenderedGraphicThingInstanceNum(PyObject*, PyObject*) {
  DWORD opaque = 0, blended = 0;
  if (CPythonBackground* background = Background())
    background->GetRenderedGraphicThingInstanceNum(&opaque, &blended);
  return Py_BuildValue("(ii)", static_cast<int>(opaque), static_cast<int>(blended));
}

// Chooses a distance set by index. The index is checked at both ends, as in SetViewDistanceSet, so
// an index outside the sets never reaches the background.
PyObject* backgroundSelectViewDistanceNum(PyObject*, PyObject* args) {
  int n = 0;
  if (!PyTuple_GetInteger(args, 0, &n)) return Py_BadArgument();
  if (n < 0 || n >= CPythonBackground::NUM_DISTANCE_SET)
    return Py_BuildException("background.SelectViewDistanceNum(eNum(%d)<background.DISTANCE_NUM(%d))", n,
                             int{CPythonBackground::NUM_DISTANCE_SET});
  if (CPythonBackground* background = Background()) background->SelectViewDistanceNum(n);
  return Py_BuildNone();
}

// Passes a far clip for the set with index n, which need not be the selected one. Only the index
// is checked here; the distance goes on as given.
PyObject* backgroundSetViewDistanceSet(PyObject*, PyObject* args) {
  int n = 0;
  float farClip = 0.0f;
  if (!PyTuple_GetInteger(args, 0, &n) || !PyTuple_GetFloat(args, 1, &farClip)) return Py_BadArgument();
  if (n < 0 || n >= CPythonBackground::NUM_DISTANCE_SET)
    return Py_BuildException("background.SetViewDistanceSet(eNum(%d)<background.DISTANCE_NUM(%d))", n,
                             int{CPythonBackground::NUM_DISTANCE_SET});
  if (CPythonBackground* background = Background()) background->SetViewDistanceSet(n, farClip);
  return Py_BuildNone();
}

PyObject* backgroundGetFarClip(PyObject*, PyObject*) {
  CPythonBackground* background = Background();
  // The fallback is the same constant that GetDistanceSetInfo starts from, so both report the same
  // far clip when there is no background.
  return Py_BuildValue("f", background ? background->GetFarClip() : CPythonBackground::kNoMapFarClip);
}

PyObject* backgroundGetDistanceSetInfo(PyObject*, PyObject*) {
  // These starting values are the answer when there is no background: set 4, fog from 10000 to
  // 15000 and the no-map far clip. Otherwise the background writes over them through the pointers.
  int n = CPythonBackground::DISTANCE4;
  float fogStart = 10000.0f, fogEnd = 15000.0f, farClip = CPythonBackground::kNoMapFarClip;
  if (CPythonBackground* background = Background())
    background->GetDistanceSetInfo(&n, &fogStart, &fogEnd, &farClip);
  return Py_BuildValue("(ifff)", n, fogStart, fogEnd, farClip);
}

PyObject* backgroundSetBGLoading(PyObject*, PyObject* args) {
  bool loading = false;
  if (!PyTuple_GetBoolean(args, 0, &loading)) return Py_BadArgument();
  return Py_BuildNone();
}

PyObject* backgroundSetRenderSort(PyObject*, PyObject* args) {
  int sort = 0;
  if (!PyTuple_GetInteger(args, 0, &sort)) return Py_BadArgument();
  // The value is compared with both enumerators before the cast below, so the background never
  // receives an ETerrainRenderSort that names no sort. A new sort has to be added here and to the
  // constants table.
  if (sort != CMapOutdoor::DISTANCE_SORT && sort != CMapOutdoor::TEXTURE_SORT)
    return Py_BuildException("background.SetRenderSort(eSort(%d)) - no such sort", sort);
  if (CPythonBackground* background = Background())
    background->SetTerrainRenderSort(static_cast<CMapOutdoor::ETerrainRenderSort>(sort));
  return Py_BuildNone();
}

PyObject* backgroundSetTransparentTree(PyObject*, PyObject* args) {
  int transparent = 0;
  if (!PyTuple_GetInteger(args, 0, &transparent)) return Py_BadArgument();
  // Any nonzero integer, such as 2 or -1, means on. SetEnvironmentFog differs in that it reads its
  // flag with the boolean reader.
  if (CPythonBackground* background = Background()) background->SetTransparentTree(transparent != 0);
  return Py_BuildNone();
}

PyObject* backgroundSetXMasTree(PyObject*, PyObject* args) {
  int grade = 0;
  if (!PyTuple_GetInteger(args, 0, &grade)) return Py_BadArgument();
  if (CPythonBackground* background = Background()) background->SetXMaxTree(grade);
  return Py_BuildNone();
}

PyObject* backgroundRegisterDungeonMapName(PyObject*, PyObject* args) {
  char* name = nullptr;
  if (!PyTuple_GetString(args, 0, &name)) return Py_BadArgument();
  if (CPythonBackground* background = Background()) background->RegisterDungeonMapName(name);
  return Py_BuildNone();
}

PyObject* backgroundSetEnvironmentFog(PyObject*, PyObject* args) {
  bool enable = false;
  if (!PyTuple_GetBoolean(args, 0, &enable)) return Py_BadArgument();
  if (CPythonBackground* background = Background()) background->SetEnvironmentFog(enable);
  return Py_BuildNone();
}

// Starts a warp to a position given in hundreds of units: 4693 becomes 469300. The multiplication
// is done in 64 bits because overflow of a signed int is undefined, while the conversion to
// uint32_t is defined modulo 2^32. So 50000000 gives 5000000000, which wraps to 705032704.
PyObject* backgroundWarpTest(PyObject*, PyObject* args) {
  int x = 0, y = 0;
  if (!PyTuple_GetInteger(args, 0, &x) || !PyTuple_GetInteger(args, 1, &y)) return Py_BadArgument();
  // Hundreds of units; a product beyond 32 bits wraps as the server's positions would.
  if (CPythonBackground* background = Background())
    background->Warp(static_cast<uint32_t>(int64_t{x} * 100), static_cast<uint32_t>(int64_t{y} * 100));
  return Py_BuildNone();
}

// The names on the left are what scripts call, so renaming one breaks them. Python keeps pointers
// into this table, which must therefore live as long as the module. With METH_VARARGS even the
// methods without parameters receive a tuple, so surplus arguments raise no error. The null entry
// at the end marks where Python stops reading.
PyMethodDef s_backgroundMethods[] = {
    {"IsSoftwareTiling", backgroundIsSoftwareTiling, METH_VARARGS, nullptr},
    {"EnableSoftwareTiling", backgroundEnableSoftwareTiling, METH_VARARGS, nullptr},
    {"EnableSnow", backgroundEnableSnow, METH_VARARGS, nullptr},
    {"GlobalPositionToLocalPosition", backgroundGlobalPositionToLocalPosition, METH_VARARGS, nullptr},
    {"GlobalPositionToMapInfo", backgroundGlobalPositionToMapInfo, METH_VARARGS, nullptr},
    {"GetRenderShadowTime", backgroundGetRenderShadowTime, METH_VARARGS, nullptr},
    {"LoadMap", backgroundLoadMap, METH_VARARGS, nullptr},
    {"Destroy", backgroundDestroy, METH_VARARGS, nullptr},
    {"RegisterEnvironmentData", backgroundRegisterEnvironmentData, METH_VARARGS, nullptr},
    {"SetEnvironmentData", backgroundSetEnvironmentData, METH_VARARGS, nullptr},
    {"GetCurrentMapName", backgroundGetCurrentMapName, METH_VARARGS, nullptr},
    {"GetPickingPoint", backgroundGetPickingPoint, METH_VARARGS, nullptr},
    {"BeginEnvironment", backgroundBeginEnvironment, METH_VARARGS, nullptr},
    {"EndEnvironment", backgroundEndEnvironment, METH_VARARGS, nullptr},
    {"SetCharacterDirLight", backgroundCall<&CPythonBackground::SetCharacterDirLight>, METH_VARARGS, nullptr},
    {"SetBackgroundDirLight", backgroundCall<&CPythonBackground::SetBackgroundDirLight>, METH_VARARGS,
     nullptr},
    {"Initialize", backgroundInitialize, METH_VARARGS, nullptr},
    {"Update", backgroundUpdate, METH_VARARGS, nullptr},
    {"Render", backgroundCall<&CPythonBackground::Render>, METH_VARARGS, nullptr},
    {"RenderPCBlocker", backgroundCall<&CPythonBackground::RenderPCBlocker>, METH_VARARGS, nullptr},
    {"RenderCollision", backgroundCall<&CPythonBackground::RenderCollision>, METH_VARARGS, nullptr},
    {"RenderSky", backgroundCall<&CPythonBackground::RenderSky>, METH_VARARGS, nullptr},
    {"RenderCloud", backgroundCall<&CPythonBackground::RenderCloud>, METH_VARARGS, nullptr},
    {"RenderWater", backgroundCall<&CPythonBackground::RenderWater>, METH_VARARGS, nullptr},
    {"RenderEffect", backgroundCall<&CPythonBackground::RenderEffect>, METH_VARARGS, nullptr},
    {"RenderBeforeLensFlare", backgroundCall<&CPythonBackground::RenderBeforeLensFlare>, METH_VARARGS,
     nullptr},
    {"RenderAfterLensFlare", backgroundCall<&CPythonBackground::RenderAfterLensFlare>, METH_VARARGS, nullptr},
    {"RenderCharacterShadowToTexture", backgroundCall<&CPythonBackground::RenderCharacterShadowToTexture>,
     METH_VARARGS, nullptr},
    {"RenderDungeon", backgroundRenderDungeon, METH_VARARGS, nullptr},
    {"GetHeight", backgroundGetHeight, METH_VARARGS, nullptr},
    {"SetShadowTargetLevel", backgroundSetShadowTargetLevel, METH_VARARGS, nullptr},
    {"SetShadowQualityLevel", backgroundSetShadowQualityLevel, METH_VARARGS, nullptr},
    {"SetVisiblePart", backgroundSetVisiblePart, METH_VARARGS, nullptr},
    {"GetShadowMapColor", backgroundGetShadowMapColor, METH_VARARGS, nullptr},
    {"SetSplatLimit", backgroundSetSplatLimit, METH_VARARGS, nullptr},
    {"GetRenderedSplatNum", backgroundGetRenderedSplatNum, METH_VARARGS, nullptr},
    {"GetRenderedGraphicThingInstanceNum", backgroundGetRenderedGraphicThingInstanceNum, METH_VARARGS,
     nullptr},
    {"SelectViewDistanceNum", backgroundSelectViewDistanceNum, METH_VARARGS, nullptr},
    {"SetViewDistanceSet", backgroundSetViewDistanceSet, METH_VARARGS, nullptr},
    {"GetFarClip", backgroundGetFarClip, METH_VARARGS, nullptr},
    {"GetDistanceSetInfo", backgroundGetDistanceSetInfo, METH_VARARGS, nullptr},
    {"SetBGLoading", backgroundSetBGLoading, METH_VARARGS, nullptr},
    {"SetRenderSort", backgroundSetRenderSort, METH_VARARGS, nullptr},
    {"SetTransparentTree", backgroundSetTransparentTree, METH_VARARGS, nullptr},
    {"SetXMasTree", backgroundSetXMasTree, METH_VARARGS, nullptr},
    {"RegisterDungeonMapName", backgroundRegisterDungeonMapName, METH_VARARGS, nullptr},
    {"VisibleGuildArea", backgroundCall<&CPythonBackground::VisibleGuildArea>, METH_VARARGS, nullptr},
    {"DisableGuildArea", backgroundCall<&CPythonBackground::DisableGuildArea>, METH_VARARGS, nullptr},
    {"SetEnvironmentFog", backgroundSetEnvironmentFog, METH_VARARGS, nullptr},
    {"WarpTest", backgroundWarpTest, METH_VARARGS, nullptr},
    {nullptr, nullptr, 0, nullptr},
};

// One integer constant of the module. The value is a long because PyModule_AddIntConstant takes
// one.
struct SBackgroundConstant {
  const char* name;
  long value;
};

// The numbers are written out here and not taken from the C++ enums, so the compiler does not
// notice when they drift apart. The PART_, DISTANCE and _SORT values come back as arguments and
// are checked against CPythonBackground and CMapOutdoor; change both sides together.
const SBackgroundConstant s_backgroundConstants[] = {
    {"PART_TERRAIN", 0},
    {"PART_OBJECT", 1},
    {"PART_CLOUD", 2},
    {"PART_WATER", 3},
    {"PART_TREE", 4},
    {"PART_SKY", 5},
    {"SKY_RENDER_MODE_DEFAULT", 0},
    {"SKY_RENDER_MODE_DIFFUSE", 1},
    {"SKY_RENDER_MODE_TEXTURE", 2},
    {"SKY_RENDER_MODE_MODULATE", 3},
    {"SKY_RENDER_MODE_MODULATE2X", 4},
    {"SKY_RENDER_MODE_MODULATE4X", 5},
    {"DISTANCE0", 0},
    {"DISTANCE1", 1},
    {"DISTANCE2", 2},
    {"DISTANCE3", 3},
    {"DISTANCE4", 4},
    {"DISTANCE_SORT", 0},
    {"TEXTURE_SORT", 1},
    {"DAY_MODE_LIGHT", 0},
    {"DAY_MODE_DARK", 1},
};

}  // namespace

// Registers the module; the interpreter must be running before this is called. No background is
// needed at this point, since the wrappers look it up only when called.
void initBackground() {
  PyObject* module =
      ZibarPy_InitModule("background", s_backgroundMethods);
  // Without a module there is nothing to attach the constants to, so a failed registration ends
  // here.
  if (!module) return;
  for (const SBackgroundConstant& constant : s_backgroundConstants)
    PyModule_AddIntConstant(module, constant.name, constant.value);
}
