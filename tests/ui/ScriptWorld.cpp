#include "ScriptWorld.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <vector>

#include "PythonDbgModule.h"
#include "PythonLauncher.h"
#include "PythonPackModule.h"
#include "PythonProfilerModule.h"
#include "TempDir.h"
#include "VornPackManager.h"
#include "writers/OverridePackWriter.h"
#include "writers/PlovArchiveWriter.h"

extern "C" int Py_NoSiteFlag;
extern "C" int Py_IgnoreEnvironmentFlag;

namespace nerim::test {

namespace {

std::vector<uint8_t> Bytes(const std::string& text) {
  return std::vector<uint8_t>(text.begin(), text.end());
}

std::string ScriptFile(const char* name) {
  return ReadFile(std::string(NERIM_UI_TEST_SCRIPTS) + "/" + name);
}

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
  void SetUp() override {
    g_world = new World;
    World& w = *g_world;
    const std::string compiled("\x03\xf3\x0d\x0a\0\0\0\0c\0\0\0", 12);  // a ".pyc" starts like this
    std::filesystem::create_directories(w.data->file("pack"));
    PlovArchiveWriter()
        .Add("system.py", Bytes(ScriptFile("system.py")))
        .Add("handlers.py", Bytes(ScriptFile("handlers.py")), PlovStorage::kLz4)
        .Add("pack_test/compiled.pyc", Bytes(compiled))
        .Add("pack_test/upper.PY", Bytes("x = 1\n"))
        .Add("pack_test/script.py.bak", Bytes("backup\n"))
        .Add("pack_test/noextension", Bytes("plain\n"))
        .Add("pack_test/mixed.txt", Bytes("from the archive\n"))
        .WriteTo(w.data->file("pack/ui_tests.ipk"));
    // Archive entries are never empty; 0-byte files come from an override pack.
    w.data->write("mobile/pack/ui_tests.nmp",
                  WriteOverridePack({OverridePackEntry("empty_override.py", ""),
                                     OverridePackEntry("empty_override.txt", "")}));
    w.data->write("mobile/override.py", ScriptFile("override.py"));
    w.data->write("mobile/override_only.txt", "override\n");
    w.data->write("loose.txt", "loose\n");
    w.data->write("lib/builtinsprobe.py", "def Truth():\n    return (TRUE, FALSE)\n");
    ScriptWorld::Get().dir_ = w.data->path();
    if (chdir(w.data->path().c_str()) != 0) FAIL() << "cannot enter " << w.data->path();

    w.packs = std::make_unique<CVornPackManager>();
    w.packs->SetSearchMode(true);
    ASSERT_TRUE(w.packs->RegisterPack("pack/ui_tests.ipk", ""));

    // What the game thread does before the entry point runs.
    Py_NoSiteFlag = 1;
    Py_IgnoreEnvironmentFlag = 1;
    setenv("PYTHONPATH", "/nowhere", 1);  // must not reach the interpreter
    w.host = std::make_unique<CPythonLauncher>();
    SetExceptionSender(&w.sender);
    ASSERT_TRUE(w.host->Create("vorn.python"));
    initpack();
    initdbg();
    initProfiler();
    initglueprobe();
    initwndprobe();
  }

  // The interpreter keeps running to the end of the process: Python 2.7's finalisation leaves the
  // objects of script classes behind unreachable, which the leak checker would report as leaks of
  // ours. Running, all of the interpreter stays reachable, and a reference leak of an object big
  // enough to bypass the interpreter's small-object pools still shows.
  void TearDown() override {
    if (!g_world || chdir("/") != 0) return;
    g_world->data.reset();
  }
};

namespace {
[[maybe_unused]] const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new ScriptEnvironment);
}  // namespace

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
