// The debug drawing of the collision instances on the recording Direct3D 9 fake: every kind draws
// with the texture factor at opaque white and gives the factor back afterwards.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "CollisionInstance.h"
#include "FakeD3D9.h"
#include "GraphicDevice.h"
#include "StateManager.h"

namespace {

namespace fake = nerim::test::d3d9fake;

TEST(CollisionRenderTest, EveryKindDrawsInOpaqueWhiteAndRestoresTheFactor) {
  fake::Fake fakeD3d;
  CGraphicDevice device;
  ASSERT_EQ(device.Create(reinterpret_cast<HWND>(0x5A5A0), 64, 48, true, 32, 60), CGraphicDevice::CREATE_OK);
  CStateManager::Instance().SetRenderState(D3DRS_TEXTUREFACTOR, 0xFF102030u);

  D3DXMATRIX identity;
  D3DXMatrixIdentity(&identity);
  for (uint32_t type : {0u, 2u, 3u, 4u, 5u}) {
    SCOPED_TRACE(type);
    CStaticCollisionData shape;
    shape.dwType = type;
    shape.fDimensions[0] = shape.fDimensions[1] = shape.fDimensions[2] = 20.0f;
    CBaseCollisionInstance* instance = CBaseCollisionInstance::BuildCollisionInstance(&shape, &identity);
    ASSERT_NE(instance, nullptr);
    const size_t mark = fakeD3d.Mark();
    const size_t draws = fakeD3d.DrawMark();
    instance->Render(D3DFILL_WIREFRAME);
    instance->Destroy();
    // The fake device makes no D3DX meshes, so the sphere and the cylinder draw nothing here.
    if (type != 2 && type != 3) {
      EXPECT_GT(fakeD3d.DrawMark(), draws) << "nothing was drawn";
    }
    const std::vector<std::string> factor = fakeD3d.Since(mark, {"SetRenderState"});
    const std::string white = "SetRenderState(" + std::to_string(D3DRS_TEXTUREFACTOR) + ",4294967295)";
    EXPECT_NE(std::find(factor.begin(), factor.end(), white), factor.end());
    EXPECT_EQ(fakeD3d.device()->state().renderStates[D3DRS_TEXTUREFACTOR], 0xFF102030u);
  }
  device.Destroy();
}

}  // namespace
