// The registry of announced actors against the same work in plain code, timed in pairs in the same run
// (support/FramePairs.h): "ratio" is the median of the pairs' ratios.
//
// BM_ActorRegistryUpdate: 1,000 announced actors, 100 of them near the player's character and live,
// every one moving along a long move; the registry's per-frame Update (each record's position along its
// move, truncated, and the view test of the records without a character) against a plain loop over a
// vector of the same records (SNetworkActorData) doing the same interpolation, truncation and distance
// test, with a flag for the live ones. Goal: ratio <= 1.5. The live characters are bare instances (no race):
// the registry's frame asks only whether they are there.
//
// BM_ManagerFrame: a character manager's frame over 100 characters of the fixture's monster race near
// the player's (Update with its transforms and pick, Deform, Render) against a plain loop over a vector
// of the same characters making the same instance calls (update, the advancing checks, transform,
// deform, the draw order's sort, bodies then traces, the pick's sphere tests and sort by the eye's
// distance). Each side's frame is a step of the clock. Goal: ratio <= 1.2, and no allocation per
// frame after the warm-up on the manager's side of its own: the model runtime makes one control for
// each motion started (the wait loops' restarts, about 1.7 a frame here), and they fall in whichever
// side's frame runs first after the clock crosses their end (swap the pair to see them move).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "CameraManager.h"
#include "GraphicBase.h"
#include "NetworkActorManager.h"
#include "PythonBackground.h"
#include "PythonCharacterManager.h"
#include "Screen.h"
#include "Timer.h"
#include "characters/CharacterWorld.h"
#include "support/AllocationCount.h"
#include "support/BenchGraphics.h"
#include "support/BenchScene.h"
#include "support/FramePairs.h"

namespace characters_manager_bench {

constexpr int kActors = 1000;
constexpr int kCharacters = 100;
constexpr int kLive = 100;
constexpr DWORD kMoveMs = 1000000;

uint32_t g_clockMs = 1000;
uint32_t Clock() {
  return g_clockMs;
}

// A plain record: the registry's own record and a flag for a live character.
struct PlainActor {
  SNetworkActorData data;
  bool live = false;
};

LONG PlainTruncate(float value, LONG a, LONG b) {
  if (std::isnan(value)) return a;
  const double kept = std::clamp(std::trunc(static_cast<double>(value)), static_cast<double>(std::min(a, b)),
                                 static_cast<double>(std::max(a, b)));
  return static_cast<LONG>(kept);
}

bool PlainVisible(LONG x, LONG y) {
  const int64_t bound = CHAR_STAGE_VIEW_BOUND;
  const int64_t dx = x, dy = y;  // the main character stands at the origin
  if (dx <= -bound || dx >= bound || dy <= -bound || dy >= bound) return false;
  return dx * dx + dy * dy < bound * bound;
}

// The registry with its records put in place directly: the bench's characters have no race to be
// made from, so the announcements' own creation is not what is timed.
class BenchRegistry : public CNetworkActorManager {
 public:
  void Put(const SNetworkActorData& data) { m_kNetActorDict[data.m_dwVID] = data; }
};

class RegistryBench {
 public:
  RegistryBench() {
    ELTimer_SetTimeSource(Clock);
    manager_ = std::make_unique<CPythonCharacterManager>();
    registry_ = std::make_unique<BenchRegistry>();
    registry_->SetMainActorVID(1);
    manager_->RegisterInstance(1);
    manager_->SetMainInstance(1);
    for (int i = 0; i < kActors; ++i) {
      const DWORD vid = static_cast<DWORD>(i + 2);
      // The live ones within 2,000 units, the others from 25,000 on, all moving outward.
      const bool live = i < kLive;
      const float angle = static_cast<float>(i) * 0.37f;
      const float radius =
          live ? 500.0f + static_cast<float>(i) * 15.0f : 25000.0f + static_cast<float>(i) * 30.0f;
      SNetworkActorData data;
      data.m_dwVID = vid;
      data.m_bType = 0;
      data.m_stName = "actor";
      data.SetPosition(static_cast<LONG>(radius * std::cos(angle)),
                       static_cast<LONG>(radius * std::sin(angle)));
      data.m_lDstX = data.m_lSrcX + static_cast<LONG>(std::cos(angle) * 900.0f);
      data.m_lDstY = data.m_lSrcY + static_cast<LONG>(std::sin(angle) * 900.0f);
      data.m_dwMoveStartTime = g_clockMs;
      data.m_dwMoveDuration = kMoveMs;
      plain_.push_back({data, live});
      // The live ones have their (bare) character; the far ones never make one.
      if (live) manager_->RegisterInstance(vid);
    }
  }
  ~RegistryBench() {
    registry_.reset();
    manager_->Destroy();
    manager_.reset();
  }

