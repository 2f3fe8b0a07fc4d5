#include "ScriptWorld.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>

#include "PythonLauncher.h"
#include "TempDir.h"
#include "VornPackManager.h"

extern "C" int Py_NoSiteFlag;
extern "C" int Py_IgnoreEnvironmentFlag;

namespace nerim::test {

namespace {

struct World {
  std::unique_ptr<TempDir> data = std::make_unique<TempDir>();
  std::unique_ptr<CVornPackManager> packs;
  std::unique_ptr<CPythonLauncher> host;
  RecordingSender sender;
};

World* g_world = nullptr;

}  // namespace

class ScriptEnvironment : public ::testing::Environment {
 public:
  explicit ScriptEnvironment(ScriptWorld::Room room) : room_(std::move(room)) {}

  void SetUp() override {
    g_world = new World;
    World& w = *g_world;
    ScriptWorld::Get().dir_ = w.data->path();
    if (chdir(w.data->path().c_str()) != 0) FAIL() << "cannot enter " << w.data->path();
    w.packs = std::make_unique<CVornPackManager>();
    w.packs->SetSearchMode(true);
    if (room_.prepare) room_.prepare(*w.data, *w.packs);
    if (::testing::Test::HasFatalFailure()) return;

    // What the game thread does before the entry point runs.
    Py_NoSiteFlag = 1;
    Py_IgnoreEnvironmentFlag = 1;
    setenv("PYTHONPATH", "/nowhere", 1);  // must not reach the interpreter
    w.host = std::make_unique<CPythonLauncher>();
    SetExceptionSender(&w.sender);
    ASSERT_TRUE(w.host->Create("vorn.python"));
    if (room_.modules) room_.modules();
  }

  // The interpreter keeps running to the end of the process: Python 2.7's finalisation leaves the
  // objects of script classes behind unreachable, which the leak checker would report as leaks of
  // ours. Running, all of the interpreter stays reachable, and a reference leak of an object big
  // enough to bypass the interpreter's small-object pools still shows.
  void TearDown() override {
    if (!g_world || chdir("/") != 0) return;
    g_world->data.reset();
  }

 private:
  ScriptWorld::Room room_;
};

bool ScriptWorld::Install(Room room) {
  ::testing::AddGlobalTestEnvironment(new ScriptEnvironment(std::move(room)));
  return true;
}

ScriptWorld& ScriptWorld::Get() {
  static ScriptWorld world;
  return world;
}

CPythonLauncher& ScriptWorld::host() {
  return *g_world->host;
}

RecordingSender& ScriptWorld::sender() {
  return g_world->sender;
}

bool ScriptWorld::Run(const std::string& code, const char* name) {
  return host().RunMemoryTextFile(name, code.size(), code.data());
}

StderrCapture::StderrCapture() {
  std::fflush(stderr);
  ::testing::internal::CaptureStderr();
}

StderrCapture::~StderrCapture() {
  Take();
}

std::string StderrCapture::Take() {
  if (!active_) return "";
  active_ = false;
  std::fflush(stderr);
  return ::testing::internal::GetCapturedStderr();
}

}  // namespace nerim::test
