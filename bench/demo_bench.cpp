// The demo's game frame: the client in this process on the demo data, logged in through the demo's
// own scripts (demonet.py, demoworld.py, and the scripts they import, loaded from the list that
// system.py loads them by, demomodules.py) to nerim-demo-servers on 127.0.0.1, which announce 100
// patrolling and fighting monsters around the main character on "demo_meadow". The session is made
// once per binary; the benchmarks run on it, 1280x720, with the demo's HUD (demohud.py: the status
// board, the minimap, the chat board with 8 lines, the skill bar, name tags on every character).
//
// BM_ScriptedGameFrame: one frame of the loop (the network pass, the mouse handler's Update calling
// the world's update and app.UpdateGame, the window manager's passes with the world window's
// OnRender calling app.RenderGame, present) against the same passes called from C++ in the same
// order (network, camera, UpdateGame, culling, begin, clear, RenderGame, the state popped, end,
// present), timed in pairs (support/FramePairs.h). "ratio" is the script and loop cost over the
// world's work; goal <= 1.1 on the null GL driver (demo_bench). The HUD is left out of both (the
// direct frame has none).
//
// BM_HudFrame: the loop's frame with the HUD against the same frame with the HUD left out (its
// windows hidden, its minimap and name-tag passes off), timed in pairs (the HUD switched between the
// two, untimed). "ratio" is the HUD's cost; goal <= 1.15 on the null GL driver; demo_bench_mesa gives
// the Mesa figures beside it.
//
// BM_FrameTime: five runs of NERIM_BENCH_DEMO_FRAMES frames of the loop (600 unless set) after a
// warm-up, the GL queue drained after each frame so the drawing is in the figure; "frame_ms" is the
// median of the runs' mean frames. Then as many frames with the passes drained one group at a time
// for the split: "terrain_ms" (the map's update, sky, clouds, ground, water, snow, blockers, lens
// flare; "terrain_update_ms", "sky_ms", "ground_ms" and "water_ms" of it), "characters_ms"
// (characters' update, deform, shadows and draw, the player, the previews), "effects_ms" (effects,
// their sounds, projectiles, the map's effects), "interface_ms" (the window manager's update and
// render of its own, without the world window and the HUD), "hud_ms" (the HUD: its name-tag passes
// and what its windows add to the window manager's passes, the split run again with the HUD left out
// for the difference). The runs' frames have the HUD. Goal: frame_ms <= 16.7 on Mesa
// (demo_bench_mesa, llvmpipe).
//
// Standard output is the benchmark's report (--benchmark_format=json must stay JSON): while the
// session runs, what the client prints there (its frame-skip line) goes to standard error with the
// engine's traces.
#include <GLES3/gl3.h>
#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "ActorResourceKinds.h"
#include "CameraManager.h"
#include "GraphicResourceKinds.h"
#include "LocaleService.h"
#include "MainScript.h"
#include "ModelResourceKinds.h"
#include "NerimHost.h"
#include "PackInitialize.h"
#include "PyLibCheck.h"
#include "PythonApplication.h"
#include "PythonLauncher.h"
#include "PythonPlayer.h"
#include "PythonTextTail.h"
#include "RenderTargetManager.h"
#include "VornPackManager.h"
#include "WorldResourceKinds.h"
#include "ZibarPlatformIOS.h"
#include "lzo.h"
#include "support/FramePairs.h"
#if NERIM_NULL_GL
#include "NullGl.h"
#endif

extern "C" int Py_NoSiteFlag;
extern "C" int Py_IgnoreEnvironmentFlag;

namespace demo_bench {

using Clock = std::chrono::steady_clock;

constexpr int kWidth = 1280;
constexpr int kHeight = 720;
constexpr int kMonsters = 100;

double Since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

void NoSleep(DWORD) {}

// Standard output sent to standard error for the scope's life: what the report had written before is
// flushed to it first, and what the client wrote meanwhile is flushed to standard error at the end.
class StdoutToStderr {
 public:
  StdoutToStderr() {
    std::cout.flush();
    std::fflush(stdout);
    saved_ = dup(STDOUT_FILENO);
    if (saved_ >= 0) dup2(STDERR_FILENO, STDOUT_FILENO);
  }
  ~StdoutToStderr() {
    std::fflush(stdout);
    if (saved_ < 0) return;
    dup2(saved_, STDOUT_FILENO);
    close(saved_);
  }
  StdoutToStderr(const StdoutToStderr&) = delete;
  StdoutToStderr& operator=(const StdoutToStderr&) = delete;

