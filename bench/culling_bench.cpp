// The scene's culling: 10,000 objects over a 25,600-unit square, 5 % of them moving each frame and
// the camera turning. The tree's frame (the moved objects' sphere updates, the queued maintenance
// and the frustum walk that shows and hides on change) against a brute-force frame that tests every
// sphere against the same frustum and makes the same show and hide calls, in the same run.
// "vs_brute" is the ratio of the two; the goal is at most 0.5.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "CullingManager.h"
#include "GraphicObjectInstance.h"
#include "SpherePack.h"

namespace {

constexpr int kObjects = 10000;
constexpr float kSquare = 25600.0f;
constexpr int kMovingPerFrame = kObjects / 20;
constexpr int kFramesPerTurn = 400;

class BenchObject : public CGraphicObjectInstance {
 public:
  explicit BenchObject(float radius) : m_radius(radius) {}
  uint32_t GetType() const override { return ID_THING; }
  bool GetBoundingSphere(D3DXVECTOR3& centre, float& radius) override {
    centre = GetPosition();
    radius = m_radius;
    return true;
  }
  float Radius() const { return m_radius; }
  void OnRender() override {}
  void OnBlendRender() override {}
  void OnRenderToShadowMap() override {}
  void OnRenderShadow() override {}
  void OnRenderPCBlocker() override {}
  void OnUpdateCollisionData(const std::vector<CStaticCollisionData>*) override {}
  void OnUpdateHeighInstance(CAttributeInstance*) override {}
  bool OnGetObjectHeight(float, float, float*) override { return false; }

 private:
  float m_radius;
};

// The game's view: right-handed, 30 degrees, near 100, far 25,600, from the middle of the square at
// the height of a raised camera, looking slightly down.
Frustum ViewAt(int frame) {
  const float angle = 6.2831853f * static_cast<float>(frame % kFramesPerTurn) / kFramesPerTurn;
  const D3DXVECTOR3 eye(kSquare * 0.5f, kSquare * 0.5f, 1500.0f);
  const D3DXVECTOR3 target = eye + D3DXVECTOR3(std::cos(angle) * 1000.0f, std::sin(angle) * 1000.0f, -150.0f);
  const D3DXVECTOR3 up(0.0f, 0.0f, 1.0f);
  D3DXMATRIX view, projection, viewProjection;
  D3DXMatrixLookAtRH(&view, &eye, &target, &up);
  D3DXMatrixPerspectiveFovRH(&projection, 30.0f * 0.017453292f, 1.333f, 100.0f, kSquare);
  D3DXMatrixMultiply(&viewProjection, &view, &projection);
  D3DXVECTOR3 direction = target - eye;
  D3DXVec3Normalize(&direction, &direction);
  // As the screen builds it for the culling pass: the planes behind a quick bounding-sphere test.
  Frustum frustum;
  frustum.BuildViewFrustum2(viewProjection, 100.0f, kSquare, 30.0f, 1.333f, eye, direction);
  return frustum;
}

struct World {
  std::vector<std::unique_ptr<BenchObject>> objects;

  World() {
    std::mt19937 random(7);
    std::uniform_real_distribution<float> across(0.0f, kSquare), radius(50.0f, 300.0f), height(0.0f, 300.0f);
    for (int i = 0; i < kObjects; ++i) {
      objects.push_back(std::make_unique<BenchObject>(radius(random)));
      objects.back()->SetPosition(across(random), across(random), height(random));
    }
  }

  // The objects moved in this frame: a block of 5 %, walking 30 units one way, then back the next
  // time its turn comes, so that the spread stays as it was.
  void Move(int frame, bool updateSpheres) {
    const int first = (frame * kMovingPerFrame) % kObjects;
    const float step = ((frame * kMovingPerFrame) / kObjects) % 2 == 0 ? 30.0f : -30.0f;
    for (int i = first; i < first + kMovingPerFrame; ++i) {
      BenchObject& object = *objects[i];
      D3DXVECTOR3 p = object.GetPosition();
      p.x += step;
      p.y += step * 0.5f;
      object.SetPosition(p);
      if (updateSpheres) object.UpdateBoundingSphere();
    }
  }
};

void BM_CullingFrame(benchmark::State& state) {
  CCullingManager culling;
  World tree, brute;
  for (auto& object : tree.objects) object->RegisterBoundingSphere();
  culling.Update();
  culling.Update();  // the link nodes of the new leaf superspheres

  std::vector<Frustum> frusta;
  for (int frame = 0; frame < kFramesPerTurn; ++frame) frusta.push_back(ViewAt(frame));

  double treeTime = 0, bruteTime = 0;
  int frame = 0;
  for (auto _ : state) {
    const Frustum& frustum = frusta[frame % kFramesPerTurn];
    const auto t0 = std::chrono::steady_clock::now();
    tree.Move(frame, true);
    culling.Update();
    culling.GetSpherePackFactory().FrustumTest(frustum, &culling);
    const auto t1 = std::chrono::steady_clock::now();
    brute.Move(frame, false);
    const auto t2 = std::chrono::steady_clock::now();
    for (auto& object : brute.objects) {
      const D3DXVECTOR3& p = object->GetPosition();
      if (frustum.ViewVolumeTest(Vector3d{p.x, p.y, p.z}, object->Radius()) == VS_OUTSIDE)
        object->Hide();
      else
        object->Show();
    }
    const auto t3 = std::chrono::steady_clock::now();
    treeTime += std::chrono::duration<double>(t1 - t0).count();
    // The brute force moves its objects too, but has nothing to keep up to date: only its test counts.
    bruteTime += std::chrono::duration<double>(t3 - t2).count();
    ++frame;
  }

  int shown = 0, disagreeing = 0;
  for (int i = 0; i < kObjects; ++i) {
    shown += brute.objects[i]->IsShown();
    disagreeing += brute.objects[i]->IsShown() != tree.objects[i]->IsShown();
  }
  const double frames = static_cast<double>(state.iterations());
  state.counters["vs_brute"] = bruteTime > 0 ? treeTime / bruteTime : 0;
  state.counters["tree_us_per_frame"] = 1e6 * treeTime / frames;
  state.counters["brute_us_per_frame"] = 1e6 * bruteTime / frames;
  state.counters["shown"] = shown;
  // Objects moved out of their supersphere in the last frame wait one Process: a handful at most.
  state.counters["lagging"] = disagreeing;
}
BENCHMARK(BM_CullingFrame)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

}  // namespace
