// Weapon trails and fly traces against a plain loop over the same samples, timed in pairs in the same
// run (support/FramePairs.h): "ratio" is the median of the pairs' ratios.
//
// BM_DrawTrails: 50 weapon trails (each about 0.18 s of samples of a swung blade) and 200 fly traces
// (each 0.25 s of a projectile's positions) built and drawn by CWeaponTrace::Render and
// CFlyTrace::Render, against a plain loop that builds the same strips from fixed arrays (the same
// Hermite fit and evaluation, the same culling and ribbon vertices) and draws each strip and each
// segment with one DrawPrimitiveUP through the Direct3D 9 device. Goal: ratio <= 1.5. Beside: the
// draws and the heap allocations of a trails frame (the curve fit's work arrays and the segment
// lists, which are made per build).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "CameraManager.h"
#include "EffectResourceKinds.h"
#include "FlyTrace.h"
#include "GraphicThing.h"
#include "GraphicThingInstance.h"
#include "ModelResourceKinds.h"
#include "ResourceManager.h"
#include "Screen.h"
#include "StateManager.h"
#include "Timer.h"
#include "WeaponTrace.h"
#include "support/AllocationCount.h"
#include "support/BenchGraphics.h"
#include "support/BenchScene.h"
#include "support/FramePairs.h"
#include "writers/GrannyFileWriter.h"
#if NERIM_NULL_GL
#include "NullGl.h"
#endif

namespace {

namespace gr2 = nerim::test::gr2;
using nerim::bench::BenchGraphics;
using nerim::bench::TimeFramePairs;

constexpr int kWeaponTrails = 50;
constexpr int kFlyTraces = 200;
// The fill loop runs from 0 to 16 inclusive, so it makes 17 steps of 16 ms, 272 ms in all, which
// is longer than the 250 ms fly tail.
constexpr int kFillFrames = 16;
constexpr uint32_t kStepMs = 16;
constexpr float kTailLength = 0.25f;
constexpr float kTailSize = 6.0f;
constexpr float kLifeTime = CWeaponTrace::DEFAULT_LIFE_TIME;
constexpr float kSamplingTime = CWeaponTrace::DEFAULT_SAMPLING_TIME;
// The top byte stays zero because PlainWeapon ORs each vertex's own alpha into it.
constexpr DWORD kTrailRGB = 0x004DCCFFu;
constexpr DWORD kTailColour = 0x80FF8040u;

// Only Open moves this value on, by kStepMs per fill step: 1016 at the first samples and 1272 at
// the last, where it stays for the timed frames.
uint32_t g_clockMs = 1000;
uint32_t Clock() {
  return g_clockMs;
}

// A blade 120 long along the bone's z, on a one-bone skeleton.
gr2::File BladeFile() {
  gr2::File file;
  const int rigid = gr2::AddLayout(file, gr2::PNT332Layout());
  // The bone name has to match the one that Open passes to SetWeaponInstance and the one in the
  // mesh's bone list below.
  file.skeletons.push_back({"weapon skeleton", {{"grip"}}});
  file.materials.push_back({"blade", std::nullopt, {}});
  gr2::Mesh blade{"blade", rigid};
  for (const auto& corner : {std::array<double, 3>{0, 0, 0}, {0, 1, 0}, {0, 0, 120}})
    blade.vertices.push_back({{"Position", {corner[0], corner[1], corner[2]}},
                              {"Normal", {0, 0, -1}},
                              {"TextureCoordinates0", {0, 0}}});
  blade.indices = {0, 1, 2};
  blade.groups = {{0, 0, 1}};
  blade.materials = {0};
  blade.bones = {{"grip", {-1.0f, -1.0f, 0.0f}, {1.0f, 1.0f, 120.0f}}};
  file.meshes = {blade};
  file.models.push_back({"weapon", 0, {0}});
  return file;
}

// ---- the plain loop's own copies -----------------------------------------------------------------

struct PlainVertex {
  // The field order and the 24 bytes follow the D3DFVF_XYZ, DIFFUSE, TEX1 format set in
  // PlainFrame: three floats, a packed colour, then two floats. Moving or adding a field means
  // changing that format too.
  float x, y, z;
  DWORD colour;
  float u, v;
};

struct PlainSample {
  float age;
  D3DXVECTOR3 position;
};

struct PlainWeaponTrail {
  std::vector<PlainSample> base, tip;  // newest first
};

struct PlainFlyTrace {
  // Runs parallel to positions: PlainFly reads both with the same index.
  std::vector<float> times;  // newest first
  std::vector<D3DXVECTOR3> positions;
};

// The fit's work array, kept from frame to frame.
struct PlainCurve {
  // p is the sample's position, d the tangent being solved for and r the right-hand side of its
  // equation. h is the time to the next knot, start the time since the newest sample, and c the
  // factor kept from elimination for the way back.
  struct Knot {
    D3DXVECTOR3 p, d, r;
    float h, start, c;
  };
  std::vector<Knot> q;

