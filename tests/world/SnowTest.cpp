// Snow: a flake's death rules, the sky filling at most 10 flakes a frame with the room counted after
// each new one, flakes falling on after Disable and freed by a new Enable, and one frame's drawing on
// the recording fake (one discard lock, one indexed draw, corners around each flake, states put back).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "BackgroundScene.h"
#include "CameraManager.h"
#include "SnowEnvironment.h"
#include "SnowParticle.h"
#include "StateManager.h"

namespace {

namespace fake = nerim::test::d3d9fake;
using nerim::test::background::BackgroundScene;

// One frame of the game clock (17 and 16 ms in turn), then the snow advanced.
void SnowFrame(BackgroundScene& scene, CSnowEnvironment& snow, int frame) {
  scene.Step(frame % 2 ? 16 : 17);
  snow.Deform();
}

TEST(SnowTest, AFlakeDiesBelowThePlayerOrFarFromTheCentre) {
  struct Case {
    const char* name;
    D3DXVECTOR3 offset;  // from the centre
    bool alive;
  };
  const Case kCases[] = {
      {"at the centre", {0, 0, 0}, true},
      {"500 below", {0, 0, -500}, true},
      {"501 below", {0, 0, -501}, false},
      {"70000 aside", {70000, 0, 0}, true},
      {"70001 aside in x, above the player", {70001, 0, 1000}, false},
      {"70001 aside in y, above the player", {0, -70001, 1000}, false},
  };
  const D3DXVECTOR3 center(30000, -20000, 500);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    CSnowParticle flake;
    flake.Init(center);
    flake.SetPosition(center + c.offset);
    flake.Update(0.0f, center);
    EXPECT_EQ(flake.IsActivate(), c.alive);
  }
}

TEST(SnowTest, FlakesSpawnInADiscAboveTheCentreAndFall) {
  const D3DXVECTOR3 center(1000, -2000, 300);
  for (int i = 0; i < 200; ++i) {
    CSnowParticle flake;
    flake.Init(center);
    const D3DXVECTOR3 p = flake.GetPosition();
    ASSERT_LE(std::hypot(p.x - center.x, p.y - center.y), 7000.5f);
    ASSERT_GE(p.z - center.z, 1500.0f);
    ASSERT_LE(p.z - center.z, 2000.0f);
    flake.Update(1.0f, center);
    ASSERT_LE(flake.GetPosition().z, p.z - 50.0f + 0.01f);
    ASSERT_GE(flake.GetPosition().z, p.z - 200.0f - 0.01f);
  }
}

TEST(SnowTest, TheSkyFillsTenFlakesAFrameAndSlowsNearTheLimit) {
  BackgroundScene scene;
  ASSERT_TRUE(scene.created());
  CSnowEnvironment snow;
  ASSERT_TRUE(snow.Create());
  EXPECT_FALSE(snow.IsEnable());  // Create alone does not snow
  snow.Enable();
  ASSERT_TRUE(snow.IsEnable());
  snow.Update(D3DXVECTOR3(0, 0, 0));

  // Frames 1..303: no flake lives long enough to die in 5 s (at most 200 units a second of 1500+).
  const std::vector<std::pair<int, size_t>> kCounts = {{1, 10},     {2, 20},     {299, 2990}, {300, 2995},
                                                       {301, 2998}, {302, 2999}, {303, 3000}, {310, 3000}};
  int frame = 0;
  for (const auto& [at, count] : kCounts) {
    while (frame < at) SnowFrame(scene, snow, ++frame);
    SCOPED_TRACE(frame);
    EXPECT_EQ(snow.GetParticleCount(), count);
  }
  EXPECT_EQ(CSnowParticle::GetPoolSize(), 0u);
}

TEST(SnowTest, DisabledSnowFallsOutAndANewEnableStartsAfresh) {
  BackgroundScene scene;
  ASSERT_TRUE(scene.created());
  CSnowEnvironment snow;
  snow.Enable();
  snow.Update(D3DXVECTOR3(0, 0, 0));
  int frame = 0;
  while (frame < 5) SnowFrame(scene, snow, ++frame);
  ASSERT_EQ(snow.GetParticleCount(), 50u);
  ASSERT_NE(snow.GetVertexBuffer(), nullptr);
  const std::string firstBuffer = fake::Fake::Label(snow.GetVertexBuffer());

  // Disabled: nothing more spawns, the flakes fall on, and the dead ones go to the pool.
  snow.Disable();
  SnowFrame(scene, snow, ++frame);
  EXPECT_EQ(snow.GetParticleCount(), 50u);
  // The slowest flake needs 2500 / 50 = 50 s.
  for (int i = 0; i < 60 && snow.GetParticleCount() > 0; ++i) {
    scene.Step(1000);
    snow.Deform();
  }
  EXPECT_EQ(snow.GetParticleCount(), 0u);
  EXPECT_EQ(CSnowParticle::GetPoolSize(), 50u);

  // Enable again without Destroy: new buffers, live flakes and the pool deleted first.
  snow.Enable();
  SnowFrame(scene, snow, ++frame);
  snow.Disable();
  snow.Enable();
  EXPECT_EQ(snow.GetParticleCount(), 0u);
  EXPECT_EQ(CSnowParticle::GetPoolSize(), 0u);
  EXPECT_NE(snow.GetVertexBuffer(), nullptr);
  EXPECT_NE(fake::Fake::Label(snow.GetVertexBuffer()), firstBuffer);
  EXPECT_TRUE(snow.IsEnable());
}

