// A character preview against the same model drawn straight, timed in pairs in the same run
// (support/FramePairs.h): "ratio" is the median of the pairs' ratios.
//
// BM_PreviewFrames: one preview of a monster race (a 2,016-vertex skinned body on a 30-bone
// skeleton) in a 128 x 256 render target, each frame as the application runs it: the update pass
// (turn and transform), the deform pass, the model pass into the texture (bound, cleared, its own
// viewport, camera and projection, then back), and the texture drawn as the window's quad; against
// the same race's character turned and transformed the same way, deformed, and drawn straight into
// the back buffer through a 128 x 256 viewport with the same camera and projection, plus one
// textured quad of that size. Goal: ratio <= 1.3.

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

#include "CameraManager.h"
#include "GrannyLODController.h"
#include "InstanceBase.h"
#include "PythonGraphic.h"
#include "RenderTargetManager.h"
#include "Screen.h"
#include "StateManager.h"
#include "Timer.h"
#include "characters/CharacterWorld.h"
#include "support/BenchGraphics.h"
#include "support/BenchScene.h"
#include "support/FramePairs.h"

namespace {

using nerim::bench::BenchGraphics;
using nerim::bench::TimeFramePairs;
using nerim::test::characters::CharacterWorld;

constexpr int kBoxes = 84;  // 2,016 skinned vertices
constexpr int kBones = 30;
constexpr DWORD kRace = 900;
constexpr int kIndex = 1;
constexpr RECT kWindow{40, 30, 168, 286};  // 128 x 256

class PreviewBench {
 public:
  static PreviewBench* Get() { return nerim::bench::OpenOnce<PreviewBench>("render_target_bench"); }
  const char* Error() const { return gfx_.error() ? gfx_.error() : error_; }

  ~PreviewBench() {
    if (straight_) world_->Delete(straight_);
    preview_.reset();
    targets_.reset();
    graphic_.reset();
    world_.reset();
    GrannyDestroySharedDeformBuffer();
  }

  bool Open() {
    if (!gfx_.CheckDriver()) return false;
    if (!gfx_.CreateDevice(320, 320, "NerimRenderTargetBench")) return false;
    CharacterWorld::Options options;
    options.fakeDevice = false;
    options.effects = false;
    world_ = std::make_unique<CharacterWorld>(std::move(options));
    world_->player().record = false;
    world_->manager().recordLookups = false;
    world_->tails().record = false;
    if (!world_->RegisterRace(kRace, nerim::test::characters::MakeCharacterRaceFiles(
                                         kRace, "d:/tolv work/character/bench/", kBoxes, kBones)))
      return Fail("the race did not load");
    graphic_ = std::make_unique<CPythonGraphic>();
    targets_ = std::make_unique<CRenderTargetManager>();
    if (!targets_->CreateRenderTarget(kIndex, kWindow.right - kWindow.left, kWindow.bottom - kWindow.top))
      return Fail("the render target was not made");
    preview_ = targets_->GetRenderTarget(kIndex);
    preview_->SetRenderingRect(kWindow);
    preview_->SelectModel(kRace, false);
    if (!preview_->GetModel()) return Fail("the preview has no model");
    straight_ = world_->Create(CharacterWorld::Monster(50, kRace, 0, 0));
    if (!straight_) return Fail("the straight character was not made");
    straight_->SetAlwaysRender(true);
    return true;
  }

  void PreviewFrame() {
    world_->Advance(world_->NextStep());
    targets_->UpdateModels();
    CScreen::Begin();
    targets_->RenderBackgrounds();
    targets_->DeformModels();
    targets_->RenderModels();
    graphic_->SetInterfaceRenderState();
    preview_->RenderTexture();
    CScreen::End();
  }

  // The same work without the texture: the model turned by the same rule, drawn into the back
  // buffer through the window's viewport with the preview's camera, then one quad of the same size.
  void StraightFrame() {
    const float elapsed = CTimer::Instance().GetElapsedSecond();
    straightRotation_ = std::fmod(straightRotation_ + elapsed * 60.0f, 360.0f);
    straight_->SetRotation(straightRotation_);
    straight_->Transform();
    straight_->GetGraphicThingInstanceRef().RotationProcess();
    CScreen::Begin();
    straight_->Deform();
    const float width = float(kWindow.right - kWindow.left), height = float(kWindow.bottom - kWindow.top);
    const float fov = CGraphicBase::GetFOV(), aspect = CGraphicBase::GetAspect();
    const float nearZ = CGraphicBase::GetNear(), farZ = CGraphicBase::GetFar();
    CStateManager& state = CStateManager::Instance();
    state.SaveRenderState(D3DRS_FOGENABLE, FALSE);
    state.SaveRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    graphic_->SetViewport(float(kWindow.left), float(kWindow.top), width, height);
    graphic_->PushState();
    CCameraManager& cameras = CCameraManager::Instance();
    cameras.SetCurrentCamera(2);
    cameras.GetCurrentCamera()->SetViewParams(preview_->GetEye(), preview_->GetTarget(),
                                              D3DXVECTOR3(0.0f, 0.0f, 1.0f));
    CGraphicBase::UpdateViewMatrix();
    CGraphicBase::SetPerspective(10.0f, width / height, 100.0f, 15000.0f);
    straight_->Update();
    straight_->Render();
    cameras.ResetToPreviousCamera();
    graphic_->RestoreViewport();
    graphic_->PopState();
    CGraphicBase::SetPerspective(fov, aspect, nearZ, farZ);
    state.RestoreRenderState(D3DRS_ALPHABLENDENABLE);
    state.RestoreRenderState(D3DRS_FOGENABLE);
    graphic_->SetInterfaceRenderState();
    preview_->RenderTexture();
    CScreen::End();
  }

 private:
  bool Fail(const char* why) {
    error_ = why;
    return false;
  }

  BenchGraphics gfx_;
  std::unique_ptr<CharacterWorld> world_;
  std::unique_ptr<CPythonGraphic> graphic_;
  std::unique_ptr<CRenderTargetManager> targets_;
  std::shared_ptr<CRenderTarget> preview_;
  CInstanceBase* straight_ = nullptr;
  float straightRotation_ = 0.0f;
  const char* error_ = nullptr;
};

void BM_PreviewFrames(benchmark::State& state) {
  PreviewBench* bench = PreviewBench::Get();
  if (!bench) {
    state.SkipWithError("no graphics device or preview");
    return;
  }
  for (int i = 0; i < 60; ++i) bench->PreviewFrame(), bench->StraightFrame();
  const auto times = TimeFramePairs(
      state, [&] { bench->PreviewFrame(); }, [&] { bench->StraightFrame(); });
  nerim::bench::ReportFramePairs(state, times, "preview_ms", "straight_ms");
  state.SetLabel(nerim::bench::kDriverLabel);
}
BENCHMARK(BM_PreviewFrames)->Unit(benchmark::kMillisecond)->Iterations(500);

}  // namespace