  // Solves a tridiagonal system for the tangents, with rows 2-1 at the ends and 1-4-1 between, in
  // one pass down and one back up. It needs at least two samples, since it reads q[n - 2];
  // PlainWeapon turns shorter trails away first. With two samples both tangents come out as (p1 -
  // p0) / h, a straight line.
  void Fit(const std::vector<PlainSample>& samples) {
    const size_t n = samples.size();
    q.resize(n);
    float sum = 0.0f;
    for (size_t k = 0; k < n; ++k) {
      q[k].p = samples[k].position;
      q[k].start = sum;
      // Ages grow along the list, so the differences are positive; the floor keeps equal ages from
      // dividing by zero below. Ages 0.01, 0.03 and 0.06 give starts 0, 0.02 and 0.05. The last
      // knot opens no segment and gets 0.
      q[k].h = k + 1 < n ? std::max(samples[k + 1].age - samples[k].age, 0.0001f) : 0.0f;
      sum += q[k].h;
    }
    for (size_t k = 0; k + 1 < n; ++k) q[k].r = (q[k + 1].p - q[k].p) * (3.0f / q[k].h);
    q[n - 1].r = D3DXVECTOR3(0, 0, 0);
    // Runs from the end downwards so that q[k - 1].r is still the single slope term when it is
    // added. Going upwards would pile up a running sum of all earlier terms.
    for (size_t k = n - 1; k >= 1; --k) q[k].r += q[k - 1].r;
    q[0].d = q[0].r / 2.0f;
    q[0].c = 0.5f;
    for (size_t k = 1; k + 1 < n; ++k) {
      // The factors start at 0.5, so the next is 1 / (4 - 0.5), about 0.286. They stay below 1,
      // which keeps this divisor and the one for the last knot well away from zero.
      q[k].c = 1.0f / (4.0f - q[k - 1].c);
      q[k].d = (q[k].r - q[k - 1].d) * q[k].c;
    }
    q[n - 1].d = (q[n - 1].r - q[n - 2].d) / (2.0f - q[n - 2].c);
    // Back substitution: the last tangent is already final, so k starts at n - 2 and each step
    // uses the finished tangent after it. Testing before the decrement lets the unsigned index
    // stop at 0.
    for (size_t k = n - 1; k-- > 0;) q[k].d -= q[k + 1].d * q[k].c;
  }

  // Evaluates the cubic between knots k and k + 1, so k + 1 must exist. t counts from the newest
  // sample, and s is its offset within the segment: s = 0 gives a.p and s = h gives b.p, which
  // joins neighbouring segments.
  D3DXVECTOR3 At(size_t k, float t) const {
    const Knot& a = q[k];
    const Knot& b = q[k + 1];
    const float h = a.h;
    const D3DXVECTOR3 delta = b.p - a.p;
    const D3DXVECTOR3 cc = (delta * 3.0f - b.d * h - a.d * (2.0f * h)) / (h * h);
    const D3DXVECTOR3 e = ((a.d + b.d) * h - delta * 2.0f) / (h * h * h);
    const float s = t - a.start;
    return a.p + (a.d + (cc + e * s) * s) * s;
  }
};

// Takes age as a fraction of the life time and fades quadratically. A fraction of 0.25 gives
// 0.5625 / 2.5 - 0.1 = 0.125, hence alpha 32; from 0.5 on the result is 0, so the older half of a
// trail is fully transparent.
DWORD TipAlpha(float a) {
  a = std::clamp(a, 0.0f, 1.0f);
  const float f = (1.0f - a) * (1.0f - a) / 2.5f - 0.1f;
  if (f <= 0.0f) return 0;
  if (f >= 1.0f) return 255;
  return static_cast<DWORD>(std::lround(f * 255.0f));
}

class TrailsBench {
 public:
  static TrailsBench* Get() { return nerim::bench::OpenOnce<TrailsBench>("trails_bench"); }
  const char* Error() const { return gfx_.error(); }

