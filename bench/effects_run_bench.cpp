// Running effects against plain loops over the same particles, timed in pairs in the same run
// (support/FramePairs.h): "ratio" is the median of the pairs' ratios.
//
// BM_DrawParticles: 40 effects of 250 live particles each (10,000) drawn by the effect manager, against
// a plain loop over an array of the same particles that culls each against the same frustum, builds
// the same six vertices facing the camera and draws batches of 1,536 vertices through the Direct3D 9
// device. Goal: ratio <= 2 (the effect sets the texture factor per particle and reads it back).
// Beside: the draws of a frame and the heap allocations of an effect frame.
// BM_StepParticles: the same 10,000 particles stepped by the manager (scale and colour tables,
// gravity, air resistance, frame animation) against a plain loop doing the same arithmetic on an
// array. Goal: ratio <= 1.5.
// BM_RegistrationWait: the game thread's longest wait on the manager's lock, in microseconds, while
// another thread registers 200 effects.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "CameraManager.h"
#include "EffectManager.h"
#include "EffectResourceKinds.h"
#include "GraphicImage.h"
#include "GraphicImageInstance.h"
#include "GraphicTexture.h"
#include "LightManager.h"
#include "ParticleRenderer.h"
#include "ResourceManager.h"
#include "Screen.h"
#include "StateManager.h"
#include "Timer.h"
#include "support/AllocationCount.h"
#include "support/BenchGraphics.h"
#include "support/BenchScene.h"
#include "support/FramePairs.h"
#include "writers/EffectScriptWriter.h"
#include "writers/ImageWriters.h"
#if NERIM_NULL_GL
#include "NullGl.h"
#endif

namespace {

using nerim::bench::BenchGraphics;
using nerim::bench::TimeFramePairs;

// Both benchmarks count on 40 x 250 = 10,000 live particles. Open refuses to start with any other
// number.
constexpr int kEffects = 40;
constexpr int kPerEffect = 250;
constexpr uint32_t kStepMs = 16;

// The time source Open hands to the engine timer. It moves only where Open and EffectStep add to
// it, so drawing never ages a particle and each step is exactly kStepMs long, whatever the
// machine's speed.
uint32_t g_clockMs = 1000;
uint32_t Clock() {
  return g_clockMs;
}

// One particle element: a sphere of unrotated particles that fill up at once and live for the whole
// run, with every per-particle table the step uses.
std::string BenchEffect() {
  // The rate of 100,000 a second over the first 100 ms update asks for 10,000 particles, far above
  // MaxEmissionCount, so one update fills the effect to its 250. The lifetime of 1,000,000 seconds
  // keeps them from expiring during the run, so the load stays constant.
  return "BoundingSphereRadius 0\n" +
         nerim::test::ParticleGroup({{"EmitterShape", "3"},
                                     {"EmitterAdvancedType", "0"},
                                     {"EmittingRadius", "60"},
                                     {"EmittingDirection", "0 0 0"},
                                     {"TimeEventEmittingVelocity", "0 0"},
                                     {"TimeEventEmissionCountPerSecond", "0 100000"},
                                     {"TimeEventLifeTime", "0 1000000"},
                                     {"MaxEmissionCount", std::to_string(kPerEffect)},
                                     {"CycleLength", "1000000"},
                                     {"CycleLoopEnable", "0"},
                                     {"TimeEventSizeX", "0 4"},
                                     {"TimeEventSizeY", "0 4"}},
                                    {{"AttachEnable", "0"},
                                     {"BillboardType", "0"},
                                     {"ColorOperationType", "4"},
                                     {"RotationType", "0"},
                                     {"RotationRandomStartingBegin", "0"},
                                     {"RotationRandomStartingEnd", "0"},
                                     {"TexAniType", "1"},
                                     {"TexAniDelay", "0.1"},
                                     {"TimeEventGravity", "0 1 1 2"},
                                     {"TimeEventAirResistance", "0 0.01"},
                                     {"TimeEventScaleX", "0 1 1 2"},
                                     {"TimeEventScaleY", "0 1 1 2"},
                                     {"TextureFiles", "spark.png spark.png"}});
}

// The baseline's particle: what the plain loops read and write.
struct PlainParticle {
  // Open fills this with a braced list in declaration order, so a field added or moved here must
  // be moved there too.
  D3DXVECTOR3 position, lastPosition, velocity;
  D3DXVECTOR2 halfSize, scale;
  D3DXCOLOR colour;
  float life, remaining, frameTime;
  uint8_t frame;
};

// Turns a colour channel into a byte, rounding to nearest: 0.5 gives 127.5 + 0.5 = 128. Values of
// 1 or more become 255. The negated test sends NaN to 0 along with zero and negatives, so the cast
// never sees a value outside the byte range.
uint32_t Channel(float c) {
  if (c >= 1.0f) return 255;
  if (!(c > 0.0f)) return 0;
  return static_cast<uint32_t>(c * 255.0f + 0.5f);
}

// Holds both sides of each comparison: the effect manager with its running effects, and an array
// copied from those same particles once they have filled. After that the two advance separately,
// so a fair comparison needs one EffectStep for each PlainStep.
class EffectsRunBench {
 public:
  static EffectsRunBench* Get() { return nerim::bench::OpenOnce<EffectsRunBench>("effects_run_bench"); }
  const char* Error() const { return gfx_.error(); }