  void Announce() {
    for (const PlainActor& plain : plain_) registry_->Put(plain.data);
  }

  void RegistryFrame() {
    g_clockMs += 16;
    registry_->Update();
  }
  void PlainFrame() {
    const DWORD now = g_clockMs;
    for (PlainActor& plain : plain_) {
      SNetworkActorData& a = plain.data;
      const DWORD elapsed = now - a.m_dwMoveStartTime;
      if (elapsed >= a.m_dwMoveDuration) {
        a.m_lCurX = a.m_lDstX;
        a.m_lCurY = a.m_lDstY;
      } else {
        const float rate = static_cast<float>(elapsed) / static_cast<float>(a.m_dwMoveDuration);
        const float dx = static_cast<float>(static_cast<int64_t>(a.m_lDstX) - a.m_lSrcX);
        const float dy = static_cast<float>(static_cast<int64_t>(a.m_lDstY) - a.m_lSrcY);
        a.m_lCurX = PlainTruncate(static_cast<float>(a.m_lSrcX) + dx * rate, a.m_lSrcX, a.m_lDstX);
        a.m_lCurY = PlainTruncate(static_cast<float>(a.m_lSrcY) + dy * rate, a.m_lSrcY, a.m_lDstY);
      }
      if (!plain.live && PlainVisible(a.m_lCurX, a.m_lCurY)) plain.live = true;
    }
    benchmark::DoNotOptimize(plain_.data());
  }
  size_t LiveCount() const { return manager_->GetAliveCount() - 1; }

  std::unique_ptr<CPythonCharacterManager> manager_;
  std::unique_ptr<BenchRegistry> registry_;
  std::vector<PlainActor> plain_;
};

void BM_ActorRegistryUpdate(benchmark::State& state) {
  RegistryBench bench;
  bench.Announce();
  for (int i = 0; i < 60; ++i) bench.RegistryFrame(), bench.PlainFrame();
  const auto times = nerim::bench::TimeFramePairs(
      state, [&] { bench.RegistryFrame(); }, [&] { bench.PlainFrame(); });
  nerim::bench::ReportFramePairs(state, times, "registry_ms", "plain_ms");
  state.counters["live"] = static_cast<double>(bench.LiveCount());
  state.counters["records"] = static_cast<double>(bench.registry_->GetActorCount());
}
BENCHMARK(BM_ActorRegistryUpdate)->Unit(benchmark::kMicrosecond)->Iterations(2000);

// ---- the manager's frame

class ManagerBench {
 public:
  ~ManagerBench() {
    manager_.reset();
    world_.reset();
  }
  const char* Error() const { return gfx_.error() ? gfx_.error() : error_; }

  bool Open() {
    if (!gfx_.CheckDriver()) return false;
    if (!gfx_.CreateDevice(256, 256, "NerimCharacterManagerBench")) return false;
    nerim::test::characters::CharacterWorld::Options options;
    options.fakeDevice = false;
    options.effects = false;
    nerim::test::world::MapBuilder map("manager_bench_map", 1, 1);
    map.pictures = nerim::test::world::MapBuilder::Pictures::kPng;
    map.shadowTexture = false;
    map.miniMap = false;
    map.height = [](double, double) { return 1000.0; };
    options.map = map;
    options.warpX = 12800;
    options.warpY = 12800;
    world_ = std::make_unique<nerim::test::characters::CharacterWorld>(std::move(options));
    world_->player().record = false;
    world_->tails().record = false;
    manager_ = std::make_unique<CPythonCharacterManager>();
    using nerim::test::characters::CharacterWorld;
    CInstanceBase::SCreateData main = CharacterWorld::Player(1, 12800, 12800);
    main.m_isMain = true;
    if (!manager_->CreateInstance(main)) return Fail("the main character was not made");
    for (int i = 1; i < kCharacters; ++i) {
      const LONG x = 12800 + (i % 10) * 120 - 600, y = 12800 + (i / 10) * 120 - 600;
      if (!manager_->CreateInstance(CharacterWorld::Monster(static_cast<DWORD>(100 + i),
                                                            nerim::test::characters::kMonsterRace, x, y)))
        return Fail("a character was not made");
    }
    manager_->ForEachInstance([this](CInstanceBase& instance) {
      plain_.push_back(&instance);
      return true;
    });
    nerim::bench::LookAt(D3DXVECTOR3(12800.0f, -12800.0f - 1500.0f, 1500.0f),
                         D3DXVECTOR3(12800.0f, -12800.0f, 0.0f));
    // A pick ray through a row of the crowd, at the monsters' defending spheres over the ground (500 up).
    CGraphicBase::ms_Ray.start = D3DXVECTOR3(12000.0f, -12800.0f, 650.0f);
    CGraphicBase::ms_Ray.direction = D3DXVECTOR3(1.0f, 0.0f, 0.0f);
    return true;
  }

