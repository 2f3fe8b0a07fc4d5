// Snow against a plain loop, timed in pairs in the same run (support/FramePairs.h): "ratio" is the
// median of the pairs' ratios.
//
// BM_Snow: a frame of a full sky (3,000 flakes): the flakes advanced (the dead ones recycled and
// new ones spawned, at most 10), written into the dynamic vertex buffer through one discard lock
// and drawn with one indexed draw, against a plain loop over 3,000 structs doing the same arithmetic
// (fall, sway, the death tests, the spawns, the camera-facing corners) into the same buffer with the
// same draw through the Direct3D 9 device. Goal: ratio <= 1.5. Beside: the heap allocations of the
// timed snow frames (none: the flakes are pooled) and the flakes alive.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "CameraManager.h"
#include "SnowEnvironment.h"
#include "StateManager.h"
#include "Timer.h"
#include "Utils.h"
#include "support/AllocationCount.h"
#include "support/BenchGraphics.h"
#include "support/BenchScene.h"
#include "support/FramePairs.h"
#include "world_bench.h"

namespace {

using nerim::bench::TimeFramePairs;

constexpr uint32_t kSnowFlakes = 3000;
constexpr uint32_t kSnowFrameMs = 17;

uint32_t g_snowBenchMs = 1000;
uint32_t SnowBenchClock() {
  return g_snowBenchMs;
}

// A flake as plain code keeps it.
struct PlainFlake {
  float x, y, z;
  float fall, half, swaySpeed, swayAngle;
  D3DXVECTOR3 up, cross;
};

class SnowBench {
 public:
  static SnowBench* Get() { return nerim::bench::OpenOnce<SnowBench>("world_bench (snow)"); }
  const char* Error() const { return error_; }

  bool Open() {
    if (!nerim::bench::OpenWorldScene()) return Fail("no world scene");
    if (!CTimer::ms_singleton) timer_ = std::make_unique<CTimer>();
    if (!CCameraManager::ms_singleton) cameras_ = std::make_unique<CCameraManager>();
    CCameraManager::Instance().GetCurrentCamera()->SetViewParams(
        D3DXVECTOR3(0.0f, -500.0f, 1300.0f), D3DXVECTOR3(0.0f, 0.0f, 1000.0f), D3DXVECTOR3(0.0f, 0.0f, 1.0f));
    ELTimer_SetTimeSource(SnowBenchClock);
    if (!snow_.Create()) return Fail("no snow buffers");
    snow_.Enable();
    snow_.Update(D3DXVECTOR3(0.0f, 0.0f, 1000.0f));
    // The sky fills up (10 flakes a frame) and every first flake falls out (the slowest takes 50 s):
    // the pool has seen the most it holds.
    for (int i = 0; i < 3600; ++i) SnowFrame();
    ELTimer_SetTimeSource(nullptr);
    if (snow_.GetParticleCount() < kSnowFlakes - 10) return Fail("the sky did not fill");

    plain_.reserve(kSnowFlakes);
    const D3DXVECTOR3 centre(0.0f, 0.0f, 1000.0f);
    for (uint32_t i = 0; i < kSnowFlakes; ++i) plain_.push_back(NewPlainFlake(centre));
    return true;
  }

  void SnowFrame() {
    g_snowBenchMs += kSnowFrameMs;
    snow_.Deform();
    CStateManager::Instance().BeginScene();
    snow_.Render();
    CStateManager::Instance().EndScene();
  }

