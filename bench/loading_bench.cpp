// The start-up data loader against its baselines, timed in pairs in the same run: "ratio" is the
// median of the pairs' ratios, "ratio_total" the ratio of the sums.
//
// BM_FrameWhileLoading: a game frame (40 running effects updated and drawn through the graphics
// device) while another thread makes the loading thread's registrations in a loop (indexed
// projectiles whose bomb and attached effects go to the effect manager, the emoticon texts, the two
// line tables), against the same frame with that thread idle. Goal: ratio <= 1.25 on two cores.
// Beside: the game thread's longest wait on the effect or flying manager's lock, in microseconds
// (goal <= 2000), and the registration rounds made.
// BM_LoaderRegistrations: the loading thread's work, begun and joined through CPythonLoading,
// against the same calls in a plain loop on this thread, each from empty managers. Goal: ratio <= 1.2,
// measured in the process's processor time (what the work costs; on a machine shared by many
// builds, a new thread's wait for a processor swamps the wall time, kept beside as ratio_wall).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <ctime>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ActorResourceKinds.h"
#include "CameraManager.h"
#include "EffectManager.h"
#include "EffectResourceKinds.h"
#include "FlyingManager.h"
#include "GraphicImageInstance.h"
#include "LightManager.h"
#include "LoadingLineTables.h"
#include "LoadingTables.h"
#include "MappedFile.h"
#include "PythonLoading.h"
#include "PythonNetworkStream.h"
#include "Screen.h"
#include "StateManager.h"
#include "Timer.h"
#include "support/BenchGraphics.h"
#include "support/BenchScene.h"
#include "support/FramePairs.h"
#include "writers/EffectMeshWriter.h"
#include "writers/EffectScriptWriter.h"
#include "writers/FlyingScriptWriter.h"
#include "writers/ImageWriters.h"

namespace {

using nerim::bench::BenchGraphics;
using Clock = std::chrono::steady_clock;

constexpr int kEffects = 40;
constexpr int kPerEffect = 100;
constexpr int kRounds = 150;  // fresh scripts for the loop of BM_FrameWhileLoading
constexpr uint32_t kStepMs = 16;

uint32_t g_clockMs = 1000;
uint32_t ClockMs() {
  return g_clockMs;
}

std::string RunningEffect() {
  return "BoundingSphereRadius 0\n" +
         nerim::test::ParticleGroup({{"EmitterShape", "3"},
                                     {"EmittingRadius", "60"},
                                     {"TimeEventEmissionCountPerSecond", "0 100000"},
                                     {"TimeEventLifeTime", "0 1000000"},
                                     {"MaxEmissionCount", std::to_string(kPerEffect)},
                                     {"CycleLength", "1000000"},
                                     {"CycleLoopEnable", "0"}},
                                    {{"AttachEnable", "0"}, {"TextureFiles", "spark.png"}});
}

// A projectile script with its bomb and attached effect, under a folder of the data directory.
void WriteProjectile(nerim::test::TempDir& dir, const std::string& folder, const std::string& name) {
  dir.write(folder + name + ".msf",
            nerim::test::FlyingScript({{"BombEffect", name + "_bomb.mse"}},
                                      nerim::test::AttachDataGroup({{"AttachFile", name + "_tail.mse"}})));
  dir.write(folder + name + "_bomb.mse", "BoundingSphereRadius 0\n" +
                                             nerim::test::ParticleGroup({}, {{"TextureFiles", "spark.png"}}) +
                                             nerim::test::MeshGroup({{"MeshFileName", "ring.mde"}}));
  dir.write(folder + name + "_tail.mse",
            "BoundingSphereRadius 0\n" + nerim::test::ParticleGroup({}, {{"TextureFiles", "spark.png"}}));
}

void WriteShared(nerim::test::TempDir& dir, const std::string& folder) {
  const std::vector<uint8_t> png = nerim::test::WritePng(nerim::test::SolidImage(16, 16, 0xFFFFFFFFu));
  dir.write(folder + "spark.png", std::string(png.begin(), png.end()));
  nerim::test::MdeFile mde;
  mde.meshes.push_back(nerim::test::MdeMesh{"ring", "spark.png", {nerim::test::MdeTriangleFrame()}});
  const std::vector<uint8_t> mesh = nerim::test::WriteEffectMesh(mde);
  dir.write(folder + "ring.mde", std::string(mesh.begin(), mesh.end()));
}

std::string Loose(const char* name) {
  const std::string text = name;
  return text.compare(0, 3, "d:/") == 0 ? text.substr(3) : text;
}

double ProcessCpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
}