  void ManagerFrame() {
    world_->Advance(8);
    CScreen::Begin();
    manager_->Update();
    manager_->Deform();
    manager_->Render();
    CScreen::End();
  }

  void PlainFrame() {
    world_->Advance(8);
    CPythonBackground& background = CPythonBackground::Instance();
    CInstanceBase* main = manager_->GetMainInstancePtr();
    CScreen::Begin();
    for (CInstanceBase* instance : plain_) {
      instance->Update();
      // The same fade test as the manager's (nobody is that far here).
      if (instance != main && instance->NEW_GetDistanceFromDestInstanceSquared(*main) > 20010.0f * 20010.0f)
        benchmark::DoNotOptimize(instance);
    }
    for (CInstanceBase* instance : plain_) {
      instance->CheckAdvancing();
      if (instance->IsPushing()) background.CheckAdvancing(instance);
    }
    background.CheckAdvancing(main);
    for (CInstanceBase* instance : plain_) instance->Transform();
    // The pick: sphere tests, then the eye's distance.
    D3DXVECTOR3 eye = CCameraManager::Instance().GetCurrentCamera()->GetEye();
    eye.y = -eye.y;
    picks_.clear();
    for (CInstanceBase* instance : plain_) {
      if (!instance->CanPickInstance() || !instance->IntersectDefendingSphere()) continue;
      const D3DXVECTOR3 gap = instance->NEW_GetCurPixelPositionRef() - eye;
      picks_.push_back({instance, D3DXVec3LengthSq(&gap)});
    }
    std::sort(picks_.begin(), picks_.end(),
              [](const Pick& a, const Pick& b) { return a.distance < b.distance; });
    for (const Pick& pick : picks_)
      if (pick.instance != main && pick.instance->IntersectBoundingBox()) break;
    for (CInstanceBase* instance : plain_) instance->Deform();
    draw_.assign(plain_.begin(), plain_.end());
    std::sort(draw_.begin(), draw_.end(),
              [](CInstanceBase* a, CInstanceBase* b) { return a->LessRenderOrder(b); });
    for (CInstanceBase* instance : draw_) instance->Render();
    for (CInstanceBase* instance : draw_) instance->RenderTrace();
    CScreen::End();
  }

  size_t Picked() {
    DWORD vid = 0;
    return manager_->OLD_GetPickedInstanceVID(&vid) ? vid : 0;
  }

 private:
  struct Pick {
    CInstanceBase* instance;
    float distance;
  };
  bool Fail(const char* why) {
    error_ = why;
    return false;
  }

  nerim::bench::BenchGraphics gfx_;
  std::unique_ptr<nerim::test::characters::CharacterWorld> world_;
  std::unique_ptr<CPythonCharacterManager> manager_;
  std::vector<CInstanceBase*> plain_;
  std::vector<CInstanceBase*> draw_;
  std::vector<Pick> picks_;
  const char* error_ = nullptr;
};

void BM_ManagerFrame(benchmark::State& state) {
  // Its own world for the run, gone before the next benchmark.
  auto bench = std::make_unique<ManagerBench>();
  if (!bench->Open()) {
    state.SkipWithError(bench->Error() ? bench->Error() : "no graphics device or characters");
    return;
  }
  for (int i = 0; i < 120; ++i) bench->ManagerFrame(), bench->PlainFrame();
  uint64_t managerAllocations = 0, plainAllocations = 0;
  const auto times = nerim::bench::TimeFramePairs(
      state, [&] { nerim::bench::CountAllocationsOf(&managerAllocations, [&] { bench->ManagerFrame(); }); },
      [&] { nerim::bench::CountAllocationsOf(&plainAllocations, [&] { bench->PlainFrame(); }); });
  nerim::bench::ReportFramePairs(state, times, "manager_ms", "plain_ms");
  const double frames = static_cast<double>(state.iterations());
  state.counters["manager_allocs_per_frame"] = static_cast<double>(managerAllocations) / frames;
  state.counters["plain_allocs_per_frame"] = static_cast<double>(plainAllocations) / frames;
  state.counters["picked_vid"] = static_cast<double>(bench->Picked());
  state.SetLabel(nerim::bench::kDriverLabel);
}
BENCHMARK(BM_ManagerFrame)->Unit(benchmark::kMillisecond)->Iterations(300);

}  // namespace characters_manager_bench