  // The manager goes first, while the instance system and the light manager it was built after
  // still exist.
  ~EffectsRunBench() {
    effects_.reset();
    CEffectInstance::DestroySystem();
    lights_.reset();
  }

  // Stops at the first step that fails. The device comes before the resources and systems, and the
  // script and texture are written before the effect that reads them is registered.
  bool Open() {
    if (!gfx_.CheckDriver()) return false;
    gfx_.EnterDirectory();
    if (!gfx_.CreateDevice(256, 256, "NerimEffectsBench")) return false;
    gfx_.dir().write("fx/bench.mse", BenchEffect());
    const std::vector<uint8_t> png = nerim::test::WritePng(nerim::test::SolidImage(16, 16, 0xFFFFFFFFu));
    gfx_.dir().write("fx/spark.png", std::string(png.begin(), png.end()));
    gfx_.CreatePacks().SetSearchMode(false);
    RegisterEffectResourceKinds();
    gfx_.CreateResources();
    // Set before CTimer is built, so the timer starts on the bench clock and never mixes in real
    // time.
    ELTimer_SetTimeSource(Clock);
    timer_ = std::make_unique<CTimer>();
    lights_ = std::make_unique<CLightManager>();
    CGraphicImageInstance::CreateSystem(32);
    effects_ = std::make_unique<CEffectManager>();

    nerim::bench::LookAt(D3DXVECTOR3(0.0f, -1500.0f, 300.0f), D3DXVECTOR3(0.0f, 0.0f, 0.0f));

    if (!effects_->RegisterEffect("fx/bench.mse")) return gfx_.Fail("the effect did not load");
    for (int i = 0; i < kEffects; ++i) {
      // Eight columns by five rows, each row farther back and higher. For example i = 10 is column
      // 2, row 1, which gives (-350, 100, -100).
      const D3DXVECTOR3 at(-700.0f + 175.0f * (i % 8), 100.0f * (i / 8), -200.0f + 100.0f * (i / 8));
      effects_->CreateEffect("fx/bench.mse", at, D3DXVECTOR3(0.0f, 0.0f, 0.0f));
    }
    g_clockMs += 100;
    effects_->Update();
    // Also guards the copy below, which uses each effect's instance without a null check, while
    // CountLive skips the missing ones.
    if (CountLive() != kEffects * kPerEffect) return gfx_.Fail("the effects did not fill");

    // The plain arrays: the same particles, the same tables.
    CEffectData* data = nullptr;
    // The property block stays owned by the effect data. PlainStep reads its tables through this
    // pointer, so the manager must outlive the steps.
    effects_->GetEffectData(CEffectManager::GetEffectID("fx/bench.mse"), &data);
    property_ = data->GetParticlePointer(0)->GetParticlePropertyPointer();
    // Instance numbers start at 1, hence i + 1. The particles are copied by value, with the frame
    // time and frame index starting at zero.
    for (int i = 0; i < kEffects; ++i)
      for (const auto& bucket :
           effects_->GetInstance(static_cast<unsigned>(i + 1))->GetParticleInstances()[0]->GetBuckets())
        for (CParticleInstance* p : bucket)
          plain_.push_back({p->m_v3Position, p->m_v3LastPosition, p->m_v3Velocity, p->m_v2HalfSize,
                            p->m_v2Scale, p->m_dcColor, p->m_fLifeTime, p->m_fLifeRemaining, 0.0f, 0});
    image_ = CGraphicImageInstance::New();
    // The first texture is enough for the whole plain draw, because both animation frames in the
    // script name the same file.
    image_->SetImagePointer(property_->m_ImageVector[0]);
    return true;
  }

