// The snd module as the interface scripts call it: scripts/snd.py walks its methods with good and
// bad arguments and checks in Python what the sound engine did, through the test-only module
// sndprobe. The engine runs on miniaudio's null backend in a data directory of the test's own; the
// interpreter starts in a child process.
#include <Python.h>
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "ChildProcess.h"
#include "PythonLauncher.h"
#include "PythonSoundModule.h"
#include "SoundEngine.h"
#include "TempDir.h"
#include "VornPackManager.h"
#include "writers/SoundWriters.h"

namespace {

using nerim::test::ScopedCwd;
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

PyMethodDef kProbeMethods[] = {
    {"State", probeState, METH_VARARGS, nullptr},
    {"Playing2D", probePlaying2D, METH_VARARGS, nullptr},
    {"Update", probeUpdate, METH_VARARGS, nullptr},
    {nullptr, nullptr, 0, nullptr},
};

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(SndModuleTest, EveryMethodWithGoodAndBadArguments) {
  TempDir dir;
  const std::vector<uint8_t> tone = nerim::test::WriteWavTone(nerim::test::WavTone{5.0, 440.0, 8000, 0.5});
  for (const char* name : {"sound/click.wav", "sound/hit.wav", "music/a.wav", "music/b.wav"})
    dir.write(name, std::string(tone.begin(), tone.end()));
  const std::string code = ReadText(NERIM_TEST_SND_SCRIPT);
  ScopedCwd cwd(dir.path());
  const nerim::test::ChildResult r = nerim::test::RunInChild([&] {
    CVornPackManager packs;
    SoundEngine engine;
    if (!engine.Initialize()) return 9;
    g_engine = &engine;
    Py_NoSiteFlag = 1;
    Py_IgnoreEnvironmentFlag = 1;
    CPythonLauncher host;
    if (!host.Create("snd-test")) return 10;
    initsnd();
    Py_InitModule("sndprobe", kProbeMethods);
    return host.RunMemoryTextFile("snd.py", code.size(), code.data()) ? 0 : 11;
  });
  ASSERT_TRUE(r.exited) << "the script's process did not exit";
  ASSERT_EQ(r.exitCode, 0) << "the script stopped; see its traceback";
  ASSERT_TRUE(dir.exists("finished.txt")) << "the script did not reach its end";
  EXPECT_EQ(dir.read("failures.txt"), "");
}

}  // namespace