  ~TrailsBench() {
    // The traces go before their systems are destroyed and before the blade they were attached to.
    // The null tests below cover an Open that stopped before the blade was made.
    for (CWeaponTrace* trace : weapons_) CWeaponTrace::Delete(trace);
    for (CFlyTrace* trace : flies_) CFlyTrace::Delete(trace);
    CWeaponTrace::DestroySystem();
    CFlyTrace::DestroySystem();
    if (blade_) CGraphicThingInstance::Delete(blade_);
    if (thing_) thing_->Release();
  }

  bool Open() {
    if (!gfx_.CheckDriver()) return false;
    gfx_.EnterDirectory();
    if (!gfx_.CreateDevice(256, 256, "NerimTrailsBench")) return false;
    const std::vector<uint8_t> blade = gr2::WriteFile(BladeFile());
    gfx_.dir().write("blade.gr2", std::string(blade.begin(), blade.end()));
    gfx_.CreatePacks().SetSearchMode(false);
    RegisterModelResourceKinds();
    RegisterEffectResourceKinds();
    gfx_.CreateResources();
    // Installed before the CTimer is constructed, so that no time is taken from another source
    // first.
    ELTimer_SetTimeSource(Clock);
    timer_ = std::make_unique<CTimer>();

    nerim::bench::LookAt(D3DXVECTOR3(0.0f, -1500.0f, 300.0f), D3DXVECTOR3(0.0f, 0.0f, 0.0f));

    CResource* resource = CResourceManager::Instance().GetResourcePointer("blade.gr2");
    if (!resource || !resource->IsType(CGraphicThing::Type())) return gfx_.Fail("the blade did not load");
    // The raw pointer kept in thing_ holds this reference until the destructor releases it.
    resource->AddReference();
    thing_ = static_cast<CGraphicThing*>(resource);
    blade_ = CGraphicThingInstance::New();
    blade_->ReserveModelInstance(1);
    blade_->ReserveModelThing(1);
    blade_->RegisterModelThing(0, thing_);
    if (!blade_->SetModelInstance(0, 0, 0)) return gfx_.Fail("no blade instance");

    for (int i = 0; i < kWeaponTrails; ++i) {
      CWeaponTrace* trace = CWeaponTrace::New();
      if (!trace->SetWeaponInstance(blade_, 0, "grip")) return gfx_.Fail("the blade was refused");
      trace->TurnOn();
      weapons_.push_back(trace);
    }
    TFlyingAttachData tail;
    tail.bHasTail = true;
    tail.dwTailColor = kTailColour;
    tail.fTailLength = kTailLength;
    tail.fTailSize = kTailSize;
    tail.bRectShape = false;
    for (int i = 0; i < kFlyTraces; ++i) {
      CFlyTrace* trace = CFlyTrace::New();
      trace->Create(tail);
      flies_.push_back(trace);
    }

    // Swing the blades and fly the projectiles for a quarter second; the clock then stands still, so
    // every timed frame does the same work.
    for (int frame = 0; frame <= kFillFrames; ++frame) {
      g_clockMs += kStepMs;
      const float f = static_cast<float>(frame);
      for (int i = 0; i < kWeaponTrails; ++i) {
        CWeaponTrace* trace = weapons_[static_cast<size_t>(i)];
        // The trails stand 25 apart in x, from -600 to 625, in five rows in y. With the turn of 12
        // per step and the offset of 7 per trail, the blades sweep curved paths that differ in
        // phase.
        trace->SetPosition(-600.0f + 25.0f * static_cast<float>(i), 100.0f * static_cast<float>(i % 5), 0.0f);
        trace->SetRotation(12.0f * f + 7.0f * static_cast<float>(i));
        trace->Update(1.0f);
      }
      for (int i = 0; i < kFlyTraces; ++i) {
        const float lane = static_cast<float>(i);
        flies_[static_cast<size_t>(i)]->UpdateNewPosition(
            D3DXVECTOR3(-800.0f + 40.0f * f, -200.0f + 4.0f * lane, 50.0f + 2.0f * lane + 3.0f * f));
      }
    }

    // The plain copies of the same samples.
    for (CWeaponTrace* trace : weapons_) {
      PlainWeaponTrail plain;
      // Copied after the last fill step. Nothing updates the traces later, so these copies keep
      // matching what the trace objects render.
      for (const auto& s : trace->GetBaseHistory()) plain.base.push_back({s.fAge, s.v3Position});
      for (const auto& s : trace->GetTipHistory()) plain.tip.push_back({s.fAge, s.v3Position});
      plainWeapons_.push_back(plain);
    }
    for (CFlyTrace* trace : flies_) {
      PlainFlyTrace plain;
      for (const auto& [time, position] : trace->GetPositions()) {
        plain.times.push_back(time);
        plain.positions.push_back(position);
      }
      plainFlies_.push_back(plain);
    }
    return true;
  }

