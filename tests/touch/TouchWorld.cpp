#include "TouchWorld.h"

#include <gtest/gtest.h>
#include <time.h>

#include <cstdio>
#include <sstream>
#include <thread>

#include "Camera.h"
#include "PythonApplicationModule.h"
#include "PythonLauncher.h"
#include "PythonSystemModule.h"
#include "TempDir.h"
#include "ZibarMobileModules.h"

extern "C" int Py_NoSiteFlag;
extern "C" int Py_IgnoreEnvironmentFlag;

namespace {

const unsigned* g_monotonic = nullptr;
// The test's clock is the game thread's (the thread the tests run on). The sound engine's audio
// thread paces its null device by the monotonic clock and keeps the real one: a held test clock
// would hold it in its wait for the next period for ever.
const std::thread::id g_gameThread = std::this_thread::get_id();
std::vector<std::string> g_cameraCalls;
bool g_inTouchUpdate = false;

// Only the gesture engine's calls: the application places the camera every frame too.
void Note(const std::string& call) {
  if (g_inTouchUpdate) g_cameraCalls.push_back(call);
}

}  // namespace

extern "C" {

int __real_clock_gettime(clockid_t clock, timespec* out);
int __wrap_clock_gettime(clockid_t clock, timespec* out) {
  if (clock != CLOCK_MONOTONIC || std::this_thread::get_id() != g_gameThread || !g_monotonic)
    return __real_clock_gettime(clock, out);
  out->tv_sec = *g_monotonic / 1000;
  out->tv_nsec = static_cast<long>(*g_monotonic % 1000) * 1000000L;
  return 0;
}

void __real__Z17ZibarTouch_Updatev();
void __wrap__Z17ZibarTouch_Updatev() {
  g_inTouchUpdate = true;
  __real__Z17ZibarTouch_Updatev();
  g_inTouchUpdate = false;
}

void __real__ZN7CCamera9BeginDragEii(CCamera* self, int x, int y);
void __wrap__ZN7CCamera9BeginDragEii(CCamera* self, int x, int y) {
  Note("BeginDrag(" + std::to_string(x) + "," + std::to_string(y) + ")");
  __real__ZN7CCamera9BeginDragEii(self, x, y);
}

bool __real__ZN7CCamera4DragEiiP8tagPOINT(CCamera* self, int x, int y, POINT* cursor);
bool __wrap__ZN7CCamera4DragEiiP8tagPOINT(CCamera* self, int x, int y, POINT* cursor) {
  Note("Drag(" + std::to_string(x) + "," + std::to_string(y) + ")");
  return __real__ZN7CCamera4DragEiiP8tagPOINT(self, x, y, cursor);
}

bool __real__ZN7CCamera7EndDragEv(CCamera* self);
bool __wrap__ZN7CCamera7EndDragEv(CCamera* self) {
  Note("EndDrag");
  return __real__ZN7CCamera7EndDragEv(self);
}

void __real__ZN7CCamera5WheelEi(CCamera* self, int delta);
void __wrap__ZN7CCamera5WheelEi(CCamera* self, int delta) {
  Note("Wheel(" + std::to_string(delta) + ")");
  __real__ZN7CCamera5WheelEi(self, delta);
}

void __real__ZN7CCamera21RotateEyeAroundTargetEff(CCamera* self, float pitch, float roll);
void __wrap__ZN7CCamera21RotateEyeAroundTargetEff(CCamera* self, float pitch, float roll) {
  char text[64];
  std::snprintf(text, sizeof text, "Rotate(%.2f)", pitch);
  Note(text);
  if (roll != 0.0f) Note("roll " + std::to_string(roll));
  __real__ZN7CCamera21RotateEyeAroundTargetEff(self, pitch, roll);
}

}  // extern "C"

namespace nerim::test::touch {
namespace {

// One interpreter for the process, never finalised: Python 2.7's finalisation leaves script
// objects behind that the leak checker would report as ours.
class ScriptEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    Py_NoSiteFlag = 1;
    Py_IgnoreEnvironmentFlag = 1;
    host_ = new CPythonLauncher;
    ASSERT_TRUE(host_->Create("touch-tests"));
    // The desktop modules first, then the additions, as the start-up registers them.
    initapp();
    initsystemSetting();
    ZibarMobile_InitPythonModules();
    ASSERT_TRUE(RunScript(ReadFile(std::string(NERIM_TOUCH_TEST_SCRIPTS) + "/recorders.py")));
  }

 private:
  CPythonLauncher* host_ = nullptr;
};

[[maybe_unused]] const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new ScriptEnvironment);

}  // namespace

bool RunScript(const std::string& code) {
  PyObject* dict = PyModule_GetDict(PyImport_AddModule("__main__"));
  PyObject* result = PyRun_String(code.c_str(), Py_file_input, dict, dict);
  if (!result) {
    PyErr_Print();
    return false;
  }
  Py_DECREF(result);
  return true;
}

std::vector<std::string> TakeLog() {
  std::vector<std::string> lines;
  std::istringstream in(Eval("take_log()"));
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

void SetMonotonic(const unsigned* milliseconds) {
  g_monotonic = milliseconds;
}

std::vector<std::string> TakeCameraCalls() {
  std::vector<std::string> taken;
  taken.swap(g_cameraCalls);
  return taken;
}

}  // namespace nerim::test::touch
