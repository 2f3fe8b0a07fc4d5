// The application's steps for the scene objects, on the recording Direct3D 9 fake: the sphere tree
// is brought up to date in every drawn frame (and only then), the world pass and grp.Culling show
// what the current camera sees and hide the rest, the shared deform buffers are made at Create and
// released at Destroy, and a device without fast transform and lighting gets the lowest model
// detail.
#include <Python.h>
#include <gtest/gtest.h>

#include <string>

#include "ApplicationFixture.h"
#include "CameraManager.h"
#include "ChildProcess.h"
#include "CullingManager.h"
#include "GrannyLODController.h"
#include "GraphicObjectInstance.h"
#include "PythonGraphicModule.h"
#include "PythonLauncher.h"
#include "SpherePack.h"

namespace nerim::test::app {
namespace {

// A scene object whose bounding sphere is its position with a radius of 50.
class SceneObject : public CGraphicObjectInstance {
 public:
  SceneObject(float x, float y, float z) {
    SetPosition(x, y, z);
    RegisterBoundingSphere();
  }
  uint32_t GetType() const override { return ID_THING; }
  bool GetBoundingSphere(D3DXVECTOR3& centre, float& radius) override {
    centre = GetPosition();
    radius = 50.0f;
    return true;
  }
  void OnRender() override {}
  void OnBlendRender() override {}
  void OnRenderToShadowMap() override {}
  void OnRenderShadow() override {}
  void OnRenderPCBlocker() override {}
  void OnUpdateCollisionData(const std::vector<CStaticCollisionData>*) override {}
  void OnUpdateHeighInstance(CAttributeInstance*) override {}
  bool OnGetObjectHeight(float, float, float*) override { return false; }

  bool Placed() const {
    const SpherePack* node = GetCullingNode();
    return node && node->GetParent() != CCullingManager::Instance().GetSpherePackFactory().GetLeafTreeRoot();
  }
};

// The camera at the origin looking along +y.
void LookAlongY() {
  CCameraManager::Instance().GetCurrentCamera()->SetViewParams(
      D3DXVECTOR3(0.0f, 0.0f, 0.0f), D3DXVECTOR3(0.0f, 1000.0f, 0.0f), D3DXVECTOR3(0.0f, 0.0f, 1.0f));
}

TEST_F(ApplicationTest, TheCullingTreeIsUpdatedInEveryDrawnFrame) {
  ASSERT_NE(CSingleton<CCullingManager>::ms_singleton, nullptr) << "the application makes the manager";
  SceneObject first(0.0f, 0.0f, 0.0f);
  ASSERT_NE(first.GetCullingNode(), nullptr);
  EXPECT_FALSE(first.Placed());
  size_t presents = Presents();
  app_->Process();
  ASSERT_EQ(Presents(), presents + 1);
  EXPECT_TRUE(first.Placed());

  SceneObject second(5000.0f, 0.0f, 0.0f);
  app_->Process();
  EXPECT_TRUE(second.Placed());

  // A frame that falls behind skips its drawing, and the update with it; the next one catches up.
  bool stall = true;
  probe_->onUpdate = [&] {
    if (stall) g_now += CTimer::Instance().GetElapsedMilliecond() + 5;
    stall = false;
  };
  SceneObject late(-5000.0f, 0.0f, 0.0f);
  presents = Presents();
  app_->Process();
  ASSERT_EQ(Presents(), presents);
  EXPECT_FALSE(late.Placed());
  app_->Process();
  EXPECT_TRUE(late.Placed());

  // A minimised window draws nothing.
  Message(WM_SIZE, 1, 0);
  SceneObject hidden(0.0f, 5000.0f, 0.0f);
  app_->Process();
  EXPECT_FALSE(hidden.Placed());
}

TEST_F(ApplicationTest, TheWorldPassCullsWithTheCurrentCamera) {
  SceneObject ahead(0.0f, 2000.0f, 0.0f), behind(0.0f, -2000.0f, 0.0f);
  ahead.Hide();
  app_->Process();  // places both
  LookAlongY();
  app_->RenderGame();
  CPythonGraphic::Instance().PopState();
  EXPECT_TRUE(ahead.IsShown());
  EXPECT_FALSE(behind.IsShown());
}

TEST_F(ApplicationTest, GrpCullingRunsTheCullingPass) {
  SceneObject ahead(0.0f, 2000.0f, 0.0f), behind(0.0f, -2000.0f, 0.0f), aside(3000.0f, 0.0f, 0.0f);
  ahead.Hide();
  app_->Process();
  LookAlongY();
  CGraphicBase::SetPerspective(30.0f, 1.333f, 100.0f, 25600.0f);
  const ChildResult r = RunInChild([&] {
    Py_NoSiteFlag = 1;
    Py_IgnoreEnvironmentFlag = 1;
    CPythonLauncher host;
    if (!host.Create("culling-wiring")) return 10;
    initgrp();
    const std::string code = "import grp\ngrp.Culling()\n";
    if (!host.RunMemoryTextFile("step.py", code.size(), code.data())) return 11;
    dir_.write("seen.txt", std::to_string(ahead.IsShown()) + std::to_string(behind.IsShown()) +
                               std::to_string(aside.IsShown()));
    return 0;
  });
  ASSERT_TRUE(r.exited);
  ASSERT_EQ(r.exitCode, 0);
  EXPECT_EQ(dir_.read("seen.txt"), "100");
}

size_t SharedDeformBuffers() {
  size_t count = 0;
  for (int sizeClass = 0; sizeClass < 9; ++sizeClass) count += GrannySharedDeformBufferCount(sizeClass);
  return count;
}

TEST_F(ApplicationTest, TheSharedDeformBuffersAreMadeAtCreateAndReleasedAtDestroy) {
  EXPECT_EQ(SharedDeformBuffers(), 140u);
  EXPECT_EQ(GrannySharedDeformBufferCount(0), 40u);
  EXPECT_EQ(GrannySharedDeformBufferCount(5), 20u);
  app_->Clear();
  app_->Destroy();
  app_.reset();
  EXPECT_EQ(SharedDeformBuffers(), 0u);
}

TEST_F(ApplicationTest, ADeviceWithoutFastTransformAndLightingGetsTheLowestDetail) {
  const struct {
    const char* name;
    bool hardwareTnl;
    DWORD vertexShader;
    bool minimumDetail;
  } kCases[] = {
      {"hardware transform and lighting with shaders", true, D3DVS_VERSION(2, 0), false},
      {"no hardware transform and lighting", false, D3DVS_VERSION(2, 0), true},
      {"hardware transform and lighting, vertex shaders 1.0", true, D3DVS_VERSION(1, 0), true},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    app_->Clear();
    app_->Destroy();
    app_.reset();
    CGrannyLODController::SetMinLODMode(false);
    for (D3DCAPS9* caps : {&fake_.factoryCaps(), &fake_.deviceCaps()}) {
      if (c.hardwareTnl)
        caps->DevCaps |= D3DDEVCAPS_HWTRANSFORMANDLIGHT;
      else
        caps->DevCaps &= ~DWORD(D3DDEVCAPS_HWTRANSFORMANDLIGHT);
      caps->VertexShaderVersion = c.vertexShader;
    }
    app_ = std::make_unique<CPythonApplication>();
    ASSERT_TRUE(app_->Create(nullptr, "nerim-test", kWidth, kHeight, 1));
    EXPECT_EQ(CGrannyLODController::IsMinLODMode(), c.minimumDetail);
  }
  CGrannyLODController::SetMinLODMode(false);
}

}  // namespace
}  // namespace nerim::test::app