  // The same frame by hand: the arithmetic of the flakes, the corners into the snow's own vertex
  // buffer through one discard lock, and one indexed draw.
  void PlainFrame() {
    const CCamera* camera = CCameraManager::Instance().GetCurrentCamera();
    const D3DXVECTOR3& view = camera->GetView();
    const D3DXVECTOR3 centre(view.x * 3500.0f, view.y * 3500.0f, 1000.0f);
    const float seconds = float(kSnowFrameMs) / 1000.0f;
    size_t kept = 0;
    for (PlainFlake& f : plain_) {
      f.z += f.fall * seconds;
      const float sway = std::sin(f.swayAngle) / 10.0f;
      f.x += f.cross.x * sway;
      f.y += f.cross.y * sway;
      f.swayAngle += f.swaySpeed * seconds;
      if (f.z < centre.z - 500.0f || std::fabs(f.x - centre.x) > 70000.0f ||
          std::fabs(f.y - centre.y) > 70000.0f)
        continue;
      plain_[kept++] = f;
    }
    plain_.resize(kept);
    for (uint32_t k = 0; k < 10 && plain_.size() < kSnowFlakes; ++k) plain_.push_back(NewPlainFlake(centre));

    IDirect3DVertexBuffer9* buffer = snow_.GetVertexBuffer();
    const UINT count = UINT(plain_.size());
    void* data = nullptr;
    if (FAILED(buffer->Lock(0, count * 4 * sizeof(SParticleVertex), &data, D3DLOCK_DISCARD))) return;
    SParticleVertex* v = static_cast<SParticleVertex*>(data);
    const D3DXVECTOR3& up = camera->GetUp();
    const D3DXVECTOR3& cross = camera->GetCross();
    for (PlainFlake& f : plain_) {
      f.up = up * f.half;
      f.cross = cross * f.half;
      const D3DXVECTOR3 p(f.x, f.y, f.z);
      const D3DXVECTOR3 a = p - f.cross - f.up, b = p + f.cross - f.up, c = p - f.cross + f.up,
                        d = p + f.cross + f.up;
      *v++ = {a.x, a.y, a.z, 0.0f, 0.0f};
      *v++ = {b.x, b.y, b.z, 1.0f, 0.0f};
      *v++ = {c.x, c.y, c.z, 0.0f, 1.0f};
      *v++ = {d.x, d.y, d.z, 1.0f, 1.0f};
    }
    buffer->Unlock();
    CStateManager& states = CStateManager::Instance();
    states.BeginScene();
    states.SetIndices(snow_.GetIndexBuffer(), 0);
    states.SetStreamSource(0, buffer, sizeof(SParticleVertex));
    states.SetFVF(CSnowEnvironment::kSnowFvf);
    states.DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, count * 4, 0, count * 2);
    states.EndScene();
  }

  size_t Flakes() const { return snow_.GetParticleCount(); }

 private:
  static PlainFlake NewPlainFlake(const D3DXVECTOR3& centre) {
    PlainFlake f{};
    const float angle = D3DXToRadian(frandom(0.0f, 36000.0f) / 100.0f);
    const float distance = frandom(0.0f, 70000.0f) / 10.0f;
    f.x = centre.x + distance * std::sin(angle);
    f.y = centre.y + distance * std::cos(angle);
    f.z = centre.z + frandom(1500.0f, 2000.0f);
    f.fall = frandom(-50.0f, -200.0f);
    f.half = frandom(2.0f, 7.0f);
    f.swaySpeed = frandom(1.5f, 5.0f);
    f.swayAngle = frandom(-1.6f, 1.6f);
    return f;
  }

  bool Fail(const char* why) {
    error_ = why;
    return false;
  }

  std::unique_ptr<CTimer> timer_;
  std::unique_ptr<CCameraManager> cameras_;
  CSnowEnvironment snow_;
  std::vector<PlainFlake> plain_;
  const char* error_ = nullptr;
};

void BM_Snow(benchmark::State& state) {
  SnowBench* bench = SnowBench::Get();
  if (!bench) {
    state.SkipWithError("no snow");
    return;
  }
  ELTimer_SetTimeSource(SnowBenchClock);
  uint64_t allocations = 0;
  const auto times = TimeFramePairs(
      state, [&] { nerim::bench::CountAllocationsOf(&allocations, [&] { bench->SnowFrame(); }); },
      [&] { bench->PlainFrame(); });
  ELTimer_SetTimeSource(nullptr);
  nerim::bench::ReportFramePairs(state, times, "snow_ms", "plain_ms");
  state.counters["allocations"] = double(allocations);
  state.counters["flakes"] = double(bench->Flakes());
  state.SetLabel(nerim::bench::kDriverLabel);
}
BENCHMARK(BM_Snow)->Unit(benchmark::kMillisecond)->Iterations(300);

}  // namespace
