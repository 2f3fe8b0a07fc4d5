// The effect module as the interface scripts call it: scripts/effect.py walks its methods and
// constants with good and bad arguments and notes in Python what the effect and flying managers did
// differently, through the test-only module effectprobe. The script runs in the room's one
// interpreter, with the effect scene (the recording Direct3D 9 fake, the effect manager) and a
// flying manager of the test's own, in the scene's data directory.
#include <Python.h>
#include <gtest/gtest.h>

#include <string>

#include "EffectScene.h"
#include "FlyingManager.h"
#include "PythonEffectModule.h"
#include "ScriptWorld.h"
#include "TempDir.h"
#include "writers/EffectScriptWriter.h"
#include "writers/FlyingScriptWriter.h"

namespace {

using namespace nerim::test;

EffectScene* g_scene = nullptr;

PyObject* probeAlive(PyObject*, PyObject* args) {
  int index = 0;
  if (!PyArg_ParseTuple(args, "i", &index)) return nullptr;
  return PyBool_FromLong(g_scene->effects().IsAliveEffect(static_cast<unsigned>(index)));
}

// The effect's position, or None when there is no such instance.
PyObject* probePosition(PyObject*, PyObject* args) {
  int index = 0;
  if (!PyArg_ParseTuple(args, "i", &index)) return nullptr;
  CEffectInstance* instance = g_scene->effects().GetInstance(static_cast<unsigned>(index));
  if (!instance) Py_RETURN_NONE;
  const D3DXVECTOR3& p = instance->GetPosition();
  return Py_BuildValue("(fff)", p.x, p.y, p.z);
}

PyObject* probeCounts(PyObject*, PyObject*) {
  CEffectManager& effects = g_scene->effects();
  return Py_BuildValue("{s:i,s:i,s:i}", "data", static_cast<int>(effects.GetEffectDataCount()), "instances",
                       static_cast<int>(effects.GetInstanceCount()), "flydata",
                       static_cast<int>(CFlyingManager::Instance().GetFlyingDataCount()));
}

// The indexed projectile entry as (type, id), or None.
PyObject* probeIndexed(PyObject*, PyObject* args) {
  int index = 0;
  if (!PyArg_ParseTuple(args, "i", &index)) return nullptr;
  CFlyingManager::SIndexFlyData data;
  if (!CFlyingManager::Instance().GetIndexFlyData(static_cast<uint32_t>(index), &data)) Py_RETURN_NONE;
  return Py_BuildValue("(iI)", data.byType, data.dwFlyDataID);
}

PyObject* probeEffectId(PyObject*, PyObject* args) {
  const char* path = nullptr;
  if (!PyArg_ParseTuple(args, "s", &path)) return nullptr;
  return Py_BuildValue("I", CEffectManager::GetEffectID(path));
}

// Moves the game clock on by ms.
PyObject* probeStep(PyObject*, PyObject* args) {
  int ms = 0;
  if (!PyArg_ParseTuple(args, "i", &ms)) return nullptr;
  g_scene->Step(static_cast<uint32_t>(ms));
  Py_RETURN_NONE;
}

PyObject* probeDraws(PyObject*, PyObject*) {
  return PyInt_FromLong(static_cast<long>(g_scene->fake().draws().size()));
}

PyMethodDef kProbeMethods[] = {
    {"Alive", probeAlive, METH_VARARGS, nullptr},       {"Position", probePosition, METH_VARARGS, nullptr},
    {"Counts", probeCounts, METH_VARARGS, nullptr},     {"Indexed", probeIndexed, METH_VARARGS, nullptr},
    {"EffectId", probeEffectId, METH_VARARGS, nullptr}, {"Step", probeStep, METH_VARARGS, nullptr},
    {"Draws", probeDraws, METH_VARARGS, nullptr},       {nullptr, nullptr, 0, nullptr},
};

// A spark that lives two seconds: three particles a second, drawn with one texture.
std::string SparkEffect() {
  return "BoundingSphereRadius 0\n" +
         ParticleGroup({{"EmitterShape", "0"},
                        {"TimeEventEmissionCountPerSecond", "0 30"},
                        {"TimeEventLifeTime", "0 2"},
                        {"MaxEmissionCount", "10"},
                        {"CycleLength", "2"},
                        {"CycleLoopEnable", "0"}},
                       {{"BillboardType", "0"}, {"ColorOperationType", "4"}, {"TextureFiles", "spark.dds"}});
}

TEST(EffectModuleTest, EveryMethodConstantsAndBadArguments) {
  ScriptWorld& world = ScriptWorld::Get();
  EffectScene scene;
  ASSERT_TRUE(scene.created());
  CFlyingManager flying;
  scene.world().dir().write("fx/spark.mse", SparkEffect());
  scene.world().dir().write("fx/other.mse", SparkEffect());
  scene.world().dir().write("fly/arrow.msf", FlyingScript());
  scene.world().dir().write("fly/bolt.msf", FlyingScript());
  scene.world().dir().write("fly/spear.msf", FlyingScript());
  scene.world().dir().write("fly/broken.msf", FlyingScript({{"Range", ""}}));

  g_scene = &scene;
  initeffect();
  Py_InitModule("effectprobe", kProbeMethods);
  const bool ran = world.Run(ReadFile(NERIM_TEST_EFFECT_SCRIPT), "effect.py");
  g_scene = nullptr;
  flying.Destroy();
  ASSERT_TRUE(ran) << "the script stopped; see its traceback";
  EXPECT_EQ(world.Eval("''.join(f + '\\n' for f in FAILURES)"), "");
}

}  // namespace