  // Only renders and never calls Update or UpdateNewPosition, so the histories stay as Open left
  // them however many frames run.
  void TrailsFrame() {
    CStateManager& state = CStateManager::Instance();
    state.BeginScene();
    for (CWeaponTrace* trace : weapons_) trace->Render();
    for (CFlyTrace* trace : flies_) trace->Render();
    state.EndScene();
  }

  void PlainFrame() {
    CStateManager& state = CStateManager::Instance();
    IDirect3DDevice9* device = CGraphicBase::ms_lpd3dDevice;
    state.BeginScene();
    // The plain draws go straight to the device, so the vertex format is set here each frame,
    // after whatever the trails frame left in place.
    device->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1);
    for (const PlainWeaponTrail& trail : plainWeapons_) PlainWeapon(device, trail);
    const CCamera* camera = CCameraManager::Instance().GetCurrentCamera();
    const D3DXVECTOR3 view = camera->GetView(), eye = camera->GetEye();
    const float now = CTimer::Instance().GetCurrentSecond();
    for (const PlainFlyTrace& trace : plainFlies_) PlainFly(device, trace, view, eye, now);
    state.EndScene();
  }

  // A running total, so callers take differences. Without the null GL build it is 0, and both draw
  // counters then report 0.
  uint64_t DrawCalls() {
#if NERIM_NULL_GL
    return nerim::nullgl::Calls("glDrawArrays") + nerim::nullgl::Calls("glDrawElements");
#else
    return 0;
#endif
  }

 private:
  void PlainWeapon(IDirect3DDevice9* device, const PlainWeaponTrail& trail) {
    const size_t n = trail.tip.size();
    if (n < 2 || trail.base.size() != n) return;
    // Sampling ends at the oldest tip sample or at the life time, whichever comes first.
    const float tmax = std::min(trail.tip.back().age, kLifeTime);
    curves_[0].Fit(trail.base);
    curves_[1].Fit(trail.tip);
    for (int edge = 0; edge < 2; ++edge) {
      edges_[edge].clear();
      const PlainCurve& curve = curves_[edge];
      // Carried over from point to point: t only rises, so the search for the segment holding t
      // moves forward and visits each knot once per edge.
      size_t k = 0;
      for (int i = 0;; ++i) {
        // Multiplied out from i instead of summed, so rounding errors do not build up along the
        // trail.
        const float t = static_cast<float>(i) * kSamplingTime;
        if (t > tmax) break;
        while (k + 1 < curve.q.size() && curve.q[k].start + curve.q[k].h < t) ++k;
        if (k + 1 >= curve.q.size()) break;
        const D3DXVECTOR3 point = curve.At(k, t);
        // t starts at 0 on the newest sample, so that sample's age is added to get the point's
        // real age. The base edge has alpha 0, which makes the ribbon fade from tip to base.
        const DWORD alpha = edge == 1 ? TipAlpha((t + trail.tip.front().age) / kLifeTime) : 0;
        edges_[edge].push_back(
            {point.x, point.y, point.z, (alpha << 24) | kTrailRGB, t / kLifeTime, edge == 1 ? 0.0f : 1.0f});
      }
    }
    strip_.clear();
    // Pairs the points by index, tip then base, to make a zigzag strip. This relies on both edges
    // having the same number of points, as they do when their samples have equal ages. Ten points
    // per edge make 20 vertices and 18 triangles.
    for (size_t i = 0; i < edges_[0].size(); ++i) {
      strip_.push_back(edges_[1][i]);
      strip_.push_back(edges_[0][i]);
    }
    device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, static_cast<UINT>(strip_.size() - 2), strip_.data(),
                            sizeof(PlainVertex));
  }

  static void PlainFly(IDirect3DDevice9* device, const PlainFlyTrace& trace, const D3DXVECTOR3& view,
                       const D3DXVECTOR3& eye, float now) {
    for (size_t i = 0; i + 1 < trace.positions.size(); ++i) {
      const D3DXVECTOR3& q = trace.positions[i];
      const D3DXVECTOR3& r = trace.positions[i + 1];
      const D3DXVECTOR3 gap = r - q;
      const D3DXVECTOR3 centre = q + gap * 0.5f;
      // Half the largest axis extent, not half the length: a gap of (40, 0, 3) gives 20.
      const float radius = std::max({std::fabs(gap.x), std::fabs(gap.y), std::fabs(gap.z)}) * 0.5f;
      if (CScreen::ms_frustum.ViewVolumeTest(Vector3d{centre.x, centre.y, centre.z}, radius) == VS_OUTSIDE)
        continue;
      // The half width falls linearly with age: 6 for a new sample, 3 at 0.125 s and 0 at 0.25 s.
      // Each end has its own, so the segment tapers.
      const float hq = (1.0f - (now - trace.times[i]) / kTailLength) * kTailSize;
      const float hr = (1.0f - (now - trace.times[i + 1]) / kTailLength) * kTailSize;
      const D3DXVECTOR3 toEye = eye - q;
      D3DXVECTOR3 k, side, across;
      // k is normal to the plane through the segment and the eye. Crossing it with the view
      // direction gives side, which lies along the segment as seen on screen, pointing from q away
      // from r; across is then the width direction.
      D3DXVec3Cross(&k, &gap, &toEye);
      D3DXVec3Cross(&side, &view, &k);
      D3DXVec3Normalize(&side, &side);
      D3DXVec3Cross(&across, &view, &side);
      // Six corners in strip order: a point beyond q, the two edges at q, the two edges at r, and
      // a point beyond r. They make four triangles, and the pointed ends overlap those of the
      // neighbouring segments.
      const D3DXVECTOR3 v[6] = {q + side * hq,   q - across * hq, q + across * hq,
                                r - across * hr, r + across * hr, r - side * hr};
      static const float kUV[6][2] = {{0, 0}, {0, 0.5f}, {0.5f, 0}, {0.5f, 1}, {1, 0.5f}, {1, 1}};
      PlainVertex vertices[6];
      for (int j = 0; j < 6; ++j) vertices[j] = {v[j].x, v[j].y, v[j].z, kTailColour, kUV[j][0], kUV[j][1]};
      device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 4, vertices, sizeof(PlainVertex));
    }
  }

  // Declared first and so destroyed last, after the timer and the plain buffers.
  BenchGraphics gfx_;
  std::unique_ptr<CTimer> timer_;
  CGraphicThing* thing_ = nullptr;
  CGraphicThingInstance* blade_ = nullptr;
  std::vector<CWeaponTrace*> weapons_;
  std::vector<CFlyTrace*> flies_;
  std::vector<PlainWeaponTrail> plainWeapons_;
  std::vector<PlainFlyTrace> plainFlies_;
  // Index 0 is the base edge and 1 the tip, here and in edges_. The buffers are cleared or
  // resized, not freed, so their capacity carries over between trails and frames.
  PlainCurve curves_[2];
  std::vector<PlainVertex> edges_[2];
  std::vector<PlainVertex> strip_;
};

