// The application core's start-up and its idle frame.
//
// BM_StartUpToFirstFrame: the entry point's steps in this process on the bench's data directory
// (the demo data with a start-up script of the bench): pack registration, the script-library
// check, the application object, the interpreter with the native modules, the window and device
// (app.Create), then frames until the first is presented. Reported: "startup_ms" and the shares of
// "packs", "interpreter" and "device" in it, and "resident_mib" after 100 more frames.
//
// BM_ClientProcessToFirstFrame: the built client as a player starts it (shell, updater skipped,
// game thread, everything above), headless; the bench's start-up script marks the second frame's
// update (the first frame is presented by then) and the resident memory after 100 frames.
// Reported: "to_first_frame_ms" from the process start, "resident_mib".
//
// BM_IdleFrame: one frame of the idle demo interface (no windows, a script mouse handler whose
// Update and Render do nothing), without the sleep. Reported per frame, in thread CPU time: the
// whole frame ("frame_us"), the passes it calls measured alone in the same run ("passes_us": the
// window manager's update and render passes, the mouse handler's two script calls, the frame's
// begin, clear, interface state, end and present), and the loop's own share ("loop_own_us", the
// difference: clock, statistics, keyboard, cursor, camera, resources, pacing).
//
// app_bench runs on the null GL driver (the code's own costs: read BM_IdleFrame there);
// app_bench_mesa on Mesa (the real driver: read the start-up figures there). No goals.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "ActorResourceKinds.h"
#include "GraphicResourceKinds.h"
#include "MainScript.h"
#include "ModelResourceKinds.h"
#include "NerimHost.h"
#include "PackInitialize.h"
#include "PyLibCheck.h"
#include "PythonApplication.h"
#include "PythonLauncher.h"
#include "PythonUtils.h"
#include "ResourceManager.h"
#include "VornPackManager.h"
#include "WorldResourceKinds.h"
#include "ZibarPlatformIOS.h"
#include "lzo.h"
#if NERIM_NULL_GL
#include "NullGl.h"
#endif

extern "C" int Py_NoSiteFlag;
extern "C" int Py_IgnoreEnvironmentFlag;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kWidth = 1280;
constexpr int kHeight = 720;

