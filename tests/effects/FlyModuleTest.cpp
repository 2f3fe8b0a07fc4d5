// The fly module as the interface scripts call it: scripts/fly.py steps and draws projectiles that
// the test-only module flyprobe launches on the effect scene (the recording Direct3D 9 fake), and
// calls both methods with arguments they ignore and without a manager. The script runs in the room's
// one interpreter (the shared script world).
#include <Python.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "EffectScene.h"
#include "EffectScripts.h"
#include "FlyTarget.h"
#include "FlyTrace.h"
#include "FlyingData.h"
#include "FlyingInstance.h"
#include "FlyingManager.h"
#include "PythonFlyModule.h"
#include "ScriptWorld.h"
#include "writers/FlyingScriptWriter.h"

namespace {

using nerim::test::ScriptWorld;

// Borrowed from the test body: set before the script runs and cleared after it. Step and Draws
// dereference it unchecked, so they work only in between.
nerim::test::EffectScene* g_scene = nullptr;
// Held at file scope so that the script can destroy the manager halfway through with Detach; Count
// then answers -1, which no real count can be.
std::unique_ptr<CFlyingManager> g_flying;
uint32_t g_id = 0;

PyObject* probeLaunch(PyObject*, PyObject*) {
  g_flying->CreateFlyingInstanceFlyTarget(g_id, D3DXVECTOR3(0, 0, 0), CFlyTarget(D3DXVECTOR3(1000, 0, 0)),
                                          false);
  Py_RETURN_NONE;
}

PyObject* probeCount(PyObject*, PyObject*) {
  return PyInt_FromLong(g_flying ? static_cast<long>(g_flying->GetInstanceCount()) : -1);
}

PyObject* flyModuleProbeStep(PyObject*, PyObject* args) {
  int ms = 0;
  // Returning null hands Python the exception PyArg_ParseTuple has set, so a bad argument stops
  // the script with a traceback.
  if (!PyArg_ParseTuple(args, "i", &ms)) return nullptr;
  g_scene->Step(static_cast<uint32_t>(ms));
  CTimer::Instance().Advance();
  Py_RETURN_NONE;
}

PyObject* flyModuleProbeDraws(PyObject*, PyObject*) {
  // The mark is the index the next draw will get, so the difference between two readings is the
  // number of draws made between them.
  return PyInt_FromLong(static_cast<long>(g_scene->fake().DrawMark()));
}

PyObject* probeDetach(PyObject*, PyObject*) {
  g_flying.reset();
  Py_RETURN_NONE;
}

// Python keeps pointers into this table, so it needs static storage, and the null entry is what
// ends it.
PyMethodDef kFlyModuleProbeMethods[] = {
    {"Launch", probeLaunch, METH_VARARGS, nullptr},
    {"Count", probeCount, METH_VARARGS, nullptr},
    {"Step", flyModuleProbeStep, METH_VARARGS, nullptr},
    {"Draws", flyModuleProbeDraws, METH_VARARGS, nullptr},
    {"Detach", probeDetach, METH_VARARGS, nullptr},
    {nullptr, nullptr, 0, nullptr},
};

}  // namespace

void nerim::test::InitFlyScriptModules() {
  initfly();
  Py_InitModule("flyprobe", kFlyModuleProbeMethods);
}

namespace {

TEST(FlyModuleTest, UpdateAndRenderFromAScript) {
  ScriptWorld& world = ScriptWorld::Get();
  const std::string script = nerim::test::ReadFile(NERIM_TEST_FLY_SCRIPT);
  nerim::test::EffectScene scene;
  ASSERT_TRUE(scene.created());
  g_scene = &scene;
  g_flying = std::make_unique<CFlyingManager>();
  scene.world().dir().write(
      "fx/shot.msf",
      nerim::test::FlyingScript(
          {}, nerim::test::AttachDataGroup({{"AttachFile", ""}, {"TailLength", "1"}, {"TailSize", "10"}})));
  ASSERT_TRUE(g_flying->RegisterFlyingData("fx/shot.msf", g_id));
  scene.Step(1);
  CTimer::Instance().Advance();

  // The result is kept instead of asserted here, because a fatal assertion would return before the
  // cleanup below and leave g_scene pointing at a dead local.
  const bool ran = world.Run(script, "fly.py");
  // The manager goes before the systems its projectiles draw on, and while the scene still lives.
  // After a Detach this reset does nothing.
  g_flying.reset();
  g_scene = nullptr;
  CFlyingInstance::DestroySystem();
  CFlyTrace::DestroySystem();
  CFlyingData::DestroySystem();
  ASSERT_TRUE(ran) << "the script stopped; see its traceback";
  // The script collects its failed checks in FAILURES; joining them one to a line makes a failure
  // here print them all.
  EXPECT_EQ(world.Eval("''.join(f + '\\n' for f in FAILURES)"), "");
}

}  // namespace
