// Arbitrary bytes as a converted tree file, through the tree wrapper on the recording Direct3D fake:
// a main tree loads it and builds its buffers and strip tables, an instance is made and placed, its
// collision shapes and boxes are built and met by a moving sphere, and every part is drawn at several levels
// of detail, by the forest's per-file and per-instance steps and by the scene object's own paths. The texture
// names the file gives are looked up through the resource manager and not found.
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "CollisionData.h"
#include "FakeD3D9.h"
#include "GraphicDevice.h"
#include "GraphicResourceKinds.h"
#include "ModelResourceKinds.h"
#include "PythonResource.h"
#include "SpeedTreeForest.h"
#include "StateManager.h"
#include "Timer.h"
#include "VornPackManager.h"
#include "windows.h"

namespace {

uint32_t StillClock() {
  return 1000;
}

struct World {
  nerim::test::d3d9fake::Fake fake;
  CGraphicDevice device;
  std::unique_ptr<CVornPackManager> packs;
  std::unique_ptr<CPythonResource> resources;
  std::unique_ptr<CSpeedTreeForestDirectX> forest;

  World() {
    ELTimer_SetTimeSource(StillClock);
    if (!(device.Create(reinterpret_cast<HWND>(0x5A5A0), 64, 48, true, 32, 60) & CGraphicDevice::CREATE_OK))
      std::abort();
    packs = std::make_unique<CVornPackManager>();
    RegisterGraphicResourceKinds();
    RegisterModelResourceKinds();
    resources = std::make_unique<CPythonResource>();
    CResource::SetDeleteImmediately(true);
    forest = std::make_unique<CSpeedTreeForestDirectX>();
    if (!forest->SetRenderingDevice(CGraphicBase::ms_lpd3dDevice)) std::abort();
    const float origin[3] = {0, 0, 0}, east[3] = {1, 0, 0};
    CSpeedTreeRT::SetCamera(origin, east);
  }
};

World& Get() {
  static World* world = new World;
  return *world;
}

void DrawParts(const CSpeedTreeWrapper& main, const CSpeedTreeWrapper& instance) {
  main.SetupBranchForTreeType();
  instance.RenderBranches();
  main.SetupFrondForTreeType();
  instance.RenderFronds();
  main.SetupLeafForTreeType();
  instance.RenderLeaves();
  instance.RenderBillboards();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > UINT32_MAX) return 0;
  World& world = Get();
  // The name is one no data directory holds, so only the bytes are read.
  auto main = std::make_shared<CSpeedTreeWrapper>();
  if (!main->LoadTree("nerim-fuzz/tree/input.spt", data, static_cast<uint32_t>(size), 1, -1.0f, -1.0f)) {
    world.fake.ClearCalls();
    return 0;
  }
  std::shared_ptr<CSpeedTreeWrapper> instance = main->MakeInstance();
  if (instance) {
    instance->SetPosition(100.0f, -40.0f, 5.0f);
    instance->CalculateBBox();
    D3DXVECTOR3 centre;
    float radius = 0.0f;
    instance->GetBoundingSphere(centre, radius);
    instance->UpdateCollisionData(nullptr);
    CDynamicSphereInstance walker;
    walker.v3LastPosition = D3DXVECTOR3(80.0f, -40.0f, 0.0f);
    walker.v3Position = D3DXVECTOR3(120.0f, -38.0f, 6.0f);
    walker.fRadius = 3.0f;
    instance->CollisionDynamicSphere(walker);
    instance->MovementCollisionDynamicSphere(walker);
    instance->GetCollisionMovementAdjust(walker);

    CStateManager& state = CStateManager::Instance();
    state.BeginScene();
    for (float lod : {1.0f, 0.6f, 0.3f, 0.0f}) {
      instance->GetSpeedTree()->SetLodLevel(lod);
      DrawParts(*main, *instance);
    }
    instance->OnRender();
    instance->OnRenderPCBlocker();
    state.EndScene();

    main->DeleteInstance(instance);
    instance->Clear();
  }
  main->Clear();
  world.fake.ClearCalls();  // the fake's log of calls and draws would grow over the run
  return 0;
}
