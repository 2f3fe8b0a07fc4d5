// The registry of announced actors against the same work in plain code, timed in pairs in the same run
// (support/FramePairs.h): "ratio" is the median of the pairs' ratios.
//
// BM_ActorRegistryUpdate: 1,000 announced actors, 100 of them near the player's character and live,
// every one moving along a long move; the registry's per-frame Update (each record's position along its
// move, truncated, and the view test of the records without a character) against a plain loop over a
// vector of the same records (SNetworkActorData) doing the same interpolation, truncation and distance
// test, with a flag for the live ones. Goal: ratio <= 1.5. The live characters are bare instances (no race): the
// registry's frame asks only whether they are there.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "NetworkActorManager.h"
#include "PythonCharacterManager.h"
#include "Timer.h"
#include "support/FramePairs.h"

namespace characters_manager_bench {

constexpr int kActors = 1000;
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
      const float radius = live ? 500.0f + static_cast<float>(i) * 15.0f : 25000.0f + static_cast<float>(i) * 30.0f;
      SNetworkActorData data;
      data.m_dwVID = vid;
      data.m_bType = 0;
      data.m_stName = "actor";
      data.SetPosition(static_cast<LONG>(radius * std::cos(angle)), static_cast<LONG>(radius * std::sin(angle)));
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

}  // namespace characters_manager_bench
