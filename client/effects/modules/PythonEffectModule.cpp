/*
 * Binds the script module effect to the effect manager and the flying manager. A method that takes
 * arguments reads them from the tuple first and hands back Py_BuildException's result when one
 * does not fit; only then does it look up its manager, so bad arguments are reported even while no
 * manager exists. The index CreateEffect returns is what DeleteEffect and SetPosition take later,
 * while Update and Render pass straight through to the effect manager.
 */
#include "PythonEffectModule.h"

#include <cstdint>

#include "AbstractSelectedCharacter.h"
#include "EffectManager.h"
#include "FlyingManager.h"
#include "PythonUtils.h"

namespace {

// Null while no effect manager exists, so callers test the result on each call.
CEffectManager* Effects() {
  return CEffectManager::ms_singleton;
}

PyObject* effectRegisterEffect(PyObject*, PyObject* args) {
  char* path = nullptr;
  if (!PyTuple_GetString(args, 0, &path)) return Py_BuildException();
  if (CEffectManager* effects = Effects()) effects->RegisterEffect(path, false, false);
  return Py_BuildNone();
}

// The effect starts where the selected character stands; without a selected character, at the
// origin.
PyObject* effectCreateEffect(PyObject*, PyObject* args) {
  char* path = nullptr;
  if (!PyTuple_GetString(args, 0, &path)) return Py_BuildException();
  CEffectManager* effects = Effects();
  // Scripts still get an integer here, not None.
  if (!effects) return Py_BuildValue("i", 0);
  D3DXVECTOR3 position(0.0f, 0.0f, 0.0f);
  if (IAbstractSelectedCharacter* selected = IAbstractSelectedCharacter::ms_singleton) {
    // The position is written through a pointer, so a false return resets it instead of relying on
    // the callee to have left it alone.
    if (!selected->GetSelectedCharacterPixelPosition(&position)) position = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
  }
  const unsigned index = effects->CreateEffect(path, position, D3DXVECTOR3(0.0f, 0.0f, 0.0f));
  // The index goes out as a signed int; DeleteEffect and SetPosition cast it back, which restores
  // the same unsigned value.
  return Py_BuildValue("i", static_cast<int>(index));
}

PyObject* effectDeleteEffect(PyObject*, PyObject* args) {
  int index = 0;
  if (!PyTuple_GetInteger(args, 0, &index)) return Py_BuildException();
  if (CEffectManager* effects = Effects()) effects->DestroyEffectInstance(static_cast<unsigned>(index));
  return Py_BuildNone();
}

PyObject* effectSetPosition(PyObject*, PyObject* args) {
  int index = 0;
  float x = 0.0f, y = 0.0f, z = 0.0f;
  if (!PyTuple_GetInteger(args, 0, &index) || !PyTuple_GetFloat(args, 1, &x) ||
      !PyTuple_GetFloat(args, 2, &y) || !PyTuple_GetFloat(args, 3, &z))
    return Py_BuildException();
  if (CEffectManager* effects = Effects()) {
    // SetEffectInstancePosition takes no index and works on the selected instance, so the
    // selection has to come first.
    effects->SelectEffectInstance(static_cast<unsigned>(index));
    effects->SetEffectInstancePosition(D3DXVECTOR3(x, y, z));
  }
  return Py_BuildNone();
}

PyObject* effectRegisterIndexedFlyData(PyObject*, PyObject* args) {
  int index = 0, type = 0;
  char* path = nullptr;
  if (!PyTuple_GetInteger(args, 0, &index) || !PyTuple_GetInteger(args, 1, &type) ||
      !PyTuple_GetString(args, 2, &path))
    return Py_BuildException();
  if (CFlyingManager* flying = CFlyingManager::ms_singleton)
    flying->RegisterIndexedFlyData(static_cast<uint32_t>(index), static_cast<uint8_t>(type), path);
  return Py_BuildNone();
}

PyObject* effectUpdate(PyObject*, PyObject*) {
  if (CEffectManager* effects = Effects()) effects->Update();
  return Py_BuildNone();
}

PyObject* effectRender(PyObject*, PyObject*) {
  if (CEffectManager* effects = Effects()) effects->Render();
  return Py_BuildNone();
}

// The names on the left are what scripts call. The row of nulls ends the table and must stay last.
PyMethodDef s_effectMethods[] = {
    {"RegisterEffect", effectRegisterEffect, METH_VARARGS, nullptr},
    {"CreateEffect", effectCreateEffect, METH_VARARGS, nullptr},
    {"DeleteEffect", effectDeleteEffect, METH_VARARGS, nullptr},
    {"SetPosition", effectSetPosition, METH_VARARGS, nullptr},
    {"RegisterIndexedFlyData", effectRegisterIndexedFlyData, METH_VARARGS, nullptr},
    {"Update", effectUpdate, METH_VARARGS, nullptr},
    {"Render", effectRender, METH_VARARGS, nullptr},
    {nullptr, nullptr, 0, nullptr},
};

struct SConstant {
  const char* name;
  long value;
};

// Two separate numberings, each from 0: the value 1 is FIRE_CRACKER among the INDEX_FLY_TYPE names
// but EXP among the FLY names.
const SConstant s_constants[] = {
    {"INDEX_FLY_TYPE_NORMAL", 0},
    {"INDEX_FLY_TYPE_FIRE_CRACKER", 1},
    {"INDEX_FLY_TYPE_AUTO_FIRE", 2},
    {"FLY_NONE", 0},
    {"FLY_EXP", 1},
    {"FLY_HP_MEDIUM", 2},
    {"FLY_HP_BIG", 3},
    {"FLY_SP_SMALL", 4},
    {"FLY_SP_MEDIUM", 5},
    {"FLY_SP_BIG", 6},
    {"FLY_FIREWORK1", 7},
    {"FLY_FIREWORK2", 8},
    {"FLY_FIREWORK3", 9},
    {"FLY_FIREWORK4", 10},
    {"FLY_FIREWORK5", 11},
    {"FLY_FIREWORK6", 12},
    {"FLY_FIREWORK_XMAS", 13},
    {"FLY_CHAIN_LIGHTNING", 14},
    {"FLY_HP_SMALL", 15},
    {"FLY_SKILL_MUYEONG", 16},
    {"FLY_QUIVER_ATTACK_NORMAL", 17},
};

}  // namespace

void initeffect() {
  PyObject* module = ZibarPy_InitModule("effect", s_effectMethods);
  // Without a module there is nothing to add the constants to.
  if (!module) return;
  for (const SConstant& constant : s_constants)
    PyModule_AddIntConstant(module, constant.name, constant.value);
}
