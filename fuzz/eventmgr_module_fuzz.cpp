// The module eventMgr called from the interpreter with arbitrary argument tuples (the language of
// seeds/grp_calls.h over its one method, then the row that arms the cycle collector for the next
// call, ScriptCollector.h, whose finalizer empties the call's lists and dicts): missing arguments,
// wrong types, unicode, huge and negative numbers and NaN. Every call of the method answers None and
// raises nothing; a call whose three arguments are numbers sets the centre, any other leaves it.
#include <Python.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "GameEventManager.h"
#include "PythonEventManagerModule.h"
#include "PythonLauncher.h"
#include "ScriptCallInput.h"
#include "ScriptCollector.h"

extern "C" int Py_NoSiteFlag;
extern "C" int Py_IgnoreEnvironmentFlag;

namespace eventmgr_module_fuzz {

struct World {
  CGameEventManager events;
  std::unique_ptr<CPythonLauncher> host;
  std::unique_ptr<nerim::fuzz::ScriptCollector> collector;
  PyObject* update = nullptr;
  PyObject* arm = nullptr;

  World() {
    Py_NoSiteFlag = 1;
    Py_IgnoreEnvironmentFlag = 1;
    host = std::make_unique<CPythonLauncher>();
    if (!host->Create("eventmgr-fuzz")) std::abort();
    initeventmgr();
    PyObject* module = PyImport_ImportModule("eventMgr");
    if (!module) std::abort();
    update = PyObject_GetAttrString(module, "Update");
    if (!update) std::abort();
    Py_DECREF(module);
    collector = std::make_unique<nerim::fuzz::ScriptCollector>(std::span<const char* const>());
    arm = nerim::fuzz::ScriptFunction(nerim::fuzz::grp::kCollectorArm);
  }
};

constexpr nerim::fuzz::ScriptCallStyle kStyle{"", nerim::fuzz::NumberPairTuple};

// The float a script number becomes, or false for anything else.
bool AsFloat(PyObject* item, float* out) {
  const double value = PyFloat_AsDouble(item);
  if (value == -1.0 && PyErr_Occurred()) {
    PyErr_Clear();
    return false;
  }
  *out = static_cast<float>(value);
  return true;
}

bool Same(float a, float b) {
  return a == b || (std::isnan(a) && std::isnan(b));
}

}  // namespace eventmgr_module_fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static eventmgr_module_fuzz::World* world = new eventmgr_module_fuzz::World;  // kept to the end
  if (size > 4096) return 0;
  nerim::fuzz::ScriptCallInput in(data, size);
  const std::vector<long long> handles;
  for (int n = 0; n < 64 && !in.Empty(); ++n) {
    // The call: the method, or (odd) the collector armed.
    if (in.Byte() % 2 == 1) {
      PyObject* args = nerim::fuzz::ScriptCallArguments(in, handles, nerim::fuzz::grp::kCollectorArm,
                                                        eventmgr_module_fuzz::kStyle);
      PyObject* result = world->collector->Call(world->arm, args);
      Py_DECREF(args);
      if ((result == nullptr) != (PyErr_Occurred() != nullptr)) std::abort();
      PyErr_Clear();
      Py_XDECREF(result);
      continue;
    }
    PyObject* args =
        nerim::fuzz::ScriptCallArguments(in, handles, "eventMgr.Update", eventmgr_module_fuzz::kStyle);
    // What the centre becomes: the three numbers, y negated, or what it was.
    D3DXVECTOR3 expected = world->events.GetCenterPosition();
    float x = 0, y = 0, z = 0;
    if (PyTuple_GET_SIZE(args) >= 3 && eventmgr_module_fuzz::AsFloat(PyTuple_GET_ITEM(args, 0), &x) &&
        eventmgr_module_fuzz::AsFloat(PyTuple_GET_ITEM(args, 1), &y) &&
        eventmgr_module_fuzz::AsFloat(PyTuple_GET_ITEM(args, 2), &z))
      expected = D3DXVECTOR3(x, -y, z);
    PyObject* result = world->collector->Call(world->update, args);
    Py_DECREF(args);
    if (result != Py_None || PyErr_Occurred()) std::abort();
    Py_DECREF(result);
    const D3DXVECTOR3& centre = world->events.GetCenterPosition();
    if (!eventmgr_module_fuzz::Same(centre.x, expected.x) ||
        !eventmgr_module_fuzz::Same(centre.y, expected.y) ||
        !eventmgr_module_fuzz::Same(centre.z, expected.z))
      std::abort();
  }
  return 0;
}