TEST(SnowTest, TheCentreMovesOnlyWhileThereIsSnow) {
  BackgroundScene scene;
  CSnowEnvironment snow;
  ASSERT_TRUE(snow.Create());
  snow.Update(D3DXVECTOR3(100, -200, 300));
  EXPECT_EQ(snow.GetCenter(), D3DXVECTOR3(0, 0, 0));
  snow.Enable();
  snow.Update(D3DXVECTOR3(100, -200, 300));
  EXPECT_EQ(snow.GetCenter(), D3DXVECTOR3(100, -200, 300));
}

TEST(SnowTest, AFrameIsOneDiscardLockAndOneIndexedDraw) {
  BackgroundScene scene;
  ASSERT_TRUE(scene.created());
  CSnowEnvironment snow;
  snow.Enable();
  snow.Update(D3DXVECTOR3(0, 0, 0));
  SnowFrame(scene, snow, 1);
  SnowFrame(scene, snow, 2);
  ASSERT_EQ(snow.GetParticleCount(), 20u);

  // The index buffer: two triangles a flake, filled once.
  const std::vector<uint8_t> indexBytes = fake::BufferBytes(snow.GetIndexBuffer());
  ASSERT_EQ(indexBytes.size(), 36000u);
  std::vector<uint16_t> indices(12);
  std::memcpy(indices.data(), indexBytes.data(), 24);
  EXPECT_EQ(indices, (std::vector<uint16_t>{0, 2, 1, 2, 3, 1, 4, 6, 5, 6, 7, 5}));

  CStateManager& states = CStateManager::Instance();
  ASSERT_TRUE(states.BeginScene());
  const DWORD zWrite = states.GetRenderState(D3DRS_ZWRITEENABLE);
  const DWORD blend = states.GetRenderState(D3DRS_ALPHABLENDENABLE);
  const DWORD cull = states.GetRenderState(D3DRS_CULLMODE);
  const size_t mark = scene.fake().Mark();
  snow.Render();
  const std::string vb = fake::Fake::Label(snow.GetVertexBuffer());
  EXPECT_EQ(scene.fake().Since(mark, {vb + ".Lock"}), (std::vector<std::string>{vb + ".Lock(0,1600,8192)"}));
  EXPECT_EQ(scene.fake().Since(mark, {"DrawIndexedPrimitive"}),
            (std::vector<std::string>{"DrawIndexedPrimitive(4,0,0,80,0,40)"}));
  EXPECT_EQ(states.GetRenderState(D3DRS_ZWRITEENABLE), zWrite);
  EXPECT_EQ(states.GetRenderState(D3DRS_ALPHABLENDENABLE), blend);
  EXPECT_EQ(states.GetRenderState(D3DRS_CULLMODE), cull);
  states.EndScene();

  // Each flake's corners: around its position, spanned by the camera's scaled right and up vectors.
  const CCamera* camera = CCameraManager::Instance().GetCurrentCamera();
  const std::vector<uint8_t> bytes = fake::BufferBytes(snow.GetVertexBuffer());
  for (size_t i = 0; i < 20; ++i) {
    SCOPED_TRACE(i);
    SParticleVertex corner[4];
    std::memcpy(corner, bytes.data() + i * 80, 80);
    const D3DXVECTOR3 position = snow.GetParticleVector()[i]->GetPosition();
    D3DXVECTOR3 p[4];
    for (int k = 0; k < 4; ++k) p[k] = D3DXVECTOR3(corner[k].x, corner[k].y, corner[k].z);
    const D3DXVECTOR3 centre = (p[0] + p[3]) * 0.5f;
    EXPECT_NEAR(centre.x, position.x, 0.01f);
    EXPECT_NEAR(centre.z, position.z, 0.01f);
    const D3DXVECTOR3 across = p[1] - p[0], up = p[2] - p[0];
    const float half = D3DXVec3Length(&across) / 2;
    EXPECT_GE(half, 2.0f - 1e-3f);
    EXPECT_LE(half, 7.0f + 1e-3f);
    EXPECT_NEAR(D3DXVec3Dot(&across, &camera->GetCross()), 2 * half, 1e-3f);
    EXPECT_NEAR(D3DXVec3Dot(&up, &camera->GetUp()), 2 * half, 1e-3f);
    EXPECT_EQ(corner[0].u, 0.0f);
    EXPECT_EQ(corner[1].u, 1.0f);
    EXPECT_EQ(corner[2].v, 1.0f);
    EXPECT_EQ(corner[3].u + corner[3].v, 2.0f);
  }
}

TEST(SnowTest, AnIndexBufferThatCannotBeFilledLeavesNoBuffersAndNoSnow) {
  BackgroundScene scene;
  ASSERT_TRUE(scene.created());
  CSnowEnvironment snow;
  const int live = scene.fake().LiveObjects();
  scene.fake().Fail("Lock", D3DERR_INVALIDCALL);  // the first lock: the index buffer's filling
  snow.Enable();
  EXPECT_FALSE(snow.IsEnable());
  EXPECT_EQ(snow.GetVertexBuffer(), nullptr);
  EXPECT_EQ(snow.GetIndexBuffer(), nullptr);
  EXPECT_EQ(scene.fake().LiveObjects(), live) << "both buffers released";
  snow.Update(D3DXVECTOR3(0, 0, 0));
  SnowFrame(scene, snow, 1);
  CStateManager& states = CStateManager::Instance();
  ASSERT_TRUE(states.BeginScene());
  const size_t mark = scene.fake().Mark();
  snow.Render();
  EXPECT_TRUE(scene.fake().Since(mark, {"DrawIndexedPrimitive"}).empty());
  states.EndScene();

  // The next Enable makes them again.
  snow.Enable();
  EXPECT_TRUE(snow.IsEnable());
  EXPECT_NE(snow.GetIndexBuffer(), nullptr);
}

}  // namespace