 private:
  int saved_ = -1;
};

// The bench's start: the demo's login window (its handlers make the world window once the game is
// entered) and a mouse handler that updates it each frame, as the demo's start-up script does.
constexpr const char* kStartScript = R"(
import imp
import sys
import app
import pack

def bench_load(name):
    module = imp.new_module(name)
    module.__file__ = name + ".py"
    sys.modules[name] = module
    exec compile(pack.Get(name + ".py"), name + ".py", "exec") in module.__dict__
    return module

class BenchMouse(object):
    def __init__(self, window):
        self.window = window
    def Update(self, x, y):
        self.window.update()
    def Render(self):
        self.window.render_held(0, 0)

app.LoadLocaleData(app.GetLocalePath())
app.SetFrameSkip(0)
# The scripts the windows import, from the list the demo's start-up script loads them by.
bench_modules = bench_load("demomodules")
for bench_module in bench_modules.STARTUP + bench_modules.GAME:
    bench_load(bench_module)
bench_window = bench_load("demonet").DemoLoginWindow(%d, %d, %d, %d, bench_load("demoworld"), False,
                                                     chat_module=bench_load("demochat"),
                                                     messenger_module=bench_load("demomessenger"),
                                                     hud_module=bench_load("demohud"))
bench_mouse = BenchMouse(bench_window)
app.SetMouseHandler(bench_mouse)
)";

class Session {
 public:
  static Session* Get(std::string* error) {
    static Session session;
    static const bool ready = session.Start();
    if (!ready) *error = session.error_;
    return ready ? &session : nullptr;
  }

  // The HUD shown or left out; false when the script failed.
  bool ShowHud(bool show) {
    const std::string script = std::string("bench_window.hud.show(") + (show ? "True" : "False") + ")\n";
    return host_->RunMemoryTextFile("demo_bench_hud", script.size(), script.c_str());
  }

  // One pass of the loop, as the client's own.
  void LoopFrame() {
    while (app_->IsMessage()) app_->MessageProcess();
    app_->Process();
  }

  // The loop's world passes called from C++ in the loop's order.
  void DirectFrame() {
    ELTimer_SetFrameMSec();
    CPythonNetworkStream::Instance().Process();
    if (CCamera* camera = CCameraManager::Instance().GetCurrentCamera()) camera->Update();
    app_->UpdateGame();
    CCullingManager::Instance().Update();
    if (CScreen::Begin()) {
      CScreen::ClearDepthBuffer();
      CPythonGraphic& graphic = CPythonGraphic::Instance();
      graphic.SetInterfaceRenderState();
      app_->RenderGame();
      graphic.PopState();
      graphic.SetInterfaceRenderState();
      CScreen::End();
      CScreen::Show(nullptr);
    }
  }