double Seconds(Clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

double ThreadCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

double ResidentMiB() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

void NoSleep(DWORD) {}

// The client's start in this process, once: the steps of the entry point, timed.
struct Client {
  bool Start() {
#if NERIM_NULL_GL
    if (!nerim::nullgl::SystemGlLibrary().empty()) return Fail("a system GL library is loaded");
#endif
    if (chdir(NERIM_BENCH_APP_DATA) != 0) return Fail("no bench data directory");
    Py_NoSiteFlag = 1;
    Py_IgnoreEnvironmentFlag = 1;
    window = nerim::host::NativeWindow_CreateHeadless(kWidth, kHeight);
    if (!window) return Fail("no window");
    NerimIOS_PostWindow(window, kWidth, kHeight);
    ZibarPlatform_PumpEvents(5000);

    const Clock::time_point t0 = Clock::now();
    if (!PackInitialize("pack")) return Fail("the archives did not register");
    const Clock::time_point t1 = Clock::now();
    if (checkPyLibDir("./lib")) return Fail("the script library does not match");
    RegisterGraphicResourceKinds();
    RegisterModelResourceKinds();
    RegisterWorldResourceKinds();
    RegisterActorResourceKinds();
    app = std::make_unique<CPythonApplication>();
    app->Initialize(nullptr);
    const Clock::time_point t2 = Clock::now();
    host = std::make_unique<CPythonLauncher>();
    if (!host->Create("vorn.python")) return Fail("no interpreter");
    for (const SScriptModule* module = RunMainScript_Modules(); module->init; ++module) module->init();
    const Clock::time_point t3 = Clock::now();
    if (!app->Create(nullptr, "Nerim", kWidth, kHeight, 1)) return Fail("no window or device");
    const Clock::time_point t4 = Clock::now();
    while (app->GetDrawnFrames() == 0) Frame();
    const Clock::time_point t5 = Clock::now();

    startup = Seconds(t5 - t0);
    packShare = Seconds(t1 - t0) / startup;
    interpreterShare = Seconds(t3 - t2) / startup;
    deviceShare = Seconds(t4 - t3) / startup;
    return true;
  }

  // One pass of the loop: the waiting messages, else a frame.
  void Frame() {
    while (app->IsMessage()) app->MessageProcess();
    app->Process();
  }

  bool Fail(const char* why) {
    error = why;
    return false;
  }

  static Client* Get(std::string* error) {
    static Client client;
    static const bool ready = client.Start();
    if (!ready) *error = client.error;
    return ready ? &client : nullptr;
  }

  // The client's own order of ending: the application's and the interpreter's objects, then the
  // device and the application; the archives last.
  ~Client() {
    if (app && host) {
      app->Clear();
      host->Clear();
      host.reset();
      app->Destroy();
    }
    app.reset();
  }

  nerim::host::NativeWindow* window = nullptr;
  // The archives outlive the application, as in the client's own start.
  CLZO lzo;
  CVornPackManager packs;
  std::unique_ptr<CPythonApplication> app;
  std::unique_ptr<CPythonLauncher> host;
  double startup = 0, packShare = 0, interpreterShare = 0, deviceShare = 0;
  std::string error;
};

void BM_StartUpToFirstFrame(benchmark::State& state) {
  std::string error;
  Client* client = Client::Get(&error);
  if (!client) {
    state.SkipWithError(error.c_str());
    return;
  }
  for (auto _ : state) state.SetIterationTime(client->startup);
  for (int i = 0; i < 100; ++i) client->Frame();
  state.counters["startup_ms"] = client->startup * 1000.0;
  state.counters["packs"] = client->packShare;
  state.counters["interpreter"] = client->interpreterShare;
  state.counters["device"] = client->deviceShare;
  state.counters["resident_mib"] = ResidentMiB();
}
BENCHMARK(BM_StartUpToFirstFrame)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// The marks the bench's start-up script left, by key.
std::string Mark(const std::string& marks, const std::string& key) {
  std::istringstream in(marks);
  for (std::string line; std::getline(in, line);)
    if (line.rfind(key + "=", 0) == 0) return line.substr(key.size() + 1);
  return "";
}

void BM_ClientProcessToFirstFrame(benchmark::State& state) {
  double toFirstFrame = 0, resident = 0;
  for (auto _ : state) {
    const fs::path dir = fs::temp_directory_path() / ("nerim-app-bench-" + std::to_string(getpid()));
    std::error_code ec;
    fs::remove_all(dir, ec);
    const bool made = fs::create_directories(dir / "keychain", ec);
    if (made) fs::copy(NERIM_BENCH_APP_DATA, dir / "data", fs::copy_options::recursive, ec);
    if (!made || ec) {
      state.SkipWithError("cannot copy the bench data");
      return;
    }
    const std::string data = (dir / "data").string();
    const std::string keychain = (dir / "keychain").string();
    const double start =
        std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    const pid_t child = fork();
    if (child == 0) {
      execl(NERIM_BENCH_CLIENT, NERIM_BENCH_CLIENT, "--headless", "--size", "1280x720", "--data",
            data.c_str(), "--keychain", keychain.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    std::ifstream in(dir / "data" / "bench.txt");
    std::stringstream marks;
    marks << in.rdbuf();
    fs::remove_all(dir, ec);
    const std::string firstFrame = Mark(marks.str(), "first_frame");
    const std::string kib = Mark(marks.str(), "resident_kib");
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || firstFrame.empty() || kib.empty()) {
      state.SkipWithError("the client did not run to its 100th frame");
      return;
    }
    toFirstFrame = std::atof(firstFrame.c_str()) - start;
    resident = std::atof(kib.c_str()) / 1024.0;
    state.SetIterationTime(toFirstFrame);
  }
  state.counters["to_first_frame_ms"] = toFirstFrame * 1000.0;
  state.counters["resident_mib"] = resident;
}
BENCHMARK(BM_ClientProcessToFirstFrame)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_IdleFrame(benchmark::State& state) {
  std::string error;
  Client* client = Client::Get(&error);
  if (!client) {
    state.SkipWithError(error.c_str());
    return;
  }
  const char* script =
      "import app\n"
      "class IdleMouse(object):\n"
      "    def Update(self, x, y):\n"
      "        pass\n"
      "    def Render(self):\n"
      "        pass\n"
      "idle_mouse = IdleMouse()\n"
      "app.SetMouseHandler(idle_mouse)\n";
  if (!client->host->RunMemoryTextFile("idle", std::strlen(script), script)) {
    state.SkipWithError("the mouse handler did not load");
    return;
  }
  PyObject* handler = PyDict_GetItemString(PyModule_GetDict(PyImport_AddModule("__main__")), "idle_mouse");
  CPythonApplication::SetSleepFunction(NoSleep);
  UI::CWindowManager& manager = UI::CWindowManager::Instance();
  CPythonGraphic& graphic = CPythonGraphic::Instance();

  constexpr int kFrames = 200;
  double frames = 0, passes = 0;
  int64_t count = 0;
  for (auto _ : state) {
    const double t0 = ThreadCpuSeconds();
    for (int i = 0; i < kFrames; ++i) client->Frame();
    const double t1 = ThreadCpuSeconds();
    for (int i = 0; i < kFrames; ++i) {
      PyCallClassMemberFunc(handler, "Update", ZibarPy_BuildValue("(ii)", 0, 0));
      manager.Update();
      if (CScreen::Begin()) {
        CScreen::ClearDepthBuffer();
        graphic.SetInterfaceRenderState();
        manager.Render();
        PyCallClassMemberFunc(handler, "Render", nullptr);
        CScreen::End();
        CScreen::Show(nullptr);
      }
    }
    const double t2 = ThreadCpuSeconds();
    frames += t1 - t0;
    passes += t2 - t1;
    count += kFrames;
    state.SetIterationTime(t1 - t0);
  }
  CPythonApplication::SetSleepFunction(nullptr);
  const double frameUs = frames / static_cast<double>(count) * 1e6;
  const double passesUs = passes / static_cast<double>(count) * 1e6;
  state.counters["frame_us"] = frameUs;
  state.counters["passes_us"] = passesUs;
  state.counters["loop_own_us"] = frameUs - passesUs;
  state.SetItemsProcessed(count);
}
BENCHMARK(BM_IdleFrame)->UseManualTime()->Unit(benchmark::kMicrosecond)->MinTime(1.0);

}  // namespace