  // Looks only at element 0, as the script has a single particle group. An effect that no longer
  // exists adds nothing.
  size_t CountLive() {
    size_t live = 0;
    for (int i = 0; i < kEffects; ++i) {
      CEffectInstance* effect = effects_->GetInstance(static_cast<unsigned>(i + 1));
      if (effect) live += static_cast<size_t>(effect->GetParticleInstances()[0]->GetParticleCount());
    }
    return live;
  }

  void EffectDraw() {
    CStateManager& state = CStateManager::Instance();
    state.BeginScene();
    effects_->Render();
    state.EndScene();
  }

  void PlainDraw() {
    CStateManager& state = CStateManager::Instance();
    IDirect3DDevice9* device = CGraphicBase::ms_lpd3dDevice;
    state.BeginScene();
    state.SetTexture(0, image_->GetTextureReference().GetD3DTexture());
    state.SetFVF(NerimParticleBatch::kFVF);
    const CCamera* camera = CCameraManager::Instance().GetCurrentCamera();
    // The quad's axes are the camera's turned by a quarter: half width runs along the camera's up,
    // half height along its negated cross vector. Swapping them would give different vertices from
    // the ones the effect draws.
    const D3DXVECTOR3 side = camera->GetUp(), up = -camera->GetCross();
    static const float kUV[4][2] = {{0, 1}, {0, 0}, {1, 1}, {1, 0}};
    batch_.clear();
    // Clearing keeps the storage, so only the first frame allocates here.
    batch_.reserve(NerimParticleBatch::kCapacity);
    for (const PlainParticle& p : plain_) {
      // The sum of the half extents is never less than the distance to a corner, so a visible quad
      // is not culled: extents 3 and 4 give 7, while the corner is 5 away.
      const float radius = p.halfSize.x * p.scale.x + p.halfSize.y * p.scale.y;
      if (CScreen::ms_frustum.ViewVolumeTest(Vector3d{p.position.x, p.position.y, p.position.z}, radius) ==
          VS_OUTSIDE)
        continue;
      // Packs alpha in the top byte, then red, green and blue: opaque half red becomes 0xFF800000.
      const DWORD colour = Channel(p.colour.a) << 24 | Channel(p.colour.r) << 16 | Channel(p.colour.g) << 8 |
                           Channel(p.colour.b);
      const D3DXVECTOR3 w = side * (p.halfSize.x * p.scale.x), h = up * (p.halfSize.y * p.scale.y);
      const D3DXVECTOR3 corners[4] = {p.position - h - w, p.position - h + w, p.position + h - w,
                                      p.position + h + w};
      // Sends the batch before a quad would overflow it. 1,536 vertices hold 256 quads, so 10,000
      // visible particles make 39 full batches and a last one of 16.
      if (batch_.size() + 6 > NerimParticleBatch::kCapacity) Flush(device);
      // Two triangles, 0-1-2 and 2-1-3, share the edge between corners 1 and 2 and wind the same
      // way.
      for (int c : {0, 1, 2, 2, 1, 3})
        batch_.push_back({corners[c].x, corners[c].y, corners[c].z, colour, kUV[c][0], kUV[c][1]});
    }
    // Sends the partly filled last batch; if everything was culled, Flush draws nothing.
    Flush(device);
    state.EndScene();
  }

