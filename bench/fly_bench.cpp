// Projectiles' hit tests: 500 live projectiles among 2,000 scene objects (1,000 actors with a
// collision sphere, 1,000 boxes) over a 25,600-unit square.
//
// BM_HitTests: one frame's actor and scenery tests of every projectile, each over the segment it
// flew this frame, through the culling manager's sphere tree (a range query of twice the step's
// length around the old position, handing what it finds to the two functors, as a projectile does)
// against the same two functors applied to every object by brute force, timed in pairs in the same
// run (support/FramePairs.h). "ratio" is the median of the pairs' ratios, tree over brute force;
// goal: ratio <= 1.0 (the tree must not be slower). "tree_us" and "brute_us" are the mean times of a
// frame's tests; "hits" the objects hit in a frame (the same on both sides, checked).
// BM_ManagerFrame: the flying manager's step of the same 500 projectiles (movement, attachments'
// placement and the hit tests through the tree), for the figure beside; "frame_us" per frame.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "CullingManager.h"
#include "FlyDoubles.h"
#include "FlyTarget.h"
#include "FlyTrace.h"
#include "FlyingData.h"
#include "FlyingInstance.h"
#include "FlyingManager.h"
#include "FlyingRangeFunctors.h"
#include "TempDir.h"
#include "TextFileLoader.h"
#include "Timer.h"
#include "VornPackManager.h"
#include "support/FramePairs.h"
#include "writers/FlyingScriptWriter.h"

namespace {

using nerim::bench::TimeFramePairs;
using nerim::test::ActorDouble;
using nerim::test::BoxDouble;

constexpr int kProjectiles = 500;
constexpr int kActors = 1000;
constexpr int kBoxes = 1000;
constexpr float kSquare = 25600.0f;
constexpr float kSpeed = 1000.0f;  // units per second
constexpr uint32_t kStepMs = 16;

uint32_t g_clockMs = 1000;
uint32_t Clock() {
  return g_clockMs;
}

// The objects, spread over the square with a fixed seed.
struct Scene {
  Scene() {
    std::mt19937 random(7);
    std::uniform_real_distribution<float> across(0.0f, kSquare);
    std::uniform_real_distribution<float> size(50.0f, 200.0f);
    for (int i = 0; i < kActors; ++i)
      actors.push_back(std::make_unique<ActorDouble>(D3DXVECTOR3(across(random), across(random), 0.0f), 40.0f,
                                                     static_cast<uint32_t>(i + 1)));
    for (int i = 0; i < kBoxes; ++i) {
      const D3DXVECTOR3 low(across(random), across(random), 0.0f);
      const float s = size(random);
      boxes.push_back(std::make_unique<BoxDouble>(low, low + D3DXVECTOR3(s, s, s)));
    }
    for (auto& actor : actors) all.push_back(actor.get());
    for (auto& box : boxes) all.push_back(box.get());
    culling.Update();
  }

  CCullingManager culling;
  std::vector<std::unique_ptr<ActorDouble>> actors;
  std::vector<std::unique_ptr<BoxDouble>> boxes;
  std::vector<CGraphicObjectInstance*> all;
};

// One projectile's segment of a frame.
struct Segment {
  D3DXVECTOR3 from, to;
};

// Projectiles flying straight at 1,000 units a second in directions of a fixed seed, 60 units up;
// each frame moves them one 16 ms step and wraps them around the square.
class Flights {
 public:
  Flights() {
    std::mt19937 random(11);
    std::uniform_real_distribution<float> across(0.0f, kSquare);
    std::uniform_real_distribution<float> turn(0.0f, 6.2831853f);
    for (int i = 0; i < kProjectiles; ++i) {
      const float a = turn(random);
      positions_.emplace_back(across(random), across(random), 60.0f);
      velocities_.emplace_back(std::cos(a) * kSpeed, std::sin(a) * kSpeed, 0.0f);
    }
    segments_.resize(kProjectiles);
  }
  const std::vector<Segment>& Next() {
    const float dt = kStepMs / 1000.0f;
    for (int i = 0; i < kProjectiles; ++i) {
      D3DXVECTOR3& p = positions_[i];
      segments_[i].from = p;
      p += velocities_[i] * dt;
      p.x = std::fmod(p.x + kSquare, kSquare);
      p.y = std::fmod(p.y + kSquare, kSquare);
      segments_[i].to = p;
      // A wrap around the square starts a new flight there.
      const D3DXVECTOR3 step = segments_[i].to - segments_[i].from;
      if (D3DXVec3LengthSq(&step) > kSpeed * kSpeed) segments_[i].from = p;
    }
    return segments_;
  }