// The loading thread's steps as plain calls.
void PlainRegistrations(CFlyingManager& flying, CPythonNetworkStream& network) {
  for (const SFlyEffectData& fly : g_vFlyEffectData)
    flying.RegisterIndexedFlyData(fly.index, fly.flyType, fly.file);
  for (const SEmoticonEffectData& emoticon : g_vEmotionEffectData)
    network.RegisterEmoticonString(emoticon.text);
  for (const char* name : {g_stNPCList_FileName, g_stRaceHeight_FileName}) {
    CMappedFile file;
    const void* data = nullptr;
    if (!CVornPackManager::Instance().Get(file, name, &data)) continue;
    SNPCList list;
    std::vector<SRaceHeightRow> heights;
    if (name == g_stNPCList_FileName)
      ParseNPCList(data, file.Size(), &list);
    else
      ParseRaceHeight(data, file.Size(), &heights);
    benchmark::DoNotOptimize(list);
    benchmark::DoNotOptimize(heights);
  }
}

class LoadingBench {
 public:
  static LoadingBench* Get() { return nerim::bench::OpenOnce<LoadingBench>("loading_bench"); }
  const char* Error() const { return gfx_.error(); }

  ~LoadingBench() {
    effects_.reset();
    CEffectInstance::DestroySystem();
    lights_.reset();
  }

  bool Open() {
    if (!gfx_.CheckDriver()) return false;
    gfx_.EnterDirectory();
    if (!gfx_.CreateDevice(256, 256, "NerimLoadingBench")) return false;
    nerim::test::TempDir& dir = gfx_.dir();
    WriteShared(dir, "fx/");
    dir.write("fx/running.mse", RunningEffect());
    for (int round = 0; round < kRounds; ++round)
      for (int i = 0; i < static_cast<int>(kFlyEffectCount); ++i)
        WriteProjectile(dir, "fx/", "r" + std::to_string(round) + "_" + std::to_string(i));
    // The loader's own files.
    for (const SFlyEffectData& fly : g_vFlyEffectData) {
      const std::string loose = Loose(fly.file);
      const std::string folder = loose.substr(0, loose.rfind('/') + 1);
      const std::string name = loose.substr(folder.size(), loose.size() - folder.size() - 4);
      WriteShared(dir, folder);
      WriteProjectile(dir, folder, name);
    }
    std::string npc, heights;
    for (int race = 101; race < 1101; ++race) {
      npc += std::to_string(race) + "\tmonster " + std::to_string(race) + "\n";
      heights += std::to_string(race) + "\t" + std::to_string(100 + race % 50) + ".5\n";
    }
    dir.write(g_stNPCList_FileName, npc);
    dir.write(g_stRaceHeight_FileName, heights);

    gfx_.CreatePacks().SetSearchMode(false);
    RegisterEffectResourceKinds();
    RegisterActorResourceKinds();
    gfx_.CreateResources();
    ELTimer_SetTimeSource(ClockMs);
    timer_ = std::make_unique<CTimer>();
    lights_ = std::make_unique<CLightManager>();
    CGraphicImageInstance::CreateSystem(32);
    effects_ = std::make_unique<CEffectManager>();
    CCameraManager::Instance().GetCurrentCamera()->SetViewParams(
        D3DXVECTOR3(0.0f, -1500.0f, 300.0f), D3DXVECTOR3(0.0f, 0.0f, 0.0f), D3DXVECTOR3(0.0f, 0.0f, 1.0f));
    if (!effects_->RegisterEffect("fx/running.mse")) return gfx_.Fail("the effect did not load");
    for (int i = 0; i < kEffects; ++i) {
      const D3DXVECTOR3 at(-700.0f + 175.0f * (i % 8), 100.0f * (i / 8), 0.0f);
      effects_->CreateEffect("fx/running.mse", at, D3DXVECTOR3(0.0f, 0.0f, 0.0f));
    }
    g_clockMs += 100;
    effects_->Update();
    return true;
  }