  void EffectStep() {
    // The clock must move before Update, or the manager would see no time pass.
    g_clockMs += kStepMs;
    effects_->Update();
  }

  void PlainStep() {
    const float elapsed = kStepMs / 1000.0f;
    const CParticleProperty& part = *property_;
    // Must match the number of names in the script's TextureFiles.
    const uint32_t frames = 2;
    for (PlainParticle& p : plain_) {
      p.remaining -= elapsed;
      // An expired particle stays in the array and is only skipped, so the loop's length never
      // changes.
      if (p.remaining < 0.0f) continue;
      // The share of life already spent, from 0 to 1, is the position looked up in every table.
      // With such long lives it stays close to 0, but each look-up is still paid for.
      const float r = (p.life - p.remaining) / p.life;
      p.frameTime += elapsed;
      // Counts the whole frame delays that have passed. With a delay of 0.1 s and steps of 0.016
      // s, the seventh step reaches 0.112, so k is 1 and 0.012 is carried over.
      const uint32_t k = static_cast<uint32_t>(p.frameTime / part.m_fTexAniDelay);
      if (k > 0) {
        p.frameTime -= k * part.m_fTexAniDelay;
        const uint8_t next = static_cast<uint8_t>(p.frame + k);
        // Running past the end restarts at frame 0 rather than wrapping by remainder: frame 1 plus
        // 2 gives 0, not 1.
        p.frame = next < frames ? next : 0;
      }
      p.scale.x = GetTimeEventBlendValue(r, part.m_TimeEventScaleX);
      p.scale.y = GetTimeEventBlendValue(r, part.m_TimeEventScaleY);
      p.colour = GetTimeEventBlendValue(r, part.m_TimeEventColor);
      // Order matters: gravity, then drag, then the move with the new velocity. From rest with
      // gravity 1 and resistance 0.01, the speed becomes -0.016, then -0.01584. Drag applies once
      // per step and is not scaled by the elapsed time.
      p.velocity.z -= GetTimeEventBlendValue(r, part.m_TimeEventGravity) * elapsed;
      p.velocity *= 1.0f - GetTimeEventBlendValue(r, part.m_TimeEventAirResistance);
      p.lastPosition = p.position;
      p.position += p.velocity * elapsed;
    }
  }

  CEffectManager& effects() { return *effects_; }
  void WriteScript(const std::string& path) { gfx_.dir().write(path, BenchEffect()); }
  // A running total, so callers subtract two readings. Without the null GL build it is always 0,
  // and both draw counters then report 0.
  uint64_t DrawCalls() {
#if NERIM_NULL_GL
    return nerim::nullgl::Calls("glDrawArrays") + nerim::nullgl::Calls("glDrawElements");
#else
    return 0;
#endif
  }

 private:
  void Flush(IDirect3DDevice9* device) {
    if (batch_.empty()) return;
    // Three vertices make a triangle, so a full batch is 512 of them. The device has finished with
    // the caller's memory when this call returns, so the batch can be cleared at once.
    device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, static_cast<UINT>(batch_.size() / 3), batch_.data(),
                            sizeof(NerimParticleVertex));
    batch_.clear();
  }

  // Declared first so that it is destroyed last, after the timer and the managers that were
  // created on top of it.
  BenchGraphics gfx_;
  std::unique_ptr<CTimer> timer_;
  std::unique_ptr<CLightManager> lights_;
  std::unique_ptr<CEffectManager> effects_;
  CParticleProperty* property_ = nullptr;
  CGraphicImageInstance* image_ = nullptr;
  std::vector<PlainParticle> plain_;
  std::vector<NerimParticleVertex> batch_;
};