 private:
  std::vector<D3DXVECTOR3> positions_, velocities_;
  std::vector<Segment> segments_;
};

// The two tests of one projectile, as it makes them: the actor test with a sphere of 10, the scenery
// test with a sphere of 1. Returns the objects hit (0 to 2).
template <typename Visit>
int TestSegment(const Segment& s, Visit visit) {
  FCheckAnotherMonsterDuringFlying actor;
  actor.s.v3Position = s.to;
  actor.s.v3LastPosition = s.from;
  actor.s.fRadius = 10.0f;
  FCheckBackgroundDuringFlying scenery;
  scenery.s.v3Position = s.to;
  scenery.s.v3LastPosition = s.from;
  scenery.s.fRadius = 1.0f;
  visit(s, actor, scenery);
  return (actor.pInst ? 1 : 0) + (scenery.bHit ? 1 : 0);
}

void BM_HitTests(benchmark::State& state) {
  Scene scene;
  Flights flights;
  SpherePackFactory& tree = scene.culling.GetSpherePackFactory();
  const std::vector<Segment>* segments = &flights.Next();
  int treeHits = 0, bruteHits = 0;
  bool same = true;

  auto throughTree = [&] {
    treeHits = 0;
    for (const Segment& s : *segments)
      treeHits += TestSegment(s, [&](const Segment& seg, FCheckAnotherMonsterDuringFlying& actor,
                                     FCheckBackgroundDuringFlying& scenery) {
        const D3DXVECTOR3 step = seg.to - seg.from;
        const float range = 2.0f * D3DXVec3Length(&step);
        const Vector3d centre{seg.from.x, seg.from.y, seg.from.z};
        RangeTester<FCheckAnotherMonsterDuringFlying> actorTester(&actor);
        tree.RangeTest(centre, range, &actorTester);
        RangeTester<FCheckBackgroundDuringFlying> sceneryTester(&scenery);
        tree.RangeTest(centre, range, &sceneryTester);
      });
  };
  auto byBruteForce = [&] {
    bruteHits = 0;
    for (const Segment& s : *segments)
      bruteHits += TestSegment(s, [&](const Segment&, FCheckAnotherMonsterDuringFlying& actor,
                                      FCheckBackgroundDuringFlying& scenery) {
        for (CGraphicObjectInstance* object : scene.all) actor(object);
        for (CGraphicObjectInstance* object : scene.all) scenery(object);
      });
    if (bruteHits != treeHits) same = false;
    segments = &flights.Next();
  };
  const auto times = TimeFramePairs(state, throughTree, byBruteForce);
  if (!same) state.SkipWithError("the tree and brute force found different hits");
  const double frames = static_cast<double>(state.iterations());
  state.counters["ratio"] = times.median;
  state.counters["tree_us"] = times.first / frames * 1e6;
  state.counters["brute_us"] = times.second / frames * 1e6;
  state.counters["hits"] = treeHits;
}
BENCHMARK(BM_HitTests)
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(300)
    ->Repetitions(5)
    ->ReportAggregatesOnly(false);

void BM_ManagerFrame(benchmark::State& state) {
  nerim::test::TempDir dir;
  nerim::test::ScopedCwd cwd(dir.path());
  CVornPackManager packs;
  ELTimer_SetTimeSource(Clock);
  {
    CTimer timer;
    Scene scene;
    CFlyingManager flying;
    dir.write("shot.msf", nerim::test::FlyingScript({{"InitialVelocity", "1000"},
                                                     {"Range", "1000000000"},
                                                     {"HitOnAnotherMonster", "1"},
                                                     {"HitOnBackground", "1"},
                                                     {"PierceCount", "1000000000"}}));
    uint32_t id = 0;
    if (!flying.RegisterFlyingData("shot.msf", id)) {
      state.SkipWithError("the script did not load");
      return;
    }
    std::mt19937 random(11);
    std::uniform_real_distribution<float> across(0.0f, kSquare);
    auto launch = [&] {
      const D3DXVECTOR3 from(across(random), across(random), 60.0f);
      flying.CreateFlyingInstanceFlyTarget(
          id, from, CFlyTarget(D3DXVECTOR3(across(random), across(random), 60.0f)), false);
    };
    for (int i = 0; i < kProjectiles; ++i) launch();
    g_clockMs += kStepMs;
    timer.Advance();
    double seconds = 0.0;
    for (auto _ : state) {
      g_clockMs += kStepMs;
      timer.Advance();
      const auto t0 = std::chrono::steady_clock::now();
      flying.Update();
      seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
      // Projectiles that ended at scenery are replaced, outside the figure.
      while (flying.GetInstanceCount() < static_cast<size_t>(kProjectiles)) launch();
    }
    state.counters["frame_us"] = seconds / static_cast<double>(state.iterations()) * 1e6;
    flying.Destroy();
  }
  CFlyingInstance::DestroySystem();
  CFlyTrace::DestroySystem();
  CFlyingData::DestroySystem();
  CTextFileLoader::DestroySystem();
  ELTimer_SetTimeSource(nullptr);
}
BENCHMARK(BM_ManagerFrame)->Unit(benchmark::kMicrosecond)->Iterations(300);

}  // namespace
