/*
 * Lets the interface scripts drive the minimap and the atlas through the module miniMap. A method
 * reads its arguments first, then looks up the CPythonMiniMap singleton, forwards the call and
 * turns the result into a script value. All map state stays in the singleton. The helpers at the
 * top hold the shared parts: reading a pair of numbers, reporting a bad call and converting
 * positions between the floats of the map and the integers of the scripts.
 */
#include "PythonMiniMapModule.h"

#include <cmath>
#include <string>

#include "NerimTrace.h"
#include "PythonMiniMap.h"
#include "PythonUtils.h"

namespace {

// Null while no minimap exists. It is looked up anew in each call, so no method keeps a pointer
// from one script call to the next.
CPythonMiniMap* MiniMap() {
  return CPythonMiniMap::ms_singleton;
}

// A world position for the scripts: truncated to a whole unit, then in hundreds toward zero.
int ScriptUnits(float value) {
  // NaN is the one value unequal to itself. It has to leave here, since it would fail both range
  // checks below and reach the cast, which is undefined for it.
  if (!(value == value)) return 0;
  // A cast of a float outside the int range is undefined, so both ends are clamped first. The
  // float nearest to 2147483647 is 2147483648, hence the >= here; the largest answer is 21474836.
  if (value >= 2147483647.0f) return 2147483647 / 100;
  if (value <= -2147483648.0f) return (-2147483647 - 1) / 100;
  // Two truncations toward zero: 12399.9 becomes 12399 and then 123, and -12399.9 becomes -123.
  return static_cast<int>(value) / 100;
}

// A script's number as an unsigned 32-bit position; false for NaN and for values outside 0 to
// 4294967295, which no guild area holds.
bool ToUnsignedPosition(float value, DWORD* out) {
  // Written as negated comparisons so that NaN, for which each comparison is false, is refused
  // too. The upper bound is 2 to the power of 32, the first value that no longer fits a DWORD.
  if (!(value >= 0.0f) || !(value < 4294967296.0f)) return false;
  *out = static_cast<DWORD>(value);
  return true;
}

// Stops at the first argument that cannot be read, so y may be left as it was; callers use the
// pair only when this returns true.
bool ReadPair(PyObject* args, float* x, float* y) {
  return PyTuple_GetFloat(args, 0, x) && PyTuple_GetFloat(args, 1, y);
}

// The answer to a call with an argument missing or of the wrong type: the error is logged with the
// method's name, the call changes nothing and the script gets None.
PyObject* BadCall(const char* method) {
  // The method name is passed in by hand, so it has to match the name in the method table for the
  // log to point at the right call.
  return Py_BuildException("miniMap.%s: an argument is missing or of the wrong type", method);
}

// The methods that take nothing, answer None and call the minimap.
template <void (CPythonMiniMap::*Method)()>
PyObject* miniMapCall(PyObject*, PyObject*) {
  // The member function is a template argument, so each one gets a plain function of its own with
  // the signature a PyMethodDef row needs. It accepts only non-const members that return void and
  // take nothing.
  if (CPythonMiniMap* minimap = MiniMap()) (minimap->*Method)();
  return Py_BuildNone();
}

// The methods that take a screen or world position (or a size) and answer None.
PyObject* CallAt(PyObject* args, const char* name, void (CPythonMiniMap::*method)(float, float)) {
  float x = 0.0f, y = 0.0f;
  // The arguments are checked before the minimap is looked up, so a bad call is reported even when
  // there is no minimap.
  if (!ReadPair(args, &x, &y)) return BadCall(name);
  if (CPythonMiniMap* minimap = MiniMap()) (minimap->*method)(x, y);
  return Py_BuildNone();
}

PyObject* miniMapSetMiniMapSize(PyObject*, PyObject* args) {
  return CallAt(args, "SetMiniMapSize", &CPythonMiniMap::SetMiniMapSize);
}

PyObject* miniMapSetCenterPosition(PyObject*, PyObject* args) {
  return CallAt(args, "SetCenterPosition", &CPythonMiniMap::SetCenterPosition);
}

PyObject* miniMapUpdate(PyObject*, PyObject* args) {
  return CallAt(args, "Update", &CPythonMiniMap::Update);
}

PyObject* miniMapRender(PyObject*, PyObject* args) {
  return CallAt(args, "Render", &CPythonMiniMap::Render);
}

PyObject* miniMapRenderAtlas(PyObject*, PyObject* args) {
  return CallAt(args, "RenderAtlas", &CPythonMiniMap::RenderAtlas);
}

PyObject* miniMapSetScale(PyObject*, PyObject* args) {
  float scale = 0.0f;
  if (!PyTuple_GetFloat(args, 0, &scale)) return BadCall("SetScale");
  if (CPythonMiniMap* minimap = MiniMap()) minimap->SetScale(scale);
  return Py_BuildNone();
}

PyObject* miniMapCreate(PyObject*, PyObject*) {
  // The script gets None whatever comes of the creation.
  if (CPythonMiniMap* minimap = MiniMap()) minimap->Create();
  return Py_BuildNone();
}

PyObject* miniMapIsShow(PyObject*, PyObject*) {
  CPythonMiniMap* minimap = MiniMap();
  return Py_BuildValue("b", minimap && minimap->CanShow());
}

PyObject* miniMapGetInfo(PyObject*, PyObject* args) {
  float screenX = 0.0f, screenY = 0.0f;
  if (!ReadPair(args, &screenX, &screenY)) return BadCall("GetInfo");
  CPythonMiniMap* minimap = MiniMap();
  std::string name;
  float x = 0.0f, y = 0.0f;
  DWORD colour = 0;
  // No minimap and nothing under the cursor give the same answer. The tuple keeps the five fields
  // of a hit, so a script can unpack it before testing the leading 0.
  if (!minimap || !minimap->GetPickedInstanceInfo(screenX, screenY, name, &x, &y, &colour))
    return Py_BuildValue("(isiil)", 0, "", 0, 0, 0L);
  return ZibarPy_BuildValue("(isiil)", 1, name.c_str(), ScriptUnits(x), ScriptUnits(y), colour);
}

PyObject* miniMapLoadAtlas(PyObject*, PyObject*) {
  CPythonMiniMap* minimap = MiniMap();
  // A missing minimap is logged like a failed load. The script gets None in both cases and cannot
  // tell from the answer whether the atlas was loaded.
  if (!minimap || !minimap->LoadAtlas()) TraceError("CPythonMiniMap::Instance().LoadAtlas() Failed");
  return Py_BuildNone();
}

PyObject* miniMapIsShowAtlas(PyObject*, PyObject*) {
  CPythonMiniMap* minimap = MiniMap();
  return Py_BuildValue("b", minimap && minimap->CanShowAtlas());
}

PyObject* miniMapIsAtlas(PyObject*, PyObject*) {
  CPythonMiniMap* minimap = MiniMap();
  return Py_BuildValue("b", minimap && minimap->IsAtlas());
}

PyObject* miniMapGetAtlasInfo(PyObject*, PyObject* args) {
  float screenX = 0.0f, screenY = 0.0f;
  if (!ReadPair(args, &screenX, &screenY)) return BadCall("GetAtlasInfo");
  CPythonMiniMap* minimap = MiniMap();
  std::string name;
  float x = 0.0f, y = 0.0f;
  DWORD colour = 0, guildID = 0, bossValue = 0;
  bool boss = false;
  // A miss has the same eight fields as a hit, with 0 in front. Changing one format string means
  // changing the other, or scripts that unpack the tuple break on one of the two paths.
  if (!minimap ||
      !minimap->GetAtlasInfo(screenX, screenY, name, &x, &y, &colour, &guildID, &bossValue, &boss))
    return Py_BuildValue("(isiiliii)", 0, "", 0, 0, 0L, 0, 0, 0);
  return ZibarPy_BuildValue("(isiiliii)", 1, name.c_str(), ScriptUnits(x), ScriptUnits(y), colour, guildID,
                            bossValue, boss ? 1 : 0);
}

PyObject* miniMapGetAtlasSize(PyObject*, PyObject*) {
  CPythonMiniMap* minimap = MiniMap();
  float width = 0.0f, height = 0.0f;
  // The leading 0 or 1 tells whether the size is valid. Fractions of the width and height are cut
  // off, so 512.7 is reported as 512.
  if (!minimap || !minimap->GetAtlasSize(&width, &height)) return Py_BuildValue("(bii)", 0, 0, 0);
  return Py_BuildValue("(bii)", 1, static_cast<int>(width), static_cast<int>(height));
}

PyObject* miniMapAddWayPoint(PyObject*, PyObject* args) {
  int id = 0;
  float x = 0.0f, y = 0.0f;
  char* name = nullptr;
  if (!PyTuple_GetInteger(args, 0, &id) || !PyTuple_GetFloat(args, 1, &x) || !PyTuple_GetFloat(args, 2, &y) ||
      !PyTuple_GetString(args, 3, &name))
    return BadCall("AddWayPoint");
  // Marks added by scripts always get the waypoint type. The id is cast to DWORD here and in
  // miniMapRemoveWayPoint alike, so even a negative id names the same mark in both calls.
  if (CPythonMiniMap* minimap = MiniMap())
    minimap->AddWayPoint(CPythonMiniMap::TYPE_WAYPOINT, static_cast<DWORD>(id), x, y, name, 0);
  return Py_BuildNone();
}

PyObject* miniMapRemoveWayPoint(PyObject*, PyObject* args) {
  int id = 0;
  if (!PyTuple_GetInteger(args, 0, &id)) return BadCall("RemoveWayPoint");
  if (CPythonMiniMap* minimap = MiniMap()) minimap->RemoveWayPoint(static_cast<DWORD>(id));
  return Py_BuildNone();
}

PyObject* miniMapRegisterAtlasWindow(PyObject*, PyObject* args) {
  PyObject* window = nullptr;
  if (!PyTuple_GetObject(args, 0, &window)) return BadCall("RegisterAtlasWindow");
  if (CPythonMiniMap* minimap = MiniMap()) minimap->RegisterAtlasWindow(window);
  return Py_BuildNone();
}

PyObject* miniMapGetGuildAreaID(PyObject*, PyObject* args) {
  float x = 0.0f, y = 0.0f;
  if (!ReadPair(args, &x, &y)) return BadCall("GetGuildAreaID");
  CPythonMiniMap* minimap = MiniMap();
  DWORD ux = 0, uy = 0;
  // Coordinates the conversion refuses give -1 without asking the minimap; an x of -0.5 already
  // counts as outside.
  if (!minimap || !ToUnsignedPosition(x, &ux) || !ToUnsignedPosition(y, &uy)) return Py_BuildValue("i", -1);
  // The DWORD is returned as an int, so an area id of 4294967295 also reaches the script as -1.
  return Py_BuildValue("i", static_cast<int>(minimap->GetGuildAreaID(ux, uy)));
}

PyObject* miniMapSetAutoHuntRangeStatus(PyObject*, PyObject* args) {
  bool visible = false;
  if (!PyTuple_GetBoolean(args, 0, &visible)) return BadCall("SetAutoHuntRangeStatus");
  if (CPythonMiniMap* minimap = MiniMap()) minimap->SetAutoHuntRangeVisible(visible);
  return Py_BuildNone();
}

PyObject* miniMapSetAutoHuntRange(PyObject*, PyObject* args) {
  float range = 0.0f;
  if (!PyTuple_GetFloat(args, 0, &range)) return BadCall("SetAutoHuntRange");
  if (CPythonMiniMap* minimap = MiniMap()) minimap->ChangeAutoHuntRange(range);
  return Py_BuildNone();
}

// Script names are matched by case, so isShow and isShowAtlas have to keep their small first
// letter. The interpreter refers to these rows for as long as the functions exist, which is why
// the table has static storage; the row without a name ends it.
PyMethodDef s_miniMapMethods[] = {
    {"SetScale", miniMapSetScale, METH_VARARGS, nullptr},
    {"ScaleUp", miniMapCall<&CPythonMiniMap::ScaleUp>, METH_VARARGS, nullptr},
    {"ScaleDown", miniMapCall<&CPythonMiniMap::ScaleDown>, METH_VARARGS, nullptr},
    {"SetMiniMapSize", miniMapSetMiniMapSize, METH_VARARGS, nullptr},
    {"SetCenterPosition", miniMapSetCenterPosition, METH_VARARGS, nullptr},
    {"Destroy", miniMapCall<&CPythonMiniMap::Destroy>, METH_VARARGS, nullptr},
    {"Create", miniMapCreate, METH_VARARGS, nullptr},
    {"Update", miniMapUpdate, METH_VARARGS, nullptr},
    {"Render", miniMapRender, METH_VARARGS, nullptr},
    {"Show", miniMapCall<&CPythonMiniMap::Show>, METH_VARARGS, nullptr},
    {"Hide", miniMapCall<&CPythonMiniMap::Hide>, METH_VARARGS, nullptr},
    {"isShow", miniMapIsShow, METH_VARARGS, nullptr},
    {"GetInfo", miniMapGetInfo, METH_VARARGS, nullptr},
    {"LoadAtlas", miniMapLoadAtlas, METH_VARARGS, nullptr},
    {"UpdateAtlas", miniMapCall<&CPythonMiniMap::UpdateAtlas>, METH_VARARGS, nullptr},
    {"RenderAtlas", miniMapRenderAtlas, METH_VARARGS, nullptr},
    {"ShowAtlas", miniMapCall<&CPythonMiniMap::ShowAtlas>, METH_VARARGS, nullptr},
    {"HideAtlas", miniMapCall<&CPythonMiniMap::HideAtlas>, METH_VARARGS, nullptr},
    {"isShowAtlas", miniMapIsShowAtlas, METH_VARARGS, nullptr},
    {"IsAtlas", miniMapIsAtlas, METH_VARARGS, nullptr},
    {"GetAtlasInfo", miniMapGetAtlasInfo, METH_VARARGS, nullptr},
    {"GetAtlasSize", miniMapGetAtlasSize, METH_VARARGS, nullptr},
    {"AddWayPoint", miniMapAddWayPoint, METH_VARARGS, nullptr},
    {"RemoveWayPoint", miniMapRemoveWayPoint, METH_VARARGS, nullptr},
    {"RegisterAtlasWindow", miniMapRegisterAtlasWindow, METH_VARARGS, nullptr},
    {"UnregisterAtlasWindow", miniMapCall<&CPythonMiniMap::UnregisterAtlasWindow>, METH_VARARGS, nullptr},
    {"GetGuildAreaID", miniMapGetGuildAreaID, METH_VARARGS, nullptr},
    {"SetAutoHuntRangeStatus", miniMapSetAutoHuntRangeStatus, METH_VARARGS, nullptr},
    {"SetAutoHuntRange", miniMapSetAutoHuntRange, METH_VARARGS, nullptr},
    {nullptr, nullptr, 0, nullptr},
};

struct SMiniMapConstant {
  const char* name;
  long value;
};

// The numbers are written out rather than taken from CPythonMiniMap, so a change of its mark types
// has to be repeated here for the scripts to see it.
const SMiniMapConstant s_miniMapConstants[] = {
    {"TYPE_OPC", 0},  {"TYPE_OPCPVP", 1},   {"TYPE_OPCPVPSELF", 2}, {"TYPE_NPC", 3},    {"TYPE_MONSTER", 4},
    {"TYPE_WARP", 5}, {"TYPE_WAYPOINT", 6}, {"TYPE_PARTY", 7},      {"TYPE_EMPIRE", 8},
};

}  // namespace

void initMiniMap() {
  PyObject* module = ZibarPy_InitModule("miniMap", s_miniMapMethods);
  // Without a module there is nothing to add the constants to.
  if (!module) return;
  for (const SMiniMapConstant& constant : s_miniMapConstants)
    PyModule_AddIntConstant(module, constant.name, constant.value);
}