void BM_DrawParticles(benchmark::State& state) {
  EffectsRunBench* bench = EffectsRunBench::Get();
  if (!bench) {
    state.SkipWithError("no graphics device or effects");
    return;
  }
  // Warm-up frames keep first-use costs, such as the batch's allocation, out of the counts and
  // times.
  for (int i = 0; i < 3; ++i) bench->EffectDraw(), bench->PlainDraw();
  const uint64_t drawsBefore = bench->DrawCalls();
  bench->EffectDraw();
  const uint64_t effectDraws = bench->DrawCalls() - drawsBefore;
  bench->PlainDraw();
  // Removes the effect's share: readings of 100, 140 and 180 give 40 draws for each side.
  const uint64_t plainDraws = bench->DrawCalls() - drawsBefore - effectDraws;

  uint64_t allocations = 0;
  const auto times = TimeFramePairs(
      state, [&] { nerim::bench::CountAllocationsOf(&allocations, [&] { bench->EffectDraw(); }); },
      [&] { bench->PlainDraw(); });
  const double frames = static_cast<double>(state.iterations());
  nerim::bench::ReportFramePairs(state, times, "effect_ms", "plain_ms");
  state.counters["effect_draws"] = static_cast<double>(effectDraws);
  state.counters["plain_draws"] = static_cast<double>(plainDraws);
  state.counters["allocs_per_frame"] = static_cast<double>(allocations) / frames;
  state.SetLabel(nerim::bench::kDriverLabel);
}
BENCHMARK(BM_DrawParticles)->Unit(benchmark::kMillisecond)->Iterations(200);

void BM_StepParticles(benchmark::State& state) {
  EffectsRunBench* bench = EffectsRunBench::Get();
  if (!bench) {
    state.SkipWithError("no graphics device or effects");
    return;
  }
  uint64_t allocations = 0;
  const auto times = TimeFramePairs(
      state, [&] { nerim::bench::CountAllocationsOf(&allocations, [&] { bench->EffectStep(); }); },
      [&] { bench->PlainStep(); });
  const double frames = static_cast<double>(state.iterations());
  nerim::bench::ReportFramePairs(state, times, "effect_ms", "plain_ms");
  state.counters["allocs_per_frame"] = static_cast<double>(allocations) / frames;
  // Should still read 10,000: a lower figure means effect particles expired and the two sides did
  // unequal work.
  state.counters["live"] = static_cast<double>(bench->CountLive());
}
BENCHMARK(BM_StepParticles)->Unit(benchmark::kMillisecond)->Iterations(200);

void BM_RegistrationWait(benchmark::State& state) {
  EffectsRunBench* bench = EffectsRunBench::Get();
  if (!bench) {
    state.SkipWithError("no graphics device or effects");
    return;
  }
  using Clock = std::chrono::steady_clock;
  constexpr int kPerRound = 200;
  // Fresh paths in every round: each registration parses its script under the lock.
  const int rounds = static_cast<int>(state.max_iterations);
  // Written before the timed loop so that file creation is not measured. Five rounds need 1,000
  // scripts; round 3 uses r600 to r799.
  for (int i = 0; i < rounds * kPerRound; ++i) bench->WriteScript("fx/r" + std::to_string(i) + ".mse");
  double longest = 0;
  int round = 0;
  for (auto _ : state) {
    std::atomic<bool> done{false};
    std::thread loader([&] {
      for (int i = 0; i < kPerRound; ++i)
        bench->effects().RegisterEffect(("fx/r" + std::to_string(round * kPerRound + i) + ".mse").c_str(),
                                        false, i % 4 == 0);
      done = true;
    });
    // Polls the manager until the loader finishes, keeping the longest single call over all
    // rounds. A call that finds the lock taken lasts as long as its wait.
    while (!done) {
      const auto t0 = Clock::now();
      benchmark::DoNotOptimize(bench->effects().GetInstanceCount());
      longest = std::max(longest, std::chrono::duration<double>(Clock::now() - t0).count());
    }
    // The thread reads round and done by reference, so it must end before round changes and done
    // goes out of scope.
    loader.join();
    ++round;
  }
  state.counters["longest_wait_us"] = 1e6 * longest;
}
BENCHMARK(BM_RegistrationWait)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