  // The loop's frame with its groups of passes timed one by one, the GL queue drained after each.
  struct Split {
    double characters = 0, effects = 0, interface = 0, hud = 0, frame = 0;
    // The terrain by pass: the map's update, sky and clouds, the ground, water and snow, the
    // blockers and the lens flare's last pass.
    double mapUpdate = 0, sky = 0, ground = 0, water = 0, blockers = 0;
    double Terrain() const { return mapUpdate + sky + ground + water + blockers; }
  };
  // With hud, the HUD's name-tag passes run where the world window runs them.
  void SplitFrame(Split* split, bool hud) {
    const Clock::time_point start = Clock::now();
    ELTimer_SetFrameMSec();
    CPythonNetworkStream::Instance().Process();
    if (CCamera* camera = CCameraManager::Instance().GetCurrentCamera()) camera->Update();
    CPythonBackground& background = CPythonBackground::Instance();
    CPythonCharacterManager& characters = CPythonCharacterManager::Instance();
    CEffectManager& effects = CEffectManager::Instance();
    CFlyingManager& flying = CFlyingManager::Instance();
    CRenderTargetManager& targets = CRenderTargetManager::Instance();
    CPythonGraphic& graphic = CPythonGraphic::Instance();
    UI::CWindowManager& windows = UI::CWindowManager::Instance();
    CPythonTextTail& tags = CPythonTextTail::Instance();
    Clock::time_point t = Clock::now();
    // Adds the time since the last mark, the GL queue drained, to *slot.
    auto mark = [&t](double* slot) {
      glFinish();
      const Clock::time_point now = Clock::now();
      *slot += std::chrono::duration<double>(now - t).count();
      t = now;
    };
    double other = 0;

    windows.Update();
    mark(&split->interface);
    const float fov = CPythonSystem::Instance().IsExtendedFOV() ? 75.0f : 30.0f;
    CGraphicBase::SetPerspective(fov, windows.GetAspect(), 100.0f, background.GetFarClip());
    CScreen::BuildViewFrustum();
    targets.UpdateModels();
    D3DXVECTOR3 position;
    CPythonPlayer::Instance().NEW_GetMainActorPosition(&position);
    mark(&other);
    background.Update(position.x, position.y, position.z);
    mark(&split->mapUpdate);
    CGameEventManager::Instance().SetCenterPosition(position.x, position.y, position.z);
    CGameEventManager::Instance().Update();
    mark(&other);
    characters.Update();
    mark(&split->characters);
    effects.Update();
    effects.UpdateSound();
    flying.Update();
    mark(&split->effects);
    CPythonPlayer::Instance().Update();
    CPythonPlayer::Instance().NEW_GetMainActorPosition(&position);
    app_->SetCenterPosition(position.x, position.y, position.z);
    mark(&split->characters);
    CCullingManager::Instance().Update();
    mark(&other);

    if (CScreen::Begin()) {
      CScreen::ClearDepthBuffer();
      graphic.SetInterfaceRenderState();
      targets.RenderBackgrounds();
      CGraphicBase::SetPerspective(fov, windows.GetAspect(), 100.0f, background.GetFarClip());
      CCullingManager::Instance().Process();
      mark(&other);
      characters.Deform();
      targets.DeformModels();
      background.RenderCharacterShadowToTexture();
      mark(&split->characters);
      graphic.SetGameRenderState();
      graphic.PushState();
      background.RenderSky();
      background.RenderBeforeLensFlare();
      background.RenderCloud();
      mark(&split->sky);
      background.BeginEnvironment();
      background.Render();
      background.SetCharacterDirLight();
      mark(&split->ground);
      characters.Render();
      targets.RenderModels();
      mark(&split->characters);
      background.SetBackgroundDirLight();
      background.RenderWater();
      background.RenderSnow();
      mark(&split->water);
      background.RenderEffect();
      background.EndEnvironment();
      effects.Render();
      flying.Render();
      mark(&split->effects);
      background.BeginEnvironment();
      background.RenderPCBlocker();
      background.EndEnvironment();
      background.RenderAfterLensFlare();
      mark(&split->blockers);
      if (hud) {
        tags.UpdateAllTextTail();
        tags.ShowAllTextTail();
        tags.UpdateShowingTextTail();
        tags.ArrangeTextTail();
        mark(&split->hud);
      }
      graphic.PopState();
      graphic.SetInterfaceRenderState();
      if (hud) {
        tags.Render();
        mark(&split->hud);
      }
      // The interface's own windows (the world window is hidden while the split runs: its passes
      // are the ones above).
      windows.Render();
      mark(&split->interface);
      CScreen::End();
      CScreen::Show(nullptr);
      mark(&other);
    }
    split->frame += Since(start);
  }

  // Hides or shows the demo's world window (the split frame draws the world itself).
  bool ShowWorldWindow(bool show) {
    const std::string script = std::string("import wndMgr\n") + (show ? "wndMgr.Show" : "wndMgr.Hide") +
                               "(bench_window.world.window)\n";
    return host_->RunMemoryTextFile("demo_bench_world", script.size(), script.c_str());
  }

  // The archives outlive the application, as in the client's own start.
  CLZO lzo_;
  CVornPackManager packs_;
  std::unique_ptr<CPythonApplication> app_;
  std::unique_ptr<CPythonLauncher> host_;

 private:
  Session() = default;
  // The client's own order of ending: the application's and the interpreter's objects, then the
  // device and the application.
  ~Session() {
    const StdoutToStderr traces;
    if (app_ && host_) {
      app_->Clear();
      host_->Clear();
      host_.reset();
      app_->Destroy();
    }
    app_.reset();
    if (servers_ > 0) {
      kill(servers_, SIGTERM);
      waitpid(servers_, nullptr, 0);
    }
  }

  bool Fail(std::string why) {
    error_ = std::move(why);
    return false;
  }

