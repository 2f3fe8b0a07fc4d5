// The module background as the scripts call it: scripts/modules/background.py walks the world through
// the module alone (before a map, into map A, heights, view distances, the range errors, snow frames,
// into map B, an environment file registered over the current record, Destroy) and asserts in
// Python. The application runs on the recording Direct3D 9 fake over the small world of the
// application's tests; the interpreter starts in a child process with the test-only module bgprobe
// for what only the native side sees (the expected heights, the current record's fog, the snow, the
// map's switches) and for the frames' clock and scene.
#include <Python.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "BackgroundWorld.h"
#include "ChildProcess.h"
#include "EnvironmentData.h"
#include "PythonApplicationModule.h"
#include "PythonBackgroundModule.h"
#include "PythonDbgModule.h"
#include "PythonLauncher.h"
#include "PythonSystemModule.h"
#include "StateManager.h"

namespace {

using nerim::test::app::WorldApplicationTest;

CPythonBackground& ProbedBackground() {
  return *CSingleton<CPythonBackground>::ms_singleton;
}

PyObject* bgprobeExpectedHeight(PyObject*, PyObject* args) {
  float x = 0, y = 0;
  if (!PyArg_ParseTuple(args, "ff", &x, &y)) return nullptr;
  return PyFloat_FromDouble(nerim::test::app::WorldTestHeight(x, y));
}

PyObject* bgprobeEnvironmentFog(PyObject*, PyObject*) {
  const SEnvironmentData* record = ProbedBackground().GetCurrentEnvironmentData();
  if (!record) Py_RETURN_NONE;
  return Py_BuildValue("(fff)", record->fFogNearDistance, record->fFogFarDistance, record->v3SkyBoxScale.x);
}

PyObject* bgprobeSnowCount(PyObject*, PyObject*) {
  return PyInt_FromLong(static_cast<long>(ProbedBackground().GetSnowEnvironment().GetParticleCount()));
}

// One frame of the game clock (17 and 16 ms in turn) and a scene for the script's drawing calls.
PyObject* bgprobeBeginFrame(PyObject*, PyObject*) {
  static int s_frame = 0;
  nerim::test::app::g_now += (++s_frame % 2) ? 17 : 16;
  CTimer::Instance().Advance();
  if (!CStateManager::Instance().BeginScene()) Py_RETURN_FALSE;
  Py_RETURN_TRUE;
}

PyObject* bgprobeEndFrame(PyObject*, PyObject*) {
  CStateManager::Instance().EndScene();
  Py_RETURN_NONE;
}

PyObject* bgprobeMap(PyObject*, PyObject*) {
  CPythonBackground& background = ProbedBackground();
  if (!background.IsMapOutdoor()) Py_RETURN_NONE;
  CMapOutdoor& map = background.GetMapOutdoorRef();
  int mask = 0;
  for (int part = 0; part < CMapOutdoor::PART_NUM; ++part)
    if (map.IsVisiblePart(part)) mask |= 1 << part;
  return Py_BuildValue("{s:i,s:i,s:i,s:i}", "parts", mask, "splatLimit", map.GetSplatLimit(), "sort",
                       static_cast<int>(map.GetTerrainRenderSort()), "transparentTree",
                       map.IsTransparentTree() ? 1 : 0);
}

// A call's result with what it wrote to standard error meanwhile (the engine's error traces).
PyObject* bgprobeReported(PyObject*, PyObject* args) {
  PyObject* call = nullptr;
  if (!PyArg_ParseTuple(args, "O", &call)) return nullptr;
  testing::internal::CaptureStderr();
  PyObject* result = PyObject_CallObject(call, nullptr);
  const std::string text = testing::internal::GetCapturedStderr();
  if (!result) return nullptr;
  PyObject* out = Py_BuildValue("(Os)", result, text.c_str());
  Py_DECREF(result);
  return out;
}

PyMethodDef kBackgroundProbeMethods[] = {
    {"ExpectedHeight", bgprobeExpectedHeight, METH_VARARGS, nullptr},
    {"EnvironmentFog", bgprobeEnvironmentFog, METH_VARARGS, nullptr},
    {"SnowCount", bgprobeSnowCount, METH_VARARGS, nullptr},
    {"BeginFrame", bgprobeBeginFrame, METH_VARARGS, nullptr},
    {"EndFrame", bgprobeEndFrame, METH_VARARGS, nullptr},
    {"Map", bgprobeMap, METH_VARARGS, nullptr},
    {"Reported", bgprobeReported, METH_VARARGS, nullptr},
    {nullptr, nullptr, 0, nullptr},
};

std::string BackgroundScriptText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

class BackgroundModuleTest : public WorldApplicationTest {
 protected:
  // Runs scripts/modules/<name> after common.py in a child; the failures it noted, or why it did
  // not finish.
  std::string RunScript(const char* name) {
    const std::string code = BackgroundScriptText(std::string(NERIM_TEST_MODULE_SCRIPTS) + "/common.py") +
                             "\n" + BackgroundScriptText(std::string(NERIM_TEST_MODULE_SCRIPTS) + "/" + name);
    const nerim::test::ChildResult r = nerim::test::RunInChild([&] {
      Py_NoSiteFlag = 1;
      Py_IgnoreEnvironmentFlag = 1;
      CPythonLauncher host;
      if (!host.Create("background-test")) return 10;
      initdbg();
      initapp();
      initsystemSetting();
      initBackground();
      Py_InitModule("appprobe", nullptr);
      Py_InitModule("bgprobe", kBackgroundProbeMethods);
      return host.RunMemoryTextFile(name, code.size(), code.data()) ? 0 : 11;
    });
    if (!r.exited) return "the script's process did not exit";
    if (r.exitCode != 0) return "the script stopped (" + std::to_string(r.exitCode) + "); see its traceback";
    if (!dir_.exists("finished.txt")) return "the script did not reach its end";
    return dir_.read("failures.txt");
  }
};

TEST_F(BackgroundModuleTest, AWalkThroughTheWorldByTheModuleAlone) {
  EXPECT_EQ(RunScript("background.py"), "");
}

}  // namespace