void BM_DrawTrails(benchmark::State& state) {
  TrailsBench* bench = TrailsBench::Get();
  if (!bench) {
    state.SkipWithError("no graphics device or trails");
    return;
  }
  // Untimed rounds that let the reused buffers grow to size before anything is counted.
  for (int i = 0; i < 3; ++i) bench->TrailsFrame(), bench->PlainFrame();
  const uint64_t drawsBefore = bench->DrawCalls();
  bench->TrailsFrame();
  const uint64_t trailDraws = bench->DrawCalls() - drawsBefore;
  bench->PlainFrame();
  // The total still includes the trails frame, so that is taken off too: readings of 100, 350 and
  // 900 would give 250 and 550.
  const uint64_t plainDraws = bench->DrawCalls() - drawsBefore - trailDraws;

  uint64_t allocations = 0;
  const auto times = TimeFramePairs(
      state, [&] { nerim::bench::CountAllocationsOf(&allocations, [&] { bench->TrailsFrame(); }); },
      [&] { bench->PlainFrame(); });
  const double frames = static_cast<double>(state.iterations());
  nerim::bench::ReportFramePairs(state, times, "trails_ms", "plain_ms");
  state.counters["trail_draws"] = static_cast<double>(trailDraws);
  state.counters["plain_draws"] = static_cast<double>(plainDraws);
  // The count sums over the whole run and covers only the trails side; dividing by the iterations
  // gives a per-frame figure when the callback runs once per iteration.
  state.counters["allocs_per_frame"] = static_cast<double>(allocations) / frames;
  state.SetLabel(nerim::bench::kDriverLabel);
}
BENCHMARK(BM_DrawTrails)->Unit(benchmark::kMillisecond)->Iterations(200);

}  // namespace