  void Frame() {
    g_clockMs += kStepMs;
    effects_->Update();
    CStateManager& state = CStateManager::Instance();
    state.BeginScene();
    effects_->Render();
    state.EndScene();
  }

  CEffectManager& effects() { return *effects_; }

 private:
  BenchGraphics gfx_;
  std::unique_ptr<CTimer> timer_;
  std::unique_ptr<CLightManager> lights_;
  std::unique_ptr<CEffectManager> effects_;
};

void BM_FrameWhileLoading(benchmark::State& state) {
  LoadingBench* bench = LoadingBench::Get();
  if (!bench) {
    state.SkipWithError("no graphics device or effects");
    return;
  }
  CFlyingManager flying;
  CPythonNetworkStream network;
  // The loader works while `active` is set and tells through `idle` that it has stopped.
  std::atomic<bool> active{false}, idle{true}, quit{false};
  std::atomic<int> rounds{0};
  std::thread loader([&] {
    int round = 0;
    while (!quit.load()) {
      if (!active.load() || round >= kRounds) {
        idle.store(true);
        active.wait(false);  // asleep while the frames without it run
        continue;
      }
      idle.store(false);
      // One round of the thread's calls, on fresh scripts.
      for (int i = 0; i < static_cast<int>(kFlyEffectCount) && active.load(); ++i)
        flying.RegisterIndexedFlyData(
            static_cast<uint32_t>(1000 * (round + 1) + i), 0,
            ("fx/r" + std::to_string(round) + "_" + std::to_string(i) + ".msf").c_str());
      if (network.GetEmoticonStrings().size() + kEmotionEffectCount <=
          CPythonNetworkStream::kEmoticonStringMax)
        for (const SEmoticonEffectData& emoticon : g_vEmotionEffectData)
          network.RegisterEmoticonString(emoticon.text);
      SNPCList list;
      CMappedFile file;
      const void* data = nullptr;
      if (CVornPackManager::Instance().Get(file, g_stNPCList_FileName, &data))
        ParseNPCList(data, file.Size(), &list);
      ++round;
      rounds.store(round);
    }
  });

  for (int i = 0; i < 5; ++i) bench->Frame();
  double longest = 0;
  auto probe = [&] {
    for (int i = 0; i < 4; ++i) {
      const auto t0 = Clock::now();
      benchmark::DoNotOptimize(bench->effects().GetInstanceCount());
      const auto t1 = Clock::now();
      benchmark::DoNotOptimize(flying.GetFlyingDataCount());
      const auto t2 = Clock::now();
      longest = std::max({longest, std::chrono::duration<double>(t1 - t0).count(),
                          std::chrono::duration<double>(t2 - t1).count()});
    }
  };
  // The pairs by hand: switching the loader on and off stays outside both frames' times.
  std::vector<double> ratios;
  nerim::bench::FramePairTimes times;  // first: the frame while loading; second: the idle one
  for (auto _ : state) {
    active.store(true);
    active.notify_one();
    const auto t0 = Clock::now();
    bench->Frame();
    const double loading = std::chrono::duration<double>(Clock::now() - t0).count();
    probe();
    active.store(false);
    while (!idle.load()) {
    }
    const auto t1 = Clock::now();
    bench->Frame();
    const double idleFrame = std::chrono::duration<double>(Clock::now() - t1).count();
    times.first += loading;
    times.second += idleFrame;
    if (idleFrame > 0) ratios.push_back(loading / idleFrame);
  }
  quit.store(true);
  active.store(true);
  active.notify_one();
  loader.join();
  times.median = nerim::bench::MedianRatio(std::move(ratios));
  nerim::bench::ReportFramePairs(state, times, "loading_ms", "idle_ms");
  state.counters["longest_wait_us"] = 1e6 * longest;
  state.counters["rounds"] = rounds.load();
  state.SetLabel(nerim::bench::kDriverLabel);
  flying.Destroy();
}
BENCHMARK(BM_FrameWhileLoading)->Unit(benchmark::kMillisecond)->Iterations(300)->UseRealTime();