  // The demo servers as a child process; their first line names the ports.
  bool StartServers(int* login, int* game) {
    int out[2];
    if (pipe(out) != 0) return Fail("no pipe");
    const std::string characters = std::to_string(kMonsters);
    servers_ = fork();
    if (servers_ == 0) {
      dup2(out[1], STDOUT_FILENO);
      close(out[0]);
      close(out[1]);
      execl(NERIM_BENCH_DEMO_SERVERS, NERIM_BENCH_DEMO_SERVERS, "--wait", "60", "--characters",
            characters.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    close(out[1]);
    FILE* in = fdopen(out[0], "r");
    if (!in) return Fail("no servers' output");
    int mark = 0;
    const bool read = std::fscanf(in, "login %d game %d mark %d", login, game, &mark) == 3;
    // The rest of their output is left to the pipe; they write little more.
    if (!read) return Fail("the demo servers did not start");
    return true;
  }

  bool Start() {
#if NERIM_NULL_GL
    if (!nerim::nullgl::SystemGlLibrary().empty()) return Fail("a system GL library is loaded");
#endif
    int login = 0, game = 0;
    if (!StartServers(&login, &game)) return false;
    if (chdir(NERIM_BENCH_DEMO_DATA) != 0) return Fail("no bench data directory");
    // The data's locale, as the client's start reads it: its game tables load as the demo's do.
    LocaleService_LoadConfig("locale.cfg");
    Py_NoSiteFlag = 1;
    Py_IgnoreEnvironmentFlag = 1;
    nerim::host::NativeWindow* window = nerim::host::NativeWindow_CreateHeadless(kWidth, kHeight);
    if (!window) return Fail("no window");
    NerimIOS_PostWindow(window, kWidth, kHeight);
    ZibarPlatform_PumpEvents(5000);
    if (!PackInitialize("pack")) return Fail("the archives did not register");
    if (checkPyLibDir("./lib")) return Fail("the script library does not match");
    RegisterGraphicResourceKinds();
    RegisterModelResourceKinds();
    RegisterWorldResourceKinds();
    RegisterActorResourceKinds();
    app_ = std::make_unique<CPythonApplication>();
    app_->Initialize(nullptr);
    host_ = std::make_unique<CPythonLauncher>();
    if (!host_->Create("vorn.python")) return Fail("no interpreter");
    for (const SScriptModule* module = RunMainScript_Modules(); module->init; ++module) module->init();
    if (!app_->Create(nullptr, "Nerim", kWidth, kHeight, 1)) return Fail("no window or device");
    char script[2048];
    std::snprintf(script, sizeof script, kStartScript, kWidth, kHeight, login, game);
    if (!host_->RunMemoryTextFile("demo_bench", std::strlen(script), script))
      return Fail("the demo's scripts did not start");
    CPythonApplication::SetSleepFunction(NoSleep);
    // Into the game, then until the servers' monsters are all there (bounded).
    const Clock::time_point start = Clock::now();
    CPythonCharacterManager& characters = CPythonCharacterManager::Instance();
    while (characters.GetAliveCount() < static_cast<size_t>(kMonsters) + 1) {
      if (Since(start) > 60.0) return Fail("the game did not show the servers' characters within 60 s");
      LoopFrame();
      usleep(1000);
    }
    // The chat board with 8 lines, all shown (the edit state keeps them; the view state fades them).
    constexpr const char* kChatLines = R"(
import chat
chat.SetBoardState(chat.CHAT_SET_CHAT_WINDOW, chat.BOARD_STATE_EDIT)
for bench_line in range(8):
    chat.AppendChat(chat.CHAT_TYPE_TALKING, "Bench %d: the wolves are by the lake again" % bench_line)
)";
    if (!host_->RunMemoryTextFile("demo_bench_chat", std::strlen(kChatLines), kChatLines))
      return Fail("the chat board's lines did not go in");
    return true;
  }

  pid_t servers_ = -1;
  std::string error_;
};

int RunFrames() {
  const char* value = std::getenv("NERIM_BENCH_DEMO_FRAMES");
  const int frames = value ? std::atoi(value) : 600;
  return frames > 0 ? frames : 600;
}

void BM_ScriptedGameFrame(benchmark::State& state) {
  const StdoutToStderr traces;
  std::string error;
  Session* session = Session::Get(&error);
  if (!session) {
    state.SkipWithError(error.c_str());
    return;
  }
  if (!session->ShowHud(false)) {
    state.SkipWithError("the HUD cannot be left out");
    return;
  }
  for (int i = 0; i < 60; ++i) session->LoopFrame(), session->DirectFrame();
  const auto times = nerim::bench::TimeFramePairs(
      state, [&] { session->LoopFrame(); }, [&] { session->DirectFrame(); });
  nerim::bench::ReportFramePairs(state, times, "scripted_ms", "direct_ms");
  state.counters["characters"] = static_cast<double>(CPythonCharacterManager::Instance().GetAliveCount());
  session->ShowHud(true);
}
BENCHMARK(BM_ScriptedGameFrame)->Unit(benchmark::kMillisecond)->Iterations(600)->Repetitions(5);

void BM_HudFrame(benchmark::State& state) {
  const StdoutToStderr traces;
  std::string error;
  Session* session = Session::Get(&error);
  if (!session) {
    state.SkipWithError(error.c_str());
    return;
  }
  for (int i = 0; i < 30; ++i) {
    session->ShowHud(true), session->LoopFrame();
    session->ShowHud(false), session->LoopFrame();
  }
  // As TimeFramePairs, with the switch between the two sides left out of their times.
  nerim::bench::FramePairTimes times;
  std::vector<double> ratios;
  for (auto _ : state) {
    state.PauseTiming();
    const bool shown = session->ShowHud(true);
    state.ResumeTiming();
    const Clock::time_point t0 = Clock::now();
    session->LoopFrame();
    const double with = Since(t0);
    state.PauseTiming();
    const bool hidden = session->ShowHud(false);
    state.ResumeTiming();
    const Clock::time_point t1 = Clock::now();
    session->LoopFrame();
    const double without = Since(t1);
    if (!shown || !hidden) {
      state.SkipWithError("the HUD cannot be switched");
      return;
    }
    times.first += with;
    times.second += without;
    if (without > 0) ratios.push_back(with / without);
  }
  times.median = nerim::bench::MedianRatio(std::move(ratios));
  nerim::bench::ReportFramePairs(state, times, "hud_frame_ms", "no_hud_frame_ms");
  state.counters["characters"] = static_cast<double>(CPythonCharacterManager::Instance().GetAliveCount());
  session->ShowHud(true);
}
BENCHMARK(BM_HudFrame)->Unit(benchmark::kMillisecond)->Iterations(600)->Repetitions(5);

void BM_FrameTime(benchmark::State& state) {
  const StdoutToStderr traces;
  std::string error;
  Session* session = Session::Get(&error);
  if (!session) {
    state.SkipWithError(error.c_str());
    return;
  }
  const int frames = RunFrames();
  constexpr int kRuns = 5;
  // The five runs in one benchmark run, so that a slow driver prints as soon as they are done.
  std::vector<double> runs;
  for (auto _ : state) {
    for (int i = 0; i < 30; ++i) session->LoopFrame(), glFinish();
    runs.clear();
    for (int run = 0; run < kRuns; ++run) {
      const Clock::time_point start = Clock::now();
      for (int i = 0; i < frames; ++i) {
        session->LoopFrame();
        glFinish();
      }
      runs.push_back(Since(start) / frames);
    }
    std::sort(runs.begin(), runs.end());
    state.SetIterationTime(runs[kRuns / 2]);
  }
  Session::Split split;
  if (!session->ShowWorldWindow(false)) {
    state.SkipWithError("the world window cannot be hidden");
    return;
  }
  for (int i = 0; i < frames; ++i) session->SplitFrame(&split, true);
  // Again with the HUD left out: the window manager's passes without the HUD's windows.
  Session::Split bare;
  session->ShowHud(false);
  for (int i = 0; i < frames; ++i) session->SplitFrame(&bare, false);
  session->ShowHud(true);
  session->ShowWorldWindow(true);
  const double n = frames;
  state.counters["frame_ms"] = 1e3 * runs[kRuns / 2];
  state.counters["fastest_run_ms"] = 1e3 * runs.front();
  state.counters["slowest_run_ms"] = 1e3 * runs.back();
  state.counters["frames"] = n;
  state.counters["split_frame_ms"] = 1e3 * split.frame / n;
  state.counters["terrain_ms"] = 1e3 * split.Terrain() / n;
  state.counters["terrain_update_ms"] = 1e3 * split.mapUpdate / n;
  state.counters["sky_ms"] = 1e3 * split.sky / n;
  state.counters["ground_ms"] = 1e3 * split.ground / n;
  state.counters["water_ms"] = 1e3 * split.water / n;
  state.counters["characters_ms"] = 1e3 * split.characters / n;
  state.counters["effects_ms"] = 1e3 * split.effects / n;
  state.counters["interface_ms"] = 1e3 * bare.interface / n;
  state.counters["hud_ms"] = 1e3 * (split.hud + split.interface - bare.interface) / n;
  state.counters["characters"] = static_cast<double>(CPythonCharacterManager::Instance().GetAliveCount());
}
BENCHMARK(BM_FrameTime)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace demo_bench
