// The snd module as the interface scripts call it: scripts/snd.py walks its methods with good and
// bad arguments and notes in Python what the sound engine did differently, through the test-only
// module sndprobe. The script runs in the room's one interpreter (the shared script world), in its
// data directory with short tones; the engine runs on miniaudio's null backend.
#include <Python.h>
#include <gtest/gtest.h>

#include <string>

#include "EffectScripts.h"
#include "PythonSoundModule.h"
#include "ScriptWorld.h"
#include "SoundEngine.h"
#include "TempDir.h"
#include "writers/SoundWriters.h"

namespace {

using nerim::test::ScriptWorld;
using nerim::test::TempDir;

SoundEngine* g_engine = nullptr;

PyObject* Tuple2(PyObject* a, PyObject* b) {
  return Py_BuildValue("(NN)", a, b);
}

PyObject* probeState(PyObject*, PyObject*) {
  SoundEngine& e = *g_engine;
  int playing3D = 0;
  for (int i = 0; i < SoundEngine::kMax3DSounds; ++i) playing3D += e.GetInstance3D(i).IsPlaying() ? 1 : 0;
  MaSoundInstance& m0 = e.GetMusicInstance(0);
  MaSoundInstance& m1 = e.GetMusicInstance(1);
  return Py_BuildValue(
      "{s:f,s:f,s:f,s:f,s:i,s:i,s:N,s:N,s:N,s:N}", "music", e.GetMusicVolume(), "sound", e.GetSoundVolume(),
      "master", e.GetMasterVolume(), "engine", e.GetEngineVolume(), "slot", e.GetCurrentMusicSlot(),
      "playing3d", playing3D, "names",
      Tuple2(PyString_FromString(m0.GetFileName().c_str()), PyString_FromString(m1.GetFileName().c_str())),
      "playing", Tuple2(PyBool_FromLong(m0.IsPlaying()), PyBool_FromLong(m1.IsPlaying())), "targets",
      Tuple2(PyFloat_FromDouble(m0.GetFadeTarget()), PyFloat_FromDouble(m1.GetFadeTarget())), "volumes",
      Tuple2(PyFloat_FromDouble(m0.GetVolume()), PyFloat_FromDouble(m1.GetVolume())));
}

PyObject* probePlaying2D(PyObject*, PyObject* args) {
  const char* name = nullptr;
  if (!PyArg_ParseTuple(args, "s", &name)) return nullptr;
  MaSoundInstance* voice = g_engine->GetInstance2D(name);
  return PyBool_FromLong(voice && voice->IsPlaying());
}

PyObject* probeUpdate(PyObject*, PyObject* args) {
  int count = 0;
  if (!PyArg_ParseTuple(args, "i", &count)) return nullptr;
  for (int i = 0; i < count; ++i) g_engine->Update();
  Py_RETURN_NONE;
}

PyMethodDef kSndModuleProbeMethods[] = {
    {"State", probeState, METH_VARARGS, nullptr},
    {"Playing2D", probePlaying2D, METH_VARARGS, nullptr},
    {"Update", probeUpdate, METH_VARARGS, nullptr},
    {nullptr, nullptr, 0, nullptr},
};

}  // namespace

void nerim::test::PrepareSndScripts(TempDir& data, CVornPackManager&) {
  const std::vector<uint8_t> tone = nerim::test::WriteWavTone(nerim::test::WavTone{5.0, 440.0, 8000, 0.5});
  for (const char* name : {"sound/click.wav", "sound/hit.wav", "music/a.wav", "music/b.wav"})
    data.write(name, std::string(tone.begin(), tone.end()));
}

void nerim::test::InitSndScriptModules() {
  initsnd();
  Py_InitModule("sndprobe", kSndModuleProbeMethods);
}

namespace {

TEST(SndModuleTest, EveryMethodWithGoodAndBadArguments) {
  ScriptWorld& world = ScriptWorld::Get();
  SoundEngine engine;
  ASSERT_TRUE(engine.Initialize());
  g_engine = &engine;
  const bool ran = world.Run(nerim::test::ReadFile(NERIM_TEST_SND_SCRIPT), "snd.py");
  g_engine = nullptr;
  ASSERT_TRUE(ran) << "the script stopped; see its traceback";
  EXPECT_EQ(world.Eval("''.join(f + '\\n' for f in FAILURES)"), "");
}

}  // namespace