void BM_LoaderRegistrations(benchmark::State& state) {
  LoadingBench* bench = LoadingBench::Get();
  if (!bench) {
    state.SkipWithError("no graphics device or effects");
    return;
  }
  CPythonLoading::SetSleepFunction([](DWORD) {});
  CPythonLoading loading;
  // From empty managers and an empty resource manager each time: what the thread finds at start-up.
  // The teardown runs in the application's order: the managers, then the loader's end (the resources).
  struct Times {
    double wall = 0, cpu = 0;
  };
  auto fresh = [&](auto&& work, bool throughTheLoader) {
    auto flying = std::make_unique<CFlyingManager>();
    auto network = std::make_unique<CPythonNetworkStream>();
    const double cpu0 = ProcessCpuSeconds();
    const auto t0 = Clock::now();
    work(*flying, *network);
    const Times times{std::chrono::duration<double>(Clock::now() - t0).count(), ProcessCpuSeconds() - cpu0};
    flying->Destroy();
    flying.reset();
    network.reset();
    bench->effects().Destroy();
    if (throughTheLoader) {
      loading.EndThreadLoading();
    } else {
      CResourceManager::Instance().Destroy();
      CResourceManager::Instance().DestroyDeletingList();
    }
    return times;
  };
  std::vector<double> ratios, wallRatios;
  nerim::bench::FramePairTimes cpu;  // first: through the loader; second: the plain loop
  double loaderWall = 0, plainWall = 0;
  int run = 0;
  for (auto _ : state) {
    // Each side first in every other pair: neither always finds the other's warm caches.
    Times plain;
    if (run % 2 == 1)
      plain = fresh(
          [](CFlyingManager& flying, CPythonNetworkStream& network) {
            std::lock_guard<std::mutex> lock(CPythonLoading::ms_mutex);
            PlainRegistrations(flying, network);
          },
          false);
    const Times loader = fresh(
        [&](CFlyingManager&, CPythonNetworkStream&) {
          loading.BeginThreadLoading();
          loading.JoinThreadLoading();
        },
        true);
    if (run % 2 == 0)
      plain = fresh(
          [](CFlyingManager& flying, CPythonNetworkStream& network) {
            std::lock_guard<std::mutex> lock(CPythonLoading::ms_mutex);
            PlainRegistrations(flying, network);
          },
          false);
    ++run;
    cpu.first += loader.cpu;
    cpu.second += plain.cpu;
    loaderWall += loader.wall;
    plainWall += plain.wall;
    if (plain.cpu > 0) ratios.push_back(loader.cpu / plain.cpu);
    if (plain.wall > 0) wallRatios.push_back(loader.wall / plain.wall);
  }
  CPythonLoading::SetSleepFunction(nullptr);
  cpu.median = nerim::bench::MedianRatio(std::move(ratios));
  nerim::bench::ReportFramePairs(state, cpu, "loader_cpu_ms", "plain_cpu_ms");
  const double runs = static_cast<double>(state.iterations());
  state.counters["ratio_wall"] = nerim::bench::MedianRatio(std::move(wallRatios));
  state.counters["loader_wall_ms"] = 1e3 * loaderWall / runs;
  state.counters["plain_wall_ms"] = 1e3 * plainWall / runs;
  state.SetLabel(nerim::bench::kDriverLabel);
}
BENCHMARK(BM_LoaderRegistrations)->Unit(benchmark::kMillisecond)->Iterations(30)->UseRealTime();

}  // namespace
